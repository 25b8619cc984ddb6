"""Parameter reads and process-data reads of every vendor family against its fake master, each timed
beside the same request bytes sent over a bare transport to the same peer code and model (a datagram
socket, a TCP socket, pyserial on a pseudo-terminal, urllib3): latency (median and 99th percentile of
single calls) and sequential throughput, with their ratios to the bare round trip; and the sample rate
and jitter of a 20 ms process-data stream.

A family is one entry of FAMILIES: its name and the world (family_worlds.py) that connects a master at
its peer; an entry without a world is listed as missing with the reason.
"""
import dataclasses
import errno
import statistics
import time
import traceback
from typing import Callable, Optional

import family_worlds as worlds
import harness
from bench_stream import _figures, _sleepLoop
from harness import interleave, row

GROUP = "families"
STREAM_MS = 20


@dataclasses.dataclass(frozen=True)
class Family:
    name: str
    world: Optional[Callable] = None  # a context manager factory yielding a family_worlds.World
    missing: str = ""  # why there is no world yet


FAMILIES = (
    Family("RIR-IP", worlds.rir_ip),
    Family("RIR-USB", worlds.rir_usb),
    Family("REST", worlds.rest),
    Family("REST (Balluff)", worlds.rest_balluff),
    Family("ifm-USB", worlds.ifm_usb),
    Family("ifm-IP", worlds.ifm_ip),
    Family("Turck", worlds.turck),
    Family("IQ2-IP", worlds.iq2_ip),
    Family("IQ2-USB", worlds.iq2_usb),
    Family("vi-Vod IP", worlds.vivod_ip),
    Family("vi-Vod BLE", worlds.vivod_ble),
)


def _calls(cfg, call):
    """Calls per timed batch: about 0.03 s (quick) or 0.3 s of them, at least 5 (quick) or 10 and at
    most 200."""
    started = time.perf_counter()
    for _ in range(3):
        call()
    each = (time.perf_counter() - started) / 3
    target, least = (0.03, 5) if cfg.quick else (0.3, 10)
    return max(least, min(200, int(target / max(each, 1e-6))))


def _p99(samples):
    return statistics.quantiles(samples, n=100, method="inclusive")[98]


def _latencyMeasure(call, n):
    """A measure giving {median, p99, throughput} of n single calls timed one by one."""

    def measure():
        samples = []
        started = time.perf_counter()
        for _ in range(n):
            t = time.perf_counter()
            call()
            samples.append(time.perf_counter() - t)
        took = time.perf_counter() - started
        return {"median": statistics.median(samples), "p99": _p99(samples), "throughput": n / took}

    return measure


FIGURES = (("median", "s/op", "median latency"), ("p99", "s/op", "p99 latency"),
           ("throughput", "op/s", "throughput"))


def _rows(family, what, lib, bare, exchanges):
    """The rows of one operation: the bare round trip's figures and the library's with their ratios."""
    rows = []
    for key, unit, label in FIGURES:
        libValues = [v[key] for v in lib]
        name = "%s: %s, %s" % (family, what, label)
        if bare is None:
            rows.append(row(GROUP, name, unit, libValues, exchanges=0))
            continue
        bareName = "%s: bare round trip of the %s bytes, %s" % (family, what, label)
        bareValues = [v[key] for v in bare]
        rows.append(row(GROUP, bareName, unit, bareValues, exchanges=exchanges))
        rows.append(row(GROUP, name, unit, libValues, bareName, [a / b for a, b in zip(libValues, bareValues)],
                        exchanges=exchanges))
    return rows


def _pauses(call):
    """The seconds of time.sleep that one call() asks for (the protocol's fixed pauses)."""
    asked = []
    real = time.sleep

    def counting(seconds):
        asked.append(seconds)
        real(seconds)

    time.sleep = counting
    try:
        call()
    finally:
        time.sleep = real
    return sum(asked)


def _withoutPauses(measure):
    """The measure with time.sleep doing nothing: the library's own cost without the fixed pauses of
    the protocol (the peers answer at once, so no exchange needs them here)."""

    def measured():
        real = time.sleep
        time.sleep = lambda seconds: None
        try:
            return measure()
        finally:
            time.sleep = real

    return measured


def _operation(world, call, cfg):
    """(exchanges of one call, measure of the library call, measure of the bare replay or None)."""
    exchanges = world.wire.record(call)
    if not exchanges:
        return exchanges, _latencyMeasure(call, _calls(cfg, call)), None
    world.wire.replay(exchanges)  # a bare replay that fails here fails the family, before any timing
    replay = lambda: world.wire.replay(exchanges)  # noqa: E731
    # the same number of calls on both sides, so that both p99 figures stand on as many samples
    n = _calls(cfg, call)
    return exchanges, _latencyMeasure(call, n), _latencyMeasure(replay, n)


def _reads(family, world, cfg):
    index, subIdx = world.parameter
    device = world.device
    if world.push_process_data:
        world.push_process_data()
    expected = bytes(device.readProcessData())
    if len(expected) != len(worlds.PD_IN):
        raise AssertionError("%s: process data %r" % (family, expected))
    ops = {
        "parameter read": lambda: device.read(index, subIdx),
        "process-data read": device.readProcessData,
    }
    measures, meta, paused = {}, {}, {}
    for what, call in ops.items():
        for _ in range(5):  # warm-up: connections, caches
            call()
        exchanges, lib, bare = _operation(world, call, cfg)
        meta[what] = len(exchanges)
        measures[what] = lib
        paused[what] = _pauses(call)
        if bare is not None:
            measures["bare " + what] = bare
            if paused[what]:
                measures[what + " without pauses"] = _withoutPauses(lib)
    # the slowest families need seconds per batch: fewer repeats
    values, _ = interleave(measures, dataclasses.replace(cfg, repeats=3 if cfg.quick else 11))
    rows = []
    for what in ops:
        bare = values.get("bare " + what)
        rows += _rows(family, what, values[what], bare, meta[what])
        if what + " without pauses" in values:
            lib = [v["median"] for v in values[what + " without pauses"]]
            bareName = "%s: bare round trip of the %s bytes, median latency" % (family, what)
            rows.append(row(GROUP, "%s: %s without the protocol's fixed pauses, median latency" % (family, what),
                            "s/op", lib, bareName, [a / b["median"] for a, b in zip(lib, bare)],
                            pausesPerCall=paused[what]))
    return rows


def _stream(family, world, cfg):
    """Sample rate (per cent of the expected samples recorded) and, for streams the library's timer
    samples, the jitter of the sampling instants, beside a Python sleep loop at the same period."""
    seconds, repeats = (0.2, 3) if cfg.quick else (1.0, 5)
    period = STREAM_MS / 1000
    if world.before_stream:
        world.before_stream()
    rate, jitter, loop, modes = [], [], [], set()
    for _ in range(repeats):
        world.device.streamProcessDataStart(sampleTimeMs=STREAM_MS)
        started = time.perf_counter()
        try:
            timed = bool(world.master._pdTimedReading)
            time.sleep(seconds)
        finally:
            table = world.device.streamProcessDataStop()
        took = time.perf_counter() - started
        rows = table.rows
        rate.append(100 * len(rows) / (took / period))
        modes.add("timer-read" if timed else "master-timed")
        if timed and len(rows) > 2:
            jitter.append(_figures([r[0].timestamp() for r in rows], period)[1])
            loop.append(_figures(_sleepLoop(period, len(rows) - 1), period)[1])
    label = "%s: %d ms stream (%s)" % (family, STREAM_MS, "/".join(sorted(modes)))
    out = [row(GROUP, label + ", samples recorded", "%", rate, seconds=seconds)]
    if jitter and len(jitter) == repeats:
        loopName = "%s: %d ms Python sleep loop jitter" % (family, STREAM_MS)
        out.append(row(GROUP, loopName, "%", loop))
        out.append(row(GROUP, label + ", jitter", "%", jitter, loopName, [j / b for j, b in zip(jitter, loop)]))
    return out


def _portTaken(e):
    """Whether `e` says that another process holds a fixed port of the protocol for the moment (a
    test run beside the benchmark): the port is taken, or a master's port shared with SO_REUSEPORT
    gave the answer to the other process's socket, so the master did not answer in time."""
    from quorvel.base import Tessaly

    if isinstance(e, OSError):
        return e.errno == errno.EADDRINUSE
    return isinstance(e, Tessaly.CouldNotOpenMasterException) and "timed out" in str(e)


def runFamily(family, cfg, attempts=5):
    """The family's rows; a fixed port that another process holds is tried again a few times."""
    for attempt in range(attempts):
        try:
            with family.world() as world:
                return _reads(family.name, world, cfg) + _stream(family.name, world, cfg)
        except Exception as e:  # noqa: BLE001 (only a taken port is tried again)
            if not _portTaken(e) or attempt == attempts - 1:
                raise
            time.sleep(3)


def run(cfg, families=FAMILIES):
    rows = []
    for family in families:
        if family.world is None:
            harness.missing("%s: %s" % (GROUP, family.name), family.missing)
            continue
        try:
            rows += runFamily(family, cfg)
        except Exception:  # noqa: BLE001 (one family's failure is reported; the others still run)
            harness.failed("%s: %s" % (GROUP, family.name), traceback.format_exc())
    return rows
