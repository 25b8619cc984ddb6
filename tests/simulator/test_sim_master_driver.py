"""The simulated master driver: construction, plug state, connection as the framework sees it, the
communication gate and the printable form."""
import json
import threading
import time

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from sim_master_world import FakeSim, Mode, registry

INVALID_BASE = "Simulation base and its components are invalid. Please create new simulation components!"
ACTIVE_DEVICES = "Master has active connections to devices: sim. Use force to disconnect anyway."


def connect_device(master, port):
    """A device driver registered as open at the port, as a connected device driver leaves it."""
    dev = FakeSim().plugin(master, port).connect()
    dev._connectediodd = None
    registry.addPort(master.address, port, dev)

    def disconnect(options=None, iodd=None):
        dev.calls.append(("disconnect", options))
        dev.core._connected = False
        registry.removePort(master.address, port, None)

    dev.disconnect = disconnect
    return dev


# --------------------------------------------------------------------------------------------- construction


def test_a_new_master_is_plugged_in_registered_and_not_connected(make_master):
    master = make_master("sim", numPorts=3)
    core = master.core
    assert (master.pluggedin(), master.connected(), core._connected) == (True, False, False)
    assert registry.getMasterDriver("sim") is master and not registry.checkActiveMasterDriver("sim")
    assert (master.address, master.numPorts, core.numPorts) == ("sim", 3, 3)
    assert (master.events, master.eventCounters) == ([None] * 3, [0] * 3)
    assert (master._wrongDevice, master._lostDevice) == ({}, {})
    assert master.commands is F.IoddMasterDriver._emptyCommands
    assert master._commThreadLock is core._commThreadLock
    for name in ("_inspLevels", "_portModes", "_dioModes"):
        assert getattr(master, name) is getattr(core, name) and getattr(master, name) == [None] * 3
    with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
        master.getPortModes()


def test_construction_is_logged_while_a_caller_is_set(make_master, logged):
    make_master("sim")
    assert any(line.endswith('INFO: Created simulation master "sim".') for line in logged)
    assert any(line.endswith('INFO: Attached simulation master "sim".') for line in logged)


@pytest.mark.parametrize("address, numPorts, mode, error, message", [
    ("sim", 4, "XYZ", ValueError, "Invalid simulation master event mode: XYZ"),
    ("", 4, "RIR", Tessaly.VarnixException, "Missing simulation master address."),
    (None, 4, "RIR", Tessaly.VarnixException, "Missing simulation master address."),
    (7, 4, "RIR", Tessaly.VarnixException, "Simulation master address has to be a string."),
    ("sim", 1025, "RIR", Tessaly.VarnixException, "Max. number of ports exceeded (max. 1024)"),
    ("sim", -1, "RIR", Tessaly.VarnixException, "Invalid number of ports: -1"),
    ("sim", 2.5, "RIR", Tessaly.VarnixException, "Invalid number of ports: 2.5"),
])
def test_refused_constructions_register_nothing(sim_base, address, numPorts, mode, error, message):
    with pytest.raises(error) as info:
        M.SimMasterDriver(sim_base, address, None, False, numPorts, mode)
    assert str(info.value) == message
    assert not registry.checkMasterDriver(address)


def test_an_address_already_registered_is_refused(make_master, sim_base):
    first = make_master("sim")
    with pytest.raises(Tessaly.DriverException, match='^Sim master already active for "sim"$'):
        M.SimMasterDriver(sim_base, "sim")
    assert registry.getMasterDriver("sim") is first


def test_construction_with_connect_leaves_it_connected_and_active(make_master):
    master = make_master("sim", connect=True, options={"eventCheckPeriod": 0})
    assert master.connected() and master.core._connected
    assert registry.getActiveMasterDriver("sim") is master and registry.getMasterDriver("sim") is master
    assert master.getPortModes() == [Mode.OPERATE] * 4


def test_a_construction_failing_after_connecting_leaves_no_active_master(sim_base, caller, monkeypatch):
    """Left active, its address refused every later connect of any master there as "Active master
    already registered", with no object left to disconnect it. Here event checking fails to start:
    no caller object is set to log it."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute '_logger'"):
        M.SimMasterDriver(sim_base, "x", None, True)
    assert not registry.checkActiveMasterDriver("x") and not registry.checkMasterDriver("x")
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", caller)
    master = M.SimMasterDriver(sim_base, "x", None, True)
    try:
        assert registry.getActiveMasterDriver("x") is master and master._eventTimer.is_alive()
    finally:
        master.disconnect()


_WITHOUT_VENDORS = """
import sys
from quorvel.base import _CorvaneBase as F, _Mirelo as M
assert "quorvel.base._Corvane" not in sys.modules
registry = F.IoddBaseDriver.commonDrivers
base = M.SimBaseDriver(options={"initMaster": ""})
try:
    M.SimMasterDriver(base, "x", {"eventCheckPeriod": 0}, True)
except Exception as e:
    print("failed:", type(e).__name__)
print("active:", registry.checkActiveMasterDriver("x"), "registered:", registry.checkMasterDriver("x"))
base.close()
from quorvel.base import _Corvane
base = M.SimBaseDriver(options={"initMaster": ""})
master = M.SimMasterDriver(base, "x", {"eventCheckPeriod": 0}, True)
print("connected:", master.connected(), registry.getActiveMasterDriver("x") is master)
master.disconnect()
base.close()
"""


def test_a_construction_failing_without_the_vendor_module_frees_its_address(pyrun):
    # Without the vendor module the connection statistics are missing, so the connect fails last.
    lines = pyrun(_WITHOUT_VENDORS, timeout=120).stdout.splitlines()
    assert lines == ["failed: AttributeError", "active: False registered: False", "connected: True True"]


# --------------------------------------------------------------------------------------------- connect


def test_connect_registers_counts_and_checks_nothing_twice(make_master):
    master = make_master("sim")
    assert master.connect(check=True) is None
    assert master.connected() and master.core._connected
    assert registry.getActiveMasterDriver("sim") is master
    assert master.stat.masterConnectDuration.count == 1
    with pytest.raises(Tessaly.DriverException, match="^Master already connected: sim$"):
        master.connect(check=True)
    assert master.stat.masterConnectDuration.count == 1


def test_connect_refuses_an_unplugged_and_an_invalid_master(make_master, sim_base):
    master = make_master("sim")
    master.unplug()
    with pytest.raises(Tessaly.SimNotPluggedinException, match="^Simulation device or master not plugged in$"):
        master.connect(check=True)
    master.plugin()
    master.core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.connect(check=True)
    master.core._valid = True
    sim_base._active = False
    with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE):
        master.connect(check=True)
    sim_base._active = True
    assert not master.connected() and not registry.checkActiveMasterDriver("sim")


@pytest.mark.parametrize("options, modes", [
    (None, [Mode.OPERATE, Mode.OPERATE, Mode.PREOPERATE, Mode.OPERATE]),
    ({"activatePorts": "off"}, [Mode.INACTIVE, Mode.SIO_INPUT, Mode.PREOPERATE, Mode.OPERATE]),
    ({"activatePorts": "OFF"}, [Mode.OPERATE, Mode.OPERATE, Mode.PREOPERATE, Mode.OPERATE]),
    ({"activatePorts": "once", "portMode": "PreOperate"},
     [Mode.PREOPERATE, Mode.PREOPERATE, Mode.PREOPERATE, Mode.OPERATE]),
])
def test_connect_activates_the_ports_that_are_not_activated(make_master, options, modes):
    master = make_master("sim")
    master.core.setPortConfig(1, Mode.SIO_INPUT)
    master.core.setPortConfig(2, Mode.PREOPERATE)
    master.core.setPortConfig(3, Mode.OPERATE)
    master.connect(options, check=True)
    assert master.getPortModes() == modes


def test_a_failed_port_activation_or_registration_leaves_both_flags_down(make_master):
    master = make_master("sim")
    for port in range(4):
        master.core.setPortConfig(port, Mode.OPERATE)
    with pytest.raises(ValueError, match="'nomode' not defined"):
        master.connect({"portMode": "nomode"}, check=True)
    assert (master.connected(), master.core._connected) == (False, False)
    other = make_master("other")
    registry.addActiveMasterDriver("sim", other)
    try:
        with pytest.raises(Tessaly.DriverException, match=r"^Active master already registered for sim\.$"):
            master.connect(check=True)
        assert (master.connected(), master.core._connected) == (False, False)
        with pytest.raises(Tessaly.MasterNotConnectedException):
            master.getPortModes()
    finally:
        registry.removeActiveMasterDriver("sim", True)


def test_connect_starts_event_checking_unless_it_is_a_check(make_master, logged):
    master = make_master("sim", options={"eventCheckPeriod": 0.2})
    master.connect(check=True)
    assert master._eventTimer is None
    master.disconnect()
    master.connect()
    timer = master._eventTimer
    assert timer is not None and timer.is_alive() and timer.name == "EventTimer (Sim: sim)"
    master.disconnect()
    assert master._eventTimer is None
    timer.join(2)
    assert not timer.is_alive()


def test_a_connect_without_a_caller_object_fails_at_event_checking_and_stays_connected(make_master):
    master = make_master("sim", options={"eventCheckPeriod": 0.2})
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute '_logger'"):
        master.connect()
    assert (master.connected(), master.core._connected, master._eventTimer) == (True, True, None)
    assert registry.getActiveMasterDriver("sim") is master
    with pytest.raises(Tessaly.DriverException, match="^Master already connected: sim$"):
        master.connect()
    master.disconnect()
    assert not master.connected() and not registry.checkActiveMasterDriver("sim")


def test_a_connect_failing_at_event_checking_stays_connected_and_registered(make_master, caller, monkeypatch):
    master = make_master("sim", options={"eventCheckPeriod": 0.2})
    setup = M.SimMasterDriver._setupEventTimer

    def fails_once_started(self):
        setup(self)
        raise RuntimeError("boom")

    monkeypatch.setattr(M.SimMasterDriver, "_setupEventTimer", fails_once_started)
    with pytest.raises(RuntimeError, match="^boom$"):
        master.connect()
    timer = master._eventTimer
    assert master.connected() and master.core._connected and timer.is_alive()
    assert registry.getActiveMasterDriver("sim") is master
    master.disconnect()
    assert master._eventTimer is None and not registry.checkActiveMasterDriver("sim")
    timer.join(5)
    assert not timer.is_alive()


# --------------------------------------------------------------------------------------------- disconnect


def test_disconnect_resets_the_iolink_levels_and_leaves_the_registry(drv, plug):
    plug(drv, 1)
    drv.setPortConfig(1, Mode.OPERATE)
    assert drv.core._iolMode[1] == 2
    assert drv.disconnect() is None
    assert (drv.connected(), drv.core._connected, drv.core._iolMode) == (False, False, [-1] * 4)
    assert not registry.checkActiveMasterDriver("sim") and registry.getMasterDriver("sim") is drv
    with pytest.raises(Tessaly.DriverException, match='^Master "sim" already disconnected.$'):
        drv.disconnect()


def test_disconnect_from_the_registry_skips_the_state_test(drv):
    drv.disconnect()
    assert drv.disconnect(removeDriverOrigin=True) is None
    drv.connect(check=True)
    registry.removeActiveMasterDriver("sim", True)
    assert not drv.connected() and not drv.core._connected and not registry.checkActiveMasterDriver("sim")


def test_disconnect_with_a_connected_device_is_refused_after_the_teardown(make_master, logged):
    master = make_master("sim", options={"eventCheckPeriod": 0.2})
    master.connect()
    dev = connect_device(master, 2)
    timer = master._eventTimer
    with pytest.raises(Tessaly.VarnixException) as info:
        master.disconnect({"disconnectPortMode": "inactive"})
    assert str(info.value) == ACTIVE_DEVICES
    # Still connected, with its event timer stopped and its ports in the disconnect mode.
    assert master.connected() and master.core._connected and master._eventTimer is None
    assert master.core._cfgPortMode == [Mode.INACTIVE] * 4 and master.core._iolMode[2] != -1
    assert dev.connected() and registry.getActiveMasterDriver("sim") is master
    timer.join(5)
    assert not timer.is_alive()

    master.disconnect(None, force=True)
    assert ("disconnect", None) in dev.calls and not dev.connected()
    assert not master.connected() and not registry.checkActiveMasterDriver("sim")
    assert master.core._iolMode == [-1] * 4


@pytest.mark.parametrize("check, modes", [(False, [Mode.SIO_OUTPUT] * 4), (True, [Mode.OPERATE] * 4)])
def test_disconnect_port_mode_unless_checking(drv, check, modes):
    drv.disconnect({"disconnectPortMode": "sio_output"}, check=check)
    assert drv.core._cfgPortMode == modes


def test_a_bad_disconnect_port_mode_is_logged_not_raised(drv, logged):
    drv.disconnect({"disconnectPortMode": "nomode"})
    assert not drv.connected()
    assert any("INFO: " in line and "'nomode' not defined" in line for line in logged)


def test_an_event_pass_and_a_disconnect_do_not_stall_each_other(make_master, logged, monkeypatch):
    master = make_master("sim", options={"eventCheckPeriod": 0.1})
    inPass, go, reads, steps = threading.Event(), threading.Event(), [], []
    realRead, realSleep = master.readEvent, time.sleep

    def slowRead(port=None, timeout=0):
        inPass.set()
        go.wait(5)
        try:
            reads.append(realRead(port, timeout))
        except Exception as e:  # noqa: BLE001 - a read after the disconnect may fail; it must end
            reads.append(e)
            raise
        return reads[-1]

    def disconnectStep(seconds):
        # The disconnect waits in steps, holding the master's lock, for the running pass: that pass goes
        # on from here, but it needs the lock to end, so the wait runs its seven steps.
        if threading.current_thread() is not done:
            return realSleep(seconds)
        steps.append(seconds)
        go.set()

    master.readEvent = slowRead
    master.connect()
    timer = master._eventTimer
    assert inPass.wait(5)
    monkeypatch.setattr(time, "sleep", disconnectStep)
    done = threading.Thread(target=master.disconnect)
    done.start()
    done.join(10)
    timer.join(5)
    assert not done.is_alive() and not master.connected() and not timer.is_alive()
    assert len(reads) == 1  # the pass's read ended, answered or refused
    assert steps == [0.5] * 7  # bounded: the timer is stopped after 3.5 s, and then the pass ends


# --------------------------------------------------------------------------------------------- plugging


def test_a_forced_unplug_keeps_the_connection_and_fails_the_gate(drv):
    with pytest.raises(Tessaly.DriverException,
                       match=r"^Simulation master has active connection: sim\. Use force to unplug anyway\.$"):
        drv.unplug()
    drv.unplug(force=True)
    assert drv.connected() and not drv.pluggedin() and drv.hasConnectionError()
    for call in (drv.getPortModes, lambda: drv.readProcessData(0, None), drv.getMasterInfo):
        with pytest.raises(Tessaly.CommunicationFailedError, match="^Communication failed$"):
            call()
    with pytest.raises(Tessaly.DriverException, match=r"^Master not found: sim - Simulator \(QV-SIM-MASTER\)$"):
        drv.reconnect()
    assert not drv._threadLock.locked()
    drv.plugin()
    assert drv.getPortModes() == [Mode.OPERATE] * 4 and not drv.hasConnectionError()


@pytest.mark.parametrize("connect", [False, True])
def test_reconnect_of_a_plugged_in_master_changes_nothing(make_master, connect):
    master = make_master("sim")
    if connect:
        master.connect(check=True)
    assert master.reconnect({"x": 1}) is None
    assert master.connected() is connect and registry.checkActiveMasterDriver("sim") is connect


def test_plug_refusals(make_master):
    master = make_master("sim")
    with pytest.raises(Tessaly.VarnixException, match="^Simulation master already plugged in: sim$"):
        master.plugin()
    master.unplug()
    with pytest.raises(Tessaly.VarnixException, match="^Simulation master already unplugged: sim$"):
        master.unplug()
    with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
        master._checkComm()


def test_validity_follows_core_and_base_driver(make_master, sim_base):
    master = make_master("sim")
    assert master.isValid() is True and master.checkValid() is None
    sim_base._active = False
    assert master.isValid() is False
    with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE):
        master.checkValid()
    sim_base._active = True
    master.core._valid = False
    assert master.isValid() is False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.plugin()


def test_iolink_level_of_a_port_needs_a_device(drv, plug):
    assert drv.hasIolink(1) == -1
    plug(drv, 1)
    for mode, level in ((Mode.OPERATE, 2), (Mode.PREOPERATE_FALLBACK, 1), (Mode.SIO_INPUT, 0)):
        drv.setPortConfig(1, mode)
        assert drv.hasIolink(1) == level


def test_the_printable_form(drv):
    shown = json.loads(repr(drv))["SimMasterDriver"]
    assert (shown["address"], shown["mode"], shown["connected"], shown["pluggedin"]) == ("sim", "Simulation", True,
                                                                                       True)
    assert shown["masterInfo"]["Number Of Ports"] == 4
    drv.core._valid = False
    assert json.loads(repr(drv)) == {"SimMasterDriver": "invalid"}
    drv.core._valid = True
