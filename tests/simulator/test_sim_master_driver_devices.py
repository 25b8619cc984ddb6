"""The simulated devices on a simulated master: created, registered, listed and removed, and the
lowest free port."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix
from sim_master_world import FakeSim, registry

INVALID_BASE = "Simulation base and its components are invalid. Please create new simulation components!"
NOT_ATTACHED = "^Simulation device is not attached to this master$"


class BuiltSim(FakeSim):
    """Stands in for the device class: building it registers the device as unplugged with the base
    driver and plugs it into its master at its port, as the device's construction does."""

    built = []

    def __init__(self, master, port, iodd, baseDrv=None, content=False):
        super().__init__(iodd=iodd)
        BuiltSim.built.append(self)
        master.baseDrv.addUnpluggedSimDevice(self)
        master.addSimDevice(self, port)
        master.baseDrv._deleteUnpluggedSimDevice(self)
        self.core._pluggedin = True


@pytest.fixture
def built(monkeypatch):
    BuiltSim.built = []
    monkeypatch.setattr(M, "Sim", BuiltSim)
    return BuiltSim.built


def state(master):
    core = master.core
    return dict(core._simDeviceDrivers), dict(core._simDevices)


# --------------------------------------------------------------------------------------------- adding


def test_adding_registers_and_links_the_device_and_nothing_else(make_master):
    master = make_master(numPorts=16)
    sim = FakeSim()
    sim.port = 6
    assert master.addSimDevice(sim) is None
    assert state(master) == ({6: sim}, {6: sim.iodd})
    assert (sim.master, sim.core.master, sim.port, sim.core.port) == (master, master, 6, 6)
    assert not sim.pluggedin() and master.events == [None] * 16 and not master.connected()


@pytest.mark.parametrize("numbering, port, message", [
    (1, 16, r"^Port out of range: 17 \(valid: 1\.\.16\)$"),
    (0, -1, r"^Port out of range: -1 \(valid: 0\.\.15\)$"),
    (0, 16, r"^Port out of range: 16 \(valid: 0\.\.15\)$"),
])
def test_a_port_outside_the_master_is_shown_with_the_port_numbering(make_master, sim_base, numbering, port, message):
    master = make_master(numPorts=16)
    sim_base.portNumbering = numbering
    with pytest.raises(Tessaly.DriverException, match=message):
        master.addSimDevice(FakeSim(), port)
    assert state(master) == ({}, {})


def test_a_taken_port_is_refused_with_its_own_number(make_master, sim_base, plug):
    master = make_master()
    first = plug(master, 3)
    sim_base.portNumbering = 1
    with pytest.raises(Tessaly.DriverException, match="^Simulation device at port 3 already connected$"):
        master.addSimDevice(FakeSim(), 3)
    assert state(master) == ({3: first}, {3: first.iodd})


def test_a_device_registered_or_plugged_anywhere_is_refused(make_master, plug):
    # A second registration would move the device's master and port links away from its first entry,
    # which then could never be removed: neither unplugging nor removeSimDevice finds it again.
    master, other = make_master("sim"), make_master("other")
    sim = plug(master, 1)
    for target, port in ((master, 2), (other, 0)):
        with pytest.raises(Tessaly.DriverException, match=r"^Simulation device already registered: sim port 1$"):
            target.addSimDevice(sim, port)
    loose = FakeSim()
    loose.core._pluggedin = True
    with pytest.raises(Tessaly.DriverException, match=r"^Simulation device already plugged in: None port None\. "):
        other.addSimDevice(loose, 0)
    assert state(master) == ({1: sim}, {1: sim.iodd}) and state(other) == ({}, {})
    assert (sim.master, sim.port) == (master, 1)


def test_a_port_given_as_no_whole_number_is_compared_as_given(make_master):
    # 1.5 lies inside the range and is registered under that very key; a text cannot be compared
    # with the range at all and fails with the interpreter's own TypeError
    master = make_master(numPorts=16)
    for port in ("x", "3"):
        with pytest.raises(TypeError, match="'<' not supported") as info:
            master.addSimDevice(FakeSim(), port)
        assert not isinstance(info.value, Tessaly.DriverException)
    assert state(master) == ({}, {})
    sim = FakeSim()
    assert master.addSimDevice(sim, 1.5) is None
    assert state(master) == ({1.5: sim}, {1.5: sim.iodd}) and (sim.port, sim.core.port) == (1.5, 1.5)
    assert master.getSimDevicePorts() == [1.5]


# --------------------------------------------------------------------------------------------- creating


def test_create_builds_a_device_plugged_in_at_the_port(make_master, built, sim_base):
    master = make_master(numPorts=16)
    iodd = Varnix()
    sim = master.createSimDevice(3, iodd)
    assert built == [sim] and sim.pluggedin() and sim.master is master
    assert master.getSimDevicePorts() == [3] and master.getSimDevices(3) is iodd
    assert sim_base.getUnpluggedSimDevices() == []


@pytest.mark.parametrize("port, message", [(16, r"^Simulation master has no port 16: sim$"),
                                           (3, r"^Simulation master already connected: sim port 3$")])
def test_create_refuses_before_building(make_master, built, plug, port, message):
    master = make_master(numPorts=16)
    plug(master, 3)
    with pytest.raises(Tessaly.DriverException, match=message):
        master.createSimDevice(port, Varnix())
    assert built == [] and master.getSimDevicePorts() == [3]


@pytest.mark.parametrize("operation", ["create", "add", "remove"])
def test_an_invalid_master_refuses_device_changes(make_master, built, sim_base, plug, operation):
    master = make_master()
    sim = plug(master, 0)
    calls = {"create": lambda: master.createSimDevice(1, Varnix()), "add": lambda: master.addSimDevice(FakeSim(), 1),
             "remove": lambda: master.removeSimDevice(sim)}
    master.core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        calls[operation]()
    master.core._valid = True
    sim_base._active = False
    with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE):
        calls[operation]()
    sim_base._active = True
    assert built == [] and state(master) == ({0: sim}, {0: sim.iodd})


# --------------------------------------------------------------------------------------------- listing


def test_listings_keep_the_registration_order(make_master, plug):
    master = make_master(numPorts=8)
    five, two = plug(master, 5), plug(master, 2)
    two.connect()
    assert master.getSimDevicePorts() == [5, 2] and master.getSimDevices() == [five.iodd, two.iodd]
    assert master.getSimDevicePorts(True) == [2] and master.getSimDevicePorts(0) == [5]
    assert master.getSimDevices([2]) == [two.iodd] and master.getSimDevices(2, unlist=False) == [two.iodd]
    assert master.getSimDevices(5, onlyConnected=False) == [five.iodd] and master.getSimDevices(5) is five.iodd
    with pytest.raises(Tessaly.DriverException, match="^No simulation device available at port 7$"):
        master.getSimDevices(7)
    assert master.getSimDevices(7, raiseException=False) == []


def test_the_lowest_free_port_skips_devices_and_open_ports(make_master, plug):
    master = make_master(numPorts=4)
    plug(master, 0)
    master.connect(check=True)
    registry.addPort("sim", 1, object())
    assert master.getSimNewPort() == 2
    plug(master, 2)
    plug(master, 3)
    with pytest.raises(Tessaly.DriverException, match="^Maximum number of ports exceeded: 4$"):
        master.getSimNewPort()
    registry.removePort("sim", 1, None)


# --------------------------------------------------------------------------------------------- removing


def test_a_connected_device_is_removed_only_with_force(make_master, plug, logged):
    master = make_master()
    sim = plug(master, 2, iodd=Varnix(DEMO_IODD)).connect()
    master.core.pdOut[2], master.core._digitalOutput[2] = b"\x07\x07", 1
    opened = FakeSim()
    registry.addConnectedDev(("sim", 2), opened)
    with pytest.raises(Tessaly.VarnixException, match=r"^Simulation device has active connection: sim port 2\. "):
        master.removeSimDevice(sim)
    assert state(master) == ({2: sim}, {2: sim.iodd}) and sim.connected()

    master.removeSimDevice(sim, force=True)
    registry.removeConnectedDev(("sim", 2))
    assert opened.calls == [("disconnect",)] and sim.calls == [("disconnect",)] and not sim.connected()
    assert state(master) == ({}, {}) and (sim.master, sim.core.master, sim.core._pluggedin) == (None, None, False)
    assert master.core.pdOut[2] == bytearray(1) and master.core._digitalOutput[2] == 0
    assert sim.core._valid is False and len(master.events[2] or []) == 0
    assert any(line.endswith('INFO: Removed simulation device "demo_sensor.xml" at master "sim".') for line in logged)


def test_a_removed_device_without_iodd_file_is_logged_as_such(make_master, plug, logged):
    master = make_master()
    master.removeSimDevice(plug(master, 0))
    assert any(line.endswith('INFO: Removed simulation device "<no IODD>" at master "sim".') for line in logged)


def test_removing_is_silent_without_a_caller(make_master, plug, capsys):
    master = make_master()
    master.removeSimDevice(plug(master, 0))
    assert master.getSimDevicePorts() == [] and "Removed" not in capsys.readouterr().out


def test_only_a_device_plugged_into_this_master_is_removed(make_master, plug):
    master, other = make_master("sim"), make_master("other")
    sim = plug(other, 0)
    with pytest.raises(Tessaly.VarnixException, match=NOT_ATTACHED):
        master.removeSimDevice(sim)
    sim.core._pluggedin = False
    with pytest.raises(Tessaly.VarnixException, match=NOT_ATTACHED):
        other.removeSimDevice(sim)
    assert state(other) == ({0: sim}, {0: sim.iodd}) and sim.core._valid
