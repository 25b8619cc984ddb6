"""The REST event parser: gateway event objects of the IO-Link JSON REST integration."""
import datetime

import isodate
import pytest
from quorvel.base import _CorvaneBase as fw

EV = fw.Corvane
parse = fw.CommDriver._parseRestEvent


def rest_event(origin=None, severity="NOTICE", mode="APPEARS", code=6144, text="Port event",
               time="2024-05-01T10:00:00"):
    message = {"code": code, "mode": mode}
    if text is not None:
        message["text"] = text
    return {"time": time, "severity": severity, "origin": {"portNumber": 2} if origin is None else origin,
            "message": message}


def test_port_event_gives_the_full_entry_with_the_port_as_the_master_numbers_it():
    counters = {}
    event, instance, master, port = parse(rest_event(), None, "addr", counters)
    assert event == (6144, EV.EventType.NOTIFICATION, EV.EventMode.APPEARED, EV.EventSource.PORT, 1,
                     datetime.datetime(2024, 5, 1, 10, 0, 0), "Port event")
    assert (instance, master, port) == (None, True, 2)
    assert counters == {2: 1}


@pytest.mark.parametrize(
    "origin, source, master, port",
    [
        ({"deviceAlias": "sensor-1", "portNumber": 2}, EV.EventSource.DEVICE, False, 2),
        ({"portNumber": 4, "masterNumber": 1}, EV.EventSource.PORT, True, 4),
        ({"masterNumber": 1}, EV.EventSource.MASTER, True, None),
        ({"gateway": "gw"}, EV.EventSource.GATEWAY, True, None),
        ({}, None, True, None),
        # Only values that are true count.
        ({"deviceAlias": "", "masterNumber": 1}, EV.EventSource.MASTER, True, None),
        ({"portNumber": None, "masterNumber": 0, "gateway": 1}, EV.EventSource.GATEWAY, True, None),
    ],
)
def test_origin_decides_source_master_flag_and_port(origin, source, master, port):
    counters = {}
    event, _, is_master, got_port = parse(rest_event(origin), None, None, counters)
    assert (event[3], is_master, got_port) == (source, master, port)
    assert type(is_master) is bool
    assert counters == {port: 1}




@pytest.mark.parametrize("value", ["x:1:2:3", [1], None])
def test_origin_that_is_no_object_is_refused_without_counting(value):
    """A ValueError, which the REST reader's leaving out of bad records catches: the AttributeError of a
    look-up on a text or list escaped it, and the reading stopped at that record on every read."""
    obj = rest_event()
    obj["origin"] = value
    counters = {}
    with pytest.raises(ValueError, match="origin is not an object"):
        parse(obj, None, None, counters)
    assert counters == {}


@pytest.mark.parametrize("value", [5, "APPEARS", [1]])
def test_message_that_is_no_object_fails_as_looking_into_it_does(value):
    obj = rest_event()
    obj["message"] = value
    counters = {}
    with pytest.raises(TypeError):
        parse(obj, None, None, counters)
    assert counters == {}


@pytest.mark.parametrize("code", [0, 0x10000, "6144"])
def test_the_code_is_taken_unchanged(code):
    assert parse(rest_event(code=code), None, None, {})[0][0] == code


@pytest.mark.parametrize(
    "severity, expected",
    [("NOTICE", EV.EventType.NOTIFICATION), ("warning", EV.EventType.WARNING),
     ("Notification", EV.EventType.NOTIFICATION), ("EMERGENCY", EV.EventType.EMERGENCY),
     ("notice", ValueError), ("xyz", ValueError)],
)
def test_severity_texts(severity, expected):
    if expected is ValueError:
        with pytest.raises(ValueError, match="not defined"):
            parse(rest_event(severity=severity), None, None, {})
    else:
        assert parse(rest_event(severity=severity), None, None, {})[0][1] is expected


@pytest.mark.parametrize(
    "mode, expected",
    [("APPEARS", EV.EventMode.APPEARED), ("DISAPPEARS", EV.EventMode.DISAPPEARED),
     ("SINGLESHOT", EV.EventMode.SINGLE_SHOT), ("appeared", EV.EventMode.APPEARED), ("appears", ValueError)],
)
def test_mode_texts(mode, expected):
    if expected is ValueError:
        with pytest.raises(ValueError, match="not defined"):
            parse(rest_event(mode=mode), None, None, {})
    else:
        assert parse(rest_event(mode=mode), None, None, {})[0][2] is expected


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2024-05-01T10:00:00+02:00",
         datetime.datetime(2024, 5, 1, 10, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))),
        ("12:34:56", datetime.time(12, 34, 56)),
        ("2:01:00:00.5", datetime.datetime(1900, 1, 3, 1, 0, 0, 500000)),
        ("12:34", "12:34"),
        ("boot", "boot"),
    ],
)
def test_time_forms(text, expected):
    got = parse(rest_event(time=text), None, None, {})[0][5]
    assert got == expected and type(got) is type(expected)


def test_duration_is_added_to_the_local_time_of_parsing():
    before = datetime.datetime.now()
    got = parse(rest_event(time="PT10S"), None, None, {})[0][5]
    after = datetime.datetime.now()
    assert before + datetime.timedelta(seconds=10) <= got <= after + datetime.timedelta(seconds=10)


@pytest.mark.parametrize(
    "text, error",
    [("2:01:00:00", ValueError), ("x:01:00:00.5", ValueError), ("PTXS", isodate.ISO8601Error),
     ("2024-13-01T10:00:00", ValueError), (12, ValueError)],
)
def test_unreadable_time_is_refused_without_counting(text, error):
    """A time that is no text (12) is a ValueError for the REST reader's sake, as a bad origin is."""
    counters = {}
    with pytest.raises(error):
        parse(rest_event(time=text), None, None, counters)
    assert counters == {}


@pytest.mark.parametrize("path", [("severity",), ("origin",), ("message",), ("message", "code"),
                                  ("message", "mode"), ("time",)])
def test_missing_required_key_raises_key_error_without_counting(path):
    obj = rest_event()
    holder = obj
    for key in path[:-1]:
        holder = holder[key]
    del holder[path[-1]]
    counters = {}
    with pytest.raises(KeyError, match=path[-1]):
        parse(obj, None, None, counters)
    assert counters == {}


def test_message_without_text_gives_none():
    assert parse(rest_event(text=None), None, None, {})[0][6] is None


def test_counter_follows_the_origin_port_not_the_port_argument():
    counters = {}
    assert [parse(rest_event(), p, None, counters)[0][4] for p in (None, 7, 1)] == [1, 2, 3]
    assert counters == {2: 3}
