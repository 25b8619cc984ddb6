"""Sample-time accuracy and jitter of process-data streams of the simulated master at 1, 10 and 100 ms.

A stream runs from the device driver with a callback, the sample time's timing chosen by the master
(10 and 100 ms are sampled by the simulated master itself, 1 ms by the framework's stream timer). The
sampling instants are taken where every sample is made, in the master core's process-data read.
Figures are relative to the sample time: the mean interval's error and the standard deviation of the
intervals (jitter). Beside every stream, in the same repeat, a plain Python thread sleeping to absolute
deadlines at the same period gives the jitter that the interpreter alone reaches on this machine.
"""
import json
import os
import pathlib
import statistics
import subprocess
import sys
import threading
import time

import harness
import live_plot
from harness import Unavailable, row
from sim_world import PORT, simulatedDevice

GROUP = "stream"
SAMPLE_TIMES_MS = (1, 10, 100)


def _samples(cfg, sampleTimeMs):
    """Intervals per stream: about 0.1 s (quick) or 1 s of streaming, at least 5 (quick) or 30 intervals,
    as the standard deviation of fewer moves by more than the margin the figures are read against."""
    return max(5 if cfg.quick else 30, int((100 if cfg.quick else 1000) / sampleTimeMs))


class SamplingClock:
    """Wraps the core's process-data read of one master and keeps the instants it reads the port."""

    def __init__(self, core):
        self._core = core
        self._read = core.readProcessData
        self.instants = []
        self._enough = threading.Event()
        self._wanted = 0

    def __enter__(self):
        def read(port, *args, **kwargs):
            if port == PORT:
                self.instants.append(time.perf_counter())
                if len(self.instants) >= self._wanted:
                    self._enough.set()
            return self._read(port, *args, **kwargs)

        self._core.readProcessData = read
        return self

    def __exit__(self, *exc):
        del self._core.readProcessData

    def expect(self, n):
        self.instants.clear()
        self._enough.clear()
        self._wanted = n

    def wait(self, timeout):
        return self._enough.wait(timeout)


def _figures(instants, periodS):
    """(mean interval error, interval standard deviation), both in per cent of the period."""
    intervals = [b - a for a, b in zip(instants, instants[1:])]
    return (100 * (statistics.fmean(intervals) - periodS) / periodS,
            100 * statistics.stdev(intervals) / periodS)


def _sleepLoop(periodS, n):
    """The instants of a Python thread that sleeps to the deadlines start + k * period, k = 1..n+1."""
    instants = []

    def loop():
        start = time.perf_counter()
        for k in range(1, n + 2):
            delay = start + k * periodS - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            instants.append(time.perf_counter())

    t = threading.Thread(target=loop, name="bench sleep loop")
    t.start()
    t.join(n * periodS * 3 + 5)
    return instants


def _stream(sim, master, clock, sampleTimeMs, n):
    """Streams until n intervals were sampled; (instants, samples delivered, hardware-timed)."""
    delivered = []
    clock.expect(n + 1)
    sim.streamProcessDataStart(sampleTimeMs=sampleTimeMs, callback=lambda *sample: delivered.append(1))
    try:
        hardware = not master._pdTimedReading
        if not clock.wait(n * sampleTimeMs / 1000 * 3 + 5):
            raise AssertionError("%s ms stream: %d of %d samples in time" % (sampleTimeMs, len(clock.instants),
                                                                            n + 1))
        instants = clock.instants[:n + 1]
    finally:
        sim.streamProcessDataStop()
    return instants, len(delivered), hardware


def _sampleTime(sim, master, clock, ms, n, repeats):
    """The rows of one sample time: streams and sleep loops, alternating which runs first."""
    err, jit, base, lost, modes = [], [], [], [], set()

    def stream():
        instants, delivered, hardware = _stream(sim, master, clock, ms, n)
        e, j = _figures(instants, ms / 1000)
        err.append(e)
        jit.append(j)
        lost.append(max(0, len(clock.instants) - delivered))
        modes.add("master-timed" if hardware else "timer-read")

    def loop():
        base.append(_figures(_sleepLoop(ms / 1000, n), ms / 1000)[1])

    for rep in range(repeats):
        for step in ((stream, loop) if rep % 2 == 0 else (loop, stream)):
            step()
    label = "%g ms (%s)" % (ms, "/".join(sorted(modes)))
    loopLabel = "%g ms Python sleep loop jitter" % ms
    return [
        row(GROUP, label + " mean interval error", "%", [abs(e) for e in err], intervals=n,
            signedMedian=statistics.median(err), samplesNotDelivered=lost),
        row(GROUP, loopLabel, "%", base, intervals=n),
        row(GROUP, label + " jitter", "%", jit, loopLabel, [j / b for j, b in zip(jit, base)], intervals=n),
    ]


LIVE_PLOT = "10 ms (master-timed) with a live Tk plot"


def _livePlotRun(seconds, repeats):
    """One run of live_plot.py on a display of its own: (completed process, or None and why)."""
    name, server = live_plot.display()
    if name is None:
        return None, server
    here = pathlib.Path(__file__).resolve().parent
    env = dict(os.environ, DISPLAY=name, MPLBACKEND="",
               PYTHONPATH=os.pathsep.join([str(here), str(here.parent / "package"), os.environ.get("PYTHONPATH", "")]))
    try:
        done = subprocess.run([sys.executable, str(here / "live_plot.py"), str(seconds), str(repeats)],
                              capture_output=True, text=True, env=env, timeout=60 + repeats * seconds * 3)
        if done.returncode != 0:
            done.stderr += "\n(display %s, its server %s)" % (
                name, "running" if server.poll() is None else "ended with %s" % server.returncode)
        return done, None
    finally:
        live_plot.stop(server)


def _livePlot(cfg):
    """The rows of the live-plot case, run in a fresh interpreter on a virtual display."""
    seconds, repeats = (1.0, 3) if cfg.quick else (3.0, 5)
    # A display that refuses the window on a machine busy with other runs is tried anew, three times at most.
    for attempt in range(3):
        done, why = _livePlotRun(seconds, repeats)
        if done is None:
            harness.missing(LIVE_PLOT, why)
            return []
        if done.returncode == 0 or "couldn't connect to display" not in done.stderr:
            break
    if done.returncode != 0:
        raise AssertionError("live plot run failed: %s" % done.stderr.strip()[-2000:])
    result = json.loads(done.stdout.strip().splitlines()[-1])
    if "missing" in result:
        harness.missing(LIVE_PLOT, result["missing"])
        return []
    reps = result["repeats"]
    return [
        row(GROUP, LIVE_PLOT + ": samples recorded", "%", [r["recorded"] for r in reps], seconds=seconds),
        row(GROUP, LIVE_PLOT + ": largest gap between samples", "periods", [r["maxGap"] for r in reps],
            seconds=seconds),
    ]


def run(cfg):
    repeats = 3 if cfg.quick else 11
    rows = []
    with simulatedDevice() as (caller, sim, master):
        if not hasattr(master, "core"):
            raise Unavailable("simulated master without a core")
        with SamplingClock(master.core) as clock:
            for ms in SAMPLE_TIMES_MS:
                rows += _sampleTime(sim, master, clock, ms, _samples(cfg, ms), repeats)
    return rows + _livePlot(cfg)
