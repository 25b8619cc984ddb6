"""The simulated master core: construction, identity and validity, plugging of the master, and the
simulated devices in its ports."""
import json
import threading

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M

pytestmark = pytest.mark.usefixtures("fake_master_driver")

Mode = F.IoddMasterDriver.Mode
drivers = F.IoddBaseDriver.commonDrivers
INVALID_BASE = "Simulation base and its components are invalid. Please create new simulation components!"


def make_core(base, address="c", mode="RIR"):
    return M.SimMasterCore(base, address, None, False, 4, mode)


# --------------------------------------------------------------------------------------------- construction


@pytest.mark.parametrize("given, stored, rir", [("rir", "RIR", True), ("RIR", "RIR", True), ("ifm", "IFM", False),
                                                ("Std", "STD", False)])
def test_event_mode_is_kept_upper_case(base, given, stored, rir):
    core = make_core(base, mode=given)
    assert core._masterEventMode == stored and core._useRirEvents() is rir
    assert core.getMasterInfo()["Event Mode"] == stored


@pytest.mark.parametrize("address, mode, error, message", [
    ("c", "XYZ", ValueError, "Invalid simulation master event mode: XYZ"),
    ("c", 5, ValueError, "Invalid simulation master event mode: 5"),
    ("c", None, ValueError, "Invalid simulation master event mode: None"),
    ("", "RIR", Tessaly.VarnixException, "Missing simulation master address."),
    (None, "RIR", Tessaly.VarnixException, "Missing simulation master address."),
    (42, "RIR", Tessaly.VarnixException, "Simulation master address has to be a string."),
])
def test_construction_refusals_leave_the_serial_counter(base, address, mode, error, message):
    serial = M.SimBaseDriver._masterSerial
    with pytest.raises(error) as info:
        M.SimMasterCore(base, address, None, False, 4, mode)
    assert type(info.value) is error and str(info.value) == message
    assert M.SimBaseDriver._masterSerial == serial


def test_a_discovery_record_is_no_address(base, master):
    record = master.getIoddMasterBridge()
    with pytest.raises(Tessaly.VarnixException, match="^Simulation master address has to be a string.$"):
        M.SimMasterCore(base, F.IoddMasterBridge(base, "fresh", *[None] * 9))
    assert record.address == "m"


def test_an_address_the_driver_manager_holds_is_refused(base, master):
    with pytest.raises(Tessaly.DriverException) as info:
        make_core(base, "m")
    assert str(info.value) == 'Sim master already active for "m"'


def test_fields_after_construction(base):
    core = make_core(base)
    assert type(core._commThreadLock) is type(threading.Lock())
    assert (core._valid, core._simDeviceDrivers, core._simDevices, core.numPorts) == (True, {}, {}, 0)
    for name in ("_iolMode", "_cfgPortMode", "_cfgDioMode", "_cfgDsMode", "_cfgIolRev", "_cfgInspLevel", "_cfgVid",
                 "_cfgDid", "_cfgPdInBytes", "_cfgPdOutBytes", "_dataStorage", "evPdOutStatus", "pdOut",
                 "_digitalOutput"):
        assert getattr(core, name) == [], name
    assert (core._pdStreamTimer, core._pdStreamData, core._pluggedin, core._connected) == (None, None, False, False)
    assert (core.name, core.mac, core.deviceId, core.productName) == ("Simulation", None, 1, "Simulator")
    assert isinstance(core.vendorId, int) and 0 < core.vendorId <= 0xFFFF
    assert isinstance(core.vendor, str) and isinstance(core.productCode, str)
    assert (core.baseDrv, core.address) == (base, "c")


def test_the_lock_is_plain_also_with_debugging_locks(base, monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)  # where a debugging lock writes its log
    monkeypatch.setattr(F.IoddBaseDriver, "dbgLocks", True)
    assert type(make_core(base)._commThreadLock) is type(threading.Lock())


def test_serial_numbers_follow_the_process_wide_counter(base, monkeypatch):
    start = M.SimBaseDriver._masterSerial
    first, second = make_core(base, "one"), make_core(base, "two")
    assert (first.serial, second.serial) == ("%.8d" % (start + 1), "%.8d" % (start + 2))
    monkeypatch.setattr(M.SimBaseDriver, "_masterSerial", 123456789)
    assert make_core(base, "three").serial == "123456790"


def test_master_information(master):
    core = master.core
    info = core.getMasterInfo()
    assert list(info) == ["Address", "Name", "Vendor ID", "Device ID", "Vendor", "Product Name", "Firmware Version",
                          "Product Code", "Serial Number", "Number Of Ports", "Event Mode"]
    assert info == {"Address": "m", "Name": "Simulation", "Vendor ID": core.vendorId, "Device ID": 1,
                    "Vendor": core.vendor, "Product Name": "Simulator", "Firmware Version": "1.8.0",
                    "Product Code": core.productCode, "Serial Number": core.serial, "Number Of Ports": 4,
                    "Event Mode": "RIR"}
    assert core.getMasterInfo() is not info


def test_fresh_core_state_and_printable_form(base):
    core = make_core(base)
    assert core.hasConnectionError() is True and core.getMasterInfo()["Number Of Ports"] == 0
    text = repr(core)
    assert text == json.dumps(json.loads(text), indent=4, ensure_ascii=False)
    state = json.loads(text)["SimMasterCore"]
    assert state == {"address": "c", "driverInfo": base.getDriverInfo(), "masterInfo": core.getMasterInfo(),
                     "mode": "Simulation", "connected": False, "pluggedin": False}
    core.plugin()
    assert core.hasConnectionError() is False


def test_printable_form_takes_the_text_of_a_failing_master_information(base):
    class Failing(M.SimMasterCore):
        def getMasterInfo(self):
            raise RuntimeError("no information – today")

    info = json.loads(Failing(base, "f", None, False, 4, "RIR")._getInfo("Any"))
    assert info["Any"]["masterInfo"] == "no information – today"
    assert "no information – today" in Failing(base, "g", None, False, 4, "RIR")._getInfo("Any")


def test_a_removed_master_is_invalid(base, master):
    base.removeSimMasterDriver("m")
    core = master.core
    assert core.isValid() is False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.checkValid()
    assert repr(core) == json.dumps({"SimMasterCore": "invalid"}, indent=4)
    assert core.getMasterInfo()["Address"] == "m"


def test_a_closed_base_driver_invalidates_a_valid_core(base, master):
    # A core outside the registry: the close removes (and so invalidates) the registered masters.
    core = M.SimMasterCore(base, "loose", None, False, 4, "RIR")
    base.close()
    assert core._valid is True and core.isValid() is False
    with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE + "$"):
        core.checkValid()
    assert master.core._valid is False


def test_discovery_record(master):
    core = master.core
    record = core.getIoddMasterBridge()
    assert isinstance(record, F.IoddMasterBridge)
    assert (record.address, record.mac, record.vendorId, record.deviceId, record.name, record.vendor,
            record.productName, record.productCode, record.fwVersion, record.serial, record.special) == (
        "m", None, core.vendorId, 1, "Simulation", core.vendor, "Simulator", core.productCode, "1.8.0",
        core.serial, None)


# --------------------------------------------------------------------------------------------- plugging


def test_plugin_and_unplug_follow_their_state(master, logged):
    core = master.core
    with pytest.raises(Tessaly.VarnixException) as info:
        core.plugin()
    assert str(info.value) == "Simulation master already plugged in: m"
    core.unplug()
    assert core.pluggedin() is False and core.hasConnectionError() is True
    core._connected = True
    with pytest.raises(Tessaly.VarnixException) as info:
        core.unplug()
    assert str(info.value) == "Simulation master already unplugged: m"
    core._connected = False
    core.plugin()
    assert core.pluggedin() is True
    assert [line.split("INFO: ")[1] for line in logged if "INFO: " in line] == [
        'Detached simulation master "m".', 'Attached simulation master "m".']


def test_a_connected_master_unplugs_only_by_force(master, device):
    sim = device(master, 1)
    master.connect()
    core = master.core
    with pytest.raises(Tessaly.DriverException) as info:
        core.unplug()
    assert str(info.value) == "Simulation master has active connection: m. Use force to unplug anyway."
    assert core.pluggedin()
    core.unplug(force=True)
    assert not core.pluggedin() and core._connected and core.getSimDevices(1) is sim.iodd
    assert core._checkActiveConnection(True) is None


def test_plugin_checks_validity(base, master):
    core = master.core
    core.unplug()
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.plugin()
    core._valid = True
    loose = M.SimMasterCore(base, "loose", None, False, 4, "RIR")
    base.close()
    for closed in (core, loose):
        with pytest.raises(Tessaly.DriverException) as info:
            closed.plugin()
        assert not closed.pluggedin()
    assert str(info.value) == INVALID_BASE


@pytest.mark.parametrize("portMode, expected", [(Mode.OPERATE_FALLBACK, 2), (Mode.OPERATE, 2), (Mode.PREOPERATE, 1),
                                                (Mode.PREOPERATE_FALLBACK, 1), (Mode.INACTIVE, 0),
                                                (Mode.SIO_OUTPUT, 0)])
def test_iolink_state_of_a_port(master, device, portMode, expected):
    core = master.core
    device(master, 2)
    core._cfgPortMode[2] = portMode
    core._cfgPortMode[1] = Mode.OPERATE
    assert core.hasIolink(2) == expected
    assert core.hasIolink(1) == -1


# --------------------------------------------------------------------------------------------- devices in ports


@pytest.fixture
def at3(master, device):
    return device(master, 3)


@pytest.mark.parametrize("args, kwargs, shape", [
    ((3,), {}, "alone"), (("3",), {}, "alone"), ((3.0,), {}, "alone"), (([3],), {}, "list"), (((3,),), {}, "list"),
    ((range(3, 4),), {}, "list"), ((3,), {"onlyConnected": False}, "list"), ((3,), {"unlist": False}, "list"),
    ((5,), {"raiseException": False}, "empty"), (([3, 5],), {"raiseException": False}, "list"),
    ((3,), {"onlyConnected": True}, "empty"), (([3, 3],), {}, "twice"),
])
def test_devices_by_port(master, at3, args, kwargs, shape):
    expected = {"alone": at3.iodd, "list": [at3.iodd], "empty": [], "twice": [at3.iodd, at3.iodd]}[shape]
    assert master.core.getSimDevices(*args, **kwargs) == expected


@pytest.mark.parametrize("ports, message, error", [
    (5, "No simulation device available at port 5", None),
    ([3, 5], "No simulation device available at port 5", None),
    (-1, "No simulation device available at port -1", None),
    (2.7, "No simulation device available at port 2", None),
    ("x", "Invalid port: 'x'", ValueError),
    ([None], "Invalid port: None", TypeError),
])
def test_devices_by_port_refusals(master, at3, ports, message, error):
    with pytest.raises(Tessaly.DriverException) as info:
        master.core.getSimDevices(ports)
    assert str(info.value) == message
    if error is not None:
        # a port that int() refuses is int()'s own error as well
        assert isinstance(info.value, error)


def test_a_fractional_port_names_the_port_int_gives(master, at3):
    assert master.core.getSimDevices(3.7) is at3.iodd


def test_no_devices(master):
    core = master.core
    assert core.getSimDevices() == [] and core.getSimDevicePorts() == []
    assert core.getSimDevicePorts(onlyConnected=True) == []


def test_device_filters(master, device):
    core = master.core
    d0, d1, d2 = device(master, 2), device(master, 0), device(master, 1)
    d1.connect()
    core._cfgPortMode[2] = Mode.OPERATE
    core._cfgPortMode[0] = Mode.OPERATE_FALLBACK
    core._cfgPortMode[1] = Mode.PREOPERATE
    assert core.getSimDevicePorts() == [2, 0, 1]
    assert core.getSimDevices() == [d0.iodd, d1.iodd, d2.iodd]
    assert core.getSimDevices(onlyActive=True) == [d0.iodd, d2.iodd]
    assert core.getSimDevices(onlyActive=False) == [d1.iodd]
    assert core.getSimDevices(onlyConnected=1) == [d1.iodd] and core.getSimDevicePorts(True) == [0]
    assert core.getSimDevices(onlyConnected=0, onlyActive=True) == [d0.iodd, d2.iodd]
    assert core.getSimDevices([1, 0], onlyActive="yes") == [d2.iodd]
    assert core.getSimDevicePorts(onlyConnected=False) == [2, 1]


class PortDriver:
    """A device driver the driver manager holds open on a port."""

    def connected(self):
        return False


def test_new_port_skips_devices_and_open_ports(base, master, device):
    core = master.core
    device(master, 0)
    device(master, 2)
    master.connect()
    drivers.addPort("m", 1, PortDriver())
    assert core.getSimNewPort() == 3
    device(master, 3)
    with pytest.raises(Tessaly.DriverException) as info:
        core.getSimNewPort()
    assert str(info.value) == "Maximum number of ports exceeded: 4"


def test_new_port_of_a_master_without_ports(base):
    core = base.createSimMasterDriver("z", 0, "RIR").core
    with pytest.raises(Tessaly.DriverException, match="^Maximum number of ports exceeded: 0$"):
        core.getSimNewPort()


def test_device_lookups(master, at3):
    core = master.core
    assert core._getSimDrv(3) is at3 and core._getSimDrv(1) is None
    assert core._getSimDev(3) is at3.iodd._dev
    with pytest.raises(Tessaly.DriverException, match="^No simulation device available at port 1$"):
        core._getSimDev(1)


def test_unplugging_a_device_empties_its_port(master, at3):
    core = master.core
    core.pdOut[3] = b"\x01\x02"
    core._digitalOutput[3] = 1
    core._cfgPortMode[3] = Mode.OPERATE
    core._dataStorage[3] = ("kept",)
    core._unplugSimDevice(at3)
    assert type(core.pdOut[3]) is bytearray and core.pdOut[3] == b"\x00"
    assert core._digitalOutput[3] == 0 and 3 not in core.getSimDevicePorts()
    assert core._simDeviceDrivers == {} and core._simDevices == {}
    assert at3.master is None and at3.core.master is None and at3.core._pluggedin is False
    assert core._cfgPortMode[3] == Mode.OPERATE and core._dataStorage[3] == ("kept",)
    with pytest.raises(Tessaly.DriverException, match="^No simulation device available at port 3$"):
        core._unplugSimDevice(at3)
