"""The RIR raw-event parser: event data laid out as RIR masters (and ifm event items) send it."""
import time

import pytest
from comm_hosts import UsbHost, rir_data, rir_telegram
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

EV = fw.Corvane
parse = fw.CommDriver._parseRirRawEvent


@pytest.mark.parametrize(
    "data, code, typ, mode, source, instance",
    [
        ("01 C0 30 00 00 34 12", 0x1234, EV.EventType.ERROR, EV.EventMode.APPEARED, EV.EventSource.DEVICE, 1),
        ("00 80 10 00 01 10 00", 0x10, EV.EventType.NOTIFICATION, EV.EventMode.DISAPPEARED, EV.EventSource.MASTER,
         0),
        ("07 40 20 00 00 00 18", 0x1800, EV.EventType.WARNING, EV.EventMode.SINGLE_SHOT, EV.EventSource.DEVICE, 7),
        # Bits outside the mode and type fields are ignored; empty fields give the int 0.
        ("00 3F CF 00 00 01 00", 1, 0, 0, EV.EventSource.DEVICE, 0),
        # Any source byte above 0 is the master; byte 3 and trailing bytes have no effect.
        ("02 C0 30 AB FF FF FF 99", 0xFFFF, EV.EventType.ERROR, EV.EventMode.APPEARED, EV.EventSource.MASTER, 2),
    ],
)
def test_event_data_decodes_into_the_entry(monkeypatch, data, code, typ, mode, source, instance):
    monkeypatch.setattr(time, "time", lambda: 1700000000.25)
    event, inst, master, port = parse(bytes.fromhex(data), 2, "addr", {})
    assert event[:5] == (code, typ, mode, source, 1) and event[6] is None
    assert type(event[1]) is type(typ) and type(event[2]) is type(mode)
    assert isinstance(event[5], float) and event[5] == 1700000000.25  # stamped when it was read
    assert (inst, master, port) == (instance, source == EV.EventSource.MASTER, 2)
    assert type(master) is bool


def test_events_are_counted_per_port_and_the_port_is_kept():
    counters = {}
    assert [parse(rir_data(), p, None, counters)[0][4] for p in (2, 2, 5, 2)] == [1, 2, 1, 3]
    assert counters == {2: 3, 5: 1}
    assert parse(rir_data(), None, None, counters)[3] is None and counters[None] == 1


@pytest.mark.parametrize("length", [0, 4])
def test_data_without_the_source_byte_is_refused_without_counting(length):
    counters = {2: 4}
    with pytest.raises(IndexError, match=r"too short \(%d of at least 5 bytes\)" % length) as refused:
        parse(rir_data()[:length], 2, None, counters)
    assert isinstance(refused.value, Tessaly.DriverIndexError)  # bad peer data: the system's own class too
    assert isinstance(refused.value, Tessaly.DriverException)
    with pytest.raises(Tessaly.DriverIndexError):
        parse(rir_data()[:length], 3, None, counters)
    assert counters == {2: 4}


@pytest.mark.parametrize("length, code", [(5, 0), (6, 0x34)])
def test_an_event_code_cut_short_reads_from_the_bytes_that_came(length, code):
    counters = {}
    assert parse(rir_data(code=0x1234)[:length], 2, None, counters)[0][0] == code and counters == {2: 1}


@pytest.mark.parametrize("wrap", [bytearray, list, tuple])
def test_event_data_as_bytearray_or_a_sequence_of_ints(wrap):
    assert parse(wrap(rir_data(code=0x5678)), 0, None, {})[0][0] == 0x5678


def test_a_telegram_given_as_a_list_of_ints_is_buffered():
    host = UsbHost()
    host._processEventRir(list(rir_telegram(3, rir_data(code=0x1234))))
    assert [e[0] for e in host.events[3]] == [0x1234] and host.eventCounters == {3: 1}


def test_telegram_through_a_usb_master_lands_in_its_port_buffer_and_flags():
    host = UsbHost()
    host._processEventRir(rir_telegram(3, rir_data(code=0x1234)))
    # Master event "device lost" (0x10), appeared, then the device back (disappeared).
    host._processEventRir(rir_telegram(3, rir_data(code=0x10, mode=0xC0, master=True)))
    assert host._lostDevice == {3: True}
    host._processEventRir(rir_telegram(3, rir_data(code=0x10, mode=0x80, master=True)))
    assert host._lostDevice == {3: False} and host._wrongDevice == {3: False}
    assert [e[0] for e in host.events[3]] == [0x1234, 0x10, 0x10]
    assert list(host.eventOrder) == [3, 3, 3] and host.eventCounters == {3: 3}


def test_short_telegram_through_a_usb_master_leaves_no_trace():
    host = UsbHost()
    with pytest.raises(IndexError):
        host._processEventRir(rir_telegram(1, rir_data()[:4]))
    assert (host.events, host.eventCounters, host._lostDevice, host._wrongDevice) == ({}, {}, {}, {})
