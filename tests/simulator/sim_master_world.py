"""The world of the simulated master driver tests: the real SimMasterDriver (the shared simulator
fixtures put a stand-in in its place), stand-ins for the framework's event service while it is being
built, and small simulated devices that answer what the master and its core call on them.

Import the fixtures into a test module with `from sim_master_world import *`.
"""
import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M

__all__ = ["sim_master_world", "make_master", "drv", "plug", "Mode", "Ev", "REAL_MASTER", "FakeSim", "registry"]

REAL_MASTER = M.SimMasterDriver
_REAL_MASTER_INIT = F.IoddMasterDriver.__dict__["__init__"]
Mode = F.IoddMasterDriver.Mode
Ev = F.Corvane
registry = F.IoddBaseDriver.commonDrivers

# --------------------------------------------------------------------------------------------- event service
# Stand-ins of the documented framework event operations, installed only while the real ones are pending.

APP_ERROR = "Application error. Please send report to support team."


def checkLock(self):
    if not self._threadLock.locked():
        raise Tessaly.DriverException(APP_ERROR)


def setupEventTimer(self):
    self._checkLock()
    enabled = self._connected and self._eventCheckPeriod > 0 and bool(self._eventCollectionSizes)
    if enabled and self._eventTimer is None:
        name = "EventTimer (%s: %s)" % (self.driverName(), self.address)
        self._eventTimer = Tessaly.RepeatTimer(name, self._eventCheckPeriod, self._eventTimerCallback)
        if not self.baseDrv.debugEventTimer:
            self._eventTimer.start()
    elif not enabled and self._eventTimer is not None:
        self._stopEventTimer()


def stopEventTimer(self, disconnect=False):
    self._checkLock()
    if self._eventTimer is not None:
        self._eventTimer.cancel()
        self._eventTimer = None


def eventTimerCallback(self):
    with self._threadLock:
        self._eventTimerCbActive = True
    try:
        read = self.readEvent(timeout=2.0)
        while read[1] and self._connected:
            with self._threadLock:
                if not self._eventCollections:
                    self._eventCollections = [None] * self.numPorts
                if self._eventCollections[read[0]] is None:
                    self._eventCollections[read[0]] = []
                self._eventCollections[read[0]].append((read[1], read[2]))
            read = self.readEvent() if any(self.getStatusEventAvailable()) else (None, None, False)
    finally:
        with self._threadLock:
            self._eventTimerCbActive = False


def addEventOrder(self, port):
    self.eventOrder.append(port)


def removeEventOrder(self, port=None):
    if port is None:
        return self.eventOrder.popleft()
    self.eventOrder.remove(port)
    return port


def getMasterEventNameEx(events, code, mode=None):
    entry = events.get(code, "")
    if isinstance(entry, str):
        return entry
    if len(entry) == 3:
        if mode == Ev.EventMode.DISAPPEARED:
            return entry[0] + entry[2]
        if mode:
            return entry[0] + entry[1]
        return entry[0] + entry[1] + " / " + entry[2]
    return entry[0]


def processRir(mode, code, instance, address, port, wrongDevice, lostDevice):
    appeared = mode == Ev.EventMode.APPEARED
    if 0x40 <= code <= 0x48 or code == 0x1A:
        wrongDevice[port] = appeared
        if appeared:
            lostDevice[port] = False
    elif code in (0x10, 0x24):
        lostDevice[port] = False if code == 0x24 and mode == Ev.EventMode.SINGLE_SHOT else appeared
        if lostDevice[port] is False:
            wrongDevice[port] = False


def processStd(mode, code, instance, address, port, wrongDevice, lostDevice):
    appeared = mode == Ev.EventMode.APPEARED
    if code in (0x1802, 0x1803, 0x6001):
        wrongDevice[port] = appeared
        if appeared:
            lostDevice[port] = False
    elif code == 0x1800:
        lostDevice[port] = appeared
        if not appeared:
            wrongDevice[port] = False


def _pending(call):
    try:
        call()
    except Tessaly.NotImplementedYet:
        return True
    except Exception:
        return False
    return False


def _eventPlan():
    MD = F.IoddMasterDriver
    probe = MD.__new__(type("ProbeMaster", (MD,), {}))
    return [
        ("getMinEventCheckPeriod", staticmethod(lambda: 0.1), MD.getMinEventCheckPeriod),
        ("getDefaultEventCheckPeriod", staticmethod(lambda: 0.5), MD.getDefaultEventCheckPeriod),
        ("_checkLock", checkLock, lambda: MD._checkLock(probe)),
        ("_setupEventTimer", setupEventTimer, lambda: MD._setupEventTimer(probe)),
        ("_stopEventTimer", stopEventTimer, lambda: MD._stopEventTimer(probe, True)),
        ("_eventTimerCallback", eventTimerCallback, lambda: MD._eventTimerCallback(probe)),
        ("_addEventOrder", addEventOrder, lambda: MD._addEventOrder(probe, 0)),
        ("_removeEventOrder", removeEventOrder, lambda: MD._removeEventOrder(probe)),
        ("getMasterEventNameEx", staticmethod(getMasterEventNameEx), lambda: MD.getMasterEventNameEx({}, 1)),
        ("_processMasterRirEventsState", staticmethod(processRir),
         lambda: MD._processMasterRirEventsState(1, 1, None, "a", 0, {}, {})),
        ("_processMasterStdEventsState", staticmethod(processStd),
         lambda: MD._processMasterStdEventsState(1, 1, None, "a", 0, {}, {})),
    ]


_PENDING = None


def _pendingEventOps():
    global _PENDING
    if _PENDING is None:
        _PENDING = [(name, impl) for name, impl, probe in _eventPlan() if _pending(probe)]
    return _PENDING


@pytest.fixture(autouse=True)
def sim_master_world(simulator_world, monkeypatch):
    """The real simulated master driver on the real master constructor, with the event service."""
    monkeypatch.setattr(M, "SimMasterDriver", REAL_MASTER)
    monkeypatch.setattr(F.IoddMasterDriver, "__init__", _REAL_MASTER_INIT)
    for name, impl in _pendingEventOps():
        monkeypatch.setattr(F.IoddMasterDriver, name, impl)


# --------------------------------------------------------------------------------------------- masters


@pytest.fixture
def make_master(base):
    """Builds masters of `base`; every master left connected is disconnected with force afterwards."""
    made = []

    def make(address="sim", numPorts=4, mode="RIR", options=None, connect=False):
        master = M.SimMasterDriver(base, address, options, connect, numPorts, mode)
        base.addSimMasterDriver(master)
        made.append(master)
        return master

    yield make
    for master in made:
        if master.connected():
            master.disconnect(None, True)


@pytest.fixture
def drv(make_master):
    """A four-port master "sim" (event mode "RIR"), connected without event checking."""
    master = make_master()
    master.connect(check=True)
    return master


# --------------------------------------------------------------------------------------------- devices


class FakeSimCore:
    """The device core of a stand-in simulated device: identity, process-data lengths, plug and
    connection flags, and ISDU data held per (index, sub-index)."""

    def __init__(self, vendorId, deviceId, pdIn, pdOutLen):
        self.master = self.port = None
        self._valid, self._pluggedin, self._connected = True, False, False
        self.vendorId, self.deviceId = vendorId, deviceId
        self.pdInByteLength, self.pdOutByteLength = len(pdIn), pdOutLen
        self.data = {}
        self.writes = []

    def read(self, index, subIdx=0):
        if (index, subIdx) not in self.data:
            raise Tessaly.IOLinkException(0x8011, None)
        return self.data[(index, subIdx)]

    def write(self, index, subIdx, data):
        if index == 99:
            raise Tessaly.IOLinkException(0x8023, None)
        self.writes.append((index, subIdx, bytes(data)))
        self.data[(index, subIdx)] = bytes(data)
        return 0

    def getDeviceInfo(self, identIndexes=range(16, 25)):
        return {"vendorId": self.vendorId, "indexes": list(identIndexes)}

    def _checkActiveConnection(self, force):
        if force or not self._connected:
            return
        raise Tessaly.VarnixException(
            "Simulation device has active connection: %s port %s. Use force to unplug from master anyway."
            % (self.master.address, self.port))


class FakeSim:
    """A stand-in simulated device driver with its caller object: plugs into a master through
    `addSimDevice` as the device's own plug-in does, answers the core's device calls and records them."""

    def __init__(self, iodd=None, vendorId=10, deviceId=20, pdIn=b"\x12\x34", pdOutLen=2):
        from quorvel.varnix import Varnix

        self.iodd = iodd if iodd is not None else Varnix()
        self.iodd._simdrv = self.iodd._dev = self
        self.master = self.port = None
        self.core = FakeSimCore(vendorId, deviceId, pdIn, pdOutLen)
        self.pdIn, self.di, self.pdInvalid = pdIn, 0, False
        self.calls = []
        self.blobs = {}

    def plugin(self, master, port):
        master.addSimDevice(self, port)
        self.core._pluggedin = True
        return self

    def pluggedin(self):
        return self.core._pluggedin

    def connected(self):
        return self.core._connected

    def connect(self):
        self.core._connected = True
        return self

    def disconnect(self, options=None, iodd=None):
        self.calls.append(("disconnect",))
        self.core._connected = False

    def read(self, index, subIdx=0):
        self.calls.append(("read", index, subIdx))
        return self.core.read(index, subIdx)

    def write(self, index, subIdx, data):
        self.calls.append(("write", index, subIdx, data))
        return self.core.write(index, subIdx, data)

    def readProcessData(self):
        return self.pdIn

    def transferProcessData(self, pdOut):
        self.calls.append(("transfer", pdOut))
        return self.pdIn

    def readDigitalInput(self):
        return self.di

    def readSioInput(self):
        return int.from_bytes(self.pdIn, "big")

    def getStatusPdInvalid(self):
        return self.pdInvalid

    def getDeviceInfo(self, identIndexes=range(16, 25)):
        return self.core.getDeviceInfo(identIndexes)

    def setReadProcessData(self, pdIn, invalid=False):
        self.calls.append(("setReadProcessData", pdIn, invalid))

    def setReadDigitalInput(self, value):
        self.calls.append(("setReadDigitalInput", value))

    def setReadSioInput(self, value):
        self.calls.append(("setReadSioInput", value))

    def setBlobRead(self, bid, data):
        self.blobs[abs(bid)] = data

    def getBlobWritten(self, bid):
        return self.blobs.get(abs(bid), b"")


@pytest.fixture
def plug():
    """Plugs a new stand-in device into `master` at `port`; returns the device driver."""

    def make(master, port, **kwargs):
        return FakeSim(**kwargs).plugin(master, port)

    return make
