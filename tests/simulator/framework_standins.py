"""Stand-ins for the framework operations the simulator calls while their own builders are still at work.

Each stand-in follows the documented behaviour of the framework operation it replaces, no more. It is
installed only while the real operation still raises Tessaly.NotImplementedYet; once the real one has
landed, the simulator tests run against it and the stand-in is never used again.
"""
import threading
from collections import deque

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F

# --------------------------------------------------------------------------------------------- base driver


def base_init(self, driverPaths=None, options=None, portNumbering=0):
    self._active = False
    self.portNumbering = portNumbering
    self._version = self._build = self._datum = None
    self._threadLock = F.IoddBaseDriver.getThreadingLock()
    self.debugEventTimer = 0


def base_close(self):
    self._active = False
    drivers = F.IoddBaseDriver.commonDrivers
    if drivers.checkBaseDriverActive(type(self)):
        drivers.removeBaseDriver(type(self), force=True)


def base_isValid(self):
    return self._active


def base_getDriverInfo(self):
    return {"name": self.driverName(), "version": self._version, "build": self._build, "date": self._datum}


def base_getDriverVersion(self):
    return self.getDriverInfo()["version"]


def base_getStat(self, address, port=None):
    stat = F.IoddBaseDriver.globalStat
    return stat.getMasterStatistics(self, address) if port is None else stat.getDevStatistics(self, port, address)


def base_genMasterBridge(self, address, mac, vendorId, deviceId, name, vendor, productName, productCode, fwVersion,
                         serialNumber, special=None, masterDrv=None):
    return F.IoddMasterBridge(self, address, mac, vendorId, deviceId, name, vendor, productName, productCode,
                              fwVersion, serialNumber, special, masterDrv)


def targetToAddress(target):
    if isinstance(target, str):
        return target
    if isinstance(target, F.IoddMasterBridge):
        return target.address
    return None


_BRIDGE_FIELDS = ("baseDrv", "address", "mac", "vendorId", "deviceId", "name", "vendor", "productName",
                  "productCode", "fwVersion", "serial", "special", "masterDrv")


def bridge_init(self, baseDrv, address, mac, vendorId, deviceId, name, vendor, productName, productCode, fwVersion,
                serialNumber, special=None, masterDrv=None):
    values = (baseDrv, address, mac, vendorId, deviceId, name, vendor, productName, productCode, fwVersion,
              serialNumber, special, masterDrv)
    for field, value in zip(_BRIDGE_FIELDS, values):
        setattr(self, "_" + field, value)


# --------------------------------------------------------------------------------------------- master driver


def master_init(self, baseDrv, address, options=None, connect=False):
    mac = None
    if isinstance(address, F.IoddMasterBridge):
        address, mac = address.address, address.mac
    if F.IoddBaseDriver.commonDrivers.checkMasterDriver(address):
        raise Tessaly.DriverException('%s master already active for "%s"' % (self.driverName(), address))
    self._connected = False
    self.baseDrv = baseDrv
    self.address = address
    self.mac = mac
    self.numPorts = 0
    self._threadLock = F.IoddBaseDriver.getThreadingLock()
    self._commThreadLock = None
    self.eventOrder = deque()
    self._portModes, self._dioModes, self._inspLevels = [], [], []
    self._masterInfo = None
    self._pdPort = None


def parsePorts(self, ports, data=None):
    if ports is None:
        return list(range(len(data))) if isinstance(data, list) else list(range(self.numPorts))
    selected = [int(p) for p in ports] if Tessaly.is_list(ports) else [int(ports)]
    return [p + self.numPorts if -self.numPorts <= p < 0 else p for p in selected]


def extractData(data, index, islist, length):
    if not islist:
        return data
    return data[index] if index < length else data[-1]


def isSinglePortRet(ret, ports):
    return len(ret) == 1 and isinstance(ports, (int, float))


def hasIolinkMode(mode):
    Mode = F.IoddMasterDriver.Mode
    if mode in (Mode.PREOPERATE, Mode.PREOPERATE_FALLBACK):
        return 1
    if mode in (Mode.OPERATE, Mode.OPERATE_FALLBACK):
        return 2
    return 0


def checkValidationCfg(inspLevel, vid, did):
    if inspLevel != F.IoddMasterDriver.InspectionLevel.NO_CHECK and (not vid or not did):
        raise ValueError('No vendor and device ID specified along with "compatible" inspection level')


def master_getDriverInfo(self):
    return self.baseDrv.getDriverInfo()


def master_connected(self):
    return self._connected


def checkStreamSetup(self, sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling=None):
    if timedSampling is None:
        timedReading = (sampleTimeMs > maxDt * scale and maxDt * scale > 0) or (
            minDtTimedMs <= sampleTimeMs < minDt * scale)
    else:
        timedReading = timedSampling
    if timedReading:
        scale, minDt, maxDt = 0.1, minDtTimedMs / 0.1, 60000 / 0.1
    if maxDt < 0:
        raise Tessaly.DriverException("Hardware streaming not available: %s" % self.address)
    if minDt == maxDt:
        raise Tessaly.DriverException("Hardware streaming not implemented yet: %s" % self.address)
    dt = int(sampleTimeMs / scale)
    if dt < minDt:
        raise Tessaly.DriverException("Too low sample time (min. is %s ms)" % (minDt * scale))
    if dt > maxDt:
        raise Tessaly.DriverException("Too high sample time (max. is %s ms)" % (maxDt * scale))
    return dt, scale, timedReading


# --------------------------------------------------------------------------------------------- installation


class _Probe:
    """An object to call a framework operation on whose own class has never been set up."""


def _pending(call):
    try:
        call()
    except Tessaly.NotImplementedYet:
        return True
    except Exception:
        return False
    return False


def _instance(cls):
    return cls.__new__(type("Probe" + cls.__name__, (cls,), {}))


def _plan():
    """(owner, name, stand-in, probe) for every framework operation the simulator tests may need."""
    B, M, Br = F.IoddBaseDriver, F.IoddMasterDriver, F.IoddMasterBridge
    probe = _instance(B)
    mprobe = _instance(M)
    bprobe = _instance(Br)
    plan = [
        (B, "__init__", base_init, lambda: B.__init__(_instance(B))),
        (B, "close", base_close, lambda: B.close(probe)),
        (B, "isValid", base_isValid, lambda: B.isValid(probe)),
        (B, "getDriverInfo", base_getDriverInfo, lambda: B.getDriverInfo(probe)),
        (B, "getDriverVersion", base_getDriverVersion, lambda: B.getDriverVersion(probe)),
        (B, "_getStat", base_getStat, lambda: B._getStat(probe, "x")),
        (B, "_genMasterBridge", base_genMasterBridge, lambda: B._genMasterBridge(probe, *[None] * 10)),
        (B, "_targetToAddress", staticmethod(targetToAddress), lambda: B._targetToAddress(None)),
        (B, "getThreadingLock", staticmethod(threading.Lock), B.getThreadingLock),
        (Br, "__init__", bridge_init, lambda: Br.__init__(bprobe, *[None] * 11)),
        (M, "__init__", master_init, lambda: M.__init__(mprobe, None, "probe")),
        (M, "_parsePorts", parsePorts, lambda: M._parsePorts(mprobe, None)),
        (M, "extractData", staticmethod(extractData), lambda: M.extractData(1, 0, False, 0)),
        (M, "isSinglePortRet", staticmethod(isSinglePortRet), lambda: M.isSinglePortRet([], 0)),
        (M, "_hasIolink", staticmethod(hasIolinkMode), lambda: M._hasIolink(0)),
        (M, "checkValidationCfg", staticmethod(checkValidationCfg), lambda: M.checkValidationCfg(0, 1, 1)),
        (M, "getDriverInfo", master_getDriverInfo, lambda: M.getDriverInfo(mprobe)),
        (M, "connected", master_connected, lambda: M.connected(mprobe)),
        (M, "_checkStreamSetup", checkStreamSetup, lambda: M._checkStreamSetup(mprobe, 100, 1, 10, 2550, 0.5)),
    ]
    for field in _BRIDGE_FIELDS[1:12]:
        plan.append((Br, field, property(lambda self, f=field: getattr(self, "_" + f)),
                     lambda f=field: getattr(bprobe, f)))
    return plan


_NEEDED = None


def needed():
    """The stand-ins whose real operations are still pending (probed once per test session)."""
    global _NEEDED
    if _NEEDED is None:
        _NEEDED = [(owner, name, impl) for owner, name, impl, probe in _plan() if _pending(probe)]
    return _NEEDED


def install(monkeypatch):
    for owner, name, impl in needed():
        monkeypatch.setattr(owner, name, impl)
