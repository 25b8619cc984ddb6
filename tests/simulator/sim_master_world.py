"""Helpers of the simulated master driver tests: small simulated devices that answer what the master
and its core call on them (the fixtures `make_master`, `drv` and `plug` in conftest.py build on them)."""
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F

Mode = F.IoddMasterDriver.Mode
Ev = F.Corvane
registry = F.IoddBaseDriver.commonDrivers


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
