"""A scripted event source for the master event service tests, a spy logger and their fixtures.

`StubMaster` is a connected IoddMasterDriver built by the master constructor; its events come from a
script instead of a link, so tests drive `_eventTimerCallback` directly.
"""
import collections
import threading
import types

import pytest

from quorvel.base import Tessaly, _CorvaneBase

Corvane = _CorvaneBase.Corvane
EventType, EventMode, EventSource = Corvane.EventType, Corvane.EventMode, Corvane.EventSource
ADDRESS = "127.168.7.9"


def drvev(code=0x8C10, type_=EventType.WARNING, mode=EventMode.APPEARED, source=EventSource.DEVICE,
          counter=1, when=1_700_000_000.25, text=None):
    """A driver event tuple as every master's readEvent delivers it."""
    return (code, type_, mode, source, counter, when, text)


class SpyLogger:
    """Keeps every log call as (level, format, args) without formatting it."""

    def __init__(self, level=2):
        self._logLevel = level
        self.calls = []

    def __getattr__(self, level):
        if level.startswith("_"):
            raise AttributeError(level)
        return lambda fmt, *args: self.calls.append((level, fmt, args))

    def of(self, level, fmt=None):
        return [c for c in self.calls if c[0] == level and (fmt is None or c[1] == fmt)]


class StubMaster(_CorvaneBase.IoddMasterDriver):
    """A connected master reading its events from `script`: (port, drvev, dioEvent) triples or exceptions."""

    @staticmethod
    def driverName():
        return "Stub"

    def __init__(self, numPorts=4, debugEventTimer=True, period=0.5, sizes=10):
        base = types.SimpleNamespace(debugEventTimer=debugEventTimer, driverName=lambda: "Stub")
        super().__init__(base, ADDRESS, {"eventCheckPeriod": period, "eventCollectionSize": sizes})
        self.numPorts = numPorts
        self._connected = True
        # The script and what the service asked of it.
        self.script = collections.deque()
        self.reads = []
        self.connErr = False
        self.hooks = []

    def queue(self, *items):
        self.script.extend(items)

    def readEvent(self, port=None, timeout=0):
        self.reads.append((port, timeout))
        if not self.script:
            return (None, None, False)
        item = self.script.popleft()
        if isinstance(item, BaseException):
            raise item
        return item

    def getStatusEventAvailable(self, port=None):
        flags = [False] * self.numPorts
        for item in self.script:
            if not isinstance(item, BaseException):
                flags[item[0]] = True
        return flags

    def hasConnectionError(self):
        return self.connErr

    def _startEventCallback(self):
        self.hooks.append("start")

    def _stopEventCallback(self, disconnect=False):
        self.hooks.append(("stop", disconnect))

    def locked(self, name, *args):
        """Calls an operation that expects the caller to hold _threadLock."""
        with self._threadLock:
            return getattr(self, name)(*args)


class FakeDevice:
    def __init__(self, connected=True):
        self.is_connected = connected

    def connected(self):
        return self.is_connected


@pytest.fixture
def plain_locks(monkeypatch):
    """Plain locks from the lock factory while the base driver's factory is not built in this tree."""
    try:
        _CorvaneBase.IoddBaseDriver.getThreadingLock()
    except Tessaly.NotImplementedYet:
        monkeypatch.setattr(_CorvaneBase.IoddBaseDriver, "getThreadingLock", staticmethod(threading.Lock))


@pytest.fixture
def spy(caller, plain_locks):
    """The common logger, as a spy, of the registered caller stand-in."""
    caller._logger = SpyLogger()
    return caller._logger


@pytest.fixture
def master(spy):
    m = StubMaster()
    yield m
    m.locked("_stopEventTimer")


def run_pass(master):
    master._eventTimerCallback()
    return master
