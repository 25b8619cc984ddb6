"""Driver, master, device and common-master classes of the framework module: tree, class data, surfaces."""
import enum
import inspect

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

MODULE = "quorvel.base._CorvaneBase"

# qualified name, bases (qualified names), docstring (first line for the longer ones)
CLASSES = [
    ("IoddBaseDriver", [], "Abstract IODD base driver."),
    ("IoddMasterBridge", [], "IODD master bridge class."),
    ("IoddMasterDriver", [], "Abstract master driver class."),
    ("IoddMasterDriver.IpMasterCommands", ["Tessaly.MasterCommands"], "Base IP master commands."),
    ("IoddMasterDriver.MultiDataCapabilities", ["IntEnum"], "Multi data capabilities"),
    ("IoddMasterDriver.MultiDataWriteMode", ["IntEnum"], "Multi data write error mode"),
    ("IoddMasterDriver.BaudRate", ["DrvEnum"], "Baud rate."),
    ("IoddMasterDriver.Mode", ["DrvEnum"], "IO-Link port mode."),
    ("IoddMasterDriver.DioMode", ["DrvEnum"], "Digital input/output mode."),
    ("IoddMasterDriver.DataStorageCfg", ["DrvEnum"], "Data Storage port config."),
    ("IoddMasterDriver.DataStorageCmd", ["DrvEnum"], "Data Storage command."),
    ("IoddMasterDriver.IolVersion", ["DrvEnum"], "IO-Link revision."),
    ("IoddMasterDriver.InspectionLevel", ["DrvEnum"], "Inspection level (validation)."),
    ("Corvane", [], "Abstract IODD device class."),
    ("Corvane.EventInstance", ["DrvEnum"], "Event instance"),
    ("Corvane.EventType", ["DrvEnum"], "Event type (severity)"),
    ("Corvane.EventMode", ["DrvEnum"], "Event mode."),
    ("Corvane.EventSource", ["DrvEnum"], "Event source."),
    ("BaseMaster", ["IoddMasterDriver"], "Base master driver."),
    ("CommonMasterDriver", ["IoddMasterDriver"], "Common master communication driver."),
    ("CommonDrv", ["Corvane"], "Common driver."),
]


def resolve(qualname):
    if qualname.startswith("Tessaly."):
        return getattr(Tessaly, qualname.split(".", 1)[1])
    if qualname == "IntEnum":
        return enum.IntEnum
    obj = fw
    for part in qualname.split("."):
        obj = getattr(obj, part)
    return obj


@pytest.mark.parametrize("qualname, bases, doc", CLASSES, ids=[c[0] for c in CLASSES])
def test_class_bases_names_and_docstring(qualname, bases, doc):
    cls = resolve(qualname)
    name = qualname.rsplit(".", 1)[-1]
    assert cls.__bases__ == (tuple(resolve(b) for b in bases) or (object,))
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, qualname, MODULE)
    assert cls.__doc__.split("\n")[0] == doc
    # module level classes are globals, nested ones are not
    assert (getattr(fw, name, None) is cls) == ("." not in qualname)


def test_classes_are_bound_in_creation_order_after_the_shared_types():
    names = [n for n, v in vars(fw).items() if isinstance(v, type) and v.__module__ == MODULE]
    ours = [q for q, _, _ in CLASSES if "." not in q]
    start = names.index("IoddBaseDriver")
    assert names[start:start + len(ours)] == ours
    assert names[start - 1] == "DbgThreadingLock"


def test_baud_rate_docstring_lists_the_rates():
    doc = fw.IoddMasterDriver.BaudRate.__doc__
    for rate in ("COM1", "4800", "COM2", "38400", "COM3", "230400"):
        assert rate in doc


@pytest.mark.parametrize("sub, root, expected", [
    ("BaseMaster", "IoddMasterDriver", True),
    ("CommonMasterDriver", "IoddMasterDriver", True),
    ("CommonDrv", "Corvane", True),
    ("CommonMasterDriver", "BaseMaster", False),
    ("Corvane", "IoddMasterDriver", False),
    ("IoddMasterBridge", "IoddBaseDriver", False),
])
def test_role_tree(sub, root, expected):
    assert issubclass(resolve(sub), resolve(root)) is expected


# ---------------------------------------------------------------------------------------------
# Nested enums

M = fw.IoddMasterDriver
C = fw.Corvane

ENUMS = [
    (M.MultiDataCapabilities, enum.IntEnum,
     [("READ", 1), ("WRITE", 2), ("PROCESSDATA_VALID", 4), ("READ_PROCESSDATA", 9), ("WRITE_PROCESSDATA", 10),
      ("READ_DIGITAL_INPUT", 17), ("WRITE_DIGITAL_OUTPUT", 18), ("MULTI_PORT", 128)]),
    (M.MultiDataWriteMode, enum.IntEnum, [("MDW_ERR_RETURN", 0), ("MDW_ERR_FAIL", 1)]),
    (M.BaudRate, fw.DrvEnum, [("COM1", 0), ("COM2", 1), ("COM3", 2)]),
    (M.Mode, fw.DrvEnum,
     [("INACTIVE", 0), ("SIO_INPUT", 1), ("SIO_INVERTED_INPUT", 2), ("SIO_DIAGNOSTIC_INPUT", 3), ("SIO_OUTPUT", 4),
      ("STARTUP", 5), ("PREOPERATE", 6), ("PREOPERATE_FALLBACK", 7), ("OPERATE", 8), ("OPERATE_FALLBACK", 9),
      ("FALLBACK", 10), ("SIO_PARAM_INPUT", 11), ("UNKNOWN", 256)]),
    (M.DioMode, fw.DrvEnum,
     [("DISABLED", 0), ("INPUT", 1), ("OUTPUT", 2), ("DIAGNOSTIC_INPUT", 3), ("INVERTED_INPUT", 4),
      ("NOT_SUPPORTED", 255)]),
    (M.DataStorageCfg, fw.DrvEnum,
     [("DISABLED", 0), ("ENABLED", 0x80), ("UPLOAD", 0x81), ("DOWNLOAD", 0x82), ("UPLOAD_DOWNLOAD", 0x83)]),
    (M.DataStorageCmd, fw.DrvEnum, [("UPLOAD", 1), ("DOWNLOAD", 2), ("CLEAR", 3)]),
    (M.IolVersion, fw.DrvEnum, [("IOL_10", 0x10), ("IOL_11", 0x11)]),
    (M.InspectionLevel, fw.DrvEnum, [("NO_CHECK", 0), ("COMPATIBLE", 1), ("IDENTICAL", 2), ("FAMILY_COMPATIBLE", 3)]),
    (C.EventInstance, fw.DrvEnum, [("UNKNOWN", 0), ("PL", 1), ("DL", 2), ("AL", 3), ("APPLICATION", 4)]),
    (C.EventType, fw.DrvEnum,
     [("DEBUG", -1), ("INFO", 0), ("NOTIFICATION", 1), ("WARNING", 2), ("ERROR", 3), ("CRITICAL", 4), ("ALERT", 5),
      ("EMERGENCY", 6)]),
    (C.EventMode, fw.DrvEnum, [("SINGLE_SHOT", 1), ("DISAPPEARED", 2), ("APPEARED", 3)]),
    (C.EventSource, fw.DrvEnum, [("DEVICE", 0), ("PORT", 1), ("MASTER", 2), ("GATEWAY", 3)]),
]


@pytest.mark.parametrize("cls, base, members", ENUMS, ids=[e[0].__qualname__ for e in ENUMS])
def test_enum_members_values_and_printable_form(cls, base, members):
    assert [(m.name, m.value) for m in cls] == members
    for name, value in members:
        member = cls[name]
        assert isinstance(member, int) and member == value and cls(value) is member
        # DrvEnum members print as their name (also in f-strings), plain IntEnum members as the number
        expected = name if base is fw.DrvEnum else str(value)
        assert str(member) == expected and f"{member}" == expected


@pytest.mark.parametrize("cls, value", [(M.Mode, 12), (M.DioMode, 5), (C.EventMode, 0), (M.IolVersion, 0x12)])
def test_enum_refuses_a_value_without_member(cls, value):
    with pytest.raises(ValueError):
        cls(value)


def test_only_drv_enums_have_from_str():
    assert not hasattr(M.MultiDataCapabilities, "fromStr")
    assert not hasattr(M.MultiDataWriteMode, "fromStr")


# (enum, text, member name or None for ValueError)
FROM_STR = [
    (M.Mode, "operate", "OPERATE"),
    (M.Mode, "Sio_Param_Input", "SIO_PARAM_INPUT"),
    (M.Mode, "operate ", None),
    (M.IolVersion, "1.1", "IOL_11"),
    (M.IolVersion, "1.0", "IOL_10"),
    (M.IolVersion, "iol_10", "IOL_10"),
    (M.IolVersion, "1.10", None),
    (M.IolVersion, " 1.1", None),
    (M.IolVersion, 1.1, None),
    (C.EventType, "NOTICE", "NOTIFICATION"),
    (C.EventType, "warning", "WARNING"),
    (C.EventType, "eMeRgEnCy", "EMERGENCY"),
    (C.EventType, "notice", None),
    (C.EventType, "Notice", None),
    (C.EventMode, "SINGLESHOT", "SINGLE_SHOT"),
    (C.EventMode, "APPEARS", "APPEARED"),
    (C.EventMode, "DISAPPEARS", "DISAPPEARED"),
    (C.EventMode, "appeared", "APPEARED"),
    (C.EventMode, "single_shot", "SINGLE_SHOT"),
    (C.EventMode, "singleshot", None),
    (C.EventMode, "appears", None),
    (C.EventSource, "gateway", "GATEWAY"),
    (C.EventInstance, "application", "APPLICATION"),
    (C.EventSource, "NOTICE", None),
]


@pytest.mark.parametrize("cls, text, expected", FROM_STR, ids=[f"{c.__name__}-{t!r}" for c, t, _ in FROM_STR])
def test_from_str(cls, text, expected):
    if expected is None:
        with pytest.raises(ValueError) as info:
            cls.fromStr(text)
        assert str(info.value) == f"{cls.__name__} '{text}' not defined"
    else:
        assert cls.fromStr(text) is cls[expected]


def test_alias_of_a_subclass_gives_the_member_of_the_framework_enum():
    # an alias names Corvane's own member even when the look-up runs on a derived enum
    class Mode(fw.DrvEnum):
        pass

    assert C.EventMode.fromStr.__func__(Mode, "APPEARS") is C.EventMode.APPEARED
    assert C.EventType.fromStr.__func__(Mode, "NOTICE") is C.EventType.NOTIFICATION


MODE_TESTS = {
    "INACTIVE": {"inactive"}, "SIO_INPUT": {"isSioInput"}, "SIO_INVERTED_INPUT": {"isSioInput"},
    "SIO_DIAGNOSTIC_INPUT": {"isSioInput"}, "SIO_OUTPUT": {"isSioOutput"}, "STARTUP": set(),
    "PREOPERATE": {"activated"}, "PREOPERATE_FALLBACK": set(), "OPERATE": {"activated"},
    "OPERATE_FALLBACK": set(), "FALLBACK": set(), "SIO_PARAM_INPUT": {"isSioInput"}, "UNKNOWN": {"isUnknown"},
}
DIO_TESTS = {"DISABLED": set(), "INPUT": {"isInput"}, "OUTPUT": {"isOutput"}, "DIAGNOSTIC_INPUT": {"isInput"},
             "INVERTED_INPUT": {"isInput"}, "NOT_SUPPORTED": {"isUnknown"}}
DS_TESTS = {"DISABLED": set(), "ENABLED": set(), "UPLOAD": {"hasUpload", "hasUpOrDownload"},
            "DOWNLOAD": {"hasUpOrDownload"}, "UPLOAD_DOWNLOAD": {"hasUpload", "hasUpOrDownload"}}
SOURCE_TESTS = {"DEVICE": {"hasPort"}, "PORT": {"isMaster", "hasPort"}, "MASTER": {"isMaster"},
                "GATEWAY": {"isMaster"}}
PREDICATES = [
    (M.Mode, ["activated", "inactive", "isSioInput", "isSioOutput", "isUnknown"], MODE_TESTS),
    (M.DioMode, ["isInput", "isOutput", "isUnknown"], DIO_TESTS),
    (M.DataStorageCfg, ["hasUpload", "hasUpOrDownload"], DS_TESTS),
    (C.EventSource, ["isMaster", "hasPort"], SOURCE_TESTS),
]
PREDICATE_CASES = [(cls, member, ops, holds) for cls, ops, table in PREDICATES for member, holds in table.items()]


@pytest.mark.parametrize("cls, member, ops, holds", PREDICATE_CASES,
                         ids=[f"{c.__name__}.{m}" for c, m, _, _ in PREDICATE_CASES])
def test_member_tests(cls, member, ops, holds):
    got = {op: getattr(cls[member], op)() for op in ops}
    assert all(type(v) is bool for v in got.values())
    assert {op for op, v in got.items() if v} == holds


@pytest.mark.parametrize("value, expected", [(True, "MASTER"), (1, "MASTER"), (b"\x00", "MASTER"),
                                             (False, "DEVICE"), (0, "DEVICE"), (None, "DEVICE"), (b"", "DEVICE")])
def test_event_source_from_simple(value, expected):
    assert C.EventSource.fromSimple(value) is C.EventSource[expected]


def test_event_source_from_simple_passes_on_a_failing_truth_test():
    class Bad:
        def __bool__(self):
            raise RuntimeError("no truth")

    with pytest.raises(RuntimeError, match="no truth"):
        C.EventSource.fromSimple(Bad())


# ---------------------------------------------------------------------------------------------
# Class data

def test_debugging_lock_class_data_comes_first_and_starts_without_a_log(pyrun):
    # a fresh interpreter: locks handed out by other tests move the shared counter
    out = pyrun("from quorvel.base import _CorvaneBase as fw\n"
                "L = fw.DbgThreadingLock\n"
                "print([k for k in vars(L) if not k.startswith('__')][:3], L._logFile, repr(L._cnt))\n")
    assert out.stdout.strip() == "['_logFile', '_cnt', 'acquire'] None 0"


def test_global_stat_is_set_by_the_vendor_module(pyrun):
    code = (
        "from quorvel.base import _CorvaneBase as fw, Tessaly\n"
        "print(fw.IoddBaseDriver.globalStat is None)\n"
        "import quorvel.base._Corvane\n"
        "print(isinstance(fw.IoddBaseDriver.globalStat, Tessaly.Statistics))\n"
    )
    assert pyrun(code).stdout.split() == ["True", "True"]


def in_a_fresh_interpreter(pyrun, check):
    """Runs `check` of this module in a new interpreter: the state the modules have when they are loaded,
    which the tests run before in this process may have moved on (loops started, the vendor table read)."""
    import pathlib

    here = pathlib.Path(__file__).resolve()
    pyrun(f"import runpy, sys; sys.path[:0] = [{str(here.parent)!r}, {str(here.parent.parent)!r}]; "
          f"runpy.run_path({str(here)!r})[{check.__name__!r}]()")


def check_base_driver_class_state():
    B = fw.IoddBaseDriver
    assert isinstance(B.commonDrivers, Tessaly.CommonDriverManager)
    assert vars(B)["commonDrivers"] is B.commonDrivers  # one registry, defined on the root itself
    # globalStat is set by the vendor module's load (see test_global_stat_is_set_by_the_vendor_module).
    expected = [("_basemaster", None), ("_masterIps", {}), ("_loop", None),
                ("_thread", None), ("_loop_uses", 0), ("dbgLocks", False), ("_numPlotApps", 0),
                ("_numStreamingActive", 0), ("_numStreamPlottingActive", 0), ("FigureCanvas", None),
                ("QtCore", None)]
    for name, value in expected:
        assert vars(B)[name] == value and type(vars(B)[name]) is type(value), name
    assert B._plotBackend is fw.PlotBackendEnum.AUTO
    attrs = [k for k in vars(B) if not k.startswith("__") and not callable(vars(B)[k])
             and not isinstance(vars(B)[k], (staticmethod, classmethod))]
    assert attrs == ["commonDrivers", "globalStat", "_basemaster", "_masterIps", "_loop", "_thread",
                     "_loop_uses", "dbgLocks", "_plotBackend", "_numPlotApps", "_numStreamingActive",
                     "_numStreamPlottingActive", "FigureCanvas", "QtCore"]


def test_base_driver_class_state(pyrun):
    in_a_fresh_interpreter(pyrun, check_base_driver_class_state)


def test_the_registry_is_made_once_per_process(pyrun):
    out = pyrun("from quorvel.base import _CorvaneBase as a, Tessaly\n"
                "import importlib\n"
                "first = a.IoddBaseDriver.commonDrivers\n"
                "b = importlib.import_module('quorvel.base._CorvaneBase')\n"
                "class Family(a.IoddBaseDriver): pass\n"
                "print(b.IoddBaseDriver.commonDrivers is first, Family.commonDrivers is first,\n"
                "      a.IoddBaseDriver.globalStat)\n")
    assert out.stdout.split() == ["True", "True", "None"]


STD_ISDU = {
    0x1000: {"name": "Master - communication error",
             "descr": "The Master generates a negative service response with this ErrorType if a communication "
                      "error occurred during a read or write service, for example the SDCI connection is "
                      "interrupted"},
    0x1100: {"name": "Master - ISDU error / timeout",
             "descr": "The Master generates a negative service response with this ErrorType, if a Read or Write "
                      "service is pending longer than the specified I-Service timeout in the Master"},
    0x5600: {"name": "Master - ISDU checksum error",
             "descr": "The Master generates a negative service response with this ErrorType, if its data link "
                      "layer detects an ISDU checksum error"},
    0x5700: {"name": "Master - ISDU illegal service primitive",
             "descr": "The Master generates a negative service response with this ErrorType, if its data link "
                      "layer detects an ISDU illegal service primitive"},
}
IQ2_ISDU = {
    0x7E00: {"name": "Index and/or subindex discrepancy in start and get ISDU services response"},
    0x7F00: {"name": "On-request data write access in process"},
    0x7F01: {"name": "On-request data read access in process"},
}


def test_isdu_error_tables():
    tables = M._isduErrors
    assert list(tables) == ["STD", "IQ2"]
    for got, want in ((tables["STD"], STD_ISDU), (tables["IQ2"], IQ2_ISDU)):
        assert list(got.items()) == list(want.items())  # keys, order and records
        assert all(list(r) == list(w) for r, w in zip(got.values(), want.values()))  # "name" before "descr"
    assert M.isduErrorsDef is tables["STD"]
    assert "4096" not in M.isduErrorsDef and 4096 in M.isduErrorsDef
    assert fw.CommonMasterDriver.isduErrorsDef is tables["STD"]


def check_identification_names_and_vendor_table_state():
    assert M._identNames == ("vendorName", "vendorText", "productName", "productId", "productText",
                             "serialNumber", "hardwareRevision", "firmwareRevision", "applicationSpecificTag")
    assert M._userDir is None and M._vendors == {} and M._vendorsVersion == 0
    assert M._vendorUrl.startswith("https://")
    assert M._vendorUrl.endswith("/share/Downloads/Vendor_ID_Table.xml")


def test_identification_names_and_vendor_table_state(pyrun):
    in_a_fresh_interpreter(pyrun, check_identification_names_and_vendor_table_state)


def test_master_class_body_defines_tables_then_commands_then_enums_then_operations():
    own = list(vars(M))
    data = ["_isduErrors", "isduErrorsDef", "_identNames", "_userDir", "_vendorUrl", "_vendors",
            "_vendorsVersion", "_emptyCommands", "IpMasterCommands", "MultiDataCapabilities",
            "MultiDataWriteMode", "BaudRate", "Mode", "DioMode", "DataStorageCfg", "DataStorageCmd", "IolVersion",
            "InspectionLevel"]
    start = own.index("_isduErrors")
    assert own[start:start + len(data)] == data
    assert own[start + len(data)] == "__init__"


def test_master_command_sets():
    empty = M._emptyCommands
    assert type(empty) is Tessaly.MasterCommands
    assert empty.getNames() == () and not empty.has("discoveryBlink")
    commands = M.IpMasterCommands(object())
    assert "discoveryBlink" in commands.getNames() and commands.has("discoveryBlink")


# ---------------------------------------------------------------------------------------------
# Master event text tables

EN = "\u2013"
RIR_EVENTS = {
    0x02: "a frame with a CRC error has been received",
    0x10: ("Device has been disconnected: ", "line break", "device is in operate"),
    0x1A: "a wrong sensor has been detected. Unspecific error. The normal case is code 64-72",
    0x1B: "Retries have been detected",
    0x1E: "a short circuit has been detected on the C/Q line",
    0x1F: "there is an error in the Sensor supply",
    0x20: "there is an error in the Actor supply",
    0x21: "there is an error in the Power Supply of the IO-Link master",
    0x22: "an event is send if a port has been resetted",
    0x23: "fallback has been done successful, device is back in SIO state",
    0x24: "device has reached the preoperate state",
    0x28: "data storage come to the end, but there is no action, because the CRC was correct",
    0x29: "the sensor doesnt match the content in the data storage",
    0x2A: "the sensor parameters doesnt fit in the memory of the data storage",
    0x2B: "error in uploading the data storage",
    0x2C: "error in downloading the data storage",
    0x2F: "error in data storage function because the device is locked",
    0x32: "the parameter download has come to the end",
    0x33: "the parameter upload has come to the end",
    0x40: "process data input length dont match",
    0x41: "process data output length dont match",
    0x42: "device revision doesnt match",
    0x43: "vendor id is wrong V1.1 sensor",
    0x44: "device id is wrong V1.1 sensor",
    0x45: "vendor id is wrong V1.0 sensor",
    0x46: "device id is wrong V1.0 sensor",
    0x47: "serial number is wrong",
    0x48: "cycle time not matching",
}
IFM_OWN_EVENTS = {
    0x1600: ("Overvoltage US", "US error message"),
    0x1601: ("Overvoltage UA", "UA error message"),
    0x1800: ("No Device", "IO-Link - No device information: no IO-Link device connected - pull/plug deactivated"),
    0x1801: ("Wrong sensor", "IO-Link - wrong sensor: connected IO-Link device does not match the set validation "
                             "value - unspecific - IO-Link device not recognised"),
    0x1802: ("Incorrect VendorID", "IO-Link - incorrect Vendor ID: connected IO-Link device does not match the set "
                                   "Vendor ID (VID)"),
    0x1803: ("Incorrect DeviceID", "IO-Link - incorrect device ID: connected IO-Link device does not match the set "
                                   "Device ID (DID)"),
    0x1804: ("Short circuit at C/Q - check wire connection",
             "Short circuit: Port operating mode 'IO-Link' and pin 4 + 3 or pin 1 + 3"),
    0x1806: ("Short circuit at L+ - check wire connection", "Short circuit: pins 1 + 3"),
    0x1807: ("Overcurrent at L+ - check power supply (e.g. L1+)", "Excessive current"),
    0x180E: ("P24 (Class B) missing or undervoltage", "Undervoltage UA"),
    0x180F: ("Short circuit at P24 (Class B) - check wire connection (e.g. L2+)",
             "Short circuit: Port operating mode 'DO' and pin 2 + 5 or Type B supply and pin 2 + 5"),
    0x1811: ("Short circuit at C/Q - check load", "Short circuit: Port operating mode 'DO' and Pin 4 + 3 or Pin 1 + 3"),
    0x6000: ("Invalid cycle time", "IO-Link - incorrect cycle time: connected IO-Link device does not match the set "
                                   "cycle time"),
    0x6001: ("Revision fault", "IO-Link - incorrect revision: connected IO-Link device does not match the set "
                               "revision"),
}
STD_EVENTS = {
    0x1800: "No Device communication (COMLOST)",
    0x1802: f"Incorrect VendorID {EN} Inspection Level mismatch",
    0x1803: f"Incorrect DeviceID {EN} Inspection Level mismatch",
    0x180A: f"Backup inconsistency {EN} identity fault",
    0x180C: f"Backup inconsistency {EN} upload fault",
    0x180D: f"Parameter inconsistency {EN} download fault",
    0x6001: f"Revision fault {EN} incompatible protocol version",
    0xFF22: "No Device communication (COMLOST)",
    0xFF27: "Data Storage upload completed and new data object available",
}
VIVOD_EVENTS = {
    0x05: "Device has been disconnected: line break",
    0x9A: "Device has been disconnected: device is in operate",
    0x99: "Device ready",
}


def test_master_event_tables_hold_their_entries_in_order():
    tables = fw.CommonMasterDriver._masterEvents
    assert list(tables) == ["RIR", "IFM", "STD", "viVod"]
    assert [len(t) for t in tables.values()] == [28, 42, 9, 3]
    assert list(tables["RIR"].items()) == list(RIR_EVENTS.items())
    assert list(tables["STD"].items()) == list(STD_EVENTS.items())
    assert list(tables["viVod"].items()) == list(VIVOD_EVENTS.items())
    assert all(type(k) is int for t in tables.values() for k in t)


def test_ifm_table_holds_its_own_pairs_then_every_rir_entry():
    tables = fw.CommonMasterDriver._masterEvents
    ifm = tables["IFM"]
    assert list(ifm.items()) == list(IFM_OWN_EVENTS.items()) + list(RIR_EVENTS.items())
    assert all(ifm[code] is entry for code, entry in tables["RIR"].items())  # the same entry objects
    assert ifm[0x40] == "process data input length dont match" and ifm[0x1800][0] == "No Device"


def test_std_texts_keep_the_en_dash():
    std = fw.CommonMasterDriver._masterEvents["STD"]
    assert std[0x180A] != "Backup inconsistency - identity fault"
    assert sum(EN in text for text in std.values()) == 6


def test_tables_are_shared_by_subclasses_and_objects():
    class Family(fw.CommonMasterDriver):
        pass

    assert Family._masterEvents is fw.CommonMasterDriver._masterEvents
    assert object.__new__(Family)._masterEvents is fw.CommonMasterDriver._masterEvents
    assert [k for k in vars(fw.CommonMasterDriver) if not k.startswith("__") and k != "_masterEvents"
            and not callable(getattr(fw.CommonMasterDriver, k))] == []


# ---------------------------------------------------------------------------------------------
# Operation surfaces

S, CM, P = "static", "classmethod", "property"
RANGE = "range(16, 25)"
DS, IOL, INSP = "<DataStorageCfg.DISABLED: 0>", "<IolVersion.IOL_11: 17>", "<InspectionLevel.NO_CHECK: 0>"
STREAM_START = ("filename=None, sampleTimeMs=100, timedSampling=None, iodd=None, format='', append=False, "
                "plot=None, callback=None, matlabFieldNaming=False, readNamedValues=None, maxPlotRows=None, **plotFigKwArgs")
STOP = "port=None, maxNumber=0, maxDurationSecs=0"
EV_STATE = "mode, code, instance, address, port, wrongDevice, lostDevice"
WAIT = "port, eventcode=None, drvmode=None, drvsource=None, iodd=None, command=None, args=None, kwargs=None"

# Every operation of each class in body order: (name, arguments after self, kind, docstring).
SURFACES = {
    "DrvEnum": [("__str__", "", None, "Returns the enum name"), ("fromStr", "name", CM, None),
                ("_fromStr", "name", CM, "Helper for inheritance")],
    "DrvStrEnum": [("__str__", "", None, "Returns the enum value")],
    "PlotBackendEnum": [("isAuto", "", None, None), ("isTk", "", None, None), ("isQt6", "", None, None),
                        ("isPySide6", "", None, None), ("isQt", "", None, None)],
    "DbgThreadingLock": [
        ("__init__", "", None, None),
        ("acquire", "blocking=True, timeout=-1", None, None),
        ("release", "", None, None),
        ("locked", "", None, None),
        ("__enter__", "", None, None),
        ("__exit__", "type, value, traceback", None, None),
        ("_writeLog", "text", None, None),
        ("_initialize", "", S, None),
        ("_getName", "name", S, None),
        ("close", "", S, None),
    ],
    "IoddBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0", None, None),
        ("getDriverInfo", "", None, "Get driver information."),
        ("getDriverVersion", "", None, "Get driver version."),
        ("getMaster", "target, options=None, connect=False", None, "Get master at the specified target."),
        ("connect", "target, options=None", None, "Connect to the specified master."),
        ("discover", "address=None, options=None, match=None", None, "Discover masters."),
        ("discoveryBlink", "target", None, "Activate discovery blinking for the specified master"),
        ("refreshOptions", "options", None, "Refresh driver options"),
        ("isValid", "", None, "Return True, iff valid"),
        ("close", "", None, "Close base driver."),
        ("getOptions", "optionslist, drvs=None", None, "Get driver options"),
        ("_getStat", "address, port=None", None, "Get statistics"),
        ("_genMasterBridge", "address, mac, vendorId, deviceId, name, vendor, productName, productCode, fwVersion, "
         "serialNumber, special=None, masterDrv=None", None, None),
        ("_registerMasterIp", "address", None, "Register master IP address by master driver"),
        ("registerLoop", "", S, None),
        ("unregisterLoop", "", S, None),
        ("_run_event_loop", "", S, None),
        ("_hasMasterIp", "address, ignoreDriver=None", S, "Check if IP was found as valid master"),
        ("clearMasterIps", "", S, "Clear valid master lists for discovery"),
        ("__del__", "", None, None),
        ("__repr__", "", None, "Returns the object data in JSON format"),
        ("isAsync", "", S, "Return True, iff async driver"),
        ("driverName", "", S, "Returns driver name"),
        ("getMasterDriverType", "", S, "Returns master driver type."),
        ("getGui", "", S, "Get active GUI"),
        ("exist", "searchPaths=None", S, "Returns driver location path."),
        ("optionsCopy", "options, **kwargs", S, None),
        ("getDriverOptions", "optionslist, drvs", S, "Get driver options (from multiple options)."),
        ("getBaseMaster", "", S, None),
        ("updateDriverOptions", "options, drv, newoptions", S, "Update driver options."),
        ("getModuleVersions", "", S, None),
        ("isIpAddress", "addr", S, None),
        ("numStreamingActive", "", S, None),
        ("numStreamPlottingActive", "", S, None),
        ("sleep", "secs", S, None),
        ("_isTkType", "btype", S, None),
        ("_isPySide6Type", "btype", S, None),
        ("_isQt6Type", "btype", S, None),
        ("_isQtType", "btype", S, None),
        ("isPlotFrame", "obj", S, None),
        ("isPlotCanvas", "obj", S, None),
        ("setPlotBackend", "backend, init=False", S, None),
        ("getPlotBackend", "", S, None),
        ("getThreadingLock", "", S, None),
        ("_targetToAddress", "target", S, None),
        ("_vidToStr", "vid, default=''", S, None),
        ("_getSetValue", "values, value='?', getStr=False", S, "Get set value (case insensitive)"),
    ],
    "IoddMasterBridge": [
        ("__init__", "baseDrv, address, mac, vendorId, deviceId, name, vendor, productName, productCode, fwVersion, "
         "serialNumber, special=None, masterDrv=None", None, None),
        ("address", "", P, "Master address."),
        ("mac", "", P, "Master MAC address."),
        ("vendorId", "", P, "Master vendor ID."),
        ("deviceId", "", P, "Master device ID."),
        ("name", "", P, "Master station name."),
        ("vendor", "", P, "Master vendor name."),
        ("productName", "", P, "Master product name."),
        ("productCode", "", P, "Master product code."),
        ("fwVersion", "", P, "Master firmware version."),
        ("serial", "", P, "Master serial number."),
        ("special", "", P, "Master special informations."),
        ("__repr__", "", None, "Returns the object data in JSON format"),
    ],
    "IoddMasterDriver": [
        ("__init__", "baseDrv, address, options=None, connect=False", None, None),
        # event queries, collections and wait events
        ("readEvent", "port=None, timeout=0", None, None),
        ("logEvent", "port, event, description=None, logger=None", None, None),
        ("getStatusEventAvailable", "port=None", None, None),
        ("getStatusPdInvalid", "port", None, None),
        ("disableEventChecking", "", None, None),
        ("enableEventChecking", "", None, None),
        ("getEventCallback", "port=None", None, None),
        ("setEventCallback", "port=None, callback=None, iodd=None", None, None),
        ("getEventCollectionSize", "port=None", None, None),
        ("_getEventCollectionSize", "port=None", None, None),
        ("setEventCollectionSize", "port, size", None, None),
        ("popEventFifo", "port=None", None, None),
        ("getEventCollection", "port=None", None, None),
        ("clearEventCollection", "port=None", None, None),
        ("registerWaitEvent", WAIT, None, None),
        ("getWaitEvent", "ports", None, None),
        ("popWaitEvent", "ports", None, None),
        ("getWaitEventRet", "ports", None, None),
        ("execWaitEventCommand", "ports", None, None),
        # ports, devices and access
        ("getDriverInfo", "", None, "Get driver information."),
        ("getDriverVersion", "", None, "Get driver version."),
        ("hasIolink", "port", None, "Get IO-Link mode"),
        ("connected", "", None, "Retrieve connection state."),
        ("isStreamingActive", "port=None", None, "Is PD streaming active?"),
        ("checkWrongDevice", "port, vid, did", None, "Check if device is wrong (by event or inspection level)."),
        ("getLostDeviceInfo", "port", None, None),
        ("getCachedPortMode", "port", None, "Get cached port mode (pin 4)"),
        ("getCachedDioMode", "port", None, "Get cached DIO mode (pin 2)"),
        ("getCachedInspectionLevel", "port", None,
         "Get cached inspection level (vid, did).\nEmpty tuple, if no inspection level set."),
        ("hasConnectionError", "", None, None),
        ("isWrongDevice", "iodd", None, None),
        ("getPortMode", "port, noLock=False", None, None),
        ("getPortConfig", "port", None, None),
        ("setPortConfig", f"port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg={DS}, iolVer={IOL}, "
         f"inspLevel={INSP}, vid=0, did=0, lastPort=True, noLock=False, check=True", None, None),
        ("getPortModes", "ports=None", None,
         "Get port mode.\n\nports: None for all ports, int for one port, list of int for several ports\n"
         "Returns one Mode for one port, else a list of Mode."),
        ("setPortModes", f"ports, pinCQ=None, pinDIO=None, dsCfg={DS}, iolVer={IOL}, inspLevel={INSP}, vid=0, "
         "did=0, inBytes=32, outBytes=32", None,
         "Set port(s) mode.\n\nports: None for all ports, int for one port, list of int for several ports\n"
         "pinCQ: mode for pin 4 (C/Q), None: no change\npinDIO: mode for pin 2 (DI/DO), None: no change"),
        ("getDeviceInfo", f"ports=None, identIndexes={RANGE}, logger=None", None, None),
        ("getDevices", "maxNum=0, ports=None, options=None", None, None),
        ("connect", "options=None, check=False, activatePorts=True", None, None),
        ("disconnect", "options=None, force=False, removeDriverOrigin=False, check=False", None, None),
        ("reconnect", "options=None", None, None),
        ("readPage1", "port, iodd=None, noneIfException=False, noLock=False", None, "Read direct parameter page 1."),
        ("read", "port, index, subIdx=0, stat=None, iodd=None, noLock=False", None, None),
        ("prepareMultiData", "func, globalColl, *args", None, None),
        ("readMultiData", "coll, globalColl", None, None),
        ("writeMultiData", "coll, globalColl, values, mode", None, None),
        ("write", "port, index, subIdx, data, stat, iodd=None", None, None),
        ("readProcessData", "ports, stat, noLock=False", None, None),
        ("writeProcessData", "ports, pdOut, stat", None, None),
        ("transferProcessData", "ports, pdOut, stat", None, None),
        ("getWriteProcessData", "ports, stat", None, None),
        ("readDigitalInput", "ports, stat", None, None),
        ("writeDigitalOutput", "ports, value, stat", None, None),
        ("getWriteDigitalOutput", "ports, stat", None, None),
        ("readSioInput", "ports, stat", None, None),
        ("writeSioOutput", "ports, value, stat", None, None),
        ("getWriteSioOutput", "ports, stat", None, None),
        # streaming
        ("getStreamingSpec", "", None, None),
        ("clearStreamBuffer", "", None, None),
        ("getStreamBuffer", "", None, None),
        ("streamProcessDataGetNumErrors", "", None, None),
        ("streamProcessDataStart", "port, " + STREAM_START, None, None),
        ("_plotConv", "pl, figKwArgs", None, None),
        ("getPlotCanvas", "", None, None),
        ("getStreamTable", "", None, None),
        ("streamProcessDataEstimatedTime", STOP, None, None),
        ("streamProcessDataStop", STOP, None, None),
        ("readStreamProcessData", "finish=False", None, None),
        ("_minutesFormat", "x, pos", S, None),
        ("_timeFormat", "x, pos", S, None),
        ("_updatePlots", "*args", None, None),
        ("streamProcessDataStartCmd", "port, sampleTimeMs=100, timedSampling=None", None, None),
        ("parseStreamProcessDataCmd", "data, finish", None, None),
        ("streamProcessDataStopCmd", "", None, None),
        # master information and data storage
        ("stopAllThreads", "", None, "Stop all master threads"),
        ("getCachedMasterInfo", "", None, None),
        ("getMasterInfo", "", None, None),
        ("isValid", "", None, "Return True, iff base driver is valid."),
        ("refreshOptions", "options", None, "Refresh driver options."),
        ("dataStorageCommand", "port, cmd, iodd=None", None, None),
        ("getDataStorage", "port, iodd=None", None, None),
        ("setDataStorage", "port, vid, did, chksum, indexList, dsdata, ds0, iodd=None", None, None),
        ("isMasterEventCode", "code", None, None),
        ("getMasterEventDef", "", None, None),
        ("getMasterEventName", "code, mode=None", None, None),
        ("getIoddMasterBridge", "", None, None),
        ("eventCheckPeriod", "", P, None),
        ("_pdStreamStopped", "", None, None),
        ("_stopPlotUpdateTimer", "", None, None),
        ("_streamProcessDataStopTime", STOP, None, None),
        ("_reconnectCheck", "info", None, None),
        ("_setEventCallback", "port=None, callback=None, iodd=None", None, None),
        ("_setEventCollectionSize", "port, size", None, None),
        ("_setEventCheckPeriod", "value", None, None),
        ("updateEventSettings", "port, period, collectionSize, callback, iodd", None, None),
        ("_hasData", "", None, None),
        ("_checkRefreshConnection", "", None, "Check and refresh connection if needed"),
        ("_getWrongDeviceInfo", "port", None, None),
        ("_connectStat", "dt", None, None),
        ("_setCachedInspLevel", "port, inspLevel, vid, did", None, None),
        ("_getWaitEvent", "port", None, None),
        ("_popWaitEvent", "port", None, None),
        ("_addEventOrder", "port", None, None),
        ("_removeEventOrder", "port=None", None, None),
        ("_eventTimerCallback", "", None, None),
        ("_pdStreamTimerCallback", "", None, None),
        ("_parseEvent", "drvev, dioEvent, iodd=None", None, None),
        ("_processWaitEvent", "port, drvev, dioEvent", None, None),
        ("_checkLock", "", None, None),
        ("_stopEventTimer", "disconnect=False", None, None),
        ("_isEventCollectionEnabled", "", None, None),
        ("_setupEventTimer", "", None, None),
        ("_startEventCallback", "", None, None),
        ("_stopEventCallback", "disconnect=False", None, None),
        ("_checkStreamSetup", "sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling=None", None, None),
        ("_stopPdStreamTimer", "", None, None),
        ("_preparePdStream", "filename, iodd, format, append=False, plot=None", None, None),
        # disconnect steps, port selection, type links and static helpers
        ("_disconnectDefault", "ports, options=None, check=False, iodd=None, defMode=None", None,
         "Default disconnect actions to be called within disconnect."),
        ("_disconnectMaster", "options=None, force=False, removeDriverOrigin=False, checkOnly=False", None, None),
        ("_getPorts", "onlyConnected=None", None, "Get list of master port ids."),
        ("_isMultiPorts", "ports", None, None),
        ("_parsePorts", "ports, data=None", None, None),
        ("_getStat", "port", None, "Get device statistics"),
        ("driverName", "", S, "Returns driver name"),
        ("getBaseDriverType", "", S, "Returns base driver type."),
        ("getDriverType", "", S, "Returns IO-Link driver type for the master."),
        ("getDefaultEventCheckPeriod", "", S, None),
        ("getMinEventCheckPeriod", "", S, None),
        ("multiDataCapabilities", "", S, None),
        ("isSpeedSlow", "", S, None),
        ("getStreamPdInterval", "", S, None),
        ("getMasterEventNameEx", "events, code, mode=None", S, None),
        ("_hasIolink", "mode", S, None),
        ("extractData", "data, index, islist, length", S, None),
        ("_isMultiPortVar", "coll", S, None),
        ("getIdentName", "index, var=None", S, None),
        ("checkValidationCfg", "inspLevel, vid, did", S, None),
        ("_decodeDS", "dsbytes, endian", S, None),
        ("_encodeDS", "indexList, dsdata, endian", S, None),
        ("getBoolValue", "val", S, None),
        ("_getMultiDataPort", "func, args", S, None),
        ("_processMasterStdEventsState", EV_STATE, S, None),
        ("_processMasterRirEventsState", EV_STATE, S, None),
        ("clearVendorList", "", S, None),
        ("_readVendorList", "", S, None),
        ("isSinglePortRet", "ret, ports", S, None),
        ("_readVendorListEx", "file=None, path=None", S, None),
        ("deleteUserVendorList", "", S, None),
        ("_updateVendorList", "checkOnly=False", S, None),
    ],
    "IoddMasterDriver.IpMasterCommands": [("discoveryBlink", "", None, None)],
    "IoddMasterDriver.Mode": [("activated", "", None, None), ("inactive", "", None, None),
                              ("isSioInput", "", None, None), ("isSioOutput", "", None, None),
                              ("isUnknown", "", None, None)],
    "IoddMasterDriver.DioMode": [("isInput", "", None, None), ("isOutput", "", None, None),
                                 ("isUnknown", "", None, None)],
    "IoddMasterDriver.DataStorageCfg": [("hasUpload", "", None, None), ("hasUpOrDownload", "", None, None)],
    "IoddMasterDriver.IolVersion": [("fromStr", "name", CM, None)],
    "Corvane": [
        ("__init__", "master, port, iodd, baseDrv=None", None, None),
        ("encodePdLength", "pdLen, sio=False", S, None),
        ("parsePdLength", "pdLen, isPdIn=False", S, None),
        ("parseCycleTime", "cycleTime", S, None),
        ("parseCycleTimeMs", "cycleTime", S, None),
        ("parseIolRev", "val", S, None),
        ("toStr", "obj", S, None),
        ("parseDirectParameterPage", "page, subIdx=0", S, None),
        ("connected", "", None, None),
        ("isStreamingActive", "", None, None),
        ("hasIolink", "diag=False", None, None),
        ("disconnect", "options=None, iodd=None", None, None),
        ("connect", "options=None, iodd=None", None, None),
        ("isValid", "", None, None),
        ("getDeviceInfo", f"identIndexes={RANGE}, data=None", None, None),
        ("getCachedDevIdent", "", None, None),
        ("getCachedPage1", "", None, None),
        ("getMasterInfo", "", None, None),
        ("read", "index, subIdx=0, simAccessRightsCheck=True, data=None", None, None),
        ("write", "index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True", None, None),
        ("readProcessData", "", None, None),
        ("writeProcessData", "pdOut", None, None),
        ("transferProcessData", "pdOut", None, None),
        ("getWriteProcessData", "", None, None),
        ("setWriteProcessDataValid", "pdValid", None, None),
        ("readDigitalInput", "", None, None),
        ("writeDigitalOutput", "value", None, None),
        ("getWriteDigitalOutput", "", None, None),
        ("readSioInput", "", None, None),
        ("writeSioOutput", "value", None, None),
        ("getWriteSioOutput", "", None, None),
        ("streamProcessDataGetNumErrors", "", None, None),
        ("streamProcessDataStart", STREAM_START, None, None),
        ("getStreamTable", "", None, None),
        ("streamProcessDataEstimatedTime", "maxNumber=0, maxDurationSecs=0", None, None),
        ("streamProcessDataStop", "maxNumber=0, maxDurationSecs=0", None, None),
        ("readEvent", "", None, None),
        ("getStatusEventAvailable", "", None, None),
        ("getStatusPdInvalid", "", None, None),
        ("getEventCollectionSize", "", None, None),
        ("setEventCollectionSize", "size", None, None),
        ("getEventCollection", "", None, None),
        ("clearEventCollection", "", None, None),
        ("getEventCallback", "", None, None),
        ("setEventCallback", "callback=None, iodd=None", None, None),
        ("hasIsduSupport", "", None, None),
        ("_connectReadPage1", "*args", None, None),
        ("_updateTimeout", "minTimeout", None, None),
        ("driverName", "", CM, None),
        ("getBaseDriverType", "", S, None),
        ("getMasterDriverType", "", S, None),
    ],
    "Corvane.EventType": [("fromStr", "name", CM, None)],
    "Corvane.EventMode": [("fromStr", "name", CM, None)],
    "Corvane.EventSource": [("fromSimple", "value", S, None), ("isMaster", "", None, None),
                            ("hasPort", "", None, None)],
    "BaseMaster": [
        ("__init__", "", None, None),
        ("connect", "options=None, check=False, activatePorts=True", None, "Connect to master."),
        ("disconnect", "options=None, force=False, removeDriverOrigin=False, check=False", None,
         "Disconnect from master."),
        ("getEventCallback", "port=None", None, None),
        ("setEventCallback", "port=None, callback=None, iodd=None", None, None),
        ("getEventCollectionSize", "port=None", None, None),
        ("setEventCollectionSize", "port, size", None, None),
        ("getEventCollection", "port=None", None, None),
        ("clearEventCollection", "port=None", None, None),
        ("registerWaitEvent", WAIT, None, None),
        ("getWaitEvent", "ports", None, None),
        ("popWaitEvent", "ports", None, None),
        ("getWaitEventRet", "ports", None, None),
        ("execWaitEventCommand", "ports", None, None),
        ("eventCheckPeriod", "", P, None),
        ("multiDataCapabilities", "", S, None),
        ("driverName", "", S, None),
        ("getIoddMasterBridge", "", None, None),
        ("__repr__", "", None, "Returns the object data in JSON format"),
    ],
    "CommonMasterDriver": [
        ("__init__", "baseDrv, address, options, connect, numPorts", None, None),
        ("_didToNameCode", "vid, did", S, None),
        ("getDevices", "maxNum=0, ports=None, options=None", None, "Get devices."),
        ("getIoddMasterBridge", "", None, None),
        ("_activateReadPortModes", "noLock", None, None),
        ("_activateSetPortConfigs", "ports, portMode, dscfg, logger, noLock", None, None),
        ("_activateDeactivatePorts", "ports, noLock", None, None),
        ("_activatePorts", "ports=None, options=None, noLock=False", None, None),
        ("_isPortActive", "port, noLock=False", None, "Check port is active?"),
        ("_cfgToBackupMode", "inspLevel, dsCfg, iolVer", None, None),
        ("_parseDsMode", "dsmode, port, statusOk, iolVerIn=None, noLock=False", None, None),
        ("_updatePortCfg", "port, pinCQ, pinDIO, lastPort, noLock, check=True", None, None),
        ("_activatePortsEx", "ports=None, options=None, activatePortsDef='auto', noLock=False", None, None),
        ("_checkAndReactivateIolinkMode", f"port, portMode, dsCfg={DS}, outBytes=32, checkConn=False, noLock=False",
         None, None),
        ("_evModeFromRaw", "ret", S, None),
        ("_evTypeFromRaw", "ret", S, None),
    ],
    "CommonDrv": [
        ("hasIolink", "diag=False", None, None),
        ("readProcessData", "", None, None),
        ("writeProcessData", "pdOut", None, None),
        ("transferProcessData", "pdOut", None, None),
        ("getWriteProcessData", "", None, None),
    ],
}

OPERATIONS = [(c, *op) for c, ops in SURFACES.items() for op in ops]


def test_operation_counts():
    assert len(SURFACES["IoddMasterDriver"]) == 150
    assert len(SURFACES["Corvane"]) == 51


@pytest.mark.parametrize("qualname", SURFACES)
def test_class_body_lists_its_operations_in_order(qualname):
    cls = resolve(qualname)
    kinds = (staticmethod, classmethod, property, type(vars(fw.Corvane)["connect"]))
    ops = [k for k, v in vars(cls).items() if isinstance(v, kinds) and k not in ("__init_subclass__",)]
    if issubclass(cls, enum.Enum):  # the enum machinery adds members of its own
        ops = [k for k in ops if k in {n for n, *_ in SURFACES[qualname]}]
    assert ops == [op for op, *_ in SURFACES[qualname]]


@pytest.mark.parametrize("qualname, name, args, kind, doc", OPERATIONS,
                         ids=[f"{c}.{n}" for c, n, *_ in OPERATIONS])
def test_operation_arguments_kind_and_docstring(qualname, name, args, kind, doc):
    raw = inspect.getattr_static(resolve(qualname), name)
    if kind == P:
        assert isinstance(raw, property) and raw.fget is not None
        assert raw.fset is not None or qualname == "IoddMasterBridge"
        assert_docstring(name, raw.__doc__, doc)
        return
    if kind == S:
        assert isinstance(raw, staticmethod)
        assert signature(raw) == args
    elif kind == CM:
        assert isinstance(raw, classmethod)
        assert signature(raw) == ", ".join(filter(None, ["cls", args]))
    else:
        assert not isinstance(raw, (staticmethod, classmethod, property))
        assert signature(raw) == ", ".join(filter(None, ["self", args]))
    if doc in LONG_DOCS:  # a first line, then more
        assert raw.__doc__.splitlines()[0] == doc
    else:
        assert_docstring(name, raw.__doc__, doc)


def assert_docstring(name, got, doc):
    """A given text is kept exactly; without one, a public operation has a help text of its own."""
    if doc is not None:
        assert got == doc
    elif not name.startswith("_"):
        assert got and got.strip()


# First lines of the docstrings that go on, and what the rest names.
LONG_DOCS = {
    "Get devices.": ["activatePorts", "onlyConnected", "identIndexes", "DSconfig"],
    "Check port is active?": ["active", "vendor id", "status"],
}


@pytest.mark.parametrize("name, first", [("getDevices", "Get devices."), ("_isPortActive", "Check port is active?")])
def test_long_docstrings_name_the_options_and_results(name, first):
    first_line, *rest = getattr(fw.CommonMasterDriver, name).__doc__.splitlines()
    assert first_line == first
    assert all(word in "\n".join(rest) for word in LONG_DOCS[first])


def test_bridge_properties_are_read_only_and_serial_stands_for_the_serial_number():
    bridge = fw.IoddMasterBridge
    assert all(inspect.getattr_static(bridge, n).fset is None for n, _, k, _ in SURFACES["IoddMasterBridge"]
               if k == P)
    assert not hasattr(bridge, "serialNumber")


# ---------------------------------------------------------------------------------------------
# Abstract operations

def blank(qualname):
    """An object of a framework class without running its constructor; a base driver is inactive, as its
    constructor's first step leaves it (dropping it reads `_active`)."""
    obj = object.__new__(resolve(qualname))
    if isinstance(obj, fw.IoddBaseDriver):
        obj._active = False
    return obj


# (class, operation, a valid call's positional arguments, keyword arguments); static ones run on the class
ABSTRACT = [
    ("IoddBaseDriver", "getMaster", ("127.0.0.1",), {}),
    ("IoddBaseDriver", "getMaster", (), dict(target="127.0.0.1", options={}, connect=True)),
    ("IoddBaseDriver", "discover", (), {}),
    ("IoddBaseDriver", "discover", ("127.0.0.1", None, {"name": "x"}), {}),
    ("IoddBaseDriver", "discoveryBlink", ("127.0.0.1",), {}),
    ("IoddBaseDriver", "driverName", (), {}),
    ("IoddBaseDriver", "getMasterDriverType", (), {}),
    ("IoddBaseDriver", "exist", (), {}),
    ("IoddBaseDriver", "exist", ([],), {}),
    ("IoddMasterDriver", "getLostDeviceInfo", (0,), {}),
    ("IoddMasterDriver", "hasConnectionError", (), {}),
    ("IoddMasterDriver", "isWrongDevice", (None,), {}),
    ("IoddMasterDriver", "getPortMode", (0,), dict(noLock=True)),
    ("IoddMasterDriver", "getPortConfig", (0,), {}),
    ("IoddMasterDriver", "setPortConfig", (0,), {}),
    ("IoddMasterDriver", "setPortConfig", (0, 8, 1, 2, 2), dict(check=False)),
    ("IoddMasterDriver", "getDeviceInfo", (), {}),
    ("IoddMasterDriver", "getDeviceInfo", ([3], [16], None), {}),
    ("IoddMasterDriver", "getDevices", (), dict(maxNum=1)),
    ("IoddMasterDriver", "connect", (), {}),
    ("IoddMasterDriver", "disconnect", (None, True), {}),
    ("IoddMasterDriver", "read", (0, 16), {}),
    ("IoddMasterDriver", "prepareMultiData", (5, None), {}),
    ("IoddMasterDriver", "prepareMultiData", (5, None, 1, 2, 3), {}),
    ("IoddMasterDriver", "readMultiData", ([], None), {}),
    ("IoddMasterDriver", "writeMultiData", ([], None, {}, 0), {}),
    ("IoddMasterDriver", "write", (0, 16, 0, b"x", None), {}),
    ("IoddMasterDriver", "readProcessData", (0, None), {}),
    ("IoddMasterDriver", "writeProcessData", (0, b"\x01", None), {}),
    ("IoddMasterDriver", "transferProcessData", (0, b"\x01", None), {}),
    ("IoddMasterDriver", "getWriteProcessData", (0, None), {}),
    ("IoddMasterDriver", "readDigitalInput", (0, None), {}),
    ("IoddMasterDriver", "writeDigitalOutput", (0, True, None), {}),
    ("IoddMasterDriver", "getWriteDigitalOutput", (0, None), {}),
    ("IoddMasterDriver", "readSioInput", (0, None), {}),
    ("IoddMasterDriver", "writeSioOutput", ([0, 1], [1, 0], None), {}),
    ("IoddMasterDriver", "getWriteSioOutput", (0, None), {}),
    ("IoddMasterDriver", "getMasterInfo", (), {}),
    ("IoddMasterDriver", "dataStorageCommand", (0, 1), {}),
    ("IoddMasterDriver", "getDataStorage", (0,), {}),
    ("IoddMasterDriver", "setDataStorage", (0, 1, 2, 3, [], {}, None), {}),
    ("IoddMasterDriver", "getIoddMasterBridge", (), {}),
    ("IoddMasterDriver", "_getWrongDeviceInfo", (0,), {}),
    ("IoddMasterDriver", "driverName", (), {}),
    ("IoddMasterDriver", "getBaseDriverType", (), {}),
    ("IoddMasterDriver", "getDriverType", (), {}),
    ("IoddMasterDriver", "readEvent", (), dict(timeout=2.0)),
    ("IoddMasterDriver", "getStatusEventAvailable", (), {}),
    ("IoddMasterDriver", "getStatusPdInvalid", (1,), {}),
    ("IoddMasterDriver", "disableEventChecking", (), {}),
    ("IoddMasterDriver", "enableEventChecking", (), {}),
    ("IoddMasterDriver", "getMasterEventDef", (), {}),
    ("IoddMasterDriver", "getMasterEventName", (0x10,), {}),
    ("IoddMasterDriver", "getStreamingSpec", (), {}),
    ("IoddMasterDriver", "clearStreamBuffer", (), {}),
    ("IoddMasterDriver", "getStreamBuffer", (), {}),
    ("IoddMasterDriver", "streamProcessDataStartCmd", (1,), dict(sampleTimeMs=10)),
    ("IoddMasterDriver", "parseStreamProcessDataCmd", (b"", False), {}),
    ("IoddMasterDriver", "streamProcessDataStopCmd", (), {}),
    ("IoddMasterDriver", "_hasData", (), {}),
    ("Corvane", "connected", (), {}),
    ("Corvane", "hasIolink", (), {}),
    ("Corvane", "disconnect", (), {}),
    ("Corvane", "connect", (), dict(iodd=None)),
    ("Corvane", "read", (16,), {}),
    ("Corvane", "write", (16, 0, b"x"), dict(simWriteValueCheck=False)),
    ("Corvane", "readProcessData", (), {}),
    ("Corvane", "writeProcessData", (b"\x00",), {}),
    ("Corvane", "transferProcessData", (b"\x00",), {}),
    ("Corvane", "getWriteProcessData", (), {}),
    ("Corvane", "setWriteProcessDataValid", (True,), {}),
    ("Corvane", "_updateTimeout", (1.0,), {}),
    ("Corvane", "getBaseDriverType", (), {}),
    ("Corvane", "getMasterDriverType", (), {}),
    ("CommonMasterDriver", "_activatePorts", (), {}),
    ("CommonMasterDriver", "_isPortActive", (1,), {}),
    ("CommonMasterDriver", "_checkAndReactivateIolinkMode", (1, 8), dict(outBytes=2, checkConn=True)),
]


def bound(qualname, name):
    if isinstance(inspect.getattr_static(resolve(qualname), name), staticmethod):
        return getattr(resolve(qualname), name)
    return getattr(blank(qualname), name)


@pytest.mark.parametrize("qualname, name, args, kwargs", ABSTRACT, ids=[f"{c}.{n}" for c, n, *_ in ABSTRACT])
def test_abstract_operation_raises_after_binding_its_arguments(qualname, name, args, kwargs):
    with pytest.raises(Tessaly.NotImplementedAbstract) as info:
        bound(qualname, name)(*args, **kwargs)
    assert str(info.value) == "Abstract not implemented"
    assert isinstance(info.value, NotImplementedError)
    with pytest.raises(TypeError):  # binding comes first: a wrong call is the interpreter's error
        bound(qualname, name)(*args, unknownArgument=1, **kwargs)


@pytest.mark.parametrize("qualname, name, args", [
    ("IoddMasterDriver", "write", (0, 16, b"x")),  # no default for subIdx
    ("IoddMasterDriver", "getPortConfig", (0, True)),  # takes no noLock here
    ("IoddMasterDriver", "setPortConfig", tuple(range(15))),
    ("IoddMasterDriver", "getStatusPdInvalid", ()),
    ("Corvane", "write", (16, b"x")),
])
def test_abstract_operation_refuses_a_call_that_does_not_bind(qualname, name, args):
    with pytest.raises(TypeError):
        bound(qualname, name)(*args)


def test_abstract_master_multi_data_capabilities_raises_the_plain_error_on_the_class():
    with pytest.raises(NotImplementedError) as info:
        fw.IoddMasterDriver.multiDataCapabilities()
    assert type(info.value) is NotImplementedError and str(info.value) == ""


def test_a_family_that_supplies_an_abstract_operation_is_called_instead():
    class Family(fw.CommonMasterDriver):
        def _isPortActive(self, port, noLock=False):
            return (True, 0x123, "ok")

        @staticmethod
        def driverName():
            return "Family"

    master = object.__new__(Family)
    assert master._isPortActive(1) == (True, 0x123, "ok")
    assert Family.driverName() == "Family"
    with pytest.raises(Tessaly.NotImplementedAbstract):
        master._activatePorts()


def test_tcp_master_combined_with_a_protocol_master_keeps_the_common_operations_and_class_data():
    class Protocol(fw.CommonMasterDriver):
        def read(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
            return b"protocol"

    class Composed(fw.TcpMasterDriver, Protocol):
        pass

    mro = Composed.__mro__
    order = [fw.TcpMasterDriver, fw.IpMasterDriver, Protocol, fw.CommonMasterDriver, fw.IoddMasterDriver]
    assert [mro.index(c) for c in order] == sorted(mro.index(c) for c in order)
    assert Composed.connect is vars(fw.TcpMasterDriver)["connect"]  # the transport wins
    assert object.__new__(Composed).read(1, 16) == b"protocol"  # then the protocol
    for name in ("getDevices", "_activatePortsEx", "_checkAndReactivateIolinkMode"):
        assert getattr(Composed, name) is vars(fw.CommonMasterDriver)[name], name
    assert Composed.setPortConfig is vars(fw.IoddMasterDriver)["setPortConfig"]
    assert Composed.Mode is fw.IoddMasterDriver.Mode
    assert Composed._masterEvents is fw.CommonMasterDriver._masterEvents
    assert Composed.isduErrorsDef is fw.IoddMasterDriver._isduErrors["STD"]
