"""A scripted master family for the streaming tests, and the fixtures around it.

ScriptedMaster streams the way a concrete family does: it checks the requested sample time against
its streaming limits, then either answers that the framework's timer is to read (timer reading) or
"starts" master-side streaming and serves samples from a queue the test fills (hardware-timed).
"""
import datetime
import queue
import threading

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until, waited

M = fw.IoddMasterDriver
B = fw.IoddBaseDriver


class ScriptedBase:
    def driverName(self):
        return "Scripted"

    def getDriverInfo(self):
        return {"name": "Scripted", "version": "1", "build": "1", "date": "2024-01-01"}


def held_for_the_stop(master, values):
    """Process data `values(n)` for read n, where every read after the first waits (5 s at most) until a
    stop has set its count: the stop then finds one row, whatever the load delays."""

    def read(n):
        waited(lambda: n <= 1 or master._pdMaxNum, 5)
        return values(n)

    return read


class ScriptedMaster(M):
    """Streaming limits (minDt, scale, maxDt, minDtTimedMs) as a family states them; the process data
    of timer reading come from `pdIn` (a list consumed in order, its last item repeated, or a function
    of the read number); hardware-timed samples from `buffer` (None in it ends the master's stream)."""

    spec = (10, 1, 1000, 3)

    def __init__(self, address="127.0.0.9", pdIn=(b"\x00\x01",), answer=None):
        super().__init__(ScriptedBase(), address)
        self._commThreadLock = threading.Lock()
        self.pdIn = list(pdIn) if not callable(pdIn) else pdIn
        self.answer = answer  # a fixed answer of the start hook instead of the limits check
        self.buffer = queue.Queue()
        self.calls = []
        self.reads = 0
        self.eventsDisabled = 0

    @staticmethod
    def driverName():
        return "Scripted"

    # no periodic event checking in this family
    @classmethod
    def getMinEventCheckPeriod(cls):
        return 0

    @classmethod
    def getDefaultEventCheckPeriod(cls):
        return 0

    def disableEventChecking(self):
        self.calls.append("disableEventChecking")
        self.eventsDisabled += 1

    def enableEventChecking(self):
        self.calls.append("enableEventChecking")
        self.eventsDisabled -= 1

    def _getStat(self, port):
        return "stat-%d" % port

    def readProcessData(self, ports, stat, noLock=False):
        self.calls.append(("readProcessData", ports, stat, noLock))
        self.reads += 1
        if callable(self.pdIn):
            return self.pdIn(self.reads)
        return self.pdIn.pop(0) if len(self.pdIn) > 1 else self.pdIn[0]

    def getStreamingSpec(self):
        return self.spec

    def streamProcessDataStartCmd(self, port, sampleTimeMs=100, timedSampling=None):
        self.calls.append(("streamProcessDataStartCmd", port, sampleTimeMs, timedSampling))
        if self.answer is not None:
            return self.answer
        minDt, scale, maxDt, minDtTimedMs = self.getStreamingSpec()
        dt, scale, timed = self._checkStreamSetup(sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling)
        return (-1 if timed else 0), dt * scale

    def streamProcessDataStopCmd(self):
        self.calls.append("streamProcessDataStopCmd")

    def _hasData(self):
        return (not self.buffer.empty()), None

    def parseStreamProcessDataCmd(self, data, finish):
        self.calls.append(("parseStreamProcessDataCmd", data, finish))
        if finish and self.buffer.empty():
            return None
        return self.buffer.get_nowait()

    def feed(self, *samples):
        for s in samples:
            self.buffer.put(s)


@pytest.fixture
def stream_counters(monkeypatch):
    """The process-wide stream counters start at 0 for the test and are put back afterwards."""
    for name in ("_numStreamingActive", "_numStreamPlottingActive", "_numPlotApps"):
        monkeypatch.setattr(B, name, 0)


@pytest.fixture
def app_logger(caller, recording_logger, monkeypatch):
    """The caller stand-in registered, its logger a recording one (all levels open)."""
    monkeypatch.setattr(caller, "_logger", recording_logger)
    return recording_logger


@pytest.fixture
def master(caller, stream_counters):
    """A scripted master; a stream it leaves running is stopped after the test."""
    m = ScriptedMaster()
    yield m
    if m._pdTimer:
        m.streamProcessDataStop()


def messages(logger):
    """The lines a recording logger printed, without their time stamps."""
    return [line.split("] ", 1)[1] if line.startswith("[") else line for line in logger.lines]


def wait_for(predicate, timeout=5.0, what="condition"):
    """Waits until predicate() is true; fails the test after `timeout` seconds."""
    wait_until(predicate, timeout, what)


def arm(m, timedReading, iodd=None, header=None, sampleMs=100, start=None, plot=None, callback=None):
    """Puts a master into the state of a running stream without a timer thread: the reader can then be
    called directly. The stream table is made by the master's own preparation (or from `header`)."""
    m._preparePdStream(None, iodd if header is None else None, "")
    if header is not None:
        m._pdTable = Tessaly.ProcessDataStreamTable(header)
    m._pdTimedReading = timedReading
    m._pdPort = 1
    m._pdIodd = iodd
    m._pdSampleTimeMs = sampleMs
    m._pdDelta = datetime.timedelta(milliseconds=sampleMs)
    m._pdInitialTime = start or datetime.datetime(2024, 5, 6, 7, 8, 9)
    m._pdStartTime = m._pdInitialTime + m._pdDelta
    m._pdMaxNum = 0
    m._pdPlot = plot
    m._pdCallback = callback
    return m
