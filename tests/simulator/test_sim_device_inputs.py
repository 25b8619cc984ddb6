"""Process-data lengths and buffers of a simulated device, its digital and SIO input sources (one value,
a sequence stepped per read, a function of the position) and its printable summary."""
import json

import pytest
from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD


@pytest.fixture
def plugged(new_master, new_device):
    """The demo device plugged into port 1 of a connected master."""
    master = new_master()
    return new_device(DEMO_IODD, master, 1)


# --------------------------------------------------------------------------------------------- process data


@pytest.mark.parametrize("inBits, outBits, pdIn, outLength", [
    (0, 0, [], 0),
    (1, 9, [bytearray(1)], 2),
    (32, 16, [bytearray(4)], 2),
])
def test_lengths_round_up_to_bytes_and_buffers_start_at_zero(plugged, inBits, outBits, pdIn, outLength):
    core = plugged.core
    core.iodd._pdInLen, core.iodd._pdOutLen = inBits, outBits
    core.pdIndex = 3
    core._setPdLen()
    assert (core.pdInByteLength, core.pdOutByteLength, core.pdIn, core.pdIndex) == (
        len(pdIn[0]) if pdIn else 0, outLength, pdIn, -1)
    # a port whose device has no output data keeps one byte at the master: its SIO output lives there,
    # and reading that output from a None buffer failed with TypeError
    assert plugged.master.core.pdOut[1] == bytearray(outLength or 1)
    assert plugged.master.core.getWriteSioOutput(1, None) == 0


def test_a_definition_takes_the_place_of_the_description(plugged):
    core = plugged.core
    core._setPdLen({"in": {"bitLen": 16}, "out": None})
    assert (core.pdInByteLength, core.pdOutByteLength, core.pdIn) == (2, 0, [bytearray(2)])


def test_an_unplugged_device_leaves_the_master_buffers_alone(plugged):
    master = plugged.master
    plugged.unplug()
    master.core.pdOut[1] = bytearray(b"\x07")
    plugged.core._setPdLen({"in": False, "out": {"bitLen": 24}})
    assert plugged.core.pdOutByteLength == 3
    assert master.core.pdOut[1] == bytearray(b"\x07")


# --------------------------------------------------------------------------------------------- input sources


def conv(value):
    return value * 10


@pytest.mark.parametrize("value, source", [(3, 30), ((1, 2), (10, 20)), ([1, 2], (10, 20)), (range(3), (0, 10, 20))])
def test_set_read_input_converts_values_and_restarts_the_position(plugged, value, source):
    assert plugged.core._setReadInput(value, conv) == (source, -1)


def test_a_function_source_is_kept_as_it_is(plugged):
    assert plugged.core._setReadInput(conv, int) == (conv, -1)


def test_conversion_errors_pass_through(plugged):
    with pytest.raises(ValueError):
        plugged.core._setReadInput(["x"], int)


def read_digital(core, n):
    return [core._readDigitalInput(None) for _ in range(n)]


def test_a_sequence_steps_once_per_read_then_repeats_its_last_value(plugged):
    core = plugged.core
    core._digitalInput, core.diIndex = (0, 1), -1
    assert read_digital(core, 3) == [0, 1, 1]
    assert core.diIndex == 1


def test_a_function_source_sees_the_position(plugged):
    core = plugged.core
    seen = []
    core._digitalInput, core.diIndex = (lambda pos: seen.append(pos) or pos * 2), -1
    assert read_digital(core, 3) == [0, 2, 4]
    assert seen == [0, 1, 2]


def test_a_single_value_ignores_the_position(plugged):
    core = plugged.core
    core._digitalInput, core.diIndex = 1, 5
    assert read_digital(core, 2) == [1, 1] and core.diIndex == 5


def test_sio_values_are_read_big_endian_and_share_the_process_data_position(plugged):
    core = plugged.core
    core.pdIn, core.pdIndex = [b"\x01\x00", bytearray(b"\x00\x02"), 7], -1
    assert [core._readDigitalInput(None, sio=True) for _ in range(4)] == [256, 2, 7, 7]
    assert core.pdIndex == 2 and core.diIndex == -1


def test_public_setters_and_readers_use_the_helpers(plugged):
    plugged.setReadDigitalInput((1, 0))
    plugged.setReadSioInput(1)
    assert [plugged.core.readDigitalInput() for _ in range(3)] == [1, 0, 0]
    assert plugged.core.readSioInput() == 1


def test_an_empty_sequence_has_nothing_to_read(plugged):
    core = plugged.core
    core.pdIn, core.pdIndex = [], -1
    with pytest.raises(IndexError):
        core._readDigitalInput(None, sio=True)
    assert core.pdIndex == -1


def test_an_sio_value_that_is_no_number_or_bytes_fails(plugged):
    core = plugged.core
    core.pdIn, core.pdIndex = ["text"], -1
    with pytest.raises(TypeError):
        core._readDigitalInput(None, sio=True)


def test_an_invalid_device_changes_nothing(plugged):
    core = plugged.core
    core._digitalInput, core.diIndex = (4, 5), -1
    core._valid = False
    for call in (lambda: core._setReadInput(1, int), lambda: core._readDigitalInput(None)):
        with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
            call()
    assert core.diIndex == -1


# --------------------------------------------------------------------------------------------- summary


def test_an_invalid_device_is_summarised_as_invalid(plugged):
    plugged.core._valid = False
    assert plugged.core._getInfo("SimCore") == '{\n    "SimCore": "invalid"\n}'


def test_summary_of_a_plugged_connected_device(plugged, sim_base):
    plugged.connect()
    info = json.loads(repr(plugged.core))["SimCore"]
    assert list(info) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "pluggedin",
                          "deviceInfo"]
    assert (info["address"], info["port"], info["mode"], info["connected"], info["pluggedin"]) == (
        "m", 1, "Simulation", True, True)
    assert info["driverInfo"] == sim_base.getDriverInfo()
    assert info["masterInfo"] == plugged.master.getMasterInfo()
    assert info["deviceInfo"]["vendorName"] == "Quorvel Demo"
    plugged.disconnect()


def test_summary_without_master(new_device):
    sim = new_device(None)
    info = json.loads(sim.core._getInfo("X"))["X"]
    assert (info["address"], info["port"], info["masterInfo"], info["connected"], info["pluggedin"]) == (
        "undefined", "undefined", "undefined", False, False)
    assert info["deviceInfo"]["productName"] == "IODD-less Simulator"


def test_a_failing_information_read_shows_its_text_twice(plugged, monkeypatch):
    def refuse():
        raise Tessaly.DriverException("master gone")

    monkeypatch.setattr(plugged.master, "getMasterInfo", refuse)
    info = json.loads(plugged.core._getInfo("SimCore"))["SimCore"]
    assert info["masterInfo"] == info["deviceInfo"] == "master gone"
