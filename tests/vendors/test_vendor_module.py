"""Loading the vendor module: its names, the device-driver list and the global statistics."""
import textwrap

import pytest
import yaml

import quorvel.base._Corvane as corvane
from quorvel.base import Tessaly, _CorvaneBase, _Mirelo
from test_vendor_classes import LOAD_ORDER

FRAMEWORK_NAMES = [
    "Tessaly", "DrvEnum", "DrvStrEnum", "MultiDataFunc", "IoddBaseDriver", "UdpBaseDriver",
    "TcpListenerBaseDriver", "EthBaseDriver", "HttpBaseDriver", "SerialBaseDriver", "CommDriver",
    "IpCommDriver", "UsbCommDriver", "CommonMasterDriver", "IoddMasterDriver", "IpMasterDriver",
    "TcpMasterDriver", "UsbSerialMasterDriver", "CommonDrv", "UsbSerial", "Corvane", "IoddMasterBridge",
    "hybrid_method", "BleBaseDriver", "BleMasterDriver",
]


def test_names_are_bound_in_load_order():
    names = [n for n in vars(corvane) if not n.startswith("__")]
    imports = ["urlencode", "OrderedDict", "IntEnum", "textwrap", "struct", "re", "inspect", "types",
               "socket", "asyncio", "functools", "json", "time", "datetime", "os", "io", "platform",
               "base64", "packaging", "pprint", "case_insensitive_dict", "yaml", "urllib3", "serial", "bleak"]
    assert names[: len(imports)] == imports
    rest = names[len(imports):]
    assert rest[: len(FRAMEWORK_NAMES)] == FRAMEWORK_NAMES
    assert rest[len(FRAMEWORK_NAMES):] == ["Sim", "getModuleVersions", *LOAD_ORDER, "driverlist"]


@pytest.mark.parametrize("name", FRAMEWORK_NAMES)
def test_framework_names_are_the_framework_objects(name):
    assert getattr(corvane, name) is getattr(_CorvaneBase, name)


def test_driver_list_holds_sim_and_every_family_in_order_and_the_global_statistics():
    assert corvane.Sim is _Mirelo.Sim
    assert corvane.driverlist == [corvane.Sim, corvane.RirUsbSerial, corvane.IfmUsbSerial, corvane.Iq2UsbSerial,
                                  corvane.RirIp, corvane.IfmIp, corvane.TurckIp, corvane.RestIp, corvane.Iq2Ip,
                                  corvane.ViVodIp, corvane.ViVodBle]
    stat = _CorvaneBase.IoddBaseDriver.globalStat
    assert isinstance(stat, Tessaly.Statistics)
    assert [d.driverName() for d in corvane.driverlist][0] == "Sim"


def test_module_versions_report_yaml_then_case_insensitive_dict():
    report = corvane.getModuleVersions()
    lines = report.split("\n")
    assert report.endswith("\n") and lines[-1] == ""
    assert lines[0] == f"{yaml.__name__} = {yaml.__version__}"
    assert lines[1].startswith("case_insensitive_dict = ")
    assert len(lines) == 3


def test_bluetooth_package_is_optional(pyrun):
    code = textwrap.dedent(
        """
        import sys
        class Block:
            def find_spec(self, name, path=None, target=None):
                if name == "bleak" or name.startswith("bleak."):
                    raise ImportError("blocked " + name)
        sys.meta_path.insert(0, Block())
        import quorvel.base._Corvane as c
        print(c.bleak)
        """
    )
    assert pyrun(code).stdout.strip() == "None"


@pytest.mark.parametrize("module, name", [("_CorvaneBase", "CommonDrv"), ("_Mirelo", "Sim")])
def test_a_name_missing_from_a_sibling_module_is_an_import_error(pyrun, module, name):
    code = textwrap.dedent(
        f"""
        import importlib
        sibling = importlib.import_module("quorvel.base.{module}")
        delattr(sibling, "{name}")
        try:
            import quorvel.base._Corvane
        except ImportError as e:
            print(type(e).__name__ + ":", e)
        """
    )
    # the load fails with that error itself, as `from .{module} import {name}` would
    assert pyrun(code).stdout.strip() == f"ImportError: cannot import name '{name}' from 'quorvel.base.{module}'"


def test_a_missing_required_package_stops_the_load(pyrun):
    code = textwrap.dedent(
        """
        import sys
        sys.modules["yaml"] = None
        try:
            import quorvel.base._Corvane
        except ImportError as e:
            print("ImportError")
        """
    )
    assert pyrun(code).stdout.strip() == "ImportError"
