"""The simulation base driver with the real simulated master driver and devices: removing a master with
its devices, and closing the whole simulation, end every connection, device and stream of it."""
import threading

import pytest
from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix
from sim_device_world import registry

INVALID_BASE = "Simulation base and its components are invalid. Please create new simulation components!"


def streams():
    return [t.name for t in threading.enumerate() if t.name.startswith("SimPdStream ('")]


@pytest.fixture
def world(caller, sim_base, new_master):
    """Master "m" with the caller's device connected at port 1, which the master itself samples."""
    master = new_master()
    sim = caller.createSimDevice(master, 1, sim_base)
    assert caller.connect() is True
    assert master.streamProcessDataStartCmd(1, 10) == (0, 10)
    assert streams() == ["SimPdStream ('m', 1)"]
    return master, sim


def test_forced_removal_ends_the_masters_stream_connection_and_devices(caller, sim_base, world):
    master, sim = world
    with pytest.raises(Tessaly.VarnixException,
                       match=r"^Simulation master has attached devices: m\. Use force to remove also the devices\.$"):
        sim_base.removeSimMasterDriver("m")
    assert master.connected() and sim.connected() and streams()
    sim_base.removeSimMasterDriver("m", force=True)
    assert streams() == []
    assert not master.connected() and not sim.connected() and not caller.connected
    assert sim_base.getSimMasterAddresses() == [] and not registry.checkMasterDriver("m")
    # Discarded, not returned to the unplugged devices.
    assert sim_base.getUnpluggedSimDevices() == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.plugin()
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.plugin()
    # The address is free again.
    sim_base.createSimMasterDriver("m", 8, "STD")


def test_no_stream_timer_outlives_its_removed_master(caller, sim_base, new_master):
    """A connected master without devices, sampling itself: removed with force, its stream timer went on
    sampling a master that no longer exists."""
    master = new_master()
    assert master.streamProcessDataStartCmd(0, 50) == (0, 50)
    timer = master.core._pdStreamTimer
    assert streams() == ["SimPdStream ('m', 0)"]
    sim_base.removeSimMasterDriver("m", True)
    timer.join(5)
    assert not timer.is_alive() and streams() == []
    assert master.core._pdStreamTimer is None and not master.connected()


def test_closing_ends_every_master_device_and_stream(caller, sim_base, world, new_device):
    master, sim = world
    loose = new_device()
    assert sim_base.getUnpluggedSimDevices() == [loose.iodd]
    sim_base.close()
    assert streams() == []
    assert not master.connected() and not registry.checkMasterDriver("m")
    assert not registry.checkBaseDriverActive(type(sim_base))
    # Removed with their devices: invalid in themselves.
    assert sim_base.getSimMasterAddresses() == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.checkValid()
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.core.checkValid()
    assert sim_base.getUnpluggedSimDevices() == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        loose.plugin()
    # Removed with force as a single master is: the caller's device is disconnected with it.
    assert not caller.connected and registry.getConnectedDevs() == []
    assert sim_base.close() is None


def timers(address):
    names = ("SimPdStream ('%s', " % address, "StreamTimer (Sim: '%s', " % address, "EventTimer (Sim: %s)" % address)
    return [t for t in threading.enumerate() if t.name.startswith(names)]


@pytest.mark.parametrize("device", [False, True], ids=["no-device", "device"])
@pytest.mark.parametrize("start, kinds", [
    ("core", {"SimPdStream", "EventTimer"}),
    ("master-timed", {"SimPdStream", "StreamTimer", "EventTimer"}),
    ("timer-read", {"StreamTimer", "EventTimer"}),
])
def test_closing_with_a_running_stream_disconnects_and_stops_every_timer(caller, sim_base, new_master, start, kinds,
                                                                        device):
    """Under a stream the master itself timed, the close raised the base driver's invalid message: the
    master's disconnect stopped the stream only once the base driver was inactive, and left the master
    connected and its timers running."""
    master = new_master(connect=False)
    master.connect()
    if device:
        caller.createSimDevice(master, 1, sim_base)
        assert caller.connect() is True
    if start == "core":
        assert master.core.streamProcessDataStartCmd(1, 20) == (0, 20)
    else:
        master.streamProcessDataStart(1, sampleTimeMs=20 if start == "master-timed" else 5)
        assert master._pdTimedReading is (start == "timer-read")
    running = timers("m")
    assert {t.name.split(" ")[0] for t in running} == kinds
    assert sim_base.close() is None
    assert not master.connected() and not registry.checkActiveMasterDriver("m")
    for t in running:
        t.join(5)
    assert [t.name for t in running if t.is_alive()] == [] and timers("m") == []
    assert sim_base.close() is None


def test_a_stream_stopped_elsewhere_while_the_close_stops_it_leaves_the_close_to_end(caller, sim_base, new_master):
    """A caller's stop between the disconnect's look at the stream and its own stop (here from the caller's
    log line of that stop) made the close raise "not started" and left the master connected."""
    master = new_master(connect=False)
    master.connect()
    master.streamProcessDataStart(1, sampleTimeMs=20)
    stopped = []

    class StopOnWarning(Tessaly.Logger):
        def warning(self, msg, *args):
            if msg.endswith("Disconnecting while streaming active. Stopping it."):
                stopped.append(master.streamProcessDataStop(1))
            return super().warning(msg, *args)

    caller._logger = StopOnWarning(0)
    running = timers("m")
    assert sim_base.close() is None
    assert len(stopped) == 1
    assert not master.connected() and not registry.checkActiveMasterDriver("m")
    for t in running:
        t.join(5)
    assert [t.name for t in running if t.is_alive()] == [] and timers("m") == []
    M.SimBaseDriver(options={"initMaster": ""}).close()


# --------------------------------------------------------------------------------------------- devices not in place


def _plug_at_a_float_port(master, base):
    iodd = Varnix(DEMO_IODD)
    with pytest.raises(TypeError, match=r"^list indices must be integers or slices, not float$"):
        master.createSimDevice(1.5, iodd)
    return [iodd._simdrv]


def _add_a_new_unplugged_device(master, base):
    sim = M.Sim(None, None, Varnix(DEMO_IODD), base)
    master.addSimDevice(sim, 2)
    return [sim]


def _add_a_device_unplugged_again(master, base):
    sim = master.createSimDevice(2, Varnix(DEMO_IODD))
    sim.unplug()
    master.addSimDevice(sim, 2)
    return [sim]


@pytest.mark.parametrize("register", [
    _plug_at_a_float_port,
    _add_a_new_unplugged_device,
    _add_a_device_unplugged_again,
], ids=["float-port", "new-unplugged", "unplugged-again"])
def test_a_registered_device_that_is_not_plugged_in_leaves_the_family_closable(caller, sim_base, new_master,
                                                                              register):
    """The master's removal refuses a device of its tables that is not plugged in there, and every close
    then raised "Simulation device is not attached to this master" with the base driver left active and
    the master's event timer running."""
    master = new_master(connect=False)
    master.connect()
    devices = register(master, sim_base)
    running = timers("m")
    assert [t.name for t in running] == ["EventTimer (Sim: m)"]
    assert sim_base.close() is None
    for t in running:
        t.join(5)
    assert [t.name for t in running if t.is_alive()] == []
    assert not registry.checkBaseDriverActive(type(sim_base)) and not registry.checkMasterDriver("m")
    for sim in devices:
        with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
            sim.plugin()
    M.SimBaseDriver(options={"initMaster": ""}).close()


def test_the_masters_own_removals_still_refuse_a_device_not_plugged_in(caller, sim_base, new_master):
    master = new_master(connect=False)
    sim = M.Sim(None, None, Varnix(DEMO_IODD), sim_base)
    master.addSimDevice(sim, 2)
    with pytest.raises(Tessaly.VarnixException, match="^Simulation device is not attached to this master$"):
        master.removeSimDevice(sim)
    with pytest.raises(Tessaly.VarnixException, match="^Simulation device is not attached to this master$"):
        sim_base.removeSimMasterDriver("m", True)
    assert sim_base.isSimMasterDriver("m") and master.getSimDevicePorts() == [2]


# --------------------------------------------------------------------------------------------- a stream started during the close


def test_a_stream_started_while_the_master_is_removed_ends_with_it(caller, sim_base, new_master):
    """A core stream started after the removal's stop of the stream (here from the caller's log line of the
    device's removal) went on sampling the removed master."""
    master = new_master(connect=False)
    master.connect()
    caller.createSimDevice(master, 1, sim_base)
    started = []

    class StartOnRemoval(Tessaly.Logger):
        def info(self, msg, *args):
            if msg.startswith("Removed simulation device"):
                started.append((master.streamProcessDataStartCmd(0, 10), master.core._pdStreamTimer))
            return super().info(msg, *args)

    caller._logger = StartOnRemoval(0)
    running = timers("m")
    assert sim_base.close() is None
    assert [code for code, _ in started] == [(0, 10)]
    running.append(started[0][1])
    for t in running:
        t.join(5)
    assert [t.name for t in running if t.is_alive()] == [] and timers("m") == []
    assert master.core._pdStreamTimer is None
    M.SimBaseDriver(options={"initMaster": ""}).close()


def test_a_stream_start_overtaken_by_the_close_refuses_and_ends_its_timer(caller, sim_base, new_master):
    """The close ran (on another thread) between a start's validity check and its storing of the timer,
    here inside the start's timing check: the timer the start then stored and started sampled on after
    the master was gone, and the start answered as if the stream ran."""
    master = new_master()
    setup = master.core._checkStreamSetup

    def overtaken(*args):
        sim_base.close()
        return setup(*args)

    master.core._checkStreamSetup = overtaken
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        master.streamProcessDataStartCmd(0, 10)
    left = timers("m")
    for t in left:
        t.join(5)
    assert [t.name for t in left if t.is_alive()] == [] and master.core._pdStreamTimer is None
    M.SimBaseDriver(options={"initMaster": ""}).close()


_RACE = """
import sys, threading
from quorvel.base import _Corvane
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix

Varnix(DEMO_IODD).register()
core = sys.argv[1] == "core"
for _ in range(int(sys.argv[2])):
    base = M.SimBaseDriver()
    master = base.getSimMasterDrivers("sim")
    master.connect()
    looping, closing, ended = threading.Event(), threading.Event(), []

    def restart():
        looping.set()
        try:
            while True:
                if core:
                    master.streamProcessDataStopCmd()
                    master.streamProcessDataStartCmd(0, 10)
                else:    # the framework's stop refuses a stream that is not running
                    master.streamProcessDataStart(0, sampleTimeMs=10)
                    master.streamProcessDataStop()
        except Exception:
            ended.append(closing.is_set())    # only once the master is going

    loop = threading.Thread(target=restart, daemon=True)
    loop.start()
    looping.wait(5)
    closing.set()
    base.close()
    loop.join(10)
    assert ended == [True]
    timers = [t for t in threading.enumerate() if t.name.startswith(("SimPdStream", "StreamTimer", "EventTimer"))]
    for t in timers:
        t.join(5)
    assert not loop.is_alive() and [t.name for t in timers if t.is_alive()] == []
    M.SimBaseDriver(options={"initMaster": ""}).close()
print("closed")
"""


@pytest.mark.parametrize("kind", ["core", "framework"])
def test_a_close_racing_stream_restarts_on_another_thread_ends_every_timer(pyrun, kind):
    """The stop joined a timer that a start on the other thread had stored but not started yet ("cannot
    join thread before it is started"), and a start between the removal's stop and the master's
    invalidation outlived the removal; either left the family unclosable or a stream timer running."""
    done = pyrun("import sys; sys.argv[1:] = %r\n%s" % ([kind, "12"], _RACE), check=False, timeout=240)
    assert (done.returncode, done.stdout.splitlines()[-1:]) == (0, ["closed"]), done.stderr[-3000:]
