"""System commands of a simulated device (device reset, upload request, block parameterisation with the
user's check of the pending data) and the guards other operations run first."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD
from sim_device_world import described

State = M.SimCore.ParamState
NEW = (300).to_bytes(2, "big")  # switch point 300, the demo's index 64


@pytest.fixture
def core(new_device):
    """The demo device's core, not plugged in (system commands 0x80, 0x82, 0xA0 and 1 to 6)."""
    return new_device(DEMO_IODD).core


def command(core, cmd):
    return core.write(2, 0, bytes([cmd]))


def refused(core, cmd, text, code):
    with pytest.raises(Tessaly.IOLinkException) as info:
        command(core, cmd)
    assert (info.value.message, info.value.code) == (text, code)


# --------------------------------------------------------------------------------------------- block parameters


def test_a_download_is_applied_at_its_end(core):
    default = core.read(64)
    command(core, 0x03)
    assert core._blockparamState == State.DOWNLOAD
    core.write(64, 0, NEW)
    assert core.read(64) == default and core._blockWriteData == {64: NEW}
    command(core, 0x04)
    assert core.read(64) == NEW
    assert (core._blockparamState, core._blockWriteData) == (State.INACTIVE, {})


@pytest.mark.parametrize("ending, check, applied, state", [
    ([0x06], None, False, State.INACTIVE),
    ([0x04], lambda view: False, False, State.INACTIVE),
    ([0x04], lambda view: 1, True, State.INACTIVE),
    ([0x05], None, True, State.INACTIVE),
    ([0x01], None, False, State.UPLOAD),
    ([0x03], None, False, State.DOWNLOAD),
    ([0x02], None, False, State.INACTIVE),
])
def test_how_a_download_ends(core, ending, check, applied, state):
    default = core.read(64)
    core._blockParamWriteCheckDataCallback = check
    command(core, 0x03)
    core.write(64, 0, NEW)
    for cmd in ending:
        command(core, cmd)
    assert core.read(64) == (NEW if applied else default)
    assert core._blockparamState == state and core._blockWriteData == {}


def test_the_check_reads_pending_values_in_place_of_stored_ones(core):
    seen = []

    def check(view):
        seen.append((type(view), view.read(64), view.readRaw(64), core.read(64)))
        return True

    default = core.read(64)
    core.setBlockParamWriteCheckDataCallback(check)
    command(core, 0x03)
    core.write(64, 0, NEW)
    command(core, 0x04)
    assert seen == [(M.SimData, 300, NEW, default)]


def test_an_upload_changes_nothing_but_the_state(core):
    command(core, 0x01)
    core.write(64, 0, NEW)
    assert core._blockparamState == State.UPLOAD and core.read(64) == NEW and core._blockWriteData == {}
    command(core, 0x02)
    assert core._blockparamState == State.INACTIVE


@pytest.mark.parametrize("cmd", [0x02, 0x04, 0x06])
def test_ending_without_a_transfer_is_temporarily_unavailable(core, cmd):
    refused(core, cmd, "Function temporarily unavailable", 0x8036)
    assert core._blockparamState == State.INACTIVE


def test_a_raising_check_keeps_the_pending_data_for_a_later_store(core):
    def check(view):
        raise RuntimeError("check failed")

    default = core.read(64)
    core.setBlockParamWriteCheckDataCallback(check)
    command(core, 0x03)
    core.write(64, 0, NEW)
    with pytest.raises(RuntimeError, match="check failed"):
        command(core, 0x04)
    assert core._blockparamState == State.INACTIVE and core.read(64) == default
    assert core._blockWriteData == {64: NEW}
    core.setBlockParamWriteCheckDataCallback(None)
    command(core, 0x05)
    assert core.read(64) == NEW and core._blockWriteData == {}


def test_store_without_a_transfer_checks_an_empty_buffer(core):
    views = []
    core.setBlockParamWriteCheckDataCallback(lambda view: views.append(view._blockdata.copy()) or True)
    command(core, 0x05)
    assert views == [{}] and core._blockparamState == State.INACTIVE


def test_system_and_data_storage_commands_act_at_once_during_a_download(core):
    command(core, 0x03)
    core.write(3, 1, b"\x01")
    assert core._dsState == State.UPLOAD and core.data[3][0] == 1
    assert core._blockWriteData == {}
    command(core, 0x82)
    assert core.data[2] == b"\x82" and core._blockparamState == State.DOWNLOAD


# --------------------------------------------------------------------------------------------- other commands


def test_device_reset_command_restores_the_power_on_state(core):
    default = core.read(64)
    core.write(64, 0, NEW)
    command(core, 0x03)
    command(core, 0x80)
    assert core.read(64) == default
    assert (core._blockparamState, 2 in core.data) == (State.INACTIVE, False)


def test_an_allowed_command_without_action_is_only_stored(core):
    before = dict(core.data)
    assert command(core, 0xA0) == 0
    assert core.data == {**before, 2: b"\xa0"} and core._blockparamState == State.INACTIVE


@pytest.mark.parametrize("description, cmd", [(DEMO_IODD, 0x81), (DEMO_IODD, 0x07), (None, 0x03)])
def test_a_command_the_description_does_not_list_is_not_available(new_device, description, cmd):
    core = new_device(description).core
    refused(core, cmd, "Function not available", 0x8035)
    assert core._blockparamState == State.INACTIVE


def test_even_device_reset_must_be_listed(new_device):
    core = new_device(described(_getValues=lambda index, subIdx=0: [0x82])).core
    core.write(64, 0, NEW)
    refused(core, 0x80, "Function not available", 0x8035)
    assert core.read(64) == NEW


# --------------------------------------------------------------------------------------------- guards


def test_blob_commands_need_a_started_transfer(core):
    with pytest.raises(Tessaly.IOLinkException) as info:
        core._checkBlobStarted()
    assert info.value.code == 0x8030
    core._blobId = -2
    assert core._checkBlobStarted() is None


def test_an_active_connection_names_the_master_and_port(new_master, new_device):
    sim = new_device(DEMO_IODD, new_master(), 2)
    sim.connect()
    core = sim.core
    text = "^Simulation device has active connection: m port 2. Use force to unplug from master anyway.$"
    with pytest.raises(Tessaly.VarnixException, match=text):
        core._checkActiveConnection(False)
    assert core._checkActiveConnection(True) is None
    sim.unplug(force=True)
    with pytest.raises(Tessaly.VarnixException, match=text):
        core._checkActiveConnection(False)
    sim.disconnect()
    assert core._checkActiveConnection(False) is None


def test_plugged_in_means_device_master_and_master_plugged(new_master, new_device):
    master = new_master()
    sim = new_device(DEMO_IODD, master, 0)
    assert sim.core._checkPluggedIn() is None
    master.core._pluggedin = False
    with pytest.raises(Tessaly.SimNotPluggedinException, match="^Simulation device or master not plugged in$"):
        sim.core._checkPluggedIn()
    master.core._pluggedin = True
    sim.unplug()
    with pytest.raises(Tessaly.SimNotPluggedinException):
        sim.core._checkPluggedIn()
