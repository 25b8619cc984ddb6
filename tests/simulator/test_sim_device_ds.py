"""Data storage of a simulated device: the commands of index 3 sub-index 1, the CRC-32 parameter
checksum refreshed on reads of index 3, and the upload request that reaches the simulated master."""
import zlib

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD
from sim_device_world import DsCfg, Ev, Mode, described

State = M.SimCore.ParamState


@pytest.fixture
def core(new_device):
    """The demo device's core, not plugged in (data-storage commands 1 to 5)."""
    return new_device(DEMO_IODD).core


def ds_command(core, cmd):
    return core.write(3, 1, bytes([cmd]))


def checksum(core):
    return core.data[3][6:10]


# --------------------------------------------------------------------------------------------- commands


@pytest.mark.parametrize("commands, state", [
    ([0x01], State.UPLOAD),
    ([0x03], State.DOWNLOAD),
    ([0x01, 0x02], State.INACTIVE),
    ([0x01, 0x04], State.INACTIVE),
    ([0x03, 0x02], State.INACTIVE),
    ([0x03, 0x01], State.UPLOAD),
    ([0x01, 0x05], State.INACTIVE),
    ([0x05], State.INACTIVE),
])
def test_command_sequences(core, commands, state):
    for cmd in commands:
        assert ds_command(core, cmd) == 0
    assert core._dsState == state


@pytest.mark.parametrize("cmd", [0x02, 0x04])
def test_ending_without_a_transfer_is_temporarily_unavailable(core, cmd):
    with pytest.raises(Tessaly.IOLinkException) as info:
        ds_command(core, cmd)
    assert (info.value.message, info.value.code) == ("Function temporarily unavailable", 0x8036)
    assert core._dsState == State.INACTIVE


def test_a_command_the_description_does_not_list_is_not_available(core):
    ds_command(core, 0x03)
    with pytest.raises(Tessaly.IOLinkException) as info:
        ds_command(core, 0x06)
    assert (info.value.message, info.value.code) == ("Function not available", 0x8035)
    assert core._dsState == State.DOWNLOAD


def test_without_a_data_storage_list_a_command_byte_is_only_stored(new_device):
    core = new_device(described(_dsIndexes=[])).core
    ds_command(core, 0x02)
    assert core._dsState == State.INACTIVE and core.data[3][0] == 0x02


def test_data_storage_and_block_parameter_states_are_independent(core):
    ds_command(core, 0x01)
    core.write(2, 0, b"\x03")
    ds_command(core, 0x05)
    assert (core._dsState, core._blockparamState) == (State.INACTIVE, State.DOWNLOAD)


# --------------------------------------------------------------------------------------------- checksum


@pytest.fixture
def listed(new_device):
    """A demo device whose data-storage list is the one parameter 69 (a text), changeable by the test."""
    pairs = [(69, 0)]
    core = new_device(described(_dsIndexes=pairs)).core
    return core, pairs


def test_the_checksum_is_the_crc32_of_the_listed_values(listed):
    core, _ = listed
    core.data[69] = b"abc"
    assert core.read(3, 4) == bytes.fromhex("352441C2")
    assert checksum(core) == bytes.fromhex("352441C2")


def test_only_whole_reads_and_the_checksum_item_refresh_it(listed):
    core, _ = listed
    core.data[69] = b"abc"
    core.read(3)
    core.write(69, 0, b"xyz")
    for subIdx in (1, 2, 3, 5):
        core.read(3, subIdx, False)
        assert checksum(core) == bytes.fromhex("352441C2"), subIdx
    whole = core.read(3)
    assert whole[6:10] == checksum(core) == zlib.crc32(b"xyz".ljust(16, b"\0")).to_bytes(4, "big")
    assert whole[:6] + whole[10:] == core.data[3][:6] + core.data[3][10:]


def test_an_empty_list_gives_the_crc_of_no_bytes(listed):
    core, pairs = listed
    core.data[3] = core.data[3][:6] + b"\xde\xad\xbe\xef" + core.data[3][10:]
    pairs.clear()
    assert core.read(3, 4) == bytes(4)


def test_a_listed_parameter_without_value_adds_nothing_to_the_checksum(listed):
    """Without defaults and zero fill a listed parameter never written reads as None: joined to the
    other listed values, it failed every read of index 3 with TypeError."""
    core, pairs = listed
    core.readDefaultIfEmpty = core.readZeroIfEmpty = False
    core.data.pop(69, None)
    assert core.read(69) is None
    assert core.read(3, 4) == bytes(4)
    core.data[64] = b"\x01\x2c"
    pairs.insert(0, (64, 0))
    assert core.read(3, 4) == zlib.crc32(b"\x01\x2c").to_bytes(4, "big")


def test_a_write_only_parameter_in_the_list_refuses_the_read_of_index_3(new_device):
    core = new_device(described(_dsIndexes=[(72, 0)])).core
    core.write(72, 0, b"\x01\x02\x03\x04")
    before = core.data[3]
    for subIdx in (0, 4):
        with pytest.raises(Tessaly.IOLinkException, match="^Access denied$"):
            core.read(3, subIdx)
    assert core.data[3] == before  # the checksum stays as last computed


def test_index3_in_its_own_list_is_read_as_it_stands(new_device):
    core = new_device(described(_dsIndexes=[(69, 0), (3, 0)])).core
    core.data[69] = b"abc"
    before = core.data[3]
    core.read(3)
    assert checksum(core) == zlib.crc32(b"abc" + before).to_bytes(4, "big")


def test_a_failing_listed_read_keeps_the_previous_checksum(listed):
    core, pairs = listed
    core.data[69] = b"abc"
    core.read(3)
    pairs.append((999, 0))
    with pytest.raises(Tessaly.IOLinkException, match="Index not available"):
        core.read(3)
    assert checksum(core) == bytes.fromhex("352441C2")


def test_the_demo_checksum_follows_a_parameter_change(core):
    first = core.read(3, 4)
    core.write(64, 0, (300).to_bytes(2, "big"))
    second = core.read(3, 4)
    assert first != second and checksum(core) == second


# --------------------------------------------------------------------------------------------- upload request


@pytest.fixture
def at_port(new_master, new_device):
    """The demo device connected at port 1 of a master with the given event mode and port data-storage
    mode; returns the device driver."""

    def make(dsCfg, mode="RIR"):
        master = new_master(mode=mode)
        master.setPortConfig(1, Mode.OPERATE, None, None, None, dsCfg)
        sim = new_device(DEMO_IODD, master, 1)
        sim.connect(options={"activatePorts": "off"})
        return sim

    return make


def events(master, port=1):
    return [(r[0], r[1], r[2]) for r in (master.events[port] or [])]


UPLOADED_RIR = (0x33, Ev.EventType.NOTIFICATION, Ev.EventMode.SINGLE_SHOT)


@pytest.mark.parametrize("dsCfg, uploads", [
    (DsCfg.DISABLED, False), (DsCfg.ENABLED, False), (DsCfg.UPLOAD, True), (DsCfg.UPLOAD_DOWNLOAD, True),
])
def test_download_store_asks_the_master_for_an_upload(at_port, dsCfg, uploads):
    sim = at_port(dsCfg)
    master = sim.master
    before = events(master)
    sim.core.write(64, 0, (300).to_bytes(2, "big"))
    sim.write(2, 0, b"\x05")
    stored = master.core._dataStorage[1]
    if not uploads:
        assert stored is None and events(master) == before
        return
    vid, did, chk = stored[:3]
    assert (vid, did) == (sim.core.vendorId, sim.core.deviceId)
    assert chk == int.from_bytes(sim.core.read(3, 4), "big")
    assert events(master) == before + [UPLOADED_RIR]


def allow_upload_request(sim):
    """The demo description does not list system command 0x81; this device's description does."""
    listed = sim.iodd._getValues
    sim.iodd._getValues = lambda index, subIdx=0: listed(index, subIdx) + ([0x81] if index == 2 else [])


@pytest.mark.parametrize("dsCfg, uploads", [(DsCfg.ENABLED, False), (DsCfg.UPLOAD, True)])
def test_the_upload_request_command_asks_the_master_and_keeps_the_transfer_state(at_port, dsCfg, uploads):
    sim = at_port(dsCfg)
    allow_upload_request(sim)
    master = sim.master
    before = events(master)
    sim.write(2, 0, b"\x03")
    assert sim.write(2, 0, b"\x81") == 0
    assert sim.core._blockparamState == State.DOWNLOAD
    assert (master.core._dataStorage[1] is not None) is uploads
    assert events(master) == before + ([UPLOADED_RIR] if uploads else [])


def test_the_upload_request_command_of_an_unplugged_device_does_nothing(at_port):
    sim = at_port(DsCfg.UPLOAD)
    allow_upload_request(sim)
    master = sim.master
    sim.unplug(force=True)
    sim.core.write(2, 0, b"\x81")
    assert master.core._dataStorage[1] is None and sim.core.data[2] == b"\x81"
    sim.disconnect()


def test_in_download_mode_the_master_uploads_only_while_it_holds_nothing(at_port):
    sim = at_port(DsCfg.DOWNLOAD)
    master = sim.master
    sim.core._uploadRequest()
    assert master.core._dataStorage[1] is not None
    count = len(events(master))
    sim.core._uploadRequest()
    assert len(events(master)) == count


def test_standard_event_mode_reports_the_upload_with_its_own_code(at_port):
    sim = at_port(DsCfg.UPLOAD, mode="STD")
    sim.core._uploadRequest()
    assert events(sim.master)[-1][0] == 0xFF27


def test_an_unplugged_device_asks_nobody(at_port):
    sim = at_port(DsCfg.UPLOAD)
    master = sim.master
    sim.unplug(force=True)
    sim.core._uploadRequest()
    assert master.core._dataStorage[1] is None
    sim.disconnect()
