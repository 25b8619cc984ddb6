"""inspect.signature for every function and method of Tessaly: the module functions, the methods and
static methods of its classes, their property accessors, the native Stat.add and bound methods.

The tables name the parameters as inspect shows them. A member without a readable signature, with other
parameter names or defaults, or missing from the tables (or listed but gone) fails here.
"""
import inspect
import re

import pytest

from quorvel.base import Tessaly as T

RO, RW = "read-only", "read-write"
SKIPPED = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__hash__"}

FUNCTIONS = {
    "checkModuleVersion": "mod, minVersion",
    "equals": "obj1, obj2",
    "notequals": "obj1, obj2",
    "toHex": "arr, pre='0x'",
    "toHexDelim": "arr, delim=''",
    "undefIfNone": "obj",
    "dict_depth": "d",
    "postUrl": "url, **kwargs",
    "readUrl": "url, method='GET', **kwargs",
    "postUrlNoException": "url, **kwargs",
    "readUrlNoException": "url, method='GET', **kwargs",
    "format_exception": "e",
    "is_list": "obj",
    "is_int_list": "obj",
    "is_str_list": "obj",
    "is_list_none": "obj",
    "matlabConvert": "args",
    "isMatlabNaming": "recordFieldNaming",
    "find_line_data": "lines, name, addLines, prefix, suffix, maxLines=3",
    "filesha256": "filename, blockSize=1048576",
    "getRootNamespace": "element",
    "getRootSchema": "element",
    "getModuleVersions": "modules",
    "parseMseqCapability": "mSeqCap, pdIn, pdOut",
    "dictRename": "adict, old, new",
    "dictRenameCapitals": "adict",
    "dictReplace": "adict, old, new, strip=None",
    "_convertToAscii": "aName",
    "_dictMatlabReplace": "aDict, index=False, dot=False",
    "_convertMatlabFieldName": "aName, subIdx=None, index=False, dot=False",
}
METHODS = {
    "DeviceStatus": {
        "__init__": "self, iodd",
        "__repr__": "self",
    },
    "IoddDev": {
        "__init__": "self, master, address, port, masterName, masterProdCode, devIdent=None, page1=None, recordFieldNaming='original'",
        "_getPage": "self, fld",
        "_setPage1": "self, page1",
        "_getType": "",
        "__eq__": "self, obj",
        "__repr__": "self",
    },
    "IoddEvent": {
        "__init__": "self, address, port, event, description",
        "equalKind": "self, event",
        "equalExact": "self, event",
        "__eq__": "self, event",
        "_getType": "",
        "__getitem__": "self, index",
        "__iter__": "self",
        "__repr__": "self",
    },
    "_IoddVarAccess": {
        "__init__": "self, varnix",
        "__dir__": "self",
        "__getattr__": "self, name",
        "__setattr__": "self, name, value",
    },
    "_IoddSysAccess": {
        "__init__": "self, varnix",
        "__dir__": "self",
        "__getattr__": "self, name",
        "__setattr__": "self, name, value",
    },
    "AccessLocks": {
        "__init__": "self, ioc",
        "__repr__": "self",
    },
    "DeviceContent": {
        "__init__": "self, masterInfo=None, port=None, data=None, ioc=None, recordFieldNaming='original'",
        "hasIodd": "self",
    },
    "MasterCommands": {
        "__init__": "self, master=None",
        "has": "self, cmd",
        "getNames": "self",
        "__repr__": "self",
    },
    "RepeatTimer": {
        "__init__": "self, name, interval, function, logger=None, *args, **kwargs",
        "run": "self",
        "cancel": "self",
    },
    "ProcessDataStreamTable": {
        "__init__": "self, fieldNames",
        "__len__": "self",
    },
    "Stat": {
        "__init__": "self, scale=1, strformat='%s', histSize=10",
        "add": "self, /, value",
        "getStat": "self",
        "clear": "self",
        "__repr__": "self",
    },
    "StatMs": {"__init__": "self, histSize=10"},
    "StatSec": {"__init__": "self, histSize=10"},
    "StatMerge": {
        "__init__": "self, stats",
        "_addStat": "self, stat",
    },
    "BaseStatistics": {
        "__init__": "self",
        "getStatistic": "self, name",
    },
    "Statistics": {
        "__init__": "self, drivers",
        "getMasterStatistics": "self, drv, addr=None",
        "getDevStatistics": "self, drv, port=None, address=None",
        "checkMaster": "self, sel",
        "checkDev": "self, drvName, addr, port",
        "clear": "self, addr=None, values=None, driver=None",
        "_clearStat": "astat",
        "getStat": "self, getPorts=False",
        "__repr__": "self",
        "getMasterSel": "drv, addr=None",
        "getDeviceSel": "drv, port=None, address=None",
        "stat": "stat",
        "mergestat": "stats",
    },
    "MasterStatistics": {
        "__init__": "self, stat, drv, addr=None",
        "clear": "self, ports=None, values=None",
        "getPortStat": "self, port",
        "getStat": "self, port=None",
        "__repr__": "self",
    },
    "DevStatistics": {
        "__init__": "self, stat, drv, port=None, address=None",
        "clear": "self, values=None",
        "getStat": "self",
        "__repr__": "self",
    },
    "ConnStatistics": {
        "__init__": "self",
        "clear": "self",
        "getStat": "self",
        "__repr__": "self",
    },
    "DriverOptions": {
        "__init__": "self, driverList, *args",
        "copy": "self",
        "reset": "self",
        "getValidNames": "self",
        "_checkOptions": "options",
        "_setOptions": "self, value",
        "_getName": "self, name",
        "__getitem__": "self, key",
        "__setitem__": "self, key, value",
    },
    "CommonDriverManager": {
        "__init__": "self",
        "checkBaseDriverActive": "self, drvType",
        "getBaseDrivers": "self",
        "getBaseDriver": "self, drvType",
        "addBaseDriver": "self, drv",
        "removeBaseDriver": "self, drvType, force=False",
        "getIoddMaster": "self, baseType, address",
        "getIoddMasters": "self",
        "addIoddMaster": "self, master",
        "removeIoddMaster": "self, master",
        "getDriverAddresses": "self, drvType",
        "getMasterAddresses": "self",
        "getMasterDrivers": "self",
        "getMasterDriver": "self, address",
        "checkMasterDriver": "self, address",
        "addMasterDriver": "self, address, drv",
        "removeMasterDriver": "self, address, force=False",
        "getActiveDriverAddresses": "self, drvType",
        "getActiveMasterAddresses": "self",
        "getInactiveMasterAddresses": "self",
        "getActiveMasterDrivers": "self",
        "getActiveMasterDriver": "self, address",
        "checkActiveMasterDriver": "self, address",
        "addActiveMasterDriver": "self, address, drv",
        "removeActiveMasterDriver": "self, address, force=False",
        "addPort": "self, address, port, drv",
        "getPorts": "self, address",
        "checkActivePorts": "self, address, port",
        "getPortDriver": "self, address, port",
        "getPortDrivers": "self, address=None",
        "removePort": "self, address, port, force=False",
        "_getPort": "self, address, port",
        "addConnectedDev": "self, aName, aDev",
        "getConnectedDev": "self, aName",
        "getConnectedDevs": "self",
        "getConnectedDevPorts": "self, address=None",
        "removeConnectedDev": "self, aName",
        "renameAddress": "self, oldAddr, newAddr",
        "_renameKey": "adict, old, new",
    },
    "Logger": {
        "__init__": "self, logLevel, prefix=''",
        "setPrefix": "self, label",
        "setSecondsDecimals": "self, decimals",
        "enableDbg": "pwd",
        "log": "self, level, head, msg, *args",
        "deprecated": "self, msg, *args",
        "error": "self, msg, *args",
        "warning": "self, msg, *args",
        "info": "self, msg, *args",
        "rw": "self, msg, *args",
        "rwr": "self, msg, *args",
        "rwv": "self, msg, *args",
        "rwd": "self, msg, *args",
        "debug": "self, msg, *args",
        "debugExecute": "self, methodCall, *args",
        "debugPeriodic": "self, msg, *args",
        "debugSendRecv": "self, msg, *args",
    },
    "ErrorHandler": {
        "__init__": "self, mode='raise', logger=<Logger>",
        "handleError": "self, error, mode=None, errInfo=None",
        "clearLastError": "self",
        "getErrorList": "self",
        "getLastError": "self",
        "getLastErrorCode": "self",
        "getErrorMsg": "errCode",
    },
    "NotImplementedAbstract": {"__init__": "self"},
    "NotImplementedYet": {"__init__": "self, message=''"},
    "VarnixException": {"__init__": "self, message, code=-1"},
    "NonConformIoddException": {"__init__": "self, message"},
    "IoddCollectionException": {"__init__": "self, message"},
    "DriverException": {"__init__": "self, message"},
    "InvalidDataException": {"__init__": "self, message"},
    "CouldNotOpenMasterException": {"__init__": "self, message"},
    "InvalidCallException": {"__init__": "self, message"},
    "MasterException": {"__init__": "self, address, bytesdata"},
    "NotConnectedException": {"__init__": "self"},
    "MasterNotConnectedException": {"__init__": "self"},
    "NotSupportedError": {"__init__": "self, message=None, name=None"},
    "CommunicationFailedError": {"__init__": "self"},
    "MasterMalfunctionException": {"__init__": "self, masterDrv"},
    "CommException": {"__init__": "self, message"},
    "RequestException": {"__init__": "self, message, code=0"},
    "PermissionDeniedException": {"__init__": "self, message, code"},
    "IOLinkException": {"__init__": "self, message, code"},
    "InvalidIoddException": {"__init__": "self, fn"},
    "NotSupportedBySimDeviceException": {"__init__": "self"},
    "SimNotPluggedinException": {"__init__": "self, message=''"},
    "NotSimulatorException": {"__init__": "self"},
    "NotAvailableException": {"__init__": "self, message"},
    "NoIoLinkException": {"__init__": "self"},
    "IndexUnavailableException": {"__init__": "self, message"},
    "TTimeException": {"__init__": "self, message"},
    "RecordFieldException": {"__init__": "self, message"},
    "BlockParameterException": {"__init__": "self, message"},
    "BlockParameterNotAllowedException": {"__init__": "self"},
    "BlockParameterAlreadyActiveException": {"__init__": "self"},
    "BlockParameterWritingNotActiveException": {"__init__": "self"},
    "BlockParameterReadingNotActiveException": {"__init__": "self"},
    "DriverIndexError": {"__init__": "self, message"},
    "DriverValueError": {"__init__": "self, message"},
    "DriverTypeError": {"__init__": "self, message"},
    "DriverOverflowError": {"__init__": "self, message"},
}
PROPERTIES = {
    "DeviceStatus": {"connected": RO, "lost": RO, "preoperate": RO, "wrongDevice": RO, "pdValid": RO, "connectionError": RO},
    "IoddDev": {"address": RO, "portId": RO, "port": RO, "driver": RO, "name": RO, "masterName": RO, "vendorId": RO, "deviceId": RO, "ioLinkRevision": RO, "isduSupported": RO, "page1": RO, "productCode": RO, "masterProductCode": RO, "deviceIdentifier": RO},
    "IoddEvent": {"address": RO, "port": RO, "name": RO, "description": RO, "code": RO, "time": RO, "type": RO, "mode": RO, "source": RO, "counter": RO},
    "AccessLocks": {"localParameterizationLock": RW, "localUserInterfaceLock": RW},
    "DeviceContent": {"master": RO, "port": RO, "date": RO, "time": RO},
    "ProcessDataStreamTable": {"types": RO, "names": RO, "isDict": RO, "isRaw": RO, "headerNames": RO, "datetimes": RO, "times": RO, "timesStr": RO, "count": RO, "values": RO},
    "Stat": {"mean": RO},
    "Logger": {"logLevel": RW},
    "ErrorHandler": {"mode": RW, "logLevel": RW},
}


def own_classes():
    return {n: v for n, v in vars(T).items() if isinstance(v, type) and v.__module__ == T.__name__}


def own_functions():
    return {n: v for n, v in vars(T).items()
            if not isinstance(v, type) and callable(v) and getattr(v, "__module__", None) == T.__name__}


def class_members(cls):
    """(methods, properties) of the class body in order: methods as their functions (static ones unwrapped)."""
    methods, properties = {}, {}
    for name, raw in vars(cls).items():
        if name in SKIPPED:
            continue
        if isinstance(raw, property):
            properties[name] = raw
        elif isinstance(raw, (staticmethod, classmethod)):
            methods[name] = raw.__func__
        elif callable(raw):
            methods[name] = raw
    return methods, properties


def shown(fn):
    """The parameters as inspect shows them; an object default (ErrorHandler's Logger) as <Class>."""
    return re.sub(r"<quorvel\.base\.Tessaly\.(\w+) object at 0x[0-9a-f]+>", r"<\1>", str(inspect.signature(fn))[1:-1])


METHOD_CASES = [(c, m, args) for c, members in METHODS.items() for m, args in members.items()]


def test_the_tables_list_every_function_method_and_property_in_order():
    assert list(own_functions()) == list(FUNCTIONS)
    classes = own_classes()
    assert list(classes) == list(METHODS)
    for name, cls in classes.items():
        methods, properties = class_members(cls)
        assert list(methods) == list(METHODS[name]), name
        assert {p: RW if prop.fset else RO for p, prop in properties.items()} == PROPERTIES.get(name, {}), name
        assert list(properties) == list(PROPERTIES.get(name, {})), name


@pytest.mark.parametrize("name, args", FUNCTIONS.items(), ids=list(FUNCTIONS))
def test_module_function_signature(name, args):
    assert shown(own_functions()[name]) == args


@pytest.mark.parametrize("cls, name, args", METHOD_CASES, ids=[f"{c}.{m}" for c, m, _ in METHOD_CASES])
def test_method_signature(cls, name, args):
    methods, _ = class_members(getattr(T, cls))
    assert shown(methods[name]) == args


PROPERTY_CASES = [(c, p, kind) for c, props in PROPERTIES.items() for p, kind in props.items()]


@pytest.mark.parametrize("cls, name, kind", PROPERTY_CASES, ids=[f"{c}.{p}" for c, p, _ in PROPERTY_CASES])
def test_property_accessor_signatures(cls, name, kind):
    prop = vars(getattr(T, cls))[name]
    assert shown(prop.fget) == "self"
    if kind == RW:
        assert shown(prop.fset) == "self, value"
    else:
        assert prop.fset is None


class SysCaller:
    """The two look-ups of a system command and its sending, as the caller object answers them."""

    def getValue(self, kind, key):
        return {"Device reset": 128, 128: "Device reset"}[key]

    def sysCmd(self, name):
        return f"sent {name}"


@pytest.mark.parametrize(
    "make, args",
    [
        (lambda: T.Stat().add, "value"),
        (lambda: T.StatMs().getStat, ""),
        (lambda: T.Statistics([]).getMasterStatistics, "drv, addr=None"),
        (lambda: T.Statistics([]).stat, "stat"),
        (lambda: T.ConnStatistics().clear, ""),
        (lambda: T.Logger(0).info, "msg, *args"),
        (lambda: T.Logger(0).debugExecute, "methodCall, *args"),
        (lambda: T.ErrorHandler().handleError, "error, mode=None, errInfo=None"),
        (lambda: T.ErrorHandler().getErrorMsg, "errCode"),
        (lambda: T.DriverOptions([]).reset, ""),
        (lambda: T.CommonDriverManager().removePort, "address, port, force=False"),
        (lambda: T.MasterCommands().has, "cmd"),
        (lambda: getattr(T._IoddSysAccess(SysCaller()), "Device reset"), ""),
    ],
    ids=["Stat.add", "StatMs.getStat", "Statistics.getMasterStatistics", "Statistics.stat", "ConnStatistics.clear",
         "Logger.info", "Logger.debugExecute", "ErrorHandler.handleError", "ErrorHandler.getErrorMsg",
         "DriverOptions.reset", "CommonDriverManager.removePort", "MasterCommands.has", "system command"],
)
def test_bound_and_made_functions_show_their_parameters(make, args):
    assert shown(make()) == args


def test_a_system_command_function_keeps_its_name_text_and_call():
    fn = getattr(T._IoddSysAccess(SysCaller()), "Device reset")
    assert (fn.__name__, fn.__doc__) == ("Device reset", "System command 128 (0x80) : Device reset")
    assert fn() == "sent Device reset"
    with pytest.raises(TypeError):
        fn(1)
