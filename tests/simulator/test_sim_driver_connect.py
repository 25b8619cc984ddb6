"""Connecting the simulated device driver: the open-port registry, the port configuration of the
options, direct parameter page 1, the undoing of a connect that fails on its way, disconnecting, and
the communication checks the forwarded operations run first."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD
from sim_device_world import Mode, registry


@pytest.fixture
def master(new_master):
    return new_master()


@pytest.fixture
def sim(master, new_device):
    """The demo device plugged into port 1 of the connected master "m", not connected."""
    return new_device(DEMO_IODD, master, 1)


def registered(sim, address="m"):
    return registry.getPorts(address).get(sim.port) is sim


def test_connect_registers_the_port_and_reads_page1(sim):
    assert (sim.pdInByteLength, sim.pdOutByteLength) == (None, None)
    assert sim.connect(None, sim.iodd) is True
    assert registered(sim) and sim.connected() and sim.core._connected
    assert (sim._connectediodd, sim._devIdent) == (sim.iodd, None)
    assert (sim.pdInByteLength, sim.pdOutByteLength, sim.vendorId, sim.deviceId) == (4, 2, 65000, 54017)
    assert sim._page1["Min Cycle Time"] == "2.3ms" and sim._isduSupport is True
    assert sim._masterCycleTimeSec == pytest.approx(0.0023)
    assert sim.stat.drvConnectDuration.count == 1
    sim.disconnect()


@pytest.mark.parametrize("before, options, mode", [
    (Mode.INACTIVE, None, Mode.OPERATE),
    (Mode.INACTIVE, {"activatePorts": "once"}, Mode.OPERATE),
    (Mode.OPERATE, {"portMode": "PreOperate"}, Mode.PREOPERATE),
    (Mode.PREOPERATE, {"activatePorts": "off"}, Mode.PREOPERATE),
])
def test_the_options_configure_the_port(master, sim, before, options, mode):
    master.setPortConfig(1, before)
    sim.connect(options)
    assert master.getPortMode(1) == mode
    sim.disconnect()


def test_a_connect_failing_in_the_port_configuration_is_undone_and_can_be_retried(sim):
    with pytest.raises(ValueError):
        sim.connect({"portMode": "no such mode"})
    assert not registered(sim) and not sim.connected() and sim._connectediodd is None
    assert sim.connect() is True and registered(sim)
    sim.disconnect()


def test_an_unreadable_page1_leaves_the_port_open(master, sim, monkeypatch):
    def unreadable(port, iodd=None, noneIfException=False, noLock=False):
        raise Tessaly.DriverException("page 1 unreadable")

    with monkeypatch.context() as patched:
        patched.setattr(master, "readPage1", unreadable)
        with pytest.raises(Tessaly.DriverException, match="^page 1 unreadable$"):
            sim.connect(None, sim.iodd)
    assert registered(sim) and sim.connected() and sim._connectediodd is sim.iodd
    assert sim.pdInByteLength is None and sim.stat.drvConnectDuration.count == 0
    sim.disconnect()
    assert not registered(sim) and not sim.connected()
    assert sim.connect() is True and sim.pdInByteLength == 4
    sim.disconnect()


def test_a_second_connect_is_refused_and_keeps_the_first(sim):
    sim.connect()
    with pytest.raises(Tessaly.DriverException, match="^Master m has already active port 1.$"):
        sim.connect()
    assert registered(sim) and sim.connected()
    sim.disconnect()


def test_an_unplugged_device_cannot_connect(sim):
    sim.unplug()
    with pytest.raises(Tessaly.SimNotPluggedinException, match="^Simulation device or master not plugged in$"):
        sim.connect()
    assert registry.getPorts("m") == {} and not sim.connected()


def test_a_master_that_is_not_connected_refuses_before_any_change(new_master, new_device):
    sim = new_device(DEMO_IODD, new_master("idle", connect=False), 1)
    with pytest.raises(KeyError, match="idle"):  # the registry has no open ports of that master
        sim.connect()
    assert not sim.connected() and sim.pdInByteLength is None


def test_an_unplugged_master(master, sim):
    master.unplug(True)
    with pytest.raises(Tessaly.CommunicationFailedError):
        sim.connect()
    assert not registered(sim) and not sim.connected()
    assert sim.connect({"activatePorts": "off"}) is True
    assert registered(sim) and sim.pdInByteLength is None
    with pytest.raises(Tessaly.CommunicationFailedError):
        sim.getMasterInfo()
    with pytest.raises(Tessaly.CommunicationFailedError):
        sim.getDeviceInfo()
    sim.disconnect()


def test_disconnect_runs_the_master_defaults_once(master, sim):
    sim.connect()
    sim.disconnect({"disconnectPortMode": "inactive"})
    assert not registered(sim) and not sim.connected() and sim._connectediodd is None
    assert master.getPortMode(1) == Mode.INACTIVE
    master.setPortConfig(1, Mode.OPERATE)
    sim.disconnect({"disconnectPortMode": "inactive"})
    assert master.getPortMode(1) == Mode.OPERATE


def test_after_a_forced_unplug_disconnect_finds_the_last_master(sim):
    sim.connect()
    sim.unplug(force=True)
    assert sim.connected() and registered(sim)
    sim.disconnect()
    assert not registered(sim) and not sim.connected()


# --------------------------------------------------------------------------------------------- checks


@pytest.mark.parametrize("iolMode, passes", [(-1, False), (0, False), (1, True), (2, True)])
def test_parameter_access_needs_iolink_at_the_port(master, sim, iolMode, passes):
    sim.connect()
    master.core._iolMode[1] = iolMode
    assert sim.hasIolink() == sim._hasIolink() == iolMode
    assert sim._checkComm() is None
    if passes:
        assert sim._checkComm(True) is None
    else:
        with pytest.raises(Tessaly.IOLinkException) as info:
            sim._checkComm(True)
        assert info.value.code == 1
    sim.disconnect()


def test_communication_checks(master, sim):
    for check in (sim._checkComm, sim._checkMasterComm, sim.hasIolink):
        with pytest.raises(Tessaly.NotConnectedException, match="^not connected$"):
            check()
    sim.connect()
    assert sim._checkMasterComm() is None
    master.core._pluggedin = False
    for call in (sim._checkMasterComm, lambda: sim._checkMasterComm(True), sim._checkComm):
        with pytest.raises(Tessaly.CommunicationFailedError, match="^Communication failed$"):
            call()
    master.core._pluggedin = True
    sim.unplug(force=True)
    assert sim._checkMasterComm(unpluggedDevOk=True) is None
    for call in (sim._checkMasterComm, sim._checkComm):
        with pytest.raises(Tessaly.CommunicationFailedError):
            call()
    sim.disconnect()


def test_information_queries(master, sim, monkeypatch):
    reads = []
    monkeypatch.setattr(sim.core, "getDeviceInfo", lambda *args: reads.append(args) or {"x": 1})
    assert (sim.getDeviceInfo(), sim.getMasterInfo(), reads) == (None, None, [])
    sim.connect()
    assert sim.getDeviceInfo([16], "d") == {"x": 1} and reads == [([16], "d")]
    assert sim.getMasterInfo() == master.getMasterInfo()
    sim.unplug(force=True)
    assert sim.getDeviceInfo() is None
    with pytest.raises(Tessaly.CommunicationFailedError):
        sim.getMasterInfo()
    sim.disconnect()


def test_the_time_out_proposal_is_ignored_and_the_family_is_sim(sim):
    before = dict(vars(sim))
    assert sim._updateTimeout(0.5) is None and vars(sim) == before
    assert (sim.driverName(), sim.getBaseDriverType(), sim.getMasterDriverType()) == (
        "Sim", M.SimBaseDriver, M.SimMasterDriver)
