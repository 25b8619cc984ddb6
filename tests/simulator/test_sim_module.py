"""Loading _Mirelo: its globals, the eight classes with their class data, and the operation surfaces of
the simulation base driver and the simulated master core."""
import collections
import enum
import inspect
import json
import os
import queue
import re
import struct
import textwrap
import threading
import time
import zlib

import bitstring
import pytest
from _signature_probe import signature
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M

MODULE = "quorvel.base._Mirelo"

GLOBALS = [
    ("IntEnum", enum.IntEnum), ("deque", collections.deque), ("re", re), ("zlib", zlib), ("queue", queue),
    ("time", time), ("json", json), ("threading", threading), ("struct", struct), ("os", os),
    ("bitstring", bitstring), ("Tessaly", F.Tessaly), ("MultiDataFunc", F.MultiDataFunc),
    ("SubAccMode", F.SubAccMode), ("IoddBaseDriver", F.IoddBaseDriver),
    ("CommonMasterDriver", F.CommonMasterDriver), ("IoddMasterDriver", F.IoddMasterDriver),
    ("Corvane", F.Corvane),
]

CLASSES = [
    ("SimBaseDriver", F.IoddBaseDriver, "IODD simulation base driver."),
    ("SimMasterCommon", F.IoddMasterDriver, "Simulation master common"),
    ("SimMasterCore", "SimMasterCommon", "IODD simulation master core."),
    ("SimMasterDriver", "SimMasterCommon", "IODD simulation master."),
    ("SimData", object, "Simulation data reader."),
    ("SimCommon", F.Corvane, "Simulation device common"),
    ("SimCore", "SimCommon", "IODD Read / write simulation core"),
    ("Sim", "SimCommon", "IODD Read / write simulation class"),
]


def test_module_binds_the_imports_then_the_eight_classes_and_nothing_else():
    names = [n for n in vars(M) if not n.startswith("__")]
    assert names == [n for n, _ in GLOBALS] + [c for c, _, _ in CLASSES]
    for name, value in GLOBALS:
        assert getattr(M, name) is value, name
    assert M.Tessaly is Tessaly


# The classes as the module made them (the tests replace the simulated master driver in the module).
MADE = {name: getattr(M, name) for name, _, _ in CLASSES}


@pytest.mark.parametrize("name, base, doc", CLASSES, ids=[c[0] for c in CLASSES])
def test_class_base_docstring_and_module(name, base, doc):
    cls = MADE[name]
    base = MADE[base] if isinstance(base, str) else base
    assert cls.__bases__ == (base,)
    assert (cls.__name__, cls.__qualname__, cls.__module__, cls.__doc__) == (name, name, MODULE, doc)


def test_class_data():
    assert isinstance(vars(M.SimBaseDriver)["_masterSerial"], int)
    assert M.SimMasterCommon.isduErrorsDef is F.CommonMasterDriver._isduErrors["STD"]
    assert "isduErrorsDef" in vars(M.SimMasterCommon)


def test_sim_core_members_follow_its_class_body():
    names = [n for n in vars(M.SimCore) if not n.startswith("__") or n in ("__init__", "__repr__")]
    assert names == [
        "ParamState", "__init__", "isValid", "pluggedin", "connected", "hasIolink", "read", "write",
        "setBlockParamWriteCheckDataCallback", "setWriteCallback", "readProcessData", "writeProcessData",
        "transferProcessData", "setWriteProcessDataValid", "readSioInput", "readDigitalInput",
        "setReadProcessData", "setReadDigitalInput", "setReadSioInput", "setBlobRead", "getBlobWritten",
        "setChunkDuration", "getWriteProcessData", "getStatusEventAvailable", "getStatusPdInvalid",
        "getDeviceInfo", "triggerEvent", "isSimDevice", "matchIdentifier", "checkValid", "_isBlobCh",
        "_hasBlobCh", "_getBlobRead", "_getBlobWritten", "_readBlobCh", "_writeBlobCh", "_checkBlobStarted",
        "_checkActiveConnection", "_checkPluggedIn", "_updateDSchecksum", "_execSysCmd", "_reset",
        "_resetPdValues", "_setReadInput", "_readDigitalInput", "_execDsCmd", "_blockParamWriteCheckInactive",
        "_blockParamWriteCheckData", "_uploadRequest", "_setPdLen", "_getInfo", "__repr__"]


def test_param_state_is_a_nested_int_enum():
    state = M.SimCore.ParamState
    assert issubclass(state, enum.IntEnum)
    assert (state.__qualname__, state.__module__, state.__doc__) == (
        "SimCore.ParamState", MODULE, "Block parameter/data storage state.")
    assert [(m.name, m.value) for m in state] == [("INACTIVE", 0), ("UPLOAD", 1), ("DOWNLOAD", 2)]
    assert state(1) is state.UPLOAD and state.DOWNLOAD == 2
    assert not hasattr(M, "ParamState")


LOADED = """
import json, sys, threading
before = threading.active_count()
from quorvel.base import _Mirelo as M
from quorvel.base import _CorvaneBase as F
print(json.dumps({"threads": threading.active_count() - before, "drivers": len(F.IoddBaseDriver.commonDrivers._drivers),
                  "serial": M.SimBaseDriver._masterSerial}))
"""


def test_loading_starts_nothing_registers_nothing_and_writes_nothing(pyrun):
    out = pyrun(LOADED).stdout.strip().splitlines()
    assert len(out) == 1
    assert json.loads(out[0]) == {"threads": 0, "drivers": 0, "serial": 0}


@pytest.mark.parametrize("setup, error", [
    # the framework loads with bitstring, then the package goes away
    ("import quorvel.base._CorvaneBase\nsys.modules['bitstring'] = None", "bitstring"),
    ("import quorvel.base._CorvaneBase as F\ndel F.Corvane", "cannot import name 'Corvane'"),
    ("import quorvel.base._CorvaneBase as F\ndel F.Tessaly", "cannot import name 'Tessaly'"),
])
def test_a_missing_import_fails_the_load(pyrun, setup, error):
    code = "import sys\n" + setup + textwrap.dedent("""
        try:
            import quorvel.base._Mirelo
        except ImportError as e:
            # the extension loader reports the failure of the module body as its cause
            print("ImportError:", e.__cause__ or e, "loaded" if "quorvel.base._Mirelo" in sys.modules else "absent")
        """)
    out = pyrun(code).stdout
    assert out.startswith("ImportError:") and error in out and out.strip().endswith("absent")


# --------------------------------------------------------------------------------------------- surfaces

S = "static"
SURFACES = {
    "SimBaseDriver": [
        ("__init__", "driverPaths=None, options=None, portNumbering=0", None),
        ("checkValid", "", None),
        ("close", "", None),
        ("getMaster", "target, options=None, connect=False", None),
        ("discover", "address=None, options=None, match=None", None),
        ("discoveryBlink", "target", None),
        ("isSimMasterDriver", "address", None),
        ("addUnpluggedSimDevice", "simdrv", None),
        ("getUnpluggedSimDevices", "onlyConnected=None", None),
        ("removeUnpluggedSimDevice", "simdrv, force=False", None),
        ("getSimMasterAddresses", "", None),
        ("getSimMasterDrivers", "address=None", None),
        ("createSimMasterDriver", "address, numPorts, masterEventMode=None, options=None", None),
        ("addSimMasterDriver", "master", None),
        ("removeSimMasterDriver", "address, force=False", None),
        ("_checkAddress", "address", None),
        ("_deleteUnpluggedSimDevice", "sim", None),
        ("driverName", "", S),
        ("getMasterDriverType", "", S),
        ("exist", "searchPaths=None", S),
    ],
    "SimMasterCommon": [
        ("getBaseDriverType", "", S),
        ("getDriverType", "", S),
        ("driverName", "", S),
        ("multiDataCapabilities", "", S),
    ],
    "SimMasterCore": [
        ("__init__", "baseDrv, address=None, options=None, connect=False, numPorts=16, masterEventMode='RIR'",
         None),
        ("isValid", "", None),
        ("plugin", "", None),
        ("pluggedin", "", None),
        ("unplug", "force=False", None),
        ("hasIolink", "port", None),
        ("getDevices", "maxNum=0, ports=None, options=None", None),
        ("getDeviceInfo", "ports=None, identIndexes=range(16, 25), logger=None", None),
        ("getMasterInfo", "", None),
        ("getPortMode", "port, noLock=False", None),
        ("getPortConfig", "port", None),
        ("setPortConfig", "port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, "
         "dsCfg=<DataStorageCfg.DISABLED: 0>, iolVer=<IolVersion.IOL_11: 17>, "
         "inspLevel=<InspectionLevel.NO_CHECK: 0>, vid=0, did=0, lastPort=True, noLock=False", None),
        ("read", "port, index, subIdx=0, stat=None, iodd=None, noLock=False", None),
        ("write", "port, index, subIdx, data, stat, iodd=None", None),
        ("readProcessData", "ports, stat, noLock=False", None),
        ("writeProcessData", "ports, pdOut, stat", None),
        ("transferProcessData", "ports, pdOut, stat", None),
        ("getWriteProcessData", "ports, stat", None),
        ("readSioInput", "ports, stat", None),
        ("readDigitalInput", "ports, stat", None),
        ("writeDigitalOutput", "ports, value, stat", None),
        ("getWriteDigitalOutput", "ports, stat", None),
        ("writeSioOutput", "ports, value, stat", None),
        ("getWriteSioOutput", "ports, stat", None),
        ("setReadProcessData", "ports, pdIn, invalid=False", None),
        ("setReadDigitalInput", "ports, value", None),
        ("setReadSioInput", "ports, value", None),
        ("_setReadDigitalInput", "ports, value, sio", None),
        ("setBlobRead", "port, bid, data", None),
        ("getBlobWritten", "port, bid", None),
        ("getStreamingSpec", "", None),
        ("streamProcessDataStartCmd", "port, sampleTimeMs=100, timedSampling=None", None),
        ("parseStreamProcessDataCmd", "data, finish", None),
        ("streamProcessDataStopCmd", "", None),
        ("readEvent", "port=None, timeout=0", None),
        ("getStatusEventAvailable", "port=None", None),
        ("getStatusPdInvalid", "port", None),
        ("getDataStorage", "port, iodd=None", None),
        ("setDataStorage", "port, vid, did, chksum, indexList, dsdata, ds0, iodd=None", None),
        ("hasConnectionError", "", None),
        ("getSimDevicePorts", "onlyConnected=None", None),
        ("getSimDevices", "ports=None, onlyConnected=None, onlyActive=None, unlist=True, raiseException=True",
         None),
        ("getSimNewPort", "", None),
        ("checkValid", "", None),
        ("checkMasterEventMode", "mode", S),
        ("_intVal", "val", S),
        ("_intBytesVal", "val", S),
        ("_writeDigitalOutput", "ports, value, stat, sio=False", None),
        ("_getWriteDigitalOutput", "ports, stat, sio=False", None),
        ("_useRirEvents", "", None),
        ("_isDsEnabled", "port", None),
        ("_isDsInvalid", "dsCfg, port", None),
        ("_getDsConfig", "port", None),
        ("_getSimDev", "port", None),
        ("_getSimDrv", "port", None),
        ("_checkActiveConnection", "force", None),
        ("_unplugSimDevice", "sim", None),
        ("_pdGenStreamTimerCallback", "", None),
        ("getIoddMasterBridge", "", None),
        ("_getInfo", "name", None),
        ("__repr__", "", None),
    ],
}
OPERATIONS = [(c, *op) for c, ops in SURFACES.items() for op in ops]


@pytest.mark.parametrize("name", SURFACES)
def test_class_lists_its_operations_in_order(name):
    cls = getattr(M, name)
    ops = [k for k, v in vars(cls).items() if callable(v) or isinstance(v, (staticmethod, classmethod, property))]
    assert ops == [op for op, *_ in SURFACES[name]]


@pytest.mark.parametrize("cls, name, args, kind", OPERATIONS, ids=[f"{c}.{n}" for c, n, *_ in OPERATIONS])
def test_operation_arguments_and_kind(cls, name, args, kind):
    raw = inspect.getattr_static(getattr(M, cls), name)
    if kind == S:
        assert isinstance(raw, staticmethod)
        assert signature(raw) == args
    else:
        assert not isinstance(raw, (staticmethod, classmethod, property))
        assert signature(raw) == ", ".join(filter(None, ["self", args]))


def test_statics_answer_on_the_classes():
    assert M.SimBaseDriver.driverName() == M.SimMasterCommon.driverName() == "Sim"
    assert M.SimBaseDriver.exist() == M.SimBaseDriver.exist("/any/where") == ("sim", None, None)
    assert M.SimMasterCommon.getBaseDriverType() is M.SimBaseDriver
    assert M.SimMasterCore.getDriverType() is M.Sim
    caps = F.IoddMasterDriver.MultiDataCapabilities
    assert M.SimMasterCommon.multiDataCapabilities() == (
        caps.READ, caps.READ_PROCESSDATA, caps.READ_DIGITAL_INPUT, caps.WRITE, caps.WRITE_PROCESSDATA,
        caps.WRITE_DIGITAL_OUTPUT, caps.MULTI_PORT)


def test_master_driver_type_is_the_simulated_master_driver_in_the_module_now(monkeypatch):
    assert M.SimBaseDriver.getMasterDriverType() is M.SimMasterDriver
    replacement = type("Other", (), {})
    monkeypatch.setattr(M, "SimMasterDriver", replacement)
    assert M.SimBaseDriver.getMasterDriverType() is replacement


def test_the_simulator_without_the_vendor_module_says_what_is_missing(pyrun):
    # The vendor module sets up the driver statistics; here it is never imported.
    code = textwrap.dedent(
        """
        import sys
        from quorvel.base import Tessaly, _Mirelo
        base = _Mirelo.SimBaseDriver()
        master = base.getMaster("sim")
        for call in (master.connect, lambda: base._getStat("sim", None)):
            try:
                call()
            except AttributeError as e:  # the interpreter's, as a look-up on the missing statistics gives
                print(type(e).__name__, e)
        registry = base.commonDrivers
        print(master.connected(), master.core._connected, registry.checkActiveMasterDriver("sim"))
        print("quorvel.base._Corvane" in sys.modules)
        base.close()
        """
    )
    lines = pyrun(code).stdout.splitlines()
    missing = ("AttributeError Driver statistics are not set up: import quorvel.base._Corvane (the vendor driver"
               " module) first.")
    # The connect fails after its registration: the master stays connected and active.
    assert lines == [missing, missing, "True True True", "False"]
