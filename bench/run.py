"""Runs the benchmarks of quorvel.base, prints a table and writes the results as JSON.

    python bench/run.py            # full run, about a few minutes
    python bench/run.py --quick    # short run (what CI runs)
    python bench/run.py --only codecs,events --out /tmp/r.json

Exit status 1 when a benchmark failed (for example a codec that disagrees with its reference);
benchmarks whose subject the library does not offer are listed as missing.
"""
import argparse
import datetime
import json
import os
import pathlib
import platform
import subprocess
import sys
import threading
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent
PACKAGE = REPO / "package"
sys.path[:0] = [str(HERE), str(PACKAGE)]

import bench_codecs  # noqa: E402
import bench_events  # noqa: E402
import bench_families  # noqa: E402
import bench_import  # noqa: E402
import bench_road  # noqa: E402
import bench_scale  # noqa: E402
import bench_stream  # noqa: E402
import harness  # noqa: E402

BENCHES = {
    "road": bench_road.run,
    "codecs": bench_codecs.run,
    "events": bench_events.run,
    "stream": bench_stream.run,
    "families": bench_families.run,
    "scale": bench_scale.run,
    "import": lambda cfg: bench_import.run(cfg, str(PACKAGE)),
}


def _loadAverage():
    try:
        return list(os.getloadavg())
    except OSError:
        return None


def _commit():
    try:
        done = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, timeout=10)
        return done.stdout.strip() or None
    except (OSError, subprocess.SubprocessError):
        return None


def _meta(cfg):
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "commit": _commit(),
        "python": sys.version.split()[0],
        "platform": platform.platform(),
        "machine": platform.machine(),
        "cpus": os.cpu_count(),
        # taskset -c N pins a run to one core
        "cpusAllowed": sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else None,
        "quick": cfg.quick,
        "repeats": cfg.repeats,
        "batchSeconds": cfg.target,
        "loadAverageBefore": _loadAverage(),
    }


# --------------------------------------------------------------------------- table

_TIME_UNITS = ((1.0, "s"), (1e-3, "ms"), (1e-6, "us"), (1e-9, "ns"))


def _fmt(value, unit):
    if unit.startswith("s"):
        scale, name = next(((s, n) for s, n in _TIME_UNITS if abs(value) >= s), _TIME_UNITS[-1])
        return "%.3g %s%s" % (value / scale, name, unit[1:])
    if unit == "events/s":
        return "%.3gk %s" % (value / 1e3, unit)
    return "%.3g %s" % (value, unit)


def _spread(r):
    """The interquartile range relative to the median, in per cent."""
    return "%.0f%%" % (100 * (r["q3"] - r["q1"]) / r["median"]) if r["median"] else "-"


def table(results):
    head = ("group", "benchmark", "median", "IQR", "ratio", "ratio IQR", "ratio to")
    lines = []
    for r in results:
        ratio = r["ratio"]
        lines.append((
            r["group"], r["name"], _fmt(r["median"], r["unit"]), _spread(r),
            "%.3g" % ratio["median"] if ratio else "", "%.3g-%.3g" % (ratio["q1"], ratio["q3"]) if ratio else "",
            ratio["to"] if ratio else "",
        ))
    widths = [max(len(str(x)) for x in col) for col in zip(head, *lines)]
    out = [" | ".join(str(x).ljust(w) for x, w in zip(head, widths)), "-+-".join("-" * w for w in widths)]
    out += [" | ".join(str(x).ljust(w) for x, w in zip(line, widths)) for line in lines]
    return "\n".join(out)


# --------------------------------------------------------------------------- main


def _stopLeftoverThreads():
    """Names of the threads the benchmarks left running (after a grace of 2 s); timers among them are
    cancelled, so that the interpreter can still exit."""
    left = [t for t in threading.enumerate() if t is not threading.main_thread() and not t.daemon]
    deadline = time.monotonic() + 2
    for t in left:
        t.join(max(0, deadline - time.monotonic()))
    left = [t for t in left if t.is_alive()]
    for t in left:
        if hasattr(t, "cancel"):
            t.cancel()
        t.join(2)
    return [t.name for t in left]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="few, short repeats (CI)")
    parser.add_argument("--only", default="", help="comma-separated benchmarks: " + ", ".join(BENCHES))
    parser.add_argument("--out", default=str(HERE / "results.json"), help="JSON file to write")
    args = parser.parse_args(argv)
    chosen = [b for b in args.only.split(",") if b] or list(BENCHES)
    unknown = [b for b in chosen if b not in BENCHES]
    if unknown:
        parser.error("unknown benchmark(s): %s" % ", ".join(unknown))

    cfg = harness.QUICK if args.quick else harness.FULL
    report = {"meta": _meta(cfg), "results": [], "missing": {}, "failed": {}}
    started = time.perf_counter()
    for name in chosen:
        print("running %s ..." % name, file=sys.stderr, flush=True)
        try:
            report["results"] += BENCHES[name](cfg)
        except harness.Unavailable as e:
            report["missing"][name] = str(e)
        except Exception:  # noqa: BLE001 (a failed benchmark is reported; the others still run)
            report["failed"][name] = traceback.format_exc()
    report["missing"].update(harness.MISSING)
    report["failed"].update(harness.FAILED)
    left = _stopLeftoverThreads()
    if left:
        report["failed"]["threads"] = "threads left running: %s" % ", ".join(left)
    report["meta"]["seconds"] = round(time.perf_counter() - started, 3)
    report["meta"]["loadAverageAfter"] = _loadAverage()

    print(table(report["results"]))
    for name, why in report["missing"].items():
        print("missing %s: %s" % (name, why))
    for name, trace in report["failed"].items():
        print("FAILED %s:\n%s" % (name, trace), file=sys.stderr)
    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(report, indent=2) + "\n")
    print("written: %s (%.1f s)" % (out, report["meta"]["seconds"]))
    return 1 if report["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
