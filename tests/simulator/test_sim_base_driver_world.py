"""The simulation base driver with the real simulated master driver and devices: removing a master with
its devices, and closing the whole simulation, end every connection, device and stream of it."""
import threading

import pytest
from quorvel.base import Tessaly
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


def test_closing_ends_every_master_device_and_stream(caller, sim_base, world, new_device):
    master, sim = world
    loose = new_device()
    assert sim_base.getUnpluggedSimDevices() == [loose.iodd]
    sim_base.close()
    assert streams() == []
    assert not master.connected() and not registry.checkMasterDriver("m")
    assert not registry.checkBaseDriverActive(type(sim_base))
    for check in (master.checkValid, sim.core.checkValid):
        with pytest.raises(Tessaly.DriverException, match="^" + INVALID_BASE + "$"):
            check()
    assert sim_base.getUnpluggedSimDevices() == []
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        loose.plugin()
    # the caller's connected-device entry is the caller's: its own disconnect takes it back
    assert registry.getConnectedDev(("m", 1)) is caller
    caller.disconnect()
    assert registry.getConnectedDevs() == []
    sim_base.close()  # a second close finds no stream to stop on the masters it made invalid
