"""The benchmark command in its short mode: it completes, and its JSON report is well formed.

No figure is judged here (timings are the benchmark's business, not a test's).
"""
import json
import math
import pathlib
import subprocess
import sys

import pytest

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"
# One worker runs the module, so the benchmark runs once for all its tests.
pytestmark = pytest.mark.xdist_group("bench")

EXPECTED_GROUPS = {"road", "codecs", "events", "stream", "import", "families", "scale"}
SUMMARY_KEYS = ("n", "median", "q1", "q3", "min", "max")


# Differences of process-wide figures (after minus before, per master): memory the allocator gave
# back or a thread of an earlier subject ending takes them below zero.
SIGNED = ("threads per master", "resident memory per master", "CPU per master")


def signed(r):
    return r["group"] == "scale" and r["name"].endswith(SIGNED)


def check_summary(s, where, signed=False):
    assert all(isinstance(s[k], (int, float)) and math.isfinite(s[k]) for k in SUMMARY_KEYS), where
    assert s["n"] >= 3, where
    assert s["min"] <= s["q1"] <= s["median"] <= s["q3"] <= s["max"], where
    assert signed or 0 <= s["min"], where


@pytest.fixture(scope="module")
def quick_report(tmp_path_factory):
    out = tmp_path_factory.mktemp("bench") / "results.json"
    done = subprocess.run([sys.executable, str(BENCH / "run.py"), "--quick", "--out", str(out)],
                          capture_output=True, text=True, timeout=240)
    return done, out


@pytest.mark.timeout(300)
def test_quick_run_completes_and_prints_the_table(quick_report):
    done, out = quick_report
    assert done.returncode == 0, done.stderr
    assert out.exists()
    # the drivers may log a line (a warning of the caller's logger) before the table
    heads = [line.split("|") for line in done.stdout.splitlines() if "|" in line]
    assert [h.strip() for h in heads[0]][:3] == ["group", "benchmark", "median"]


@pytest.mark.timeout(300)
def test_quick_report_is_well_formed(quick_report):
    _, out = quick_report
    report = json.loads(out.read_text())
    meta = report["meta"]
    assert meta["quick"] is True and meta["repeats"] >= 3
    assert report["failed"] == {}
    assert set(report["missing"]) == {"families: %s" % name for name in families_without_world()}
    results = report["results"]
    assert {r["group"] for r in results} == EXPECTED_GROUPS
    names = [(r["group"], r["name"]) for r in results]
    assert len(names) == len(set(names))
    for r in results:
        where = "%s / %s" % (r["group"], r["name"])
        check_summary(r, where, signed(r))
        assert signed(r) or r["median"] > 0, where
        if r["ratio"] is not None:
            check_summary(r["ratio"], where, signed(r))
            assert r["ratio"]["n"] == r["n"], where
            peers = {n for g, n in names if g == r["group"]} | {"plain method call", "Python reference"}
            assert r["ratio"]["to"] in peers, where


@pytest.mark.timeout(300)
def test_every_codec_is_timed_beside_its_reference(quick_report):
    _, out = quick_report
    codecs = [r for r in json.loads(out.read_text())["results"] if r["group"] == "codecs"]
    library = {r["name"].rsplit(", ", 1)[0] for r in codecs if r["ratio"]}
    reference = {r["name"].rsplit(", ", 1)[0] for r in codecs if r["name"].endswith("Python reference")}
    assert library == reference == {"page-1 decode", "DS decode", "DS encode", "PD-length encode",
                                    "PD-length decode", "cycle-time decode"}


def families_without_world():
    sys.path.insert(0, str(BENCH))
    try:
        import bench_families
    finally:
        sys.path.remove(str(BENCH))
    return [f.name for f in bench_families.FAMILIES if f.world is None]


@pytest.mark.timeout(300)
def test_every_family_is_timed_beside_its_bare_round_trip(quick_report):
    _, out = quick_report
    rows = {r["name"]: r for r in json.loads(out.read_text())["results"] if r["group"] == "families"}
    built = {name.split(": ", 1)[0] for name in rows}
    assert built and not built & set(families_without_world())
    for family in built:
        read = rows["%s: parameter read, median latency" % family]
        assert read["ratio"]["to"] == "%s: bare round trip of the parameter read bytes, median latency" % family
        assert read["extra"]["exchanges"] >= 1
        assert any(name.startswith("%s: 20 ms stream" % family) for name in rows), family


def test_disagreeing_codec_fails_the_check(monkeypatch):
    monkeypatch.syspath_prepend(str(BENCH))
    import bench_codecs

    inputs = [(0x1E,), (0x3F,)]
    bench_codecs._check("cycle", inputs, bench_codecs.reference.parseCycleTimeMs,
                        bench_codecs.reference.parseCycleTimeMs)
    # 6.3 instead of 6.300000000000001: a rounded float is a different result
    def rounded(octet):
        ms, text = bench_codecs.reference.parseCycleTimeMs(octet)
        return round(ms, 1), text

    with pytest.raises(AssertionError, match=r"cycle\(63,\)"):
        bench_codecs._check("cycle", inputs, rounded, bench_codecs.reference.parseCycleTimeMs)


@pytest.mark.timeout(300)
def test_scale_measures_every_subject_at_each_quick_count(quick_report):
    _, out = quick_report
    names = {r["name"] for r in json.loads(out.read_text())["results"] if r["group"] == "scale"}
    metrics = ("threads per master", "resident memory per master", "CPU per master", "wanted 10 Hz reads done",
               "event latency")
    expected = {"%s, %s: %s" % (subject, masters, metric) for subject in ("simulated", "RIR-IP")
                for masters in ("1 master", "10 masters") for metric in metrics}
    assert names == expected
