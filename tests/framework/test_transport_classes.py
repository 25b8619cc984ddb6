"""Transport and communication classes of the framework module: bases, class data, surfaces."""
import asyncio
import enum
import inspect

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

MODULE = "quorvel.base._CorvaneBase"

# name, bases (module globals), docstring
CLASSES = [
    ("TcpListenerBaseDriver", ["IoddBaseDriver"], "TCP listener base driver"),
    ("EthBaseDriver", [], "Ethernet base driver"),
    ("HttpBaseDriver", ["EthBaseDriver", "IoddBaseDriver"], "Http base driver."),
    ("UdpBaseDriver", ["EthBaseDriver"], "UDP base driver"),
    ("BleBaseDriver", ["IoddBaseDriver"], "Bluetooth LE base driver"),
    ("BleMasterDriver", [], "Bluetooth LE master driver"),
    ("CommDriver", [], "Generic communication driver."),
    ("UsbCommDriver", ["CommDriver"], "Generic USB communication driver."),
    ("IpCommDriver", ["CommDriver"], "Generic IP communication driver."),
    ("IpMasterDriver", [], "IP master driver."),
    ("TcpMasterDriver", ["IpMasterDriver", "IoddMasterDriver"], "TCP master driver"),
    ("SerialBaseDriver", ["IoddBaseDriver"], "USB serial base driver."),
    ("UsbSerialMasterDriver", [], "USB master driver."),
    ("UsbSerial", ["CommonDrv"], "USB IO-Link driver."),
]

S = "static"
RECONNECT_DOC = ("Reconnect master.\n\n:param retries: number of reconnect retries (-1 = infinite)\n"
                 ":param delay: retry delay [seconds]")
# Every operation of each class in body order: (name, arguments after self/none, kind, docstring).
SURFACES = {
    "TcpListenerBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0, timeout=5.0", None, None),
        ("_startListener", "address, port, netAddr, name, threadList, portAdr, portList, subscribedPorts, listener, "
         "dtMs=None, dtMsAdr=None, listenerDtMs=None, shared=False", None,
         "Starts listener if not started and adds port to listener"),
        ("_stopListener", "address, port, netAddr, name, threadList, portAdr, portList, subscribedPorts, "
         "dtMsAdr=None, listenerDtMs=None, shared=None", None,
         "Removes port from listener and stops listener if nothing to listen"),
        ("_initCallbackIp", "address", S, None),
    ],
    "EthBaseDriver": [
        ("__init__", "", None, None),
        ("exist", "searchPaths=None", S, None),
        ("refreshOptions", "options", None, None),
    ],
    "HttpBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0, timeout=5.0", None, None),
        ("close", "", None, None),
        ("isConnected", "address", None, None),
        ("addConnected", "address", None, None),
        ("removeConnected", "address", None, None),
        ("discover", "address=None, options=None, match=None, macStart=None", None, None),
        ("initHttp", "maxsize=3", None, "Initialize http manager."),
        ("getHttp", "addr, headers, timeout=0", None, "Read http address"),
        ("postHttp", "addr, body, headers, timeout=0", None, "Post http address"),
        ("deleteHttp", "addr, body, headers, timeout=0", None, "Delete http address"),
        ("_reqHttp", "meth, addr, body, headers, timeout=0", None, None),
        ("_sendRcv", "address, adr, data, stat=None, auth=None, noLock=False, timeout=0, wait=0, req=None", None,
         None),
        ("_getBroadcastIP", "ipAddr, netmask", S, None),
        ("_checkMacs", "ipaddr, rng, blacklist=None, maxNumParallel=32", S, None),
        ("_macThreadId", "addr, macs, sema", S, None),
        ("_getMac", "addr", S, None),
        ("_checkPing", "ipaddrs, blacklist=None, maxNumParallel=32", None, None),
        ("_pingThreadId", "addr, infos, blacklist, sema", None, None),
    ],
    "UdpBaseDriver": [
        ("__init__", "udpPort, driverPaths=None, options=None, portNumbering=0, timeout=2.3", None, None),
        ("close", "", None, None),
        ("initUdp", "bindPort", None, None),
        ("setUdpTimeout", "secs=None", None, "Set timeout."),
        ("_udpDiscover", "udp, address=None, options=None, match=None", None, None),
        ("_processDiscoverRet", "data, addr", None, None),
        ("_processDiscoverData", "data, addr, options=None", None, None),
        ("_clearBuffer", "logInfo=True", None, None),
    ],
    "BleBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0", None, None),
        ("close", "", None, None),
        ("refreshOptions", "options", None, None),
        ("_bleDiscover", "address=None, options=None, match=None", None, None),
        ("exist", "searchPaths=None", S, None),
        ("checkBluetooth", "", S, None),
    ],
    "BleMasterDriver": [
        ("__init__", "baseDrv, address, options=None, connect=False", None, None),
        ("hasConnectionError", "", None, None),
        ("reconnect", "options=None, *, retries=0, delay=3.0", None, RECONNECT_DOC),
        ("_devDisconnectedCb", "client", None, None),
        ("_initAfterConnect", "client", None, None),
        ("_cleanupBeforeDisonnect", "client", None, None),
    ],
    "CommDriver": [
        ("__init__", "", None, None),
        ("_processEventRir", "ret, address=None", None, None),
        ("_processEvent", "port, ret, address, parseRawEvent, processMasterEvents=None, store=True", None, None),
        ("_processMasterEventsState", "mode, code, instance, address, port", None, None),
        ("_checkUpdateEvents", "address=None", None, None),
        ("_processEventEx", "port, ret, address, events, eventOrder, eventCounters, eventBufferSize, "
         "parseRawEvent, processMasterEventsState, store", S, None),
        ("_parseRirRawEvent", "ret, port, address, eventCounters", S, None),
        ("_parseRestEvent", "ret, port, address, eventCounters", S, None),
    ],
    "UsbCommDriver": [
        ("__init__", "", None, None),
        ("clearStreamBuffer", "", None, None),
        ("getStreamBuffer", "", None, None),
        ("_processEvent", "port, ret, address, parseRawEvent, processMasterEvents=None, store=True", None, None),
        ("_processUsbMasterRirEventsState", "mode, code, instance, address, port", None, None),
        ("_processUsbMasterStdEventsState", "mode, code, instance, address, port", None, None),
        ("_getStatusEventAvailableFromBuffer", "port=None", None, "Returns event available of event buffer."),
    ],
    "IpCommDriver": [
        ("__init__", "", None, None),
        ("hasConnectionError", "address=None", None, "Returns connection error state."),
        ("getLostDeviceInfo", "address, port", None, None),
        ("clearStatus", "address, port", None, None),
        ("_getWrongDeviceInfo", "address, port", None, None),
        ("_readEventBuffer", "address, port=None", None, None),
        ("_processEvent", "port, ret, address, parseRawEvent, processMasterEvents=None, store=True", None, None),
        ("_processIpMasterRirEventsState", "mode, code, instance, address, port", None, None),
        ("_processIpMasterStdEventsState", "mode, code, instance, address, port", None, None),
        ("_getStatusEventAvailableFromBuffer", "address, port=None, numPorts=0", None,
         "Returns event available of event buffer."),
        ("_tryGetMasterInfo", "addr", None, None),
    ],
    "IpMasterDriver": [
        ("__init__", "baseDrv, address, options=None, connect=False", None, None),
        ("clearStreamBuffer", "", None, None),
        ("getStreamBuffer", "", None, None),
        ("hasConnectionError", "", None, None),
        ("getLostDeviceInfo", "port", None, None),
        ("clearStatus", "port", None, None),
        ("_getWrongDeviceInfo", "port", None, None),
    ],
    "TcpMasterDriver": [
        ("__init__", "baseDrv, address, port, options=None, connect=False, defTimeout=2.0, defRecvRetries=30", None,
         None),
        ("connect", "options=None, check=False, activatePorts=True", None, None),
        ("tcpReconnect", "", None, "Reconnect TCP socket"),
        ("connected", "", None, None),
        ("disconnect", "options=None, force=False, removeDriverOrigin=False, check=False", None, None),
        ("refreshOptions", "options", None, None),
        ("_tcpWriteRead", "data, num=None, noLock=False", None, None),
        ("_tcpWriteReadLock", "data, num=None", None, None),
        ("_tcpWriteReadNoLock", "data, num=None", None, None),
        ("_tcpWriteNoLock", "data", None, None),
        ("_tcpReadNoLock", "num", None, None),
        ("_connect", "", None, None),
    ],
    "SerialBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0", None, None),
        ("getMaster", "target, options=None, connect=False", None, None),
        ("getMasterInfo", "address", None, None),
        ("_getMasterInfo", "address, options=None, noLock=False", None, None),
        ("_getSerialMasters", "usbvid, usbpid, address=None, options=None, match=None, info=None, noLock=False",
         None, None),
        ("exist", "searchPaths=None", S, None),
        ("_usbToNameCode", "vid, pid", S, None),
    ],
    "UsbSerialMasterDriver": [
        ("__init__", "baseDrv, address, options=None, connect=False, defTimeout=2.3, defRecvRetries=3", None, None),
        ("connect", "options=None, check=False, activatePorts=True", None, None),
        ("connected", "", None, None),
        ("disconnect", "options=None, force=False, removeDriverOrigin=False, check=False", None, None),
        ("reconnect", "options=None", None, None),
        ("refreshOptions", "options", None, None),
        ("getUsbMasterInfo", "options=None, noLock=False", None, "Retrieve USB master information."),
        ("clearStatus", "port", None, None),
        ("disableEventChecking", "", None, None),
        ("enableEventChecking", "", None, None),
        ("hasConnectionError", "", None, None),
        ("_reconfigurePorts", "modes, dioModes", None, None),
        ("_getWrongDeviceInfo", "port", None, None),
        ("_readEventBuffer", "port=None", None, "Read event from buffer."),
    ],
    "UsbSerial": [
        ("__init__", "master, port, iodd", None, None),
        ("connected", "", None, None),
        ("disconnect", "options=None, iodd=None", None, None),
        ("connect", "options=None, iodd=None", None, None),
        ("read", "index, subIdx=0, simAccessRightsCheck=True, data=None", None, None),
        ("write", "index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True", None, None),
        ("_updateTimeout", "minTimeout", None, None),
        ("__repr__", "", None, "Returns the object data in JSON format"),
    ],
}

# Class-level data and nested classes, standing before the operations in each body.
CLASS_DATA = {"HttpBaseDriver": ["ReqMode"], "BleBaseDriver": ["_discoverTimeout", "_checkSta"],
              "BleMasterDriver": ["_minConnectTimeout"]}

OPERATIONS = [(c, *op) for c, ops in SURFACES.items() for op in ops]


def blank(name):
    """An object of a framework class without running its constructor; a base driver is inactive, as its
    constructor's first step leaves it (dropping it reads `_active`)."""
    obj = object.__new__(getattr(fw, name))
    if isinstance(obj, fw.IoddBaseDriver):
        obj._active = False
    return obj


@pytest.mark.parametrize("name, bases, doc", CLASSES)
def test_class_is_a_module_global_with_its_bases_and_docstring(name, bases, doc):
    cls = getattr(fw, name)
    assert cls.__bases__ == (tuple(getattr(fw, b) for b in bases) or (object,))
    assert (cls.__name__, cls.__qualname__, cls.__module__, cls.__doc__) == (name, name, MODULE, doc)


def test_classes_are_bound_in_creation_order_after_the_driver_classes():
    names = [n for n in vars(fw) if isinstance(getattr(fw, n), type) and getattr(fw, n).__module__ == MODULE]
    ours = [n for n, _, _ in CLASSES]
    assert names[-len(ours):] == ours
    assert names.index("CommonDrv") == len(names) - len(ours) - 1


@pytest.mark.parametrize("name, mro", [
    ("TcpListenerBaseDriver", ["TcpListenerBaseDriver", "IoddBaseDriver"]),
    ("HttpBaseDriver", ["HttpBaseDriver", "EthBaseDriver", "IoddBaseDriver"]),
    ("UdpBaseDriver", ["UdpBaseDriver", "EthBaseDriver"]),
    ("BleBaseDriver", ["BleBaseDriver", "IoddBaseDriver"]),
    ("UsbCommDriver", ["UsbCommDriver", "CommDriver"]),
    ("IpCommDriver", ["IpCommDriver", "CommDriver"]),
    ("TcpMasterDriver", ["TcpMasterDriver", "IpMasterDriver", "IoddMasterDriver"]),
    ("SerialBaseDriver", ["SerialBaseDriver", "IoddBaseDriver"]),
    ("UsbSerial", ["UsbSerial", "CommonDrv", "Corvane"]),
])
def test_method_resolution_order(name, mro):
    assert getattr(fw, name).__mro__ == (*[getattr(fw, n) for n in mro], object)


@pytest.mark.parametrize("sub, root, expected", [
    ("HttpBaseDriver", "IoddBaseDriver", True),
    ("TcpMasterDriver", "IoddMasterDriver", True),
    ("UsbSerial", "Corvane", True),
    ("UdpBaseDriver", "IoddBaseDriver", False),
    ("IpMasterDriver", "IoddMasterDriver", False),
    ("UsbSerialMasterDriver", "IoddMasterDriver", False),
    ("BleMasterDriver", "IoddMasterDriver", False),
    ("EthBaseDriver", "IoddBaseDriver", False),
])
def test_role_tree(sub, root, expected):
    assert issubclass(getattr(fw, sub), getattr(fw, root)) is expected


def test_request_mode_is_a_nested_int_enum():
    ReqMode = fw.HttpBaseDriver.ReqMode
    assert ReqMode.__bases__ == (enum.IntEnum,)
    assert (ReqMode.__qualname__, ReqMode.__module__, ReqMode.__doc__) == ("HttpBaseDriver.ReqMode", MODULE,
                                                                          "Request mode")
    assert [(m.name, m.value) for m in ReqMode] == [("REQ_GET", 0), ("REQ_POST", 1), ("REQ_DELETE", 2)]
    assert ReqMode.REQ_POST == 1 and ReqMode(2) is ReqMode.REQ_DELETE
    assert ["get", "post", "delete"][ReqMode.REQ_DELETE] == "delete"  # usable where an int is expected
    assert not hasattr(fw, "ReqMode")


def test_bluetooth_class_settings_start_as_floats_and_flag():
    for cls, attr, value in [(fw.BleBaseDriver, "_discoverTimeout", 15.0), (fw.BleBaseDriver, "_checkSta", False),
                             (fw.BleMasterDriver, "_minConnectTimeout", 41.0)]:
        got = vars(cls)[attr]
        assert got == value and type(got) is type(value)


@pytest.mark.parametrize("name", SURFACES)
def test_class_body_holds_its_data_then_its_operations_in_order(name):
    own = [k for k in vars(getattr(fw, name)) if k not in ("__module__", "__qualname__", "__doc__", "__dict__",
                                                              "__weakref__")]
    assert own == CLASS_DATA.get(name, []) + [op for op, *_ in SURFACES[name]]


@pytest.mark.parametrize("cls, name, args, kind, doc", OPERATIONS, ids=[f"{c}.{n}" for c, n, *_ in OPERATIONS])
def test_operation_arguments_kind_and_docstring(cls, name, args, kind, doc):
    raw = inspect.getattr_static(getattr(fw, cls), name)
    if kind == S:
        assert isinstance(raw, staticmethod)
        assert signature(raw) == args
        assert getattr(fw, cls).__dict__[name].__func__ is getattr(blank(cls), name)  # no object bound
    else:
        assert not isinstance(raw, (staticmethod, classmethod))
        assert signature(raw) == ", ".join(filter(None, ["self", args]))
        obj = blank(cls)
        assert getattr(obj, name).__self__ is obj
    got = getattr(fw, cls).__dict__[name].__doc__
    if doc is not None:  # a given text is kept exactly
        assert got == doc
    elif not name.startswith("_"):  # without one, a public operation has a help text of its own
        assert got and got.strip()


def test_reconnect_keeps_its_name_and_takes_retries_and_delay_by_keyword_only():
    reconnect = fw.BleMasterDriver.reconnect
    assert (reconnect.__name__, reconnect.__qualname__, reconnect.__doc__) == (
        "reconnect", "BleMasterDriver.reconnect", RECONNECT_DOC)
    with pytest.raises(TypeError):
        blank("BleMasterDriver").reconnect(None, 1)
    with pytest.raises(TypeError):
        blank("BleMasterDriver").reconnect(None, retries=1, delay=0.0, wait=True)


# Abstract hooks: (class, operation, a valid call's positional arguments, keyword arguments).
ABSTRACT = [
    ("CommDriver", "_processEvent", (1, b"\x00", "127.0.0.1", None), {}),
    ("CommDriver", "_processEvent", (), dict(port=1, ret=b"", address=None, parseRawEvent=None,
                                             processMasterEvents=None, store=False)),
    ("CommDriver", "_processMasterEventsState", (1, 0x1800, 4, "127.0.0.1", 0), {}),
    ("CommDriver", "_checkUpdateEvents", (), {}),
    ("CommDriver", "_checkUpdateEvents", (), dict(address="127.0.0.1")),
    # the subclasses file events themselves but leave these two to the vendor family
    ("UsbCommDriver", "_processMasterEventsState", (), dict(mode=1, code=2, instance=3, address=4, port=5)),
    ("IpCommDriver", "_checkUpdateEvents", ("127.0.0.1",), {}),
    ("UdpBaseDriver", "_processDiscoverRet", (b"reply", ("127.0.0.1", 1999)), {}),
    ("UdpBaseDriver", "_processDiscoverData", (b"reply", ("127.0.0.1", 1999)), {}),
    ("UdpBaseDriver", "_processDiscoverData", (b"reply", ("127.0.0.1", 1999)), dict(options={})),
    ("BleMasterDriver", "_devDisconnectedCb", (object(),), {}),
]


@pytest.mark.parametrize("cls, name, args, kwargs", ABSTRACT, ids=[f"{c}.{n}" for c, n, *_ in ABSTRACT])
def test_abstract_hook_raises_after_binding_its_arguments(cls, name, args, kwargs):
    obj = blank(cls)
    with pytest.raises(Tessaly.NotImplementedAbstract) as info:
        getattr(obj, name)(*args, **kwargs)
    assert str(info.value) == "Abstract not implemented"
    with pytest.raises(TypeError):  # binding comes first: a wrong call is the interpreter's error
        getattr(obj, name)(*args, unknownArgument=1, **kwargs)


@pytest.mark.parametrize("name", ["_initAfterConnect", "_cleanupBeforeDisonnect"])
def test_abstract_coroutine_hook_raises_only_when_awaited(name):
    master = blank("BleMasterDriver")
    with pytest.raises(TypeError):
        getattr(master, name)()
    coro = getattr(master, name)(client=object())
    assert asyncio.iscoroutine(coro)

    async def connectStep():
        await coro

    with pytest.raises(Tessaly.NotImplementedAbstract):
        asyncio.run(connectStep())


def test_a_class_taking_comm_driver_without_its_hooks_raises_for_each():
    class Family(fw.CommDriver):
        pass

    obj = object.__new__(Family)
    for call in (lambda: obj._processEvent(0, b"", None, None), lambda: obj._processMasterEventsState(1, 2, 3, 4, 5),
                 lambda: obj._checkUpdateEvents()):
        with pytest.raises(Tessaly.NotImplementedAbstract):
            call()


class _Protocol(fw.CommonMasterDriver):
    """Stands in for a vendor protocol master class."""


TCP_OWN = ["connect", "connected", "disconnect", "refreshOptions", "__init__"]
# The master root has abstract operations of these names; the IP master's must win.
IP_OWN = ["clearStreamBuffer", "getStreamBuffer", "hasConnectionError", "getLostDeviceInfo", "_getWrongDeviceInfo"]


def test_tcp_master_composed_with_a_common_master_takes_the_transport_operations():
    class Composed(fw.TcpMasterDriver, _Protocol):
        pass

    assert Composed.__mro__ == (Composed, fw.TcpMasterDriver, fw.IpMasterDriver, _Protocol, fw.CommonMasterDriver,
                                fw.IoddMasterDriver, object)
    for name in TCP_OWN:
        assert getattr(Composed, name) is vars(fw.TcpMasterDriver)[name], name
    for name in IP_OWN + ["clearStatus"]:
        assert getattr(Composed, name) is vars(fw.IpMasterDriver)[name], name
    assert all(name in vars(fw.IoddMasterDriver) for name in IP_OWN)


_Comm = type("FamilyCommDriver", (fw.CommDriver,), {})
_Base = type("FamilyBaseDriver", (), {})

# How the families compose these classes with their protocol classes, and which class then answers.
COMPOSITIONS = [
    (("HttpBaseDriver", "UdpBaseDriver", type("IpComm", (_Comm, fw.IpCommDriver), {})),
     dict(__init__="HttpBaseDriver", close="HttpBaseDriver", refreshOptions="EthBaseDriver",
          hasConnectionError="IpCommDriver", _processEvent="IpCommDriver")),
    (("HttpBaseDriver", "TcpListenerBaseDriver", _Base, "IpCommDriver"),
     dict(__init__="HttpBaseDriver", refreshOptions="EthBaseDriver", _startListener="TcpListenerBaseDriver")),
    (("UdpBaseDriver", "IoddBaseDriver", _Base, "IpCommDriver"),
     dict(__init__="UdpBaseDriver", close="UdpBaseDriver", refreshOptions="EthBaseDriver")),
    ((_Base, "UdpBaseDriver", "IoddBaseDriver", "IpCommDriver"),
     dict(close="UdpBaseDriver", refreshOptions="EthBaseDriver", exist="EthBaseDriver")),
    ((_Base, "BleBaseDriver"), dict(close="BleBaseDriver", refreshOptions="BleBaseDriver", exist="BleBaseDriver")),
    (("BleMasterDriver", "UsbCommDriver", _Protocol),
     dict(__init__="BleMasterDriver", reconnect="BleMasterDriver", hasConnectionError="BleMasterDriver",
          clearStreamBuffer="UsbCommDriver", getStreamBuffer="UsbCommDriver")),
    (("UsbSerialMasterDriver", type("UsbComm", (fw.UsbCommDriver, _Comm), {}), _Protocol),
     dict(connect="UsbSerialMasterDriver", reconnect="UsbSerialMasterDriver", _readEventBuffer="UsbSerialMasterDriver",
          hasConnectionError="UsbSerialMasterDriver", clearStreamBuffer="UsbCommDriver", _processEvent="UsbCommDriver")),
    (("IpMasterDriver", _Protocol), dict(hasConnectionError="IpMasterDriver", getStreamBuffer="IpMasterDriver")),
]


@pytest.mark.parametrize("bases, owners", COMPOSITIONS)
def test_family_compositions_resolve_and_the_transport_answers(bases, owners):
    cls = type("Family", tuple(getattr(fw, b) if isinstance(b, str) else b for b in bases), {})
    for name, owner in owners.items():
        assert next(c for c in cls.__mro__ if name in vars(c)) is getattr(fw, owner), name
