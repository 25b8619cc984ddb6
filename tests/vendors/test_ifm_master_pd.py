"""Process data and digital I/O of the ifm master against the in-memory ifm master model."""
import re

import pytest
from ifm_scripted import ifm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

Mode = fw.IoddMasterDriver.Mode


@pytest.fixture
def ports(ifm):
    ifm._portModes = [Mode.OPERATE, Mode.INACTIVE, Mode.OPERATE, Mode.SIO_INPUT]
    return ifm


def test_reading_process_data(ports):
    ifm = ports
    ifm.link.model.values["/iolinkmaster/port[3]/iolinkdevice/pdin"] = "0a1B"
    assert ifm.readProcessData(2, None) == bytearray(b"\x0a\x1b")
    assert type(ifm.readProcessData(2, None)) is bytearray
    assert ifm.readProcessData(None, None) == [bytearray(b"\x0a\x1b")] * 1 + [bytearray()] + [bytearray(b"\x0a\x1b")] * 2
    assert ifm.readProcessData(1, None) == bytearray()
    assert not any("port[2]" in s["adr"] for s in ifm.link.sent())  # an inactive port is not asked


def test_a_failing_port_is_none_in_a_list_and_raises_alone(ports):
    ifm = ports
    ifm.link.model.codes["/iolinkmaster/port[1]/iolinkdevice/pdin/getdata"] = [503, 503]
    assert ifm.readProcessData([0, 2], None) == [None, bytearray(b"\x0a\x1b")]
    with pytest.raises(Tessaly.RequestException):
        ifm.readProcessData(0, None)


@pytest.mark.parametrize("selection", [0, [0], None])
def test_process_data_that_is_not_hex_is_the_conversion_error_for_every_selection(ports, selection):
    ports.link.model.values["/iolinkmaster/port[1]/iolinkdevice/pdin"] = "0g"
    with pytest.raises(ValueError, match="^%s$" % re.escape("non-hexadecimal number found in fromhex() arg at position 1")) as info:
        ports.readProcessData(selection, None)
    assert not isinstance(info.value, Tessaly.VarnixException)  # no port of a list reads it as None


def test_empty_process_data_is_empty_for_a_read_and_no_signal_for_the_sio_reads(ports):
    values = ports.link.model.values
    values["/iolinkmaster/port[1]/iolinkdevice/pdin"] = values["/iolinkmaster/port[1]/iolinkdevice/pdout"] = ""
    assert ports.readProcessData(0, None) == bytearray()
    for read in (ports.readSioInput, ports.getWriteSioOutput):
        for selection in (0, [0], None):
            with pytest.raises(IndexError, match="^index out of range$") as info:
                read(selection, None)
            assert not isinstance(info.value, Tessaly.VarnixException)


def test_writing_process_data_repeats_the_last_value_and_skips_inactive_ports(ports):
    ifm = ports
    assert ifm.writeProcessData(None, [b"\x01", b"\xAB\xCD"], None) == [0, 503]
    assert ifm.writeProcessData([0, 1, 2, 3], [b"\x01", b"\x02"], None) == [0, 503, 0, 0]
    values = ifm.link.model.values
    assert [values[f"/iolinkmaster/port[{p}]/iolinkdevice/pdout"] for p in (1, 3, 4)] == ["01", "02", "02"]
    assert ifm.getWriteProcessData(3, None) == bytearray(b"\x02")
    assert ifm.writeProcessData(0, bytearray(b"\xff"), None) == 0 and values["/iolinkmaster/port[1]/iolinkdevice/pdout"] == "ff"


def test_a_value_that_is_not_bytes_ends_the_write_at_its_port(ports):
    values = ports.link.model.values
    with pytest.raises(AttributeError, match="hex"):
        ports.writeProcessData([0, 2], [b"\x01", "02"], None)
    assert values["/iolinkmaster/port[1]/iolinkdevice/pdout"] == "01"
    assert not any("port[3]/iolinkdevice/pdout" in s["adr"] for s in ports.link.sent())


def test_transfer_returns_what_was_read_before_writing(ports):
    ifm = ports
    ifm.link.model.values["/iolinkmaster/port[1]/iolinkdevice/pdout"] = "00"
    assert ifm.transferProcessData(0, b"\x07", None) == bytearray(b"\x0a\x1b")
    assert ifm.link.model.values["/iolinkmaster/port[1]/iolinkdevice/pdout"] == "07"


def test_digital_signals(ports):
    ifm = ports
    ifm.writeDigitalOutput(1, 1, None)
    assert ifm.getWriteDigitalOutput(1, None) == 1 and ifm.readDigitalInput([1], None) == [0]
    ifm.writeSioOutput(0, 5, None)
    assert ifm.getWriteSioOutput(0, None) == 5 and ifm.readSioInput(0, None) == 10
