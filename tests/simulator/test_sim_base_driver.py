"""The simulation base driver: construction and closing, the registry of simulated masters with
discovery and opening, and the registry of unplugged simulated devices."""
import threading

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from sim_fakes import FakeIodd, FakeSim, FakeSimMasterDriver

pytestmark = pytest.mark.usefixtures("fake_master_driver")

drivers = F.IoddBaseDriver.commonDrivers
INVALID_BASE = "Simulation base and its components are invalid. Please create new simulation components!"


def count(stat):
    return (stat.getStat() or {"count": 0})["count"]


def sim_stat(drv):
    return drv._getStat(drv.driverName())


# --------------------------------------------------------------------------------------------- construction


def test_default_construction_registers_the_driver_and_one_plugged_master():
    drv = M.SimBaseDriver()
    try:
        assert drv._active is True and drv.portNumbering == 0
        assert drivers.checkBaseDriverActive(M.SimBaseDriver)
        assert drv.getSimMasterAddresses() == ["sim"]
        master = drv.getSimMasterDrivers("sim")
        assert drivers.getMasterDriver("sim") is master
        core = master.core
        assert (core.numPorts, core._masterEventMode, core._pluggedin, core._connected) == (16, "RIR", True, False)
        assert drv.getDriverInfo() == {"name": "Sim", "version": "1.8.0", "build": "0010", "date": "2025/09/05"}
        assert drv.getDriverVersion() == "1.8.0"
    finally:
        drv.close()
    assert not drivers.checkBaseDriverActive(M.SimBaseDriver)
    assert not drivers.checkMasterDriver("sim")


@pytest.mark.parametrize("initMaster", ["", None, False, 0])
def test_a_false_initial_master_creates_none(initMaster):
    drv = M.SimBaseDriver(options={"initMaster": initMaster})
    assert drv.getSimMasterAddresses() == [] and drv.getSimMasterDrivers() == []
    drv.close()


def test_options_choose_the_initial_master_and_reach_it_unchanged(monkeypatch):
    seen = []

    class Recording(FakeSimMasterDriver):
        def __init__(self, *args):
            seen.append(args)
            super().__init__(*args)

    monkeypatch.setattr(M, "SimMasterDriver", Recording)
    options = {"initMaster": "bench", "masterEventMode": "std", "general": {"timeout": 3}}
    drv = M.SimBaseDriver(["/p"], options, 1)
    try:
        assert len(seen) == 1
        base, address, opts, connect, numPorts, mode = seen[0]
        assert (base, address, connect, numPorts, mode) == (drv, "bench", False, 16, "std")
        assert opts is options and options == {"initMaster": "bench", "masterEventMode": "std",
                                               "general": {"timeout": 3}}
        assert drv.getSimMasterDrivers("bench").core._masterEventMode == "STD"
        assert drv.portNumbering == 1
    finally:
        drv.close()


@pytest.mark.parametrize("mode, shown", [("XYZ", "XYZ"), (5, "5"), (None, "None")])
def test_a_bad_event_mode_leaves_nothing_registered(mode, shown):
    with pytest.raises(ValueError) as info:
        M.SimBaseDriver(options={"masterEventMode": mode})
    assert str(info.value) == "Invalid simulation master event mode: " + shown
    assert not drivers.checkBaseDriverActive(M.SimBaseDriver)
    M.SimBaseDriver().close()


def test_only_one_active_driver_per_process():
    first = M.SimBaseDriver(options={"initMaster": ""})
    with pytest.raises(Tessaly.DriverException) as info:
        M.SimBaseDriver(options={"initMaster": ""})
    assert str(info.value) == "Sim already active."
    assert first._active and drivers.getBaseDriver(M.SimBaseDriver) is first
    first.close()
    second = M.SimBaseDriver(options={"initMaster": ""})
    assert drivers.getBaseDriver(M.SimBaseDriver) is second
    second.close()


def test_two_opens_at_once_leave_one_driver_and_refuse_the_other(monkeypatch):
    """The check that no driver is active and the registration are one step: when both opens passed the
    check, the second was refused only by the registry ("Driver already registered: Sim."), after it
    had made itself active, instead of with the family's "Sim already active."."""
    first_checking, second_checking = threading.Event(), threading.Event()
    check = M.SimMasterCore.checkMasterEventMode

    def checking(mode):
        if not first_checking.is_set():
            first_checking.set()
            second_checking.wait(1.0)  # the other open, if it gets this far meanwhile
        else:
            second_checking.set()
        return check(mode)

    monkeypatch.setattr(M.SimMasterCore, "checkMasterEventMode", staticmethod(checking))
    made, refused = [], []

    def open_one():
        try:
            made.append(M.SimBaseDriver(options={"initMaster": ""}))
        except Tessaly.DriverException as e:
            refused.append(str(e))

    threads = [threading.Thread(target=open_one) for _ in range(2)]
    threads[0].start()
    assert first_checking.wait(5)
    threads[1].start()
    for t in threads:
        t.join(10)
    try:
        assert refused == ["Sim already active."] and len(made) == 1
        assert drivers.getBaseDriver(M.SimBaseDriver) is made[0]
    finally:
        for drv in made:
            drv.close()


def test_a_failing_initial_master_closes_the_driver_again():
    with pytest.raises(Tessaly.VarnixException) as info:
        M.SimBaseDriver(options={"initMaster": 42})
    assert str(info.value) == "Simulation master address has to be a string."
    assert not drivers.checkBaseDriverActive(M.SimBaseDriver)
    assert not any(isinstance(m, M.SimMasterCommon) for m in drivers.getMasterDrivers())


def test_serial_numbers_continue_across_base_drivers():
    first = M.SimBaseDriver()
    serial = int(first.getSimMasterDrivers("sim").core.serial)
    first.close()
    second = M.SimBaseDriver()
    assert second.getSimMasterDrivers("sim").core.serial == "%.8d" % (serial + 1)
    assert M.SimBaseDriver._masterSerial == serial + 1
    second.close()


# --------------------------------------------------------------------------------------------- validity and closing


def test_closing_makes_the_whole_simulation_invalid(base, master, device):
    sim = device(master, 1).connect()
    master.connect()
    assert drivers.checkActiveMasterDriver("m")
    base.close()
    assert base._active is False
    with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE + "$"):
        base.checkValid()
    assert not master.connected() and not drivers.checkMasterDriver("m")
    assert master.isValid() is False
    # Its masters were removed with their devices: invalid in themselves, and the registry is empty.
    assert base.getSimMasterAddresses() == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.core.checkValid()
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.core.checkValid()
    assert not sim.connected() and base.getUnpluggedSimDevices() == []


def test_close_discards_every_unplugged_device(base, master, device):
    loose = device()
    connected = device().connect()
    plugged = device(master, 0)
    base.close()
    assert base._simUnassignedDeviceDrivers == [] and base._simUnassignedDevices == []
    assert loose.core._valid is False and connected.core._valid is False and not connected.connected()
    assert plugged.core._valid is False    # discarded with its master
    with pytest.raises(Tessaly.DriverException, match="^Simulation device not found$"):
        base.removeUnpluggedSimDevice(loose)


def test_a_failing_device_removal_leaves_the_driver_active(base, device):
    first = device()
    broken = device().connect()

    def fail(options=None, iodd=None):
        raise Tessaly.DriverException("stuck")

    broken.disconnect = fail
    later = device()
    with pytest.raises(Tessaly.DriverException, match="stuck"):
        base.close()
    assert first.core._valid is False
    assert base._simUnassignedDeviceDrivers == [broken, later] and broken.core._valid and later.core._valid
    assert base._active and drivers.checkBaseDriverActive(M.SimBaseDriver)
    broken.disconnect = lambda options=None, iodd=None: None


# --------------------------------------------------------------------------------------------- master registry


@pytest.fixture
def ab(base):
    return base.createSimMasterDriver("a", 4, "RIR"), base.createSimMasterDriver("b", 2, "ifm")


def test_registry_lists_masters_in_registration_order(base, ab):
    a, b = ab
    assert base.getSimMasterAddresses() == ["a", "b"]
    assert base.isSimMasterDriver("a") and not base.isSimMasterDriver("x")
    assert base.getSimMasterDrivers() == [a, b]
    assert base.getSimMasterDrivers("a") is a
    assert base.getSimMasterDrivers(["a", "b"]) == [a, b]
    assert base.getSimMasterDrivers(["b"]) is b
    assert base.getSimMasterDrivers(("b", "a")) == [b, a]
    assert base.getSimMasterDrivers([]) == []
    listed = base.getSimMasterAddresses()
    listed.clear()
    assert base.getSimMasterAddresses() == ["a", "b"]


def test_one_master_is_still_listed_as_a_list(base):
    only = base.createSimMasterDriver("only", 1, "RIR")
    assert base.getSimMasterDrivers() == [only]


def test_lookup_of_an_unknown_address_names_it(base, ab):
    with pytest.raises(Tessaly.VarnixException) as info:
        base.getSimMasterDrivers(["a", "x"])
    assert str(info.value) == 'Simulation master "x" not found.'


def test_discovery_lists_records_of_the_registered_masters(base, ab):
    a, b = ab
    records = base.discover()
    assert [r.address for r in records] == ["a", "b"]
    single = base.discover("b")
    assert isinstance(single, F.IoddMasterBridge) and single.address == "b"
    assert base.discover("x") == []
    assert [r.address for r in base.discover("", {"any": 1}, "match")] == ["a", "b"]
    assert (single.mac, single.fwVersion, single.serial, single.vendorId, single.deviceId) == (
        None, "1.8.0", b.core.serial, b.core.vendorId, 1)
    assert (single.name, single.productName, single.vendor, single.productCode) == (
        "Simulation", "Simulator", b.core.vendor, b.core.productCode)
    assert not b.connected()


def test_discovery_records_its_duration(base, ab):
    stat = sim_stat(base)
    all0, addr0 = count(stat.discoveryAllDuration), count(stat.discoveryAddrDuration)
    base.discover()
    assert (count(stat.discoveryAllDuration), count(stat.discoveryAddrDuration)) == (all0 + 1, addr0)
    base.discover("a")
    base.discover("x")
    assert (count(stat.discoveryAllDuration), count(stat.discoveryAddrDuration)) == (all0 + 1, addr0 + 2)
    assert base._threadLock.acquire(blocking=False)
    base._threadLock.release()


def test_discovery_without_masters_is_empty_and_counted(base):
    before = count(sim_stat(base).discoveryAllDuration)
    assert base.discover() == []
    assert count(sim_stat(base).discoveryAllDuration) == before + 1


def test_discovery_blinking_is_refused(base, ab):
    for target in ("a", None, base.discover("a")):
        with pytest.raises(Tessaly.DriverException, match="^Simulator does not support discovery blinking$"):
            base.discoveryBlink(target)


def test_get_master_by_address_or_record_and_connecting(base, ab):
    a, b = ab
    assert base.getMaster("a") is a and not a.connected()
    assert base.getMaster(base.discover("b")) is b
    assert base.getMaster("a", connect=True) is a and a.connected()
    with pytest.raises(Tessaly.DriverException, match="Master already connected: a"):
        base.getMaster("a", None, True)
    assert base.isSimMasterDriver("a")


@pytest.mark.parametrize("target, message", [
    ("x", 'Simulation master "x" not found.'),
    (42, "Simulation master target has to be an address or a master bridge: 42"),
    (None, "Simulation master target has to be an address or a master bridge: None"),
    (["a", "b"], "Simulation master target has to be an address or a master bridge: ['a', 'b']"),
])
def test_get_master_refuses_what_is_not_a_registered_master(base, ab, target, message):
    with pytest.raises(Tessaly.CouldNotOpenMasterException) as info:
        base.getMaster(target)
    assert str(info.value) == message


def test_create_refuses_a_registered_address_before_building(base, ab):
    serial = M.SimBaseDriver._masterSerial
    with pytest.raises(Tessaly.VarnixException) as info:
        base.createSimMasterDriver("a", 4, "RIR")
    assert str(info.value) == "Simulation master is already existing: a"
    assert M.SimBaseDriver._masterSerial == serial


def test_create_without_event_mode_registers_nothing(base):
    with pytest.raises(ValueError, match="^Invalid simulation master event mode: None$"):
        base.createSimMasterDriver("c", 4)
    assert not base.isSimMasterDriver("c") and not drivers.checkMasterDriver("c")


class OtherMaster:
    """A master of the simulator family registered with the driver manager from elsewhere."""

    address = "taken"

    @staticmethod
    def getBaseDriverType():
        return M.SimBaseDriver

    @staticmethod
    def driverName():
        return "Other"

    @staticmethod
    def connected():
        return False


def test_create_refuses_an_address_the_driver_manager_holds(base):
    drivers.addMasterDriver("taken", OtherMaster())
    try:
        with pytest.raises(Tessaly.DriverException) as info:
            base.createSimMasterDriver("taken", 2, "RIR")
        assert str(info.value) == 'Sim master already active for "taken"'
        assert not base.isSimMasterDriver("taken")
    finally:
        drivers.removeMasterDriver("taken")


def test_add_files_a_master_built_elsewhere(base, ab):
    other = OtherMaster()
    base.addSimMasterDriver(other)
    assert base.getSimMasterDrivers("taken") is other
    with pytest.raises(Tessaly.VarnixException, match="^Simulation master is already existing: taken$"):
        base.addSimMasterDriver(other)
    # A stand-in without a master's operations: the fixture's close would try to remove it.
    base._simMasterDrivers.pop("taken")


# --------------------------------------------------------------------------------------------- master removal


def test_removal_refuses_a_master_with_devices_unless_forced(base, ab, device):
    a, _ = ab
    sim = device(a, 1).connect()
    with pytest.raises(Tessaly.VarnixException) as info:
        base.removeSimMasterDriver("a")
    assert str(info.value) == "Simulation master has attached devices: a. Use force to remove also the devices."
    assert base.isSimMasterDriver("a") and sim.master is a and sim.connected() and a.core._valid

    base.removeSimMasterDriver("a", force=True)
    assert not base.isSimMasterDriver("a") and base.getSimMasterAddresses() == ["b"]
    assert not drivers.checkMasterDriver("a")
    assert not sim.connected() and sim.core._valid is False and sim.master is None
    assert sim.iodd not in base.getUnpluggedSimDevices()
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.plugin("b")
    assert a.core._valid is False and a.isValid() is False and not a.pluggedin()
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        a.checkValid()
    again = base.createSimMasterDriver("a", 8, "STD")
    assert again is not a and again.core.numPorts == 8


def test_removal_disconnects_a_connected_master(base, ab):
    a, _ = ab
    a.connect()
    base.removeSimMasterDriver("a")
    assert not a.connected() and a.core._connected is False
    assert not drivers.checkActiveMasterDriver("a") and not drivers.checkMasterDriver("a")


def test_removal_drops_the_application_master_object(base, ab):
    a, _ = ab
    app = type("AppMaster", (), {"address": "a", "_master": a})()
    drivers.addIoddMaster(app)
    base.removeSimMasterDriver("a")
    assert drivers.getIoddMaster(M.SimBaseDriver, "a") is None


def test_removal_of_an_unknown_master(base):
    with pytest.raises(Tessaly.VarnixException) as info:
        base.removeSimMasterDriver("nope")
    assert str(info.value) == "Simulation master not found: nope"


def test_master_life_is_logged(base, logged):
    base.createSimMasterDriver("logged", 1, "RIR")
    base.removeSimMasterDriver("logged")
    text = "\n".join(logged)
    assert 'INFO: Attached simulation master "logged".' in text
    assert 'INFO: Detached simulation master "logged".' in text
    assert 'INFO: Removed simulation master "logged".' in text


def test_nothing_is_logged_without_a_caller(base, capsys):
    base.createSimMasterDriver("quiet", 1, "RIR")
    base.removeSimMasterDriver("quiet")
    assert capsys.readouterr().out == ""


def test_no_stream_timer_outlives_its_removed_unconnected_master(base, ab):
    a, _ = ab
    assert a.core.streamProcessDataStartCmd(0, 50) == (0, 50)
    timer = a.core._pdStreamTimer
    base.removeSimMasterDriver("a")
    assert a.core._pdStreamTimer is None
    timer.join(2)
    assert not timer.is_alive() and timer not in threading.enumerate()


# --------------------------------------------------------------------------------------------- unplugged devices


def test_no_unplugged_devices(base):
    assert base.getUnpluggedSimDevices() == []
    assert base.getUnpluggedSimDevices(True) == [] and base.getUnpluggedSimDevices(False) == []


def test_unplugged_devices_by_connection_state(base, master, device):
    loose = device()
    busy = device().connect()
    device(master, 0)
    assert base.getUnpluggedSimDevices() == [loose.iodd, busy.iodd]
    for value, expected in ((True, [busy.iodd]), (1, [busy.iodd]), ("yes", [busy.iodd]),
                            (False, [loose.iodd]), (0, [loose.iodd]), ("", [loose.iodd])):
        assert base.getUnpluggedSimDevices(value) == expected, value
    listed = base.getUnpluggedSimDevices()
    listed.clear()
    assert len(base._simUnassignedDevices) == 2


def test_plugging_and_unplugging_move_a_device_out_of_and_back_into_the_registry(base, master, device):
    first, second = device(), device()
    first.plugin("m", 2)
    assert base._simUnassignedDeviceDrivers == [second] and base._simUnassignedDevices == [second.iodd]
    first.unplug()
    assert base._simUnassignedDeviceDrivers == [second, first]
    assert base._simUnassignedDevices == [second.iodd, first.iodd]


def test_a_device_is_registered_once(base, device):
    sim = device()
    with pytest.raises(Tessaly.DriverException, match="^Simulation device already registered$"):
        base.addUnpluggedSimDevice(sim)
    assert base._simUnassignedDeviceDrivers == [sim] and base._simUnassignedDevices == [sim.iodd]


def test_removing_a_connected_device_needs_force(base, device):
    sim = device().connect()
    with pytest.raises(Tessaly.VarnixException) as info:
        base.removeUnpluggedSimDevice(sim)
    assert str(info.value).startswith("Simulation device has active connection: ")
    assert str(info.value).endswith(". Use force to unplug from master anyway.")
    assert sim.connected() and base._simUnassignedDeviceDrivers == [sim]

    base.removeUnpluggedSimDevice(sim, force=True)
    assert not sim.connected() and sim.core._valid is False
    assert base._simUnassignedDeviceDrivers == [] and base._simUnassignedDevices == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.plugin()


def test_removing_an_unlisted_device_checks_and_forces_its_connection_first(base, master, device):
    plugged = device(master, 0).connect()
    with pytest.raises(Tessaly.VarnixException, match="^Simulation device has active connection: "):
        base.removeUnpluggedSimDevice(plugged)
    assert plugged.connected() and plugged.core._valid
    with pytest.raises(Tessaly.DriverException, match="^Simulation device not found$"):
        base.removeUnpluggedSimDevice(plugged, force=True)
    assert not plugged.connected() and plugged.core._valid
    assert base._simUnassignedDeviceDrivers == [] and base._simUnassignedDevices == []


def test_delete_keeps_both_lists_parallel_when_caller_objects_compare_equal(base):
    """The caller object goes with its own driver's entry: taking the first caller object that compares
    equal would leave the other driver listed with this one's caller object, so the list of unplugged
    devices would report the wrong device."""
    class Alike(FakeIodd):
        def __eq__(self, other):
            return isinstance(other, Alike)

        __hash__ = object.__hash__

    one, two = Alike(), Alike()
    first, second = FakeSim(base, iodd=one), FakeSim(base, iodd=two)
    base._deleteUnpluggedSimDevice(second)
    assert base._simUnassignedDeviceDrivers == [first]
    assert base._simUnassignedDevices[0] is one
    with pytest.raises(Tessaly.DriverException, match="^Simulation device not found$"):
        base._deleteUnpluggedSimDevice(second)


@pytest.mark.parametrize("thing", [None, object()], ids=["None", "no device"])
def test_an_object_without_caller_object_is_refused_before_it_is_listed(base, device, thing):
    """Registering reads the caller object before it lists the driver: listed first, None stayed in the
    registry with no caller object beside it, and every later close() of the base driver failed on it."""
    sim = device()
    with pytest.raises(AttributeError, match="iodd"):
        base.addUnpluggedSimDevice(thing)
    assert base._simUnassignedDeviceDrivers == [sim] and base._simUnassignedDevices == [sim.iodd]
    base.close()
    assert base._simUnassignedDeviceDrivers == [] and sim.core._valid is False
