"""Stub hosts of the communication mixins, shaped like the classes the vendor families compose.

`UsbHost` is a USB master's comm side: the mixin plus what the abstract master and the vendor give it
(`numPorts`, `_threadLock`, the poll `_checkUpdateEvents`). `IpHost` is an IP family's base driver: the
mixin plus `_threadLock`, `_hasConnErr` and the poll. Both polls record their calls and fail when they
run while `_threadLock` is held, since the real polls take that lock themselves.
"""
import threading

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

CorvaneEv = fw.Corvane


def rir_data(code=0x1234, mode=0xC0, typ=0x30, master=False, instance=1):
    """Seven bytes of RIR event data."""
    return bytes([instance, mode, typ, 0, 1 if master else 0, code & 0xFF, code >> 8])


def rir_telegram(port, data):
    """A whole RIR event telegram around `data`."""
    body = bytes([0x02, 0x04, port]) + data
    return (len(body) + 2).to_bytes(2, "little") + body


class CountingParser:
    """A raw-event parser that keeps the parser contract: counts, numbers the entry, echoes its port.

    `ret` is (code, sourceIsMaster[, port override]); every call is recorded in `calls`.
    """

    def __init__(self):
        self.calls = []

    def __call__(self, ret, port, address, eventCounters):
        self.calls.append((ret, port, address))
        code, master, *override = ret
        if override:
            port = override[0]
        eventCounters[port] = eventCounters.get(port, 0) + 1
        event = (code, "type", CorvaneEv.EventMode.APPEARED, "source", eventCounters[port], 0.0, None)
        return event, 9, master, port


class UsbHost(fw.UsbCommDriver):
    def __init__(self, numPorts=4):
        fw.UsbCommDriver.__init__(self)
        self.numPorts = numPorts
        self._threadLock = threading.Lock()
        self.polls = 0

    def _checkUpdateEvents(self, address=None):
        assert not self._threadLock.locked(), "poll must run before the lock is taken"
        assert address is None
        self.polls += 1


class IpHost(fw.IpCommDriver):
    @staticmethod
    def driverName():
        return "TestIP"

    def __init__(self):
        fw.IpCommDriver.__init__(self)
        self._threadLock = threading.Lock()
        self._hasConnErr = {}
        self._active = True
        self.polled = []

    def _checkUpdateEvents(self, address=None):
        assert not self._threadLock.locked(), "poll must run before the lock is taken"
        self.polled.append(address)

    def close(self):
        self._active = False


class IpMaster(fw.IpMasterDriver):
    """An IP master of `IpHost`'s family: the abstract master sets baseDrv and address, then the mixin runs."""

    def __init__(self, baseDrv, address, info=None, failure=None):
        self.baseDrv = baseDrv
        self.address = address
        self._threadLock = threading.Lock()
        self.info = info
        self.failure = failure
        fw.IpMasterDriver.__init__(self, baseDrv, address)

    @staticmethod
    def getBaseDriverType():
        return IpHost

    @staticmethod
    def driverName():
        return "TestIP"

    def getCachedMasterInfo(self):
        if self.failure is not None:
            raise self.failure
        return self.info


def fresh_registry(monkeypatch):
    """A registry of its own for the test, in place of the process-wide one."""
    reg = Tessaly.CommonDriverManager()
    monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", reg)
    return reg
