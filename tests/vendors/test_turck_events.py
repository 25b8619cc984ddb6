"""Turck master events: the event table, the history read and the per-port queue, the event status of
the ports, the lost-device state from the master's own events, and the printable form."""
import datetime
import json

import pytest
from turck_world import MD, Master

from peers.turck import EVENT_HISTORY
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

Ev = fw.Corvane


def history_reads(model):
    return sum(1 for r in model.reads if r[0] == EVENT_HISTORY)


@pytest.mark.parametrize("code, expected", [(0xC123, True), (0xD000, True), (0xE000, False), (0xFF22, True),
                                            (0x24, True), (0x1800, False)])
def test_master_event_codes(turck_master, code, expected):
    assert turck_master.isMasterEventCode(code) is expected


def test_master_event_names(turck_master):
    assert turck_master.getMasterEventName(0xFF22) == "Device communication lost - connect device"
    assert turck_master.getMasterEventName(0xC123) == ""
    table = Master.getMasterEventDef()
    assert 0xFF91 in table and 0x24 in table and (0xC000, 0xF000) not in table


def test_events_delivered_oldest_first_then_history_again(turck_master, turck_model):
    for code in (0x1801, 0x1802, 0x1803):
        turck_model.add_event(1, code)
    first = turck_master.readEvent(1)
    assert first[0] == 1 and first[1][0] == 0x1801 and first[2] is False
    reads = history_reads(turck_model)
    assert turck_master.readEvent(1)[1][0] == 0x1802
    assert turck_master.readEvent(1)[1][0] == 0x1803
    assert history_reads(turck_model) == reads
    assert turck_master.readEvent(1) == (None, None, False)
    assert history_reads(turck_model) == reads + 1


def test_event_record(turck_master, turck_model):
    turck_model.add_event(2, 0x1801, 0xE4)
    code, etype, mode, source, counter, when, text = turck_master.readEvent(2)[1]
    assert (code, etype, mode, source, counter, text) == (0x1801, Ev.EventType.WARNING, Ev.EventMode.APPEARED,
                                                          Ev.EventSource.DEVICE, 1, None)
    assert isinstance(when, datetime.datetime)


def test_store_keeps_the_event_queued(turck_master, turck_model):
    turck_model.add_event(1, 0x1801)
    turck_model.add_event(1, 0x1802)
    assert turck_master.readEvent(1, store=True)[1][0] == 0x1801
    assert [t[2][5:7] for t in turck_master._statusEvents[1]] == [b"\x18\x02", b"\x18\x01"]
    assert turck_master.readEvent(1)[1][0] == 0x1801


def test_event_status_of_the_ports(turck_master, turck_model):
    turck_master._portModes[3] = MD.Mode.INACTIVE
    turck_model.add_event(1, 0x1801)
    assert turck_master.getStatusEventAvailable() == [False, True, False, False]
    reads = history_reads(turck_model)
    assert turck_master.getStatusEventAvailable(1) is True
    assert turck_master.getStatusEventAvailable([3]) == [False]
    assert history_reads(turck_model) == reads
    assert turck_master.readEvent(1)[1][0] == 0x1801


def test_lost_device_follows_the_masters_own_events(turck_master, turck_model, turck_base):
    turck_model.add_event(2, 0xFF22, 0x09)  # master source
    turck_master.readEvent(2)
    assert turck_base.getLostDeviceInfo(turck_master.address, 2)
    turck_model.add_event(2, 0xFF21, 0x09)
    turck_master.readEvent(2)
    assert not turck_base.getLostDeviceInfo(turck_master.address, 2)


def test_records_without_port_are_never_delivered(turck_master, turck_model):
    turck_model.add_event(-1, 0x1801)
    assert turck_master.readEvent() == (None, None, False)


def test_parse_raw_event():
    counters = {}
    stamped = Master._parseRawEvent((1_700_000_000_000, True, bytes([0xE8, 3, 0, 0, 0x09, 0xFF, 0x21])), 0, "x",
                                    counters)
    record, instance, fromMaster, port = stamped
    assert (instance, fromMaster, port, counters) == (1, True, 0, {0: 1})
    assert record[1] == 0 and record[2] == 0 and record[3] == Ev.EventSource.MASTER
    assert record[5] == datetime.datetime.fromtimestamp(1_700_000_001_000 * 0.001)
    later = Master._parseRawEvent((0, False, bytes([0xE8, 3, 0, 0, 0xE4, 0x18, 0x01])), 0, "x", counters)
    assert later[0][4] == 2 and later[0][5] == datetime.timedelta(milliseconds=1000)


def test_history_ring_start_beyond_its_records(turck_master):
    with pytest.raises(Tessaly.CommException):
        Master._parseEventHist(datetime.datetime.now(), b"\x00", bytes([9, 0, 0, 0]) + bytes(16))


@pytest.mark.parametrize("payload, events", [
    (bytes([0, 0, 0xE4, 0x02, 0x18, 0x01]), [(2, 4, 0, 2, 3, 0x1801)]),
    (bytes([0, 0, 0xE4, 0x12, 0x18, 0x01, 0x09, 0x01, 0xFF]), [(2, 4, 0, 2, 3, 0x1801), (1, 1, 1, 0, 0, 0xFF)]),
    (bytes([0, 0, 0x09, 0x03, 0x12]), [(3, 1, 1, 0, 0, 0x12)]),  # cut after the first code byte
    (bytes([0, 0, 0x09, 0x03]), [(3, 1, 1, 0, 0, 0)]),  # no code byte
    (bytes([0, 0]), []),
], ids=["one", "two-cut", "one-code-byte", "no-code-byte", "none"])
def test_active_events(turck_master, turck_model, payload, events):
    turck_model.objects[b"\x1d\x00\x3c"] = payload
    assert turck_master._readEventsActive() == events


def test_active_event_without_its_port_byte_fails(turck_master, turck_model):
    turck_model.objects[b"\x1d\x00\x3c"] = bytes([0, 0, 0xE4, 0x02, 0x18, 0x01, 0x09])
    with pytest.raises(Tessaly.CommException):
        turck_master._readEventsActive()


def test_printable_form(turck_master, turck_base):
    text = repr(turck_master)
    content = json.loads(text)["IoddMasterDriver"]
    assert content["address"] == turck_master.address and content["connected"] is True
    assert content["portInfo"] == ["OPERATE"] * 4 and content["driverInfo"]["name"] == "Turck-IP"
    assert text.startswith('{\n    "IoddMasterDriver"')

