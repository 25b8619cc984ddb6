"""The simulated device driver Sim: creation, plugging into a simulated master and unplugging, with the
registries that hold it, the read switches of the driver options and the port events a real master
reports when a device arrives, is the wrong one or is lost."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix
from sim_device_world import DsCfg, Ev, Mode, described

Insp = F.IoddMasterDriver.InspectionLevel
IOL11 = F.IoddMasterDriver.IolVersion.IOL_11


def unplugged_list(base):
    return base._simUnassignedDeviceDrivers


def where(sim, base):
    """(master address while plugged in, port, in the unplugged list, core plugged in)."""
    plugged = sim.core._pluggedin
    if plugged:
        assert sim.master.core._simDeviceDrivers.get(sim.port) is sim
    return sim.master.address if plugged else None, sim.port, sim in unplugged_list(base), plugged


def events(master, port):
    return [(r[0], r[2]) for r in (master.events[port] or [])]


# --------------------------------------------------------------------------------------------- creation


def test_made_with_a_port_it_is_plugged_in_there(new_master, new_device, sim_base, recording_logger):
    master = new_master()
    iodd = Varnix(DEMO_IODD)
    iodd._logger = recording_logger
    sim = new_device(iodd, master, 2)
    assert where(sim, sim_base) == ("m", 2, False, True)
    assert master.core._simDevices[2] is iodd and sim.core._masterBak is None
    assert (sim.core.master, sim.core.port) == (master, 2)
    assert any(line.endswith('INFO: Attached simulation device to master "m".') for line in recording_logger.lines)


def test_made_without_a_port_it_waits_unplugged(new_master, new_device, sim_base):
    sim = new_device(DEMO_IODD, new_master(), None)
    assert where(sim, sim_base)[2:] == (True, False)
    assert sim.iodd in sim_base.getUnpluggedSimDevices()


def test_content_is_neither_registered_nor_plugged_and_cannot_be_plugged(new_master, sim_base):
    master = new_master()
    sim = M.Sim(master, 1, Varnix(DEMO_IODD), sim_base, True)
    assert sim not in unplugged_list(sim_base) and not sim.pluggedin()
    with pytest.raises(Tessaly.DriverException, match="^Simulation device not found$"):
        sim.plugin()
    assert master.core._simDeviceDrivers == {} and not sim.pluggedin()


MAKERS = {
    "master": lambda master, port, iodd, base: master.createSimDevice(port, iodd),
    "constructor": lambda master, port, iodd, base: M.Sim(master, port, iodd, base),
    "caller": lambda master, port, iodd, base: iodd.createSimDevice(master, port, base),
}


@pytest.mark.parametrize("make", MAKERS.values(), ids=MAKERS.keys())
def test_every_way_of_making_a_device_gives_one_the_master_reaches(new_master, sim_base, make):
    master = new_master()
    iodd = Varnix(DEMO_IODD)
    sim = make(master, 1, iodd, sim_base)
    assert iodd._simdrv is sim and iodd._dev is sim
    assert sim.connect() is True
    sim.setReadProcessData(b"\x00\x07\x00\x00")
    assert bytes(master.readProcessData(1, sim.stat)) == b"\x00\x07\x00\x00"
    assert master.read(1, 64, 0, sim.stat) == (500).to_bytes(2, "big")
    assert master.getDeviceInfo(1)["productId"] == "QDT-100"
    assert master.getStatusPdInvalid(1) == sim.getStatusPdInvalid()
    assert sim_base.getUnpluggedSimDevices(True) == []


def test_the_master_finds_a_device_through_its_caller_objects_link(new_master, sim_base):
    """The master reaches a port's device only through the caller object's `_simdrv` and `_dev`, which
    nothing but the device's constructor sets: left unset, the master's device listing failed."""
    master = new_master()
    iodd = Varnix(DEMO_IODD)
    sim = M.Sim(master, 1, iodd, sim_base)
    assert [record[2] for record in master.getDevices()] == [1]  # the port of each record
    iodd._simdrv = iodd._dev = None  # a device made without the link
    try:
        with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'port'"):
            master.getDevices()
    finally:
        iodd._simdrv = iodd._dev = sim


def test_one_caller_object_stands_for_one_device(new_master, sim_base):
    # the master finds a port's device through the caller object: a second device of the same object
    # would answer for the first one's port
    master = new_master()
    iodd, other = Varnix(DEMO_IODD), Varnix(DEMO_IODD)
    first, second = master.createSimDevice(0, iodd), master.createSimDevice(1, other)
    for sim, value in ((first, 1), (second, 2)):
        sim.connect()
        sim.setReadProcessData(bytes([0, value, 0, 0]))
    for make in MAKERS.values():
        with pytest.raises(Tessaly.VarnixException, match=r"^IODD object carries a device already \(at m port 0\)"):
            make(master, 2, iodd, sim_base)
    assert master.getSimDevicePorts() == [0, 1] and sim_base.getUnpluggedSimDevices() == []
    assert iodd._simdrv is first and iodd._dev is first
    assert [bytes(master.readProcessData(p, first.stat)) for p in (0, 1)] == [b"\x00\x01\x00\x00", b"\x00\x02\x00\x00"]
    master.removeSimDevice(first, True)  # a removed device frees its caller object
    assert master.createSimDevice(2, iodd) is iodd._simdrv


@pytest.mark.parametrize("make", [lambda master, iodd: M.Sim(master, 2, iodd),  # port taken
                                  lambda master, iodd: master.createSimDevice(-1, iodd)])  # refused when added
def test_a_device_that_fails_to_plug_waits_unplugged_with_its_caller_object(new_master, sim_base, make):
    master = new_master()
    master.createSimDevice(2, Varnix(DEMO_IODD))
    iodd = Varnix(DEMO_IODD)
    with pytest.raises(Tessaly.DriverException, match="already connected|Port out of range"):
        make(master, iodd)
    orphan = iodd._simdrv
    assert orphan is iodd._dev and where(orphan, sim_base)[2:] == (True, False)
    assert sim_base.getUnpluggedSimDevices(True) == [] and sim_base.getUnpluggedSimDevices(False) == [iodd]
    orphan.plugin(master, 3)
    assert master.getSimDevices(3) is iodd and sim_base.getUnpluggedSimDevices() == []


@pytest.mark.parametrize("attempt", [lambda iodd, master, base: iodd.createSimDevice(master, 2, base),
                                     lambda iodd, master, base: iodd.connect(master, 2)], ids=["create", "connect"])
def test_a_failed_attempt_of_the_caller_object_leaves_it_free(new_master, sim_base, attempt):
    master = new_master()
    master.createSimDevice(2, Varnix(DEMO_IODD))
    iodd = Varnix(DEMO_IODD)
    with pytest.raises(Tessaly.DriverException, match="already connected"):
        attempt(iodd, master, sim_base)
    assert (iodd._simdrv, iodd._dev) == (None, None) and sim_base.getUnpluggedSimDevices() == []
    sim = iodd.createSimDevice(master, 3, sim_base)
    assert master.getSimDevices(3) is iodd and iodd._simdrv is sim


# --------------------------------------------------------------------------------------------- choice of master and port


def test_without_address_the_only_master_and_its_lowest_free_port(new_master, new_device, sim_base):
    master = new_master()
    new_device(DEMO_IODD, master, 0)
    sim = new_device(DEMO_IODD)
    sim.plugin()
    assert where(sim, sim_base) == ("m", 1, False, True)


@pytest.mark.parametrize("masters", [0, 2])
def test_without_address_exactly_one_master_must_exist(new_master, new_device, sim_base, masters):
    for k in range(masters):
        new_master("m%d" % k)
    sim = new_device(DEMO_IODD)
    with pytest.raises(Tessaly.VarnixException, match="^Only one simulation master allowed without specifying address.$"):
        sim.plugin()
    assert where(sim, sim_base) == (None, None, True, False)


def test_unplugged_it_returns_to_its_master_and_port(new_master, new_device, sim_base):
    new_master("other")
    sim = new_device(DEMO_IODD, new_master("m"), 3)
    sim.unplug()
    assert where(sim, sim_base) == (None, 3, True, False) and sim.core._masterBak.address == "m"
    sim.plugin()
    assert where(sim, sim_base) == ("m", 3, False, True)


def test_a_taken_port_keeps_it_unplugged(new_master, new_device, sim_base):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 3)
    sim.unplug()
    other = new_device(DEMO_IODD, master, 3)
    with pytest.raises(Tessaly.DriverException, match="already connected"):
        sim.plugin()
    assert where(sim, sim_base) == (None, 3, True, False)
    assert master.core._simDeviceDrivers[3] is other


def test_another_master_gives_its_lowest_free_port(new_master, new_device, sim_base):
    a, b = new_master("a"), new_master("b")
    new_device(DEMO_IODD, b, 0)
    sim = new_device(DEMO_IODD, a, 3)
    sim.unplug()
    sim.plugin(address="b")
    assert where(sim, sim_base) == ("b", 1, False, True)
    sim.unplug()
    sim.plugin(a, 2)
    assert where(sim, sim_base) == ("a", 2, False, True)


def test_a_removed_last_master_is_not_returned_to(new_master, new_device, sim_base):
    sim = new_device(DEMO_IODD, new_master("a"), 3)
    sim.unplug()
    sim_base.removeSimMasterDriver("a", True)
    new_master("b")
    sim.plugin()
    assert where(sim, sim_base) == ("b", 3, False, True)


@pytest.mark.parametrize("address, error", [("nowhere", 'Simulation master "nowhere" not found.'),
                                            (None, "Simulation device already plugged in: m port 1. Unplug first.")])
def test_refused_pluggings_change_nothing(new_master, new_device, sim_base, address, error):
    sim = new_device(DEMO_IODD, new_master(), 1)
    if address is not None:
        sim.unplug()
    before = where(sim, sim_base)
    with pytest.raises(Tessaly.VarnixException) as info:
        sim.plugin(address)
    assert str(info.value) == error and where(sim, sim_base) == before


def test_an_invalid_device_cannot_be_plugged(new_master, new_device, sim_base):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 1)
    master.removeSimDevice(sim)
    with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
        sim.plugin()
    other = new_device(DEMO_IODD)
    sim_base.close()
    with pytest.raises(Tessaly.DriverException, match="invalid"):
        other.plugin("m")


# --------------------------------------------------------------------------------------------- options


@pytest.mark.parametrize("sim_options, defaults, zeros", [
    ({}, True, True), ({"noDefaults": True}, False, True), ({"noZeroInit": True}, True, False),
])
def test_read_switches_come_from_the_sim_options_at_every_plugging(new_master, new_device, sim_options, defaults, zeros):
    iodd = Varnix(DEMO_IODD)
    iodd.driverOptions = {"general": {}, "Sim": dict(sim_options)}
    sim = new_device(iodd, new_master(), 1)
    assert (sim.core.readDefaultIfEmpty, sim.core.readZeroIfEmpty) == (defaults, zeros)
    sim.unplug()
    iodd.driverOptions = {"sim": {"noDefaults": True, "noZeroInit": True}}
    sim.plugin()
    assert (sim.core.readDefaultIfEmpty, sim.core.readZeroIfEmpty) == (False, False)


# --------------------------------------------------------------------------------------------- port configuration and events


@pytest.mark.parametrize("mode, vid, did, event", [
    ("RIR", 65000, 54017, (0x10, Ev.EventMode.DISAPPEARED)),
    ("STD", 65000, 54017, (0x1800, Ev.EventMode.DISAPPEARED)),
    ("RIR", 1, 54017, (0x43, Ev.EventMode.APPEARED)),
    ("STD", 1, 1, (0x1802, Ev.EventMode.APPEARED)),
    ("RIR", 65000, 1, (0x44, Ev.EventMode.APPEARED)),
    ("STD", 65000, 1, (0x1803, Ev.EventMode.APPEARED)),
])
def test_plugging_into_an_inspected_port(new_master, new_device, mode, vid, did, event):
    master = new_master(mode=mode)
    master.setPortConfig(1, Mode.OPERATE, None, None, None, DsCfg.DISABLED, IOL11, Insp.IDENTICAL, vid, did)
    before = events(master, 1)
    new_device(DEMO_IODD, master, 1)
    assert events(master, 1) == before + [event]
    assert master.events[1][-1][1] == Ev.EventType.ERROR


def test_an_active_port_takes_the_device_lengths(new_master, new_device):
    master = new_master()
    master.core.pdOut[1] = bytearray(b"\x09")
    sim = new_device(DEMO_IODD, master, 1)
    assert (master.core._cfgPdInBytes[1], master.core._cfgPdOutBytes[1]) == (4, 2)
    assert master.core.pdOut[1] == bytearray(2)
    assert events(master, 1)[-1] == (0x10, Ev.EventMode.DISAPPEARED)
    assert sim.core.pdOutByteLength == 2


@pytest.mark.parametrize("portMode", [Mode.INACTIVE, Mode.SIO_INPUT, Mode.SIO_OUTPUT])
def test_an_inactive_or_sio_port_raises_no_event(new_master, new_device, portMode):
    master = new_master()
    master.setPortConfig(1, portMode, None, 7, 5)
    before = events(master, 1)
    new_device(DEMO_IODD, master, 1)
    assert events(master, 1) == before
    assert (master.core._cfgPdInBytes[1], master.core._cfgPdOutBytes[1]) == (7, 5)


def test_a_device_without_output_leaves_the_output_image(new_master, new_device):
    master = new_master()
    master.core.pdOut[1] = bytearray(b"\x09")
    new_device(described(_pdOutLen=0), master, 1)
    assert master.core.pdOut[1] == bytearray(b"\x09")


# --------------------------------------------------------------------------------------------- unplugging


def test_unplugging_a_connected_device_needs_force(new_master, new_device, sim_base, recording_logger):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 1)
    sim.iodd._logger = recording_logger
    sim.connect()
    before = events(master, 1)
    with pytest.raises(Tessaly.VarnixException, match="active connection: m port 1"):
        sim.unplug()
    assert where(sim, sim_base) == ("m", 1, False, True)
    sim.unplug(force=True)
    assert where(sim, sim_base) == (None, 1, True, False) and sim.connected()
    assert events(master, 1) == before + [(0x10, Ev.EventMode.APPEARED)]
    assert master.core.pdOut[1] == bytearray(1)
    assert recording_logger.lines[-1].endswith('INFO: Detached simulation device from master "m".')
    sim.disconnect()


def test_unplugging_an_unconnected_device_raises_no_event(new_master, new_device):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 1)
    before = events(master, 1)
    sim.unplug()
    assert events(master, 1) == before
    with pytest.raises(Tessaly.VarnixException, match="^Simulation device already unplugged$"):
        sim.unplug()


def test_a_failing_master_leaves_the_device_plugged_and_unlisted(new_master, new_device, sim_base, monkeypatch):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 1)

    def refuse(simdrv):
        raise Tessaly.DriverException("master refuses")

    monkeypatch.setattr(master.core, "_unplugSimDevice", refuse)
    with pytest.raises(Tessaly.DriverException, match="master refuses"):
        sim.unplug()
    assert where(sim, sim_base) == ("m", 1, False, True)


# --------------------------------------------------------------------------------------------- queries


def test_queries_answer_from_the_core(new_master, new_device, sim_base):
    sim = new_device(DEMO_IODD, new_master(), 1)
    assert (sim.isValid(), sim.pluggedin(), sim.checkValid(), sim.isSimDevice()) == (True, True, None, True)
    assert sim.matchIdentifier("quorvel.*") and not sim.matchIdentifier("quorvel")
    assert sim.matchIdentifier("qdt-100", [19]) and not sim.matchIdentifier("qdt-100", [18])
    sim_base.close()
    assert sim.isValid() is False
