"""Small stand-ins for the simulated master driver and the simulated device, built the way their
documented interfaces describe, so the base driver and the master core can be tested on their own."""
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M

Mode = F.IoddMasterDriver.Mode


class FakeSimMasterDriver(M.SimMasterCommon):
    """The framework-facing simulated master: holds a SimMasterCore as `core` and sizes, plugs and
    registers it on construction; keeps the device tables of the core when devices come and go."""

    def __init__(self, baseDrv, address=None, options=None, connect=False, numPorts=16, masterEventMode="RIR"):
        self.core = M.SimMasterCore(baseDrv, address, options, connect, numPorts, masterEventMode)
        self.baseDrv, self.address, self._connected, self.numPorts = baseDrv, address, False, 0
        self._masterInfo = None
        self._commThreadLock = self.core._commThreadLock
        self._inspLevels, self._portModes, self._dioModes = (
            self.core._inspLevels, self.core._portModes, self.core._dioModes)
        self.setNumPorts(numPorts)
        self.core.plugin()
        if connect:
            self.connect(options)
        F.IoddBaseDriver.commonDrivers.addMasterDriver(address, self)

    def setNumPorts(self, numPorts):
        core = self.core
        while core.numPorts < numPorts:
            for name, value in (("_iolMode", -1), ("_cfgPortMode", Mode.INACTIVE),
                                ("_cfgDioMode", F.IoddMasterDriver.DioMode.INPUT),
                                ("_cfgDsMode", F.IoddMasterDriver.DataStorageCfg.DISABLED),
                                ("_cfgIolRev", F.IoddMasterDriver.IolVersion.IOL_11),
                                ("_cfgInspLevel", F.IoddMasterDriver.InspectionLevel.NO_CHECK),
                                ("_cfgVid", 0), ("_cfgDid", 0), ("_cfgPdInBytes", 32), ("_cfgPdOutBytes", 32),
                                ("_dataStorage", None), ("_digitalOutput", 0)):
                getattr(core, name).append(value)
            core.evPdOutStatus.append([False, True])
            core.pdOut.append(bytearray(1))
            for cache in (core._inspLevels, core._portModes, core._dioModes):
                cache.append(None)
            core.numPorts += 1
        self.numPorts = core.numPorts

    # forwarded to the core
    def plugin(self):
        return self.core.plugin()

    def pluggedin(self):
        return self.core.pluggedin()

    def unplug(self, force=False):
        return self.core.unplug(force)

    def isValid(self):
        return self.core.isValid()

    def checkValid(self):
        return self.core.checkValid()

    def getIoddMasterBridge(self):
        return self.core.getIoddMasterBridge()

    def getSimDevices(self, ports=None, onlyConnected=None, onlyActive=None, unlist=True, raiseException=True):
        return self.core.getSimDevices(ports, onlyConnected, onlyActive, unlist, raiseException)

    def getSimNewPort(self):
        return self.core.getSimNewPort()

    def getMasterInfo(self):
        return self.core.getMasterInfo()

    # connection, registered with the driver manager as the framework's connect and disconnect do
    def connect(self, options=None, check=False, activatePorts=True):
        self.checkValid()
        if not self.core._pluggedin:
            raise Tessaly.SimNotPluggedinException()
        if self._connected:
            raise Tessaly.DriverException("Master already connected: " + self.address)
        self._connected = self.core._connected = True
        F.IoddBaseDriver.commonDrivers.addActiveMasterDriver(self.address, self)

    def connected(self):
        return self._connected

    def disconnect(self, options=None, force=False, removeDriverOrigin=False, check=False):
        if not self._connected:
            raise Tessaly.DriverException('Master "%s" already disconnected.' % self.address)
        self._connected = self.core._connected = False
        self.core._iolMode = [-1] * self.numPorts
        drivers = F.IoddBaseDriver.commonDrivers
        if not removeDriverOrigin and drivers.checkActiveMasterDriver(self.address):
            drivers.removeActiveMasterDriver(self.address, force)

    # devices
    def addSimDevice(self, simdrv, port):
        if port in self.core._simDeviceDrivers:
            raise Tessaly.DriverException("Simulation device at port %d already connected" % port)
        if not 0 <= port < self.numPorts:
            raise Tessaly.DriverException("Port out of range: %d (valid: 0..%d)" % (port, self.numPorts - 1))
        self.core._simDeviceDrivers[port] = simdrv
        self.core._simDevices[port] = simdrv.iodd
        simdrv.master = simdrv.core.master = self
        simdrv.port = simdrv.core.port = port

    def removeSimDevice(self, simdrv, force=False):
        self.checkValid()
        if simdrv.master is not self:
            raise Tessaly.VarnixException("Simulation device is not attached to this master")
        simdrv.core._checkActiveConnection(force)
        if simdrv.connected():
            simdrv.disconnect()
        self.core._unplugSimDevice(simdrv)
        simdrv.core._valid = False


class FakeIodd:
    """The caller object of one simulated device: what the master core and the base driver read on it."""

    def __init__(self):
        self._dev = self._simdrv = None

    @property
    def _mastercore(self):
        master = self._simdrv.master
        return master.core if master is not None else None

    def _readDeviceIdentification(self, identIndexes):
        return ("ident", self._simdrv.serial, identIndexes)

    def _readPage1(self):
        return ("page1", self._simdrv.serial)

    def setBlobRead(self, bid, data):
        return self._simdrv.setBlobRead(bid, data)

    def getBlobWritten(self, bid):
        return self._simdrv.getBlobWritten(bid)

    def _getErrorText(self, code):
        return "device error %d" % code


class FakeSimCore:
    def __init__(self, drv, vendorId, deviceId, pdInLen, pdOutLen):
        self.drv = drv
        self.master = self.port = None
        self._pluggedin, self._valid, self._connected = False, True, False
        self.vendorId, self.deviceId = vendorId, deviceId
        self.pdInByteLength, self.pdOutByteLength = pdInLen, pdOutLen

    def checkValid(self):
        if not self._valid:
            raise Tessaly.DriverException("Simulation device is invalid")
        self.drv.baseDrv.checkValid()

    def _checkActiveConnection(self, force):
        if force or not self._connected:
            return
        address = self.master.address if self.master is not None else self.drv.lastAddress
        raise Tessaly.VarnixException(
            "Simulation device has active connection: %s port %s. Use force to unplug from master anyway."
            % (address, self.port))

    def getDeviceInfo(self, identIndexes):
        return {"serial": self.drv.serial, "indexes": list(identIndexes)}


class FakeSim:
    """A simulated device driver: registers itself as unplugged, plugs into a master, answers the
    master core's device calls and records what the core hands it."""

    _count = 0

    def __init__(self, baseDrv, iodd=None, vendorId=10, deviceId=20, pdIn=b"\x12\x34", pdOutLen=1, register=True):
        FakeSim._count += 1
        self.serial = FakeSim._count
        self.baseDrv, self.master, self.port, self.lastAddress = baseDrv, None, None, None
        self.iodd = iodd if iodd is not None else FakeIodd()
        self.iodd._dev = self.iodd._simdrv = self
        self.core = FakeSimCore(self, vendorId, deviceId, len(pdIn), pdOutLen)
        self.pdIn, self.pdInvalid, self.di = pdIn, False, 0
        self.params = {}
        self.calls = []
        self.blobs = {}
        if register:
            baseDrv.addUnpluggedSimDevice(self)

    # plugging
    def plugin(self, address=None, port=None):
        self.core.checkValid()
        masters = self.baseDrv.getSimMasterDrivers(address)
        master = masters if address is not None else masters[0]
        master.addSimDevice(self, master.getSimNewPort() if port is None else port)
        self.core._pluggedin = True
        self.lastAddress = master.address
        self.baseDrv._deleteUnpluggedSimDevice(self)
        return self

    def pluggedin(self):
        return self.core._pluggedin

    def unplug(self, force=False):
        self.core._checkActiveConnection(force)
        self.baseDrv.addUnpluggedSimDevice(self)
        self.master.core._unplugSimDevice(self)

    # connection
    def connected(self):
        return self.core._connected

    def connect(self):
        self.core._connected = True
        return self

    def disconnect(self, options=None, iodd=None):
        self.calls.append(("disconnect",))
        self.core._connected = False

    # what the master core calls
    def read(self, index, subIdx=0):
        self.calls.append(("read", index, subIdx))
        if (index, subIdx) not in self.params:
            raise Tessaly.IOLinkException(0x8011, None)
        return self.params[(index, subIdx)]

    def write(self, index, subIdx, data):
        self.calls.append(("write", index, subIdx, data))
        self.params[(index, subIdx)] = data
        return 0

    def getDeviceInfo(self, identIndexes=range(16, 25)):
        return self.core.getDeviceInfo(identIndexes)

    def readProcessData(self):
        return self.pdIn

    def transferProcessData(self, pdOut):
        if not isinstance(pdOut, bytes):
            raise Tessaly.DriverException("Process data out requires bytes data")
        if len(pdOut) != self.core.pdOutByteLength:
            raise Tessaly.DriverException("Process data out expects %d bit, data is %d bit"
                                          % (8 * self.core.pdOutByteLength, 8 * len(pdOut)))
        self.calls.append(("transfer", pdOut))
        self.master.core.pdOut[self.port] = pdOut
        return self.pdIn

    def getStatusPdInvalid(self):
        return self.pdInvalid

    def readDigitalInput(self):
        return self.di

    def readSioInput(self):
        return int.from_bytes(self.pdIn, "big")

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
