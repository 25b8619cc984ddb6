"""Readable events, their time texts, the event log line, master event names and device flags."""
import datetime
import time

import pytest
from event_stubs import (  # noqa: F401 (fixtures)
    ADDRESS, EventMode, EventSource, EventType, StubMaster, drvev, master, plain_locks, spy)

from quorvel.base import _CorvaneBase

IoddMasterDriver = _CorvaneBase.IoddMasterDriver
LOG_FMT = "%s port %s: Read event %s%s"

RIR_16 = ("Device has been disconnected: ", "line break", "device is in operate")
TURCK_LIKE = ({0x0C12: "plain entry", 0x30: ("Short", "A long explanation")},
              {(0xC000, 0xF000): "ISDU write error with index %s", (0xD000, 0xF000): "ISDU read error with index %s"})


class NamedMaster(StubMaster):
    """A master family that knows a few master event codes of its own."""

    EVENTS = {0x1800: "No device", 16: RIR_16}

    def isMasterEventCode(self, code):
        return code in self.EVENTS

    def getMasterEventDef(self):
        return self.EVENTS

    def getMasterEventName(self, code, mode=None):
        return IoddMasterDriver.getMasterEventNameEx(self.getMasterEventDef(), code, mode)


class Description:
    def _getEventNameDescr(self, code):
        return ("Event %d" % code, "what it means")


def local_stamp(h, m, s, fraction):
    return time.mktime((2024, 3, 5, h, m, s, 0, 0, -1)) + fraction


@pytest.mark.parametrize("when, text", [
    (local_stamp(23, 13, 20, 0.25), "23:13:20.250"),
    (local_stamp(7, 5, 3, 0.0), "07:05:03.000"),
    (local_stamp(7, 5, 3, 0.0006), "07:05:03.001"),       # rounded, not cut
    (local_stamp(7, 5, 3, 0.9996), "07:05:04.000"),       # 1000 ms is the next second, not ".1000"
    (datetime.timedelta(seconds=65, microseconds=123456), "0:01:05.123 after startup"),
    (datetime.timedelta(seconds=65), "0:01 after startup"),  # the printed form cut by three characters
    (datetime.timedelta(days=2, seconds=3600, microseconds=500000), "2 days, 1:00:00.500 after startup"),
    (datetime.timedelta(seconds=-1.5), "-1 day, 23:59:58.500 after startup"),
    (datetime.time(12, 30, 5, 123456), "12:30:05.123 after startup"),
    (datetime.time(12, 30, 5), "12:30:05 after startup"),
    (datetime.time(12, 30, 5, 999999, tzinfo=datetime.timezone(datetime.timedelta(hours=1))),
     "12:30:05.999+01:00 after startup"),
    (datetime.datetime(2024, 1, 2, 12, 30, 5, 123456), "12:30:05.123"),
    (datetime.datetime(2024, 1, 2, 9, 0, 0), "09:00"),
])
def test_time_text(master, when, text):
    event, _ = master._parseEvent(drvev(when=when), False)
    assert event[6] == text


def test_time_that_is_no_time_is_refused(master):
    with pytest.raises(TypeError):
        master._parseEvent(drvev(when="noon"), False)


def test_device_event_named_by_its_description(master):
    event, description = master._parseEvent(drvev(code=0x8C10, counter=7), False, Description())
    assert event[:6] == ("Event 35856", 0x8C10, "WARNING", "APPEARED", "DEVICE", 7)
    assert description == "what it means"


@pytest.mark.parametrize("dio, name", [(False, ""), (True, " (pin2)")])
def test_device_event_without_description(master, dio, name):
    event, description = master._parseEvent(drvev(), dio)
    assert (event[0], description) == (name, "")


@pytest.mark.parametrize("type_, text", [
    (EventType.INFO, None),  # value 0: a false type reads None
    (EventType.ERROR, "ERROR"),
    (0, None),
    (None, None),
])
def test_type_text(master, type_, text):
    assert master._parseEvent(drvev(type_=type_), False)[0][2] == text


def test_type_mode_and_source_texts_of_every_member_stay_their_own(master):
    import enum

    class ForeignMode(enum.IntEnum):  # same values as EventMode, its own texts
        APPEARED = int(EventMode.APPEARED)
        DISAPPEARED = int(EventMode.DISAPPEARED)

    cases = [(t, m, s) for t in EventType for m in EventMode for s in EventSource]
    cases += [(EventType.ERROR, m, EventSource.PORT) for m in ForeignMode]
    for _ in range(2):  # the second round answers from texts already made
        for type_, mode, source in cases:
            event, _ = master._parseEvent(drvev(type_=type_, mode=mode, source=source), False)
            assert event[2:5] == (str(type_) if type_ else None, str(mode), str(source))
    assert str(ForeignMode.APPEARED) != str(EventMode.APPEARED)


def test_master_event_named_by_the_family(spy):
    m = NamedMaster()
    event, description = m._parseEvent(drvev(code=0x1800, source=EventSource.MASTER), False, Description())
    assert event[:5] == ("No device", 0x1800, "WARNING", "APPEARED", "MASTER") and description == ""
    event, _ = m._parseEvent(drvev(code=16, mode=EventMode.DISAPPEARED, source=EventSource.PORT), True)
    assert event[0] == "Device has been disconnected: device is in operate (pin2)"


def test_master_text_wins_and_unknown_codes_stay_unnamed(spy):
    m = NamedMaster()
    assert m._parseEvent(drvev(code=0x7777, source=EventSource.MASTER, text="Supply low"), False)[0][0] == "Supply low"
    assert m._parseEvent(drvev(code=0x7777, source=EventSource.MASTER), False)[0][0] == ""
    # The abstract master knows no code of its own.
    assert StubMaster()._parseEvent(drvev(code=0x1800, source=EventSource.MASTER), False)[0][0] == ""


def test_master_event_without_name_on_pin2_is_still_named(spy):
    class Unnamed(NamedMaster):
        def getMasterEventName(self, code, mode=None):
            return None

    assert Unnamed()._parseEvent(drvev(code=0x1800, source=EventSource.MASTER), True)[0][0] == " (pin2)"


def test_short_event_and_bad_description_pass_their_errors(master):
    with pytest.raises(IndexError):
        master._parseEvent(drvev()[:5], False)

    class Bad:
        def _getEventNameDescr(self, code):
            return ("only a name",)

    with pytest.raises(ValueError):
        master._parseEvent(drvev(), False, Bad())


@pytest.mark.parametrize("event, shown", [
    (drvev(counter=3), str(drvev(counter=3)[:6])),
    ((0x8C10, EventType.WARNING, EventMode.APPEARED, EventSource.DEVICE, 3, "x"),
     str((0x8C10, "WARNING", "APPEARED", "DEVICE", 3))),
    (("name", 1, "WARNING", "APPEARED", "DEVICE", 3), str(("name", 1, "WARNING", "APPEARED", "DEVICE", 3))),
    ("some record", "some record"),
])
def test_log_line_shortens_driver_events(master, spy, event, shown):
    master.logEvent(2, event, "details")
    assert spy.calls == [("info", LOG_FMT, (ADDRESS, 2, shown, ": details"))]


@pytest.mark.parametrize("description", [None, ""])
def test_log_line_without_description(master, spy, description):
    master.logEvent(0, drvev(), description)
    assert spy.calls[0][2][3] == ""


def test_log_line_on_given_logger(master, spy):
    from event_stubs import SpyLogger

    other = SpyLogger()
    master.logEvent(1, "e", logger=other)
    assert spy.calls == [] and len(other.calls) == 1


@pytest.mark.parametrize("events, code, mode, name", [
    ({1: "One"}, 2, None, ""),
    ({16: RIR_16}, 16, EventMode.DISAPPEARED, RIR_16[0] + RIR_16[2]),
    ({16: RIR_16}, 16, EventMode.APPEARED, RIR_16[0] + RIR_16[1]),
    ({16: RIR_16}, 16, EventMode.SINGLE_SHOT, RIR_16[0] + RIR_16[1]),
    ({16: RIR_16}, 16, None, RIR_16[0] + RIR_16[1] + " / " + RIR_16[2]),
    (TURCK_LIKE, 0x30, EventMode.DISAPPEARED, "Short"),
    (TURCK_LIKE, 0xC012, None, "ISDU write error with index 18"),
    (TURCK_LIKE, 0xD0FF, None, "ISDU read error with index 255"),
    (TURCK_LIKE, 0x0C12, None, "plain entry"),
    # A masked range wins over the plain entry; of several ranges the last matching one decides.
    (({0xC001: "plain"}, {(0xC000, 0xF000): "range"}), 0xC001, None, "range"),
    (({}, {(0x100, 0x100): "first", (0x100, 0x300): "second %s"}), 0x1FF, None, "second 255"),
])
def test_master_event_names(events, code, mode, name):
    assert IoddMasterDriver.getMasterEventNameEx(events, code, mode) == name


def test_definition_of_three_parts_is_refused():
    with pytest.raises(ValueError):
        IoddMasterDriver.getMasterEventNameEx(({}, {}, {}), 1)


APP, DIS, ONE = EventMode.APPEARED, EventMode.DISAPPEARED, EventMode.SINGLE_SHOT


@pytest.mark.parametrize("handler, code, mode, wrong, lost", [
    ("Std", 0x1802, APP, True, False),
    ("Std", 0x1802, DIS, False, "kept"),
    ("Std", 0x6001, APP, True, False),
    ("Std", 0x1800, APP, "kept", True),
    ("Std", 0x1800, DIS, False, False),
    ("Std", 0x1801, APP, "kept", "kept"),
    ("Std", 0x1804, APP, "kept", "kept"),
    ("Rir", 0x45, ONE, False, "kept"),
    ("Rir", 0x1A, APP, True, False),
    ("Rir", 0x10, APP, "kept", True),
    ("Rir", 0x24, ONE, False, False),
    ("Rir", 0x49, APP, "kept", "kept"),
    ("Rir", 0x19, APP, "kept", "kept"),
    ("Rir", 0x10, 0, False, False),                # no mode counts as not appeared
    ("Rir", 64.0, APP, True, False),               # a code as a JSON number may come: compared as a number
    ("Rir", 71.5, APP, True, False),
    ("Rir", 72.5, APP, "kept", "kept"),
    ("Std", 6144.0, DIS, False, False),
    ("Rir", 1 << 70, APP, "kept", "kept"),
])
def test_device_flags_from_master_events(handler, code, mode, wrong, lost):
    wrongDevice, lostDevice = {0: "other", 1: "before"}, {0: "other", 1: "before"}
    op = getattr(IoddMasterDriver, "_processMaster%sEventsState" % handler)
    assert op(mode, code, None, ADDRESS, 1, wrongDevice, lostDevice) is None
    assert wrongDevice == {0: "other", 1: "before" if wrong == "kept" else wrong}
    assert lostDevice == {0: "other", 1: "before" if lost == "kept" else lost}


@pytest.mark.parametrize("code", ["0x40", None])
def test_a_code_that_is_no_number_fails_the_comparison(code):
    with pytest.raises(TypeError):
        IoddMasterDriver._processMasterRirEventsState(APP, code, None, ADDRESS, 1, {}, {})


def test_device_flags_create_the_port_key():
    wrongDevice, lostDevice = {}, {}
    IoddMasterDriver._processMasterStdEventsState(APP, 0x1803, 0, ADDRESS, 3, wrongDevice, lostDevice)
    assert (wrongDevice, lostDevice) == ({3: True}, {3: False})
