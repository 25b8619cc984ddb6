"""Gateway events of REST masters (the event log polled through the base driver), the device driver of a
port, and the raw commands of a master, against the fake JSON REST master."""
import json
import threading

import pytest
from peers.faults import NONE, Fault
from rest_world import NO_EVENTS, PAGE1, base, make_peer, master, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

registry = fw.IoddBaseDriver.commonDrivers


def event_reads(peer):
    return [r.path for r in peer.requests if r.path.startswith("/iolink/v1/gateway/events")]


# ------------------------------------------------------------------------ gateway events

def test_events_before_the_first_read_are_never_reported(base, peer):
    peer.add_event(0, 0x1800)
    m = base.getMaster(peer.address, NO_EVENTS, connect=True)
    assert event_reads(peer) == ["/iolink/v1/gateway/events?bottom=1"]  # the connect marks the newest
    assert m.readEvent() == (None, None, False)
    peer.add_event(0, 0x1801)
    port, event, dio = m.readEvent()
    assert (port, event[0], dio) == (0, 0x1801, False) and event_reads(peer)[-1].endswith("?bottom=5")
    m.disconnect(None, True)


def test_the_first_event_after_an_empty_log_is_reported(master, peer):
    assert master.readEvent() == (None, None, False)  # the connect's read found an empty log
    peer.add_event(0, 0x1800)
    port, event, _ = master.readEvent()
    assert (port, event[0]) == (0, 0x1800)


def test_new_events_come_oldest_first_and_others_are_kept_per_port(master, peer, base):
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(2, 0x2001)
    peer.add_event(0, 0x2002)
    peer.add_event(2, 0x2003)
    port, event, _ = master.readEvent(0)
    assert (port, event[0]) == (0, 0x2002)
    n = len(event_reads(peer))
    assert [master.readEvent(2)[1][0] for _ in range(2)] == [0x2001, 0x2003]
    assert len(event_reads(peer)) == n  # the kept events were served without a request
    assert base._statusEvents == {}


def test_the_events_of_a_port_nobody_asks_for_are_all_kept(master, peer, base):
    peer.add_event(0, 0x1000)
    master.readEvent()
    for r in range(3):
        for i in range(30):
            peer.add_event(2, 0x4000 + 30 * r + i)
        peer.add_event(0, 0x2000 + r)
        assert master.readEvent(0)[1][0] == 0x2000 + r  # reads the other port's events too
    assert len(base._statusEvents[(master.address, 2)]) == 90
    assert [master.readEvent(2)[1][0] for _ in range(90)] == [0x4000 + i for i in range(90)]
    assert master.readEvent(2) == (None, None, False)


def test_master_events_are_counted_but_never_handed_out(master, peer):
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(None, 0x1800)
    assert master.readEvent() == (None, None, False)


def test_a_long_gap_is_read_back_up_to_the_last_seen_event(master, peer):
    peer.add_event(0, 0x1000)
    master.readEvent()
    for i in range(8):
        peer.add_event(1, 0x3000 + i)
    codes = [master.readEvent(1)[1][0] for _ in range(8)]
    assert codes == [0x3000 + i for i in range(8)]
    assert any(p.endswith("?bottom=10") for p in event_reads(peer))


def test_a_record_without_code_does_not_break_the_read(master, peer):
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.events.insert(0, {"time": "2026-12-17T10:00:00.000Z", "severity": "WARNING", "origin": {"masterNumber": 1},
                           "message": {"text": "IO-Link Master has restarted"}})
    peer.add_event(0, 0x4000)
    assert master.readEvent(0)[1][0] == 0x4000


def _without(key):
    def damage(record):
        del record[key]
    return damage


def _setting(path, value):
    def damage(record):
        *outer, last = path
        for key in outer:
            record = record[key]
        record[last] = value
    return damage


# Records the parser refuses: each is left out with a warning and the read goes on past it.
REFUSED_RECORDS = [
    ("no time", _without("time"), "KeyError"),
    ("no origin", _without("origin"), "KeyError"),
    ("unknown severity", _setting(["severity"], "LOUD"), "ValueError"),
    ("unknown mode", _setting(["message", "mode"], "SOMETIMES"), "ValueError"),
    ("port as text", _setting(["origin", "portNumber"], "1"), "ValueError"),
    ("port 0", _setting(["origin", "portNumber"], 0), "ValueError"),
    ("time as number", _setting(["time"], 17), "ValueError"),
    ("unreadable date", _setting(["time"], "2024-13-45T99:99:99"), "ValueError"),
    ("origin as text", _setting(["origin"], "x:1:2:3"), "ValueError"),
]


@pytest.mark.parametrize("label, damage, error", REFUSED_RECORDS, ids=[r[0] for r in REFUSED_RECORDS])
def test_a_record_the_parser_refuses_is_left_out_and_the_read_goes_on(master, peer, caller, recording_logger,
                                                                       monkeypatch, label, damage, error):
    monkeypatch.setattr(caller, "_logger", recording_logger)
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(2, 0x4000)
    damage(peer.add_event(0, 0x4001))
    peer.add_event(0, 0x4002)
    # Raised, the refused record kept the marker where it was: every later read met it again, handed
    # out none of the events after it and kept the one before it once more each time.
    assert master.readEvent(0)[1][0] == 0x4002
    assert master.readEvent(2)[1][0] == 0x4000
    # The marker moved past the refused record: the next read finds nothing new, and a port number
    # that is none (0 from a master counting from 1) left no event for a port -1 behind.
    assert master.readEvent() == (None, None, False)
    refused = [line for line in recording_logger.lines if "gateway event left out" in line]
    assert len(refused) == 1 and error in refused[0]


@pytest.mark.parametrize("origin", [{"line": 7}, {"deviceAlias": "sensor-1"}], ids=["no source", "no port"])
def test_a_record_whose_origin_names_no_port_is_not_handed_out(master, peer, caller, recording_logger, monkeypatch,
                                                                origin):
    monkeypatch.setattr(caller, "_logger", recording_logger)
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(0, 0x4001)["origin"] = origin
    peer.add_event(0, 0x4002)
    assert master.readEvent(0)[1][0] == 0x4002
    assert master.readEvent() == (None, None, False)
    if "deviceAlias" in origin:  # a device event: left out with a log line like every record not taken
        assert sum("gateway event without port number left out" in line for line in recording_logger.lines) == 1


@pytest.mark.parametrize("answer, error", [({"0": {}}, KeyError), ("events", TypeError), (5, TypeError),
                                           (0, TypeError)], ids=["object", "text", "number", "zero"])
def test_gateway_events_that_are_no_list_fail_the_read(master, peer, answer, error):
    """The read takes records from the answer: an object has no first record and a number no records.
    A text was walked character by character: answering the first read, its first character became the
    marker, and the next read then reported events from before the connect as new."""
    peer.errors[("GET", "/iolink/v1/gateway/events")] = (200, json.dumps(answer))
    with pytest.raises(error, match=f"{peer.address}: gateway events answer is"):
        master.readEvent()


@pytest.mark.parametrize("answer", ["[]", "{}", ""], ids=["empty list", "empty object", "no body"])
def test_an_empty_events_answer_holds_no_event(master, peer, answer):
    peer.errors[("GET", "/iolink/v1/gateway/events")] = (200, answer) if answer else (204, b"")
    assert master.readEvent() == (None, None, False)


def test_the_timers_buffered_event_comes_first_without_a_request(master, peer, base):
    record = peer.add_event(0, 0x1234)  # the comm layer keeps it under the record's port number, 1
    base._processEvent(None, record, master.address, fw.CommDriver._parseRestEvent, store=True)
    n = len(peer.requests)
    port, event, dio = base.readGatewayEvent(master.address, base._sendRcv, 1, evtTmr=True,
                                             parsePorts=master._parsePorts)
    assert (port, event[0], dio, len(peer.requests)) == (1, 0x1234, False, n)


def test_a_read_for_several_ports_reads_the_gateway_and_keeps_the_stored_events(master, peer, base):
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(2, 0x2001)
    peer.add_event(3, 0x2002)
    master.readEvent(1)  # keeps both
    peer.add_event(3, 0x2003)
    n = len(event_reads(peer))
    port, event, _ = master.readEvent([2, 3])
    assert (port, event[0], len(event_reads(peer))) == (3, 0x2003, n + 1)
    assert [master.readEvent(p)[1][0] for p in (2, 3)] == [0x2001, 0x2002]


def test_with_event_read_latest_the_first_read_takes_that_many_as_new(base, peer):
    base.refreshOptions({"eventReadLatest": 3})
    for i in range(10):
        peer.add_event(0, 0x1000 + i)
    m = base.getMaster(peer.address, NO_EVENTS, connect=True)
    assert event_reads(peer) == []  # the connect marks nothing
    assert [m.readEvent(0)[1][0] for _ in range(3)] == [0x1007, 0x1008, 0x1009]
    assert event_reads(peer) == ["/iolink/v1/gateway/events?bottom=3"]
    m.disconnect(None, True)


def test_events_are_kept_per_master_also_after_its_disconnect(base, caller):
    one, two = make_peer(), make_peer()
    try:
        m1 = base.getMaster(one.address, NO_EVENTS, connect=True)
        m2 = base.getMaster(two.address, NO_EVENTS, connect=True)
        for p, m in ((one, m1), (two, m2)):
            p.add_event(0, 0x1000)
            m.readEvent()
        one.add_event(1, 0x5001)
        one.add_event(0, 0x5002)
        assert m1.readEvent(0)[1][0] == 0x5002
        assert m2.readEvent(1) == (None, None, False)  # the other master's kept event is not its own
        assert m2.getStatusEventAvailable(1) is False
        assert list(base._statusEvents) == [(one.address, 1)]
        kept = base._statusEvents[(one.address, 1)]
        m1.disconnect(None, True)
        m2.disconnect(None, True)
        assert base._statusEvents == {(one.address, 1): kept} and kept[0][0] == 0x5001
    finally:
        one.close()
        two.close()
    assert not one.undefined and not two.undefined


def test_event_availability_reads_one_event_and_keeps_it(master, peer):
    peer.add_event(0, 0x1000)
    master.readEvent()
    peer.add_event(0, 0x6000)
    assert master.getStatusEventAvailable(0) is True
    assert master.getStatusEventAvailable() == [True, False, False, False]
    assert master.readEvent(0)[1][0] == 0x6000


def test_an_event_timer_checks_each_second_and_answers_from_its_buffer(base, peer):
    m = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0.5}}, connect=True)
    try:
        assert m.eventCheckPeriod == 1.0 and m._eventTimer is not None
        assert m.getStatusEventAvailable() == [False] * 4
    finally:
        m.disconnect(None, True)


def test_an_event_before_the_timers_first_check_is_reported(base, peer):
    """The connect marks the newest event before the event timer starts. Marked by the timer's first
    check instead, an event that came between the connect and that check was taken for the marker and
    never reported."""
    peer.add_event(0, 0x1000)  # there before the connect: never reported
    m = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 1.0}}, connect=True)
    try:
        assert m._eventTimer is not None
        peer.add_event(0, 0x1801, device=True)  # the first check comes a period after the start
        wait_until(lambda: m.getEventCollection(0), what="the event in the port's collection")
        assert [entry[0][0] for entry in m.getEventCollection(0)] == [0x1801]  # (event, description)
    finally:
        m.disconnect(None, True)


def test_the_event_read_time_out_is_at_least_seven_seconds(master, peer, monkeypatch):
    seen = []
    original = master.baseDrv.readGatewayEvent

    def spy(*args):
        seen.append(args[4])
        return original(*args)

    monkeypatch.setattr(master.baseDrv, "readGatewayEvent", spy)
    master.readEvent(timeout=2.0)
    master.readEvent(timeout=10.0)
    assert seen == [7.0, 10.0]


def test_a_slow_master_holds_up_no_other_masters_event_reads(master, peer, base):
    slow = make_peer()
    try:
        stalled = base.getMaster(slow.address, NO_EVENTS, connect=True)
        late = Fault("late", delay=60.0)  # answers only when the fake closes
        slow.http.fault = lambda r: late if r.path.startswith("/iolink/v1/gateway/events") else NONE
        reads = len(event_reads(slow))
        outcome = []

        def stall():
            try:
                stalled.readEvent(timeout=60.0)
            except (Tessaly.VarnixException, fw.urllib3.exceptions.HTTPError):
                pass  # the fake closed without answering

        waiting = threading.Thread(target=stall, daemon=True)
        waiting.start()
        wait_until(lambda: len(event_reads(slow)) > reads, 20, "the slow master's event read")
        assert len(event_reads(slow)) > reads  # the slow master's read is under way
        peer.add_event(0, 0x1800)
        other = threading.Thread(target=lambda: outcome.append(master.readEvent()), daemon=True)
        other.start()
        other.join(20)
        assert not other.is_alive() and waiting.is_alive()
        assert outcome[0][1][0] == 0x1800
    finally:
        slow.close()
        waiting.join(20)
    stalled.disconnect(None, True)


# ------------------------------------------------------------------------ device driver

def test_a_device_connects_reads_and_writes(master, peer, base):
    dev = V.RestIp(master, 0, None)
    with pytest.raises(Tessaly.NotConnectedException):
        dev.read(64)
    assert dev.connect() is True and dev.connected()
    assert registry.getPortDriver(master.address, 0) is dev
    assert (dev.vendorId, dev.deviceId) == (310, 1234)
    assert dev.read(64) == b"\x01\x2c" and dev.write(64, 0, b"\x00\x01") == 0
    with pytest.raises(Tessaly.DriverException, match="has already active port 0"):
        dev.connect()
    shown = json.loads(repr(dev))["IoddDriver"]
    assert list(shown) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"]
    assert shown["mode"] == "OPERATE" and shown["deviceInfo"]["deviceId"] == 1234
    dev.disconnect()
    assert not dev.connected()
    with pytest.raises(Tessaly.NotConnectedException):
        dev.write(64, 0, b"\x00")


def test_one_device_sets_the_validity_of_every_port_of_its_master(master, peer):
    dev = V.RestIp(master, 0, None)
    peer.errors[("POST", "/iolink/v1/devices/master1port4/processdata/value")] = (204, b"")

    def validities():
        master.writeProcessData([0, 3], [b"\x01", b"\x02"], None)
        posts = [json.loads(r.body) for r in peer.requests if r.path.endswith("processdata/value")]
        return [p["ioLink"]["valid"] for p in posts[-2:]]

    assert dev.setWriteProcessDataValid(0) == 0 and validities() == [False, False]
    assert dev.setWriteProcessDataValid("yes") == 0 and validities() == [True, True]
    assert master._pdOutValid is True


def test_the_printable_form_of_a_device_without_port_modes_or_base_driver(base, peer):
    """A master connected only as a check has read no port modes; taking the port's mode from the empty
    list failed the printable form with an IndexError, so the device could not even be shown."""
    m = base.getMaster(peer.address, NO_EVENTS)
    m.connect(None, True)
    dev = V.RestIp(m, 0, None)
    shown = json.loads(repr(dev))["IoddDriver"]
    assert m._portModes == [] and shown["mode"] == "undefined" and shown["port"] == 0
    m.disconnect(None, check=True)
    base.close()
    assert repr(dev) == json.dumps({"IoddDriver": "invalid"}, indent=4)


def test_a_slow_device_raises_the_time_out_but_never_lowers_it(master, base):
    dev = V.RestIp(master, 0, None)
    dev._updateTimeout(23.2)
    assert base._httpTimeout == 23.2
    dev._updateTimeout(0.5)
    assert base._httpTimeout == 23.2


def test_a_device_needs_a_connected_master(base, peer):
    m = base.getMaster(peer.address, NO_EVENTS)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        V.RestIp(m, 0, None)


# ------------------------------------------------------------------------ raw commands

def test_raw_reads_writes_and_services(master, peer):
    assert master.commands.getValue("identification", masterNumber=1)["productName"] == "REST master"
    assert master.commands.getValue("/capabilities", masterNumber=1)["numberOfPorts"] == 4
    assert master.commands.getValue("status", port=0)["statusInfo"] == "DEVICE_ONLINE"
    assert master.commands.getValue("identification", port=0, device=True)["deviceId"] == 1234
    master.commands.setValue("configuration", {"mode": "DEACTIVATED"}, port=1, masterNumber=1)
    assert peer.ports[1].config["mode"] == "DEACTIVATED"
    with pytest.raises(ValueError, match="^Invalid request mode: get. Valid are: post, delete$"):
        master.commands.execService("gateway/reboot/get")


@pytest.mark.parametrize("service", ["reboot", "reset"])
def test_the_gateway_is_rebooted_and_reset_by_one_post_without_body(master, peer, service):
    assert getattr(master.commands, service)() is None
    assert peer.restarts == [service]
    last = peer.requests[-1]
    assert (last.method, last.path, last.body) == ("POST", f"/iolink/v1/gateway/{service}", b"")
    peer.errors[("POST", f"/iolink/v1/gateway/{service}")] = (403, '{"code":150,"message":"Permission denied"}')
    with pytest.raises(Tessaly.PermissionDeniedException):
        getattr(master.commands, service)()


def test_config_names_write_the_keyword_arguments(master, peer, monkeypatch):
    sent = []
    monkeypatch.setattr(master, "_getTlg", lambda adr, stat, data=None, **kw: sent.append((adr, data)))
    names = {"locationTag": "hall", "functionTag": "f"}
    master.commands.configNames(names, functionTag="g")
    master.commands.configNames(None, locationTag="x")
    assert sent == [("/iolink/v1/masters/1/identification", {"locationTag": "hall", "functionTag": "g"}),
                    ("/iolink/v1/masters/1/identification", {"locationTag": "x"})]
    # The keyword arguments are merged into the caller's own dictionary.
    assert names == {"locationTag": "hall", "functionTag": "g"}


@pytest.mark.parametrize("names", [None, {}])
def test_config_names_without_tags_to_set_only_read(master, peer, monkeypatch, names):
    sent = []
    answer = {"applicationSpecificTag": "a", "functionTag": "f", "productName": "REST master"}
    monkeypatch.setattr(master, "_getTlg", lambda adr, stat, data=None, **kw: sent.append((adr, data)) or answer)
    assert master.commands.configNames(names) == {"applicationSpecificTag": "a", "functionTag": "f"}
    assert sent == [("/iolink/v1/masters/1/identification", None)]


def test_config_names_of_an_identification_without_body_is_the_type_error(master, peer, monkeypatch):
    monkeypatch.setattr(master, "_getTlg", lambda adr, stat, data=None, **kw: None)
    with pytest.raises(TypeError, match="NoneType"):
        master.commands.configNames()


def test_a_delete_keeps_its_body(master, peer, monkeypatch):
    calls = []
    monkeypatch.setattr(master, "_getTlg", lambda adr, stat, data=None, req=None, **kw: calls.append((adr, data, req)))
    master.commands.execService("mqtt/topics/1/delete", {"a": 1})
    assert calls == [("/iolink/v1/mqtt/topics/1", {"a": 1}, fw.HttpBaseDriver.ReqMode.REQ_DELETE)]
