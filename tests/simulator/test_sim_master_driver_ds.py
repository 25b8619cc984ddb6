"""The simulated master driver's data storage: upload, download and clear per port configuration and
event mode, the identity of a download's target, and the set the master keeps per port."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.varnix import DEMO_IODD, Varnix
from sim_master_world import Ev, FakeSim, Mode

DS = F.IoddMasterDriver.DataStorageCfg
CMD = F.IoddMasterDriver.DataStorageCmd
VID, DID = 65000, 54017  # the demo device's identity
NOTE = (Ev.EventType.NOTIFICATION, Ev.EventMode.SINGLE_SHOT, Ev.EventSource.MASTER)


def ds_device(master, port, checksum=0x11223344, vendorId=VID, deviceId=DID):
    """A device of the demo description whose parameters of the data-storage set have values."""
    dev = FakeSim(iodd=Varnix(DEMO_IODD), vendorId=vendorId, deviceId=deviceId).plugin(master, port)
    for n, (index, subIdx) in enumerate(dev.iodd._dsIndexes):
        dev.core.data[(index, subIdx)] = bytes([n + 1, 0xA0])
    dev.core.data[(3, 4)] = checksum.to_bytes(4, "big")
    dev.core.data[(3, 0)] = b"\x00ds0"
    return dev


def configure(master, port, dsCfg):
    master.setPortConfig(port, Mode.OPERATE, dsCfg=dsCfg)


def events(master):
    found = []
    while True:
        port, record, _ = master.readEvent()
        if record is None:
            return found
        found.append((port, record[0], record[1:4]))


def uploaded_set(dev):
    data = {index: {subIdx: dev.core.data[(index, subIdx)]} for index, subIdx in dev.iodd._dsIndexes}
    return (VID, DID, 0x11223344, dev.iodd._dsIndexes, data, b"\x00ds0")


@pytest.fixture
def ds_master(make_master):
    """Makes a connected two-port master of an event mode."""

    def make(mode="RIR"):
        master = make_master(numPorts=2, mode=mode)
        master.connect(check=True)
        return master

    return make


# --------------------------------------------------------------------------------------------- upload


@pytest.mark.parametrize("mode, code", [("RIR", 0x33), ("STD", 0xFF27), ("IFM", None)])
def test_upload_stores_the_device_set_and_notifies(ds_master, mode, code):
    master = ds_master(mode)
    dev = ds_device(master, 1)
    configure(master, 1, DS.ENABLED)
    assert master.dataStorageCommand(1, CMD.UPLOAD) is None
    assert master.getDataStorage(1) == uploaded_set(dev)
    assert events(master) == ([] if code is None else [(1, code, NOTE)])


@pytest.mark.parametrize("cmd", [CMD.UPLOAD, CMD.DOWNLOAD, 1, 2])
def test_disabled_data_storage_moves_nothing(ds_master, cmd):
    master = ds_master()
    dev = ds_device(master, 0)
    master.setDataStorage(0, VID, DID, 1, [], {}, 0)
    master.dataStorageCommand(0, cmd)
    assert master.getDataStorage(0) == (VID, DID, 1, [], {}, 0) and dev.core.writes == [] and events(master) == []


@pytest.mark.parametrize("cmd", [CMD.CLEAR, CMD.DOWNLOAD, CMD.UPLOAD, 7])
def test_an_empty_up_or_download_port_uploads_whatever_was_asked(ds_master, cmd):
    master = ds_master()
    dev = ds_device(master, 0)
    configure(master, 0, DS.UPLOAD_DOWNLOAD)
    master.dataStorageCommand(0, cmd)
    assert master.getDataStorage(0) == uploaded_set(dev) and events(master) == [(0, 0x33, NOTE)]
    # a set is held now: the clear runs as asked
    master.dataStorageCommand(0, CMD.CLEAR)
    assert master.core._dataStorage[0] is None and events(master) == [(0, 0x28, NOTE)]


def test_a_failed_device_read_stores_nothing(ds_master):
    master = ds_master()
    dev = ds_device(master, 0)
    del dev.core.data[(64, 0)]
    configure(master, 0, DS.ENABLED)
    with pytest.raises(Tessaly.IOLinkException):
        master.dataStorageCommand(0, CMD.UPLOAD)
    assert master.core._dataStorage[0] is None and events(master) == []


# --------------------------------------------------------------------------------------------- download


@pytest.mark.parametrize("mode, code", [("RIR", 0x28), ("STD", None)])
def test_download_of_the_device_checksum_writes_nothing(ds_master, mode, code):
    master = ds_master(mode)
    dev = ds_device(master, 1)
    configure(master, 1, DS.ENABLED)
    master.setDataStorage(1, VID, DID, 0x11223344, [(64, 0)], {64: {0: b"\x09\x09"}}, b"")
    master.dataStorageCommand(1, CMD.DOWNLOAD)
    assert dev.core.writes == [] and events(master) == ([] if code is None else [(1, code, NOTE)])


@pytest.mark.parametrize("mode, code", [("RIR", 0x32), ("STD", None), ("IFM", None)])
def test_download_writes_a_set_of_another_checksum_back(ds_master, mode, code, monkeypatch):
    master = ds_master(mode)
    dev = ds_device(master, 1, checksum=0x55)
    configure(master, 1, DS.DOWNLOAD)
    indexList, data = [(64, 0), (65, 0)], {64: {0: b"\x09\x09"}, 65: {0: b"\x08\x08"}}
    master.setDataStorage(1, VID, DID, 0x11223344, indexList, data, b"zero")
    generated = []
    genDs = dev.iodd.master.dataStorage._genDs
    monkeypatch.setattr(dev.iodd.master.dataStorage, "_genDs", lambda *a: generated.append(a) or genDs(*a))
    caller = object()
    master.dataStorageCommand(1, CMD.DOWNLOAD, caller)
    assert generated == [(data, caller, indexList, 0x11223344, VID, DID, 1, None, b"zero")]
    assert dev.core.writes == [(3, 1, b"\x03"), (64, 0, b"\x09\x09"), (65, 0, b"\x08\x08"), (3, 1, b"\x04")]
    assert master.getDataStorage(1)[2] == 0x11223344
    assert events(master) == ([] if code is None else [(1, code, NOTE)])


@pytest.mark.parametrize("vid, did", [(VID + 1, DID), (VID, DID + 1)])
def test_download_of_another_identity_is_refused_by_the_device(ds_master, vid, did):
    master = ds_master()
    dev = ds_device(master, 0, checksum=0x55)
    configure(master, 0, DS.ENABLED)
    stored = (vid, did, 0x11223344, [(64, 0)], {64: {0: b"\x09\x09"}}, b"")
    master.setDataStorage(0, *stored)
    # the master hands the set on; the device's refusal reaches the caller instead of a silent skip
    with pytest.raises(Tessaly.VarnixException, match="does not fit the device"):
        master.dataStorageCommand(0, CMD.DOWNLOAD)
    assert dev.core.writes == [] and events(master) == [] and master.getDataStorage(0) == stored


def test_download_with_nothing_stored_or_a_failing_write_raises_no_event(ds_master, monkeypatch):
    master = ds_master()
    dev = ds_device(master, 0, checksum=0x55)
    configure(master, 0, DS.ENABLED)
    master.dataStorageCommand(0, CMD.DOWNLOAD)
    assert dev.core.writes == [] and events(master) == []
    stored = (VID, DID, 0x11223344, [(99, 0)], {99: {0: b"\x01"}}, b"")
    master.setDataStorage(0, *stored)
    with pytest.raises(Tessaly.VarnixException) as info:
        master.dataStorageCommand(0, CMD.DOWNLOAD)
    assert [(i, s, type(e)) for i, s, e in info.value.refused] == [(99, 0, Tessaly.IOLinkException)]
    assert master.getDataStorage(0) == stored and events(master) == []
    # index 99 was refused, and the download is ended all the same
    assert dev.core.writes == [(3, 1, b"\x03"), (3, 1, b"\x04")]


# --------------------------------------------------------------------------------------------- clear and other


@pytest.mark.parametrize("mode, plugged, code", [("RIR", True, 0x28), ("RIR", False, None), ("STD", True, None)])
def test_clear_empties_the_port_also_when_disabled(ds_master, mode, plugged, code):
    master = ds_master(mode)
    if plugged:
        ds_device(master, 1)
    master.setDataStorage(1, 1, 2, 3, [], {}, 0)
    master.dataStorageCommand(1, CMD.CLEAR)
    assert master.core._dataStorage[1] is None
    assert events(master) == ([] if code is None else [(1, code, NOTE)])


def test_other_commands_and_ports_without_device_do_nothing(ds_master):
    master = ds_master()
    configure(master, 0, DS.ENABLED)
    master.dataStorageCommand(0, CMD.UPLOAD)
    dev = ds_device(master, 1)
    configure(master, 1, DS.ENABLED)
    master.dataStorageCommand(1, 7)
    assert master.core._dataStorage == [None, None] and dev.core.writes == [] and events(master) == []
    with pytest.raises(Tessaly.DriverException):
        master.dataStorageCommand(2, CMD.CLEAR)


def test_the_command_runs_also_while_not_connected(make_master):
    master = make_master(numPorts=2)
    ds_device(master, 0)
    master.core.setPortConfig(0, Mode.OPERATE, dsCfg=DS.ENABLED)
    master.dataStorageCommand(0, CMD.UPLOAD)
    assert master.core._dataStorage[0][0:2] == (VID, DID)


# --------------------------------------------------------------------------------------------- the stored set


def test_the_stored_set_of_a_port(drv):
    empty = drv.getDataStorage(0)
    assert empty == (0, 0, 0, [], {}, 0) and drv.getDataStorage(0)[3] is not empty[3]
    indexList, data = [(64, 0)], {64: {0: b"x"}}
    assert drv.setDataStorage(0, 1, 2, 3, indexList, data, 0) is None
    stored = drv.getDataStorage(0)
    assert stored == (1, 2, 3, indexList, data, 0) and stored[3] is indexList and stored[4] is data


def test_the_stored_set_needs_the_connection(make_master):
    master = make_master()
    for call in (lambda: master.getDataStorage(0), lambda: master.setDataStorage(0, 1, 2, 3, [], {}, 0)):
        with pytest.raises(Tessaly.MasterNotConnectedException):
            call()
