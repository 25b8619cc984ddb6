"""The whole road: the caller object drives a simulated device through its driver Sim, the simulated
master driver, the simulated master core and the device core, for parameters, process data, digital
and SIO I/O, events and data storage."""
import socket

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from sim_device_world import DsCfg, Ev, Mode, registry
from waiting import wait_until

PORT = 2
DsCmd = F.IoddMasterDriver.DataStorageCmd


@pytest.fixture
def road(caller, new_master, sim_base):
    """The registered demo caller object with its simulated device at port 2 of master "m", connected
    by the caller; disconnected again afterwards."""
    master = new_master()
    sim = caller.createSimDevice(master, PORT, sim_base)
    assert caller.connect() is True
    yield caller, sim, master
    if caller.connected:
        caller.disconnect()


def test_connecting_reads_page1_through_the_master(road):
    caller, sim, master = road
    assert registry.getPortDriver("m", PORT) is sim
    assert registry.getConnectedDev(("m", PORT)) is caller
    assert (sim.vendorId, sim.deviceId, sim.pdInByteLength, sim.pdOutByteLength) == (65000, 54017, 4, 2)
    assert caller._readPage1()["Min Cycle Time"] == "2.3ms"
    assert sim.getMasterInfo()["Address"] == "m"
    assert sim.getDeviceInfo()["productId"] == "QDT-100"


def test_parameters(road):
    caller, sim, master = road
    stat = sim.stat
    seen = []
    sim.setWriteCallback(64, 0, lambda *args: seen.append(args))
    assert master.read(PORT, 64, 0, stat) == (500).to_bytes(2, "big")
    assert master.write(PORT, 64, 0, (300).to_bytes(2, "big"), stat) == 0
    assert (caller.read("V_SwitchPoint"), sim.read(64)) == (300, (300).to_bytes(2, "big"))
    assert seen == [("m", PORT, 64, 0, (300).to_bytes(2, "big"))]
    with pytest.raises(Tessaly.IOLinkException) as info:
        master.read(PORT, 999, 0, stat)
    assert (info.value.message, info.value.code) == ("Index not available", 0x8011)
    with pytest.raises(Tessaly.IOLinkException) as info:
        master.write(PORT, 2, 0, b"\x81", stat)
    assert info.value.code == 0x8035
    master.write(PORT, 2, 0, b"\x80", stat)
    assert caller.read("V_SwitchPoint") == 500


class Overridden(Exception):
    """Raised by an override on the road: proves the override was the one called."""


@pytest.mark.parametrize(
    "owner, name, operation",
    [
        ("core", "read", "read"),
        ("core", "checkValid", "read"),
        ("core", "_isBlobCh", "read"),
        ("caller", "_getIndexVar", "read"),
        ("caller", "_getVariableEx", "read"),
        ("caller", "_getDefaultValue", "read"),
        ("caller", "_getWriteData", "read"),
        ("core", "readProcessData", "readProcessData"),
        ("core", "checkValid", "readProcessData"),
    ],
)
def test_python_overrides_on_the_road_take_effect(road, owner, name, operation):
    caller, sim, master = road
    target = sim.core if owner == "core" else caller
    base = type(target)

    def override(self, *args, **kwargs):
        raise Overridden(name, args, kwargs)

    def run():
        return sim.readProcessData() if operation == "readProcessData" else sim.read(64)

    expected = run()
    target.__class__ = type("Derived", (base,), {name: override})
    try:
        with pytest.raises(Overridden) as info:
            run()
    finally:
        target.__class__ = base
    assert info.value.args[0] == name
    assert run() == expected


def test_a_read_answers_what_the_overrides_give(road):
    caller, sim, master = road
    from bitstring import BitArray

    class Core(type(sim.core)):
        def read(self, index, subIdx=0, simAccessRightsCheck=True, data=None):
            return b"core:" + super().read(index, subIdx, simAccessRightsCheck, data)

    class Caller(type(caller)):
        def _getWriteData(self, index, subIdx, value, allowUndefinedValues=False, doLog=True):
            bits, var, elem = super()._getWriteData(index, subIdx, value + 1, allowUndefinedValues, doLog)
            return BitArray(bits), var, elem

    assert sim.read(64) == (500).to_bytes(2, "big")
    coreClass, callerClass = type(sim.core), type(caller)
    sim.core.__class__, caller.__class__ = Core, Caller
    try:
        assert sim.read(64) == b"core:" + (501).to_bytes(2, "big")
    finally:
        sim.core.__class__, caller.__class__ = coreClass, callerClass
    assert sim.read(64) == (500).to_bytes(2, "big")


def test_block_parameters_through_the_master(road):
    caller, sim, master = road
    stat = sim.stat
    sim.setBlockParamWriteCheckDataCallback(lambda view: view.read("V_SwitchPoint") < 900)
    for value in (950, 400):
        master.write(PORT, 2, 0, b"\x03", stat)
        master.write(PORT, 64, 0, value.to_bytes(2, "big"), stat)
        assert caller.read(64) == 500
        master.write(PORT, 2, 0, b"\x04", stat)
    assert caller.read(64) == 400


def test_process_data(road):
    caller, sim, master = road
    stat = sim.stat
    sim.setReadProcessData([b"\x00\x01\x00\x00", b"\x00\x02\x00\x00"])
    assert [bytes(master.readProcessData(PORT, stat)) for _ in range(3)] == [
        b"\x00\x01\x00\x00", b"\x00\x02\x00\x00", b"\x00\x02\x00\x00"]
    master.writeProcessData(PORT, b"\x12\x34", stat)
    assert bytes(sim.getWriteProcessData()) == b"\x12\x34"
    sim.writeProcessData(b"\x56\x78")
    assert bytes(master.getWriteProcessData(PORT, stat)) == b"\x56\x78"
    sim.setReadProcessData(b"\x00\x09\x00\x00")
    assert bytes(master.transferProcessData(PORT, b"\x00\x01", stat)) == b"\x00\x09\x00\x00"
    assert bytes(sim.getWriteProcessData()) == b"\x00\x01"
    assert caller._parseProcessDataIn(sim.readProcessData())["Temperature"] == 9


SWITCH_POINT = (500).to_bytes(2, "big")
PD_IN = b"\x00\x07\x00\x00"

# (class, a step the road asks of it, what the caller does, the answer): each step is asked through
# Python, so an override of it (in a subclass or on the class) is the one that runs.
OVERRIDDEN_STEPS = [
    ("Sim", "_checkComm", lambda sim, master: sim.read(64), SWITCH_POINT),
    ("SimCore", "checkValid", lambda sim, master: sim.read(64), SWITCH_POINT),
    ("SimMasterDriver", "_checkComm", lambda sim, master: master.read(PORT, 64, 0, sim.stat), SWITCH_POINT),
    ("SimMasterCore", "checkValid", lambda sim, master: master.read(PORT, 64, 0, sim.stat), SWITCH_POINT),
    ("SimCore", "checkValid", lambda sim, master: master.read(PORT, 64, 0, sim.stat), SWITCH_POINT),
    ("SimMasterDriver", "_checkComm", lambda sim, master: master.readProcessData(PORT, sim.stat), PD_IN),
    ("SimMasterCore", "checkValid", lambda sim, master: master.readProcessData(PORT, sim.stat), PD_IN),
    ("SimMasterCore", "getSimDevicePorts", lambda sim, master: master.readProcessData(PORT, sim.stat), PD_IN),
    ("SimCore", "checkValid", lambda sim, master: master.readProcessData(PORT, sim.stat), PD_IN),
]


@pytest.mark.parametrize("cls, step, operation, answer", OVERRIDDEN_STEPS,
                         ids=[f"{row[0]}.{row[1]}-{i}" for i, row in enumerate(OVERRIDDEN_STEPS)])
def test_overridden_steps_of_the_road_are_the_ones_that_run(road, monkeypatch, cls, step, operation, answer):
    caller, sim, master = road
    sim.setReadProcessData(PD_IN)
    original = getattr(getattr(M, cls), step)
    seen = []

    def override(self, *args):
        seen.append(args)
        return original(self, *args)

    monkeypatch.setattr(getattr(M, cls), step, override)
    assert bytes(operation(sim, master)) == answer
    assert seen


def test_digital_and_sio_io(road):
    caller, sim, master = road
    stat = sim.stat
    sim.setReadDigitalInput((1, 0))
    assert [master.readDigitalInput(PORT, stat), sim.readDigitalInput(), sim.readDigitalInput()] == [1, 0, 0]
    sim.writeDigitalOutput(1)
    assert (sim.getWriteDigitalOutput(), master.getWriteDigitalOutput(PORT, stat)) == (1, 1)
    sim.setReadSioInput(5)
    assert (master.readSioInput(PORT, stat), sim.readSioInput()) == (5, 5)
    sim.writeSioOutput(1)
    assert master.getWriteSioOutput(PORT, stat) == 1


def test_events(road):
    caller, sim, master = road
    while caller.readEvent() is not None:  # the plugging left its port event
        pass
    assert not sim.getStatusEventAvailable()
    sim.triggerEvent(0x8C10, Ev.EventType.WARNING, Ev.EventMode.APPEARED, Ev.EventSource.DEVICE)
    assert sim.getStatusEventAvailable()
    event = caller.readEvent()
    assert (event.port, event.code, event.mode) == (PORT, 0x8C10, "APPEARED")
    sim.triggerEvent(0x1800, Ev.EventType.ERROR, Ev.EventMode.DISAPPEARED, Ev.EventSource.DEVICE, 0.05)
    wait_until(sim.getStatusEventAvailable, what="the delayed event")
    assert caller.readEvent().code == 0x1800


def test_events_of_unplugging_and_plugging(road):
    caller, sim, master = road
    while caller.readEvent() is not None:
        pass
    sim.unplug(force=True)
    sim.plugin()
    codes = [(r[0], r[2]) for r in master.events[PORT]]
    assert codes == [(0x10, Ev.EventMode.APPEARED), (0x10, Ev.EventMode.DISAPPEARED)]
    caller.disconnect()
    assert registry.getPorts("m") == {}


def test_data_storage_upload_and_download(road):
    caller, sim, master = road
    stat = sim.stat
    master.setPortConfig(PORT, Mode.OPERATE, None, None, None, DsCfg.UPLOAD_DOWNLOAD)
    master.write(PORT, 64, 0, (300).to_bytes(2, "big"), stat)
    master.write(PORT, 2, 0, b"\x05", stat)
    vid, did, checksum = master.getDataStorage(PORT)[:3]
    assert (vid, did) == (65000, 54017)
    assert checksum == caller.dataStorage.checksum == int.from_bytes(master.read(PORT, 3, 4, stat), "big")
    assert master.events[PORT][-1][0] == 0x33
    master.write(PORT, 64, 0, (700).to_bytes(2, "big"), stat)
    assert caller.dataStorage.checksum != checksum
    master.dataStorageCommand(PORT, DsCmd.DOWNLOAD, caller)
    assert caller.read(64) == 300 and caller.dataStorage.checksum == checksum
    assert sim.core._dsState == 0


def test_process_data_variables_answer_the_process_data_exchanged(road):
    """Indexes 40 and 41 (ProcessDataInput, ProcessDataOutput) read the last valid process data of the
    PDin and PDout channels, as the IO-Link Interface and System Specification V1.1.2 (table B.8) has
    them, not a stored value or the description's default."""
    caller, sim, master = road
    stat = sim.stat
    assert bytes(master.read(PORT, 40, 0, stat)) == bytes(4) and bytes(master.read(PORT, 41, 0, stat)) == bytes(2)
    first, second = b"\x00\x10\x01\x01", b"\x00\x20\x00\x00"
    master.setReadProcessData(PORT, [first, second])
    assert bytes(master.read(PORT, 40, 0, stat)) == first  # before any read: the first sample
    master.readProcessData(PORT, stat)
    master.readProcessData(PORT, stat)
    # the sample handed out last, and reading it does not step the sequence on
    assert caller.read(40) == caller._parseProcessDataIn(second) == {"Temperature": 32, "Status": 0, "Switch": False}
    assert bytes(master.readProcessData(PORT, stat)) == second
    master.writeProcessData(PORT, b"\x12\x34", stat)
    assert bytes(master.read(PORT, 41, 0, stat)) == b"\x12\x34"


def test_process_data_in_variable_of_a_function_source_repeats_its_last_call(road):
    caller, sim, master = road
    calls = []
    sim.setReadProcessData(lambda n: (calls.append(n) or bytes([0, 0, 0, n]), False))
    sim.readProcessData()
    sim.readProcessData()
    assert bytes(master.read(PORT, 40, 0, sim.stat)) == b"\x00\x00\x00\x01"
    assert calls == [0, 1, 1] and sim.core.pdIndex == 1


def test_data_storage_download_with_a_refused_entry_writes_the_others_and_fails(road):
    caller, sim, master = road
    stat = sim.stat
    master.setPortConfig(PORT, Mode.OPERATE, None, None, None, DsCfg.ENABLED)
    master.dataStorageCommand(PORT, DsCmd.UPLOAD, caller)
    _, _, _, indexList, data, _ = master.getDataStorage(PORT)
    assert indexList[1:3] == [(64, 0), (65, 0)]
    data[64][0] = (2000).to_bytes(2, "big")  # beyond the switch point's range: the device refuses it
    caller.write(64, 0, 700)
    caller.write(65, 0, 2)
    events = len(master.events[PORT] or [])
    with pytest.raises(Tessaly.VarnixException) as info:
        master.dataStorageCommand(PORT, DsCmd.DOWNLOAD, caller)
    assert [(i, s, e.code) for i, s, e in info.value.refused] == [(64, 0, 0x8030)]
    assert str(info.value).startswith("Data storage download: 1 of %d entries refused: index 64 sub-index 0: "
                                      % len(indexList))
    # the entries after the refused one are written, and the device is not left inside the download
    assert caller.read(65) == 1 and caller.read(64) == 700
    assert sim.core._dsState == sim.core.ParamState.INACTIVE
    assert len(master.events[PORT] or []) == events  # no "download done" for a failed download


def _unplug_device(sim, master):
    sim.unplug(force=True)


def _unplug_master(sim, master):
    master.unplug(force=True)


def _unplug_both(sim, master):
    master.unplug(force=True)
    sim.unplug(force=True)


def _caller_disconnects_twice(caller, master):
    caller.disconnect()
    caller.disconnect()
    master.disconnect()


def _master_disconnects_with_force(caller, master):
    master.disconnect(force=True)
    caller.disconnect()


@pytest.mark.parametrize("unplug", [_unplug_device, _unplug_master, _unplug_both])
@pytest.mark.parametrize("disconnect", [_caller_disconnects_twice, _master_disconnects_with_force])
def test_disconnect_after_a_forced_unplug_leaves_everything_disconnected(road, unplug, disconnect, monkeypatch):
    caller, sim, master = road
    forgotten = []
    remove = registry.removeConnectedDev
    monkeypatch.setattr(registry, "removeConnectedDev", lambda name: forgotten.append(name) or remove(name))
    unplug(sim, master)
    assert caller.port is None or unplug is _unplug_master  # an unplugged device has no master of its own
    disconnect(caller, master)
    # the caller forgets the name it was registered under, never None
    assert forgotten and set(forgotten) == {("m", PORT)}
    assert not caller.connected and not sim.connected() and not master.connected()
    assert registry.getPorts("m") == {} and registry.getConnectedDev(("m", PORT)) is None
    assert not registry.checkActiveMasterDriver("m")
    assert caller.disconnect() is None


def test_a_simulated_master_never_looks_up_or_pings_its_name(caller, sim_base, new_master, monkeypatch):
    lookups = []

    def refuse(name):
        def call(*args, **kwargs):
            lookups.append((name, args))
            raise AssertionError("%s%r for a simulated master" % (name, args))

        return call

    for name in ("getaddrinfo", "gethostbyname", "gethostbyname_ex", "gethostbyaddr", "getnameinfo"):
        monkeypatch.setattr(socket, name, refuse("socket." + name))
    monkeypatch.setattr(F.icmplib, "ping", refuse("icmplib.ping"))
    master = new_master("sim", connect=False)
    master.connect()
    caller.createSimDevice(master, PORT, sim_base)
    assert caller.connect() is True
    assert master.reconnect() is None
    master.unplug(force=True)
    with pytest.raises(Tessaly.DriverException, match="^Master not found: sim"):
        master.reconnect()
    master.plugin()
    assert master.reconnect() is None and caller.read(64) == 500
    caller.disconnect()
    master.disconnect()
    assert lookups == []
