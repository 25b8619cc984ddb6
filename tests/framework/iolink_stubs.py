"""Stand-ins for the device-driver and common-master tests: a device family, a master that records the
calls a device makes, and a scripted IO-Link master built on CommonMasterDriver."""
import collections
import dataclasses
import types

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver
Mode = M.Mode
DS = M.DataStorageCfg
IOL = M.IolVersion
INSP = M.InspectionLevel

# 16 octets of page 1: vendor 42, device 258, revision 1.1, master cycle 3.0 ms, PD in 4, PD out 3, ISDU.
PAGE1 = bytes.fromhex("001E0A2B11C382002A00010200000000")


def page1(**octets):
    """PAGE1 with octets replaced by position: page1(o1=0, o5=0x00)."""
    raw = bytearray(PAGE1)
    for key, value in octets.items():
        raw[int(key[1:])] = value
    return bytes(raw)


# ------------------------------------------------------------------ fixtures


@pytest.fixture
def clock(monkeypatch):
    """A fake clock: time.sleep records each sleep and advances time.time by it."""
    import time

    state = types.SimpleNamespace(now=1000.0, sleeps=[])

    def sleep(seconds):
        state.sleeps.append(seconds)
        state.now += seconds

    monkeypatch.setattr(time, "sleep", sleep)
    monkeypatch.setattr(time, "time", lambda: state.now)
    return state


@pytest.fixture
def log(monkeypatch, recording_logger):
    """The drivers' logger (CommonDriverManager.iodd._logger) records its lines; returns the lines."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    return recording_logger.lines


def logged(lines, head, text):
    """Lines written with `head` ("DEBUG: ", "WARNING: ") that end with `text`."""
    return [line for line in lines if head in line and line.endswith(text)]


@pytest.fixture
def core_init(monkeypatch):
    """Isolates CommonMasterDriver and BaseMaster from the master core: its constructor is replaced by one
    that sets the core fields these classes build on, and records its arguments."""
    seen = []

    def init(self, baseDrv, address, options=None, connect=False):
        seen.append((baseDrv, address, options, connect))
        self.baseDrv, self.address, self.mac = baseDrv, address, None
        self.numPorts = 0
        self._inspLevels, self._portModes, self._dioModes, self._dioPorts = [], [], [], []
        self._masterInfo = None

    monkeypatch.setattr(M, "__init__", init)
    return seen


# ------------------------------------------------------------------ device side


class FamilyBase:
    """The base driver (class and object) of the test family."""

    @staticmethod
    def driverName():
        return "Test-IP"

    def isValid(self):
        return True


class Dev(fw.CommonDrv):
    """A device class of the test family; connection state lives in `_connected`."""

    @staticmethod
    def getBaseDriverType():
        return FamilyBase

    def connected(self):
        return self._connected

    def _updateTimeout(self, minTimeout):
        self.timeouts.append(minTimeout)

    timeouts = None


@pytest.fixture
def global_stat(monkeypatch):
    stats = Tessaly.Statistics([Dev])
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", stats)
    return stats


class RecordingMaster:
    """Answers every operation: records (name, args, kwargs) and returns answers[name] (called with the
    arguments when callable, raised when an exception)."""

    def __init__(self, address="127.0.0.9", numPorts=4):
        self.baseDrv = FamilyBase()
        self.address = address
        self._portModes = [None] * numPorts
        self.calls = []
        self.answers = {}

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def op(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            answer = self.answers.get(name)
            if isinstance(answer, BaseException):
                raise answer
            return answer(*args, **kwargs) if callable(answer) else answer

        return op

    def named(self, name):
        return [(args, kwargs) for n, args, kwargs in self.calls if n == name]


@pytest.fixture
def device(global_stat):
    """A connected device of the test family on port 2 of a recording master."""
    master = RecordingMaster()
    dev = Dev(master, 2, types.SimpleNamespace(_logger="the logger"))
    dev.timeouts = []
    dev._connected = True
    return dev


# ------------------------------------------------------------------ scripted IO-Link master


@dataclasses.dataclass
class Port:
    """One port of the scripted master.

    vid: vendor ID of the device (0: no device); appears: number of _isPortActive calls that find
    nothing before the device answers; mode: the mode the port is in; takes: set-mode calls until the
    port takes a requested IO-Link mode (0: never); reactivate: what the re-activation hook returns;
    becomes_dio: the hook finds the port to be a DIO port; page1_failures: page-1 reads that fail first."""

    vid: int = 0
    appears: int = 0
    mode: object = Mode.INACTIVE
    takes: int = 1
    reactivate: int = 0
    becomes_dio: bool = False
    page1_failures: int = 0
    page1: bytes = PAGE1
    ident: object = dataclasses.field(default_factory=lambda: {"vendorName": "Acme", "productName": "Probe"})
    set_calls: int = 0


class StubBase:
    def __init__(self):
        self.discovered = []

    @staticmethod
    def driverName():
        return "Stub-IP"

    def discover(self, address=None, options=None, match=None):
        self.discovered.append((address, options, match))
        return "bridge of " + address


class StubMaster(fw.CommonMasterDriver):
    """A CommonMasterDriver whose hardware is a dict of Port records; records every master call."""

    name = "Stub-IP"

    def __init__(self, ports=None, numPorts=4, options=None, address="127.1.1.1"):
        self.script = {p: ports.get(p, Port()) if ports else Port() for p in range(numPorts)}
        self.calls = []
        self.asks = collections.Counter()
        super().__init__(StubBase(), address, {} if options is None else options, False, numPorts)
        # the per-port mode lists that a vendor master's connect makes once it knows its ports
        self._portModes, self._dioModes = [None] * numPorts, [None] * numPorts
        self._masterInfo = {"Vendor ID": 888, "Device ID": 0x515042, "Product Name": "Stub Master 4"}

    def driverName(self):
        return self.name

    def named(self, name):
        return [c[1:] for c in self.calls if c[0] == name]

    # -- the master core's port list and page-1 read, as the stub's own
    def _getPorts(self, onlyConnected=None):
        self.calls.append(("_getPorts", onlyConnected))
        return list(range(self.numPorts))

    def readPage1(self, port, iodd=None, noneIfException=False, noLock=False):
        self.calls.append(("readPage1", port, noneIfException, noLock))
        raw = self.script[port].page1 if self.script[port].vid else None
        if raw is None:
            if noneIfException:
                return None, None, None, None
            raise Tessaly.DriverException("Device not found: no device")
        return fw.Corvane.parseDirectParameterPage(raw)

    # -- the vendor operations
    def getPortMode(self, port, noLock=False):
        self.calls.append(("getPortMode", port, noLock))
        return self.script[port].mode

    def setPortConfig(self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=DS.DISABLED,
                      iolVer=IOL.IOL_11, inspLevel=INSP.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False,
                      check=True):
        self.calls.append(("setPortConfig", port, pinCQ, outBytes, dsCfg, lastPort, noLock))
        p = self.script[port]
        if pinCQ is not None:
            p.set_calls += 1
            if pinCQ == Mode.INACTIVE or (p.takes and p.set_calls >= p.takes):
                p.mode = pinCQ
        self._updatePortCfg(port, pinCQ, pinDIO, lastPort, noLock, check)

    def clearStatus(self, port):
        self.calls.append(("clearStatus", port))

    def _isPortActive(self, port, noLock=False):
        self.asks[port] += 1
        p = self.script[port]
        found = bool(p.vid) and p.mode.activated() and self.asks[port] > p.appears
        return found, p.vid if found else 0, "status %d" % self.asks[port]

    def _checkAndReactivateIolinkMode(self, port, portMode, dsCfg=DS.DISABLED, outBytes=32, checkConn=False,
                                      noLock=False):
        self.calls.append(("_checkAndReactivateIolinkMode", port, outBytes, checkConn))
        p = self.script[port]
        if p.becomes_dio and port not in self._dioPorts:
            self._dioPorts.append(port)
        return 0 if checkConn else p.reactivate

    def read(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
        self.calls.append(("read", port, index, noLock))
        p = self.script[port]
        if p.page1_failures:
            p.page1_failures -= 1
            raise Tessaly.IOLinkException("Device not answering", 0x8000)
        return p.page1 if p.vid and p.mode.activated() else None

    def getDeviceInfo(self, ports=None, identIndexes=range(16, 25), logger=None):
        self.calls.append(("getDeviceInfo", ports, identIndexes))
        return self.script[ports].ident

    def _activatePorts(self, ports=None, options=None, noLock=False):
        return self._activatePortsEx(ports, options, "auto", noLock)


@pytest.fixture
def stub(core_init, clock, log):
    """Makes scripted masters: stub({0: Port(vid=42)}, numPorts=4)."""
    return StubMaster
