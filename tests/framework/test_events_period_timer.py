"""Event check period and its limits, the lock test and the event check timer of a master."""
import threading

import pytest
from event_stubs import ADDRESS, StubMaster, master, plain_locks, spy  # noqa: F401 (fixtures)

from quorvel.base import Tessaly

APP_ERROR = "Application error. Please send report to support team."
START = "Starting event checking timer: %s"
STOP = "Stopped event checking timer: %s"


class NoEventsMaster(StubMaster):
    @staticmethod
    def getMinEventCheckPeriod():
        return 0


def test_class_limits():
    cls = StubMaster.__mro__[1]
    assert (cls.getDefaultEventCheckPeriod(), cls.getMinEventCheckPeriod(), cls.isSpeedSlow()) == (0.5, 0.1, False)


@pytest.mark.parametrize("value, stored, warned", [
    (0.05, 0.1, True),    # raised to the minimum
    (0.1, 0.1, False),
    (2, 2, False),
    (0, 0, False),        # off
    (-1, -1, False),      # not above 0: off, kept as written
])
def test_period_setter_applies_the_minimum(master, spy, value, stored, warned):
    master.eventCheckPeriod = value
    assert master.eventCheckPeriod == stored
    warnings = spy.of("warning", "Increasing event check period %s to %ss.")
    assert warnings == ([("warning", "Increasing event check period %s to %ss.", (value, 0.1))] if warned else [])


def test_period_refused_by_master_without_events(spy):
    m = NoEventsMaster(period=0)
    m.eventCheckPeriod = 0
    with pytest.raises(Tessaly.NotSupportedError, match="Events not supported by this master"):
        m.eventCheckPeriod = 1
    assert m.eventCheckPeriod == 0 and m._eventTimer is None


def test_period_change_restarts_timer_with_new_interval(master, spy):
    master.eventCheckPeriod = 0.5
    first = master._eventTimer
    assert first.interval == 0.5
    master.eventCheckPeriod = 0.5        # same value: stopped and built anew all the same
    assert master._eventTimer is not first
    master.eventCheckPeriod = 2
    assert master._eventTimer.interval == 2
    assert [c[1] for c in spy.calls if c[1] in (START, STOP)] == [START, STOP, START, STOP, START]
    master.eventCheckPeriod = 0
    assert master._eventTimer is None
    assert master.hooks[-1] == ("stop", False)


def test_period_setter_leaves_lock_free_after_refusal(spy):
    m = NoEventsMaster(period=0)
    with pytest.raises(Tessaly.NotSupportedError):
        m.eventCheckPeriod = 5
    assert not m._threadLock.locked()


def test_check_lock_asks_only_whether_the_lock_is_held(master):
    with pytest.raises(Tessaly.DriverException, match=APP_ERROR):
        master._checkLock()
    held, release = threading.Event(), threading.Event()

    def hold():
        with master._threadLock:
            held.set()
            release.wait(5)

    t = threading.Thread(target=hold)
    t.start()
    try:
        assert held.wait(5)
        assert master._checkLock() is None      # held by another thread: passes
    finally:
        release.set()
        t.join(5)


@pytest.mark.parametrize("op", ["_setupEventTimer", "_stopEventTimer"])
def test_timer_operations_need_the_lock(master, op):
    with pytest.raises(Tessaly.DriverException, match=APP_ERROR):
        getattr(master, op)()


def test_setup_builds_one_named_timer_and_calls_the_hook(master, spy):
    master.locked("_setupEventTimer")
    timer = master._eventTimer
    assert isinstance(timer, Tessaly.RepeatTimer)
    assert timer.name == "EventTimer (Stub: %s)" % ADDRESS
    assert timer.interval == 0.5
    assert timer.function == master._eventTimerCallback
    assert timer._logger is spy
    assert not timer.is_alive()                      # debugEventTimer: built, not started
    assert spy.of("info", START) == [("info", START, (ADDRESS,))]
    assert master.hooks == ["start"]
    master.locked("_setupEventTimer")                # still enabled: nothing new, nothing logged
    assert master._eventTimer is timer and len(spy.of("info", START)) == 1 and master.hooks == ["start"]


def test_stop_cancels_logs_and_hands_disconnect_on(master, spy):
    master.locked("_stopEventTimer")                 # no timer: nothing at all
    assert spy.calls == [] and master.hooks == []
    master.locked("_setupEventTimer")
    master.locked("_stopEventTimer", True)
    assert master._eventTimer is None
    assert spy.of("info", STOP) == [("info", STOP, (ADDRESS,))]
    assert master.hooks == ["start", ("stop", True)]


def test_without_a_caller_object_start_and_stop_fail_on_the_common_logger(master, spy, monkeypatch):
    # The start line comes before the timer is built, the stop line after it is cancelled.
    caller = Tessaly.CommonDriverManager.iodd
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute '_logger'"):
        master.locked("_setupEventTimer")
    assert master._eventTimer is None and master.hooks == []
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", caller)
    master.locked("_setupEventTimer")
    assert master._eventTimer is not None and master.hooks == ["start"]
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute '_logger'"):
        master.locked("_stopEventTimer", True)
    assert master._eventTimer is None and master.hooks == ["start"]
    assert spy.of("info", STOP) == []


def test_failing_cancel_still_forgets_the_timer(master, spy):
    class Broken:
        def cancel(self):
            raise RuntimeError("cannot cancel")

    master._eventTimer = Broken()
    with pytest.raises(RuntimeError):
        master.locked("_stopEventTimer")
    assert master._eventTimer is None and spy.of("info", STOP) == [] and master.hooks == []


def test_started_timer_runs_passes_until_stopped(spy):
    m = StubMaster(debugEventTimer=False, period=0.1)
    passes = threading.Semaphore(0)
    m._eventTimerCallback = passes.release   # instance attribute: the timer calls what the master names
    m.locked("_setupEventTimer")
    timer = m._eventTimer
    try:
        assert timer.is_alive()
        assert passes.acquire(timeout=5) and passes.acquire(timeout=5)
    finally:
        m.locked("_stopEventTimer")
        timer.join(5)
    assert not timer.is_alive()


def test_a_timer_whose_thread_ended_stays_until_it_is_stopped(spy):
    m = StubMaster(debugEventTimer=False, period=0.1)
    m.locked("_setupEventTimer")
    ended = m._eventTimer
    ended.cancel()
    ended.join(5)
    assert not ended.is_alive()
    m.locked("_setupEventTimer")
    assert m._eventTimer is ended and m.hooks == ["start"]
    m.locked("_stopEventTimer")
    m.locked("_setupEventTimer")  # after the stop a new one is built
    try:
        assert m._eventTimer is not ended and m._eventTimer.is_alive()
        assert m.hooks == ["start", ("stop", False), "start"]
    finally:
        timer = m._eventTimer
        m.locked("_stopEventTimer")
        timer.join(5)


def test_period_setter_whose_stop_fails_passes_the_error_and_builds_no_timer(master, spy):
    class Broken:
        def cancel(self):
            raise RuntimeError("cannot cancel")

    master._eventTimer = Broken()
    with pytest.raises(RuntimeError, match="cannot cancel"):
        master.eventCheckPeriod = 2
    assert master._eventTimer is None and master.eventCheckPeriod == 0.5
    assert spy.of("info", START) == [] and not master._threadLock.locked()


def _enabled(connected=True, period=0.5, sizes=10, callbacks=None, global_cb=None):
    m = StubMaster(sizes=sizes)
    m._eventCheckPeriod = period
    m._connected = connected
    m._eventCallbacks = callbacks
    m._eventCallback = global_cb
    return bool(m._isEventCollectionEnabled())


CB = (print, None)


@pytest.mark.parametrize("kwargs, expected", [
    ({}, True),
    ({"connected": False}, False),
    ({"period": 0}, False),
    ({"period": -1}, False),
    ({"sizes": 0}, False),
    ({"sizes": -1}, True),
    ({"sizes": [0, 0, 5, 0]}, True),
    ({"sizes": [0, 0, 0, 0], "callbacks": [None, CB, None, None]}, True),
    ({"sizes": [0, 0, 0, 0], "callbacks": [None, None, None, None]}, False),
    ({"sizes": 0, "global_cb": CB}, False),  # the global callback does not count
    ({"sizes": [0, 0, 0, 0], "callbacks": [None, None, None, None], "global_cb": CB}, False),
])
def test_when_event_checking_is_enabled(spy, kwargs, expected):
    assert _enabled(**kwargs) is expected


@pytest.mark.parametrize("change", [
    lambda m: setattr(m, "_connected", False),
    lambda m: setattr(m, "_eventCollectionSizes", 0),
])
def test_setup_stops_timer_once_checking_is_disabled(master, spy, change):
    master.locked("_setupEventTimer")
    change(master)
    master.locked("_setupEventTimer")
    assert master._eventTimer is None and master.hooks == ["start", ("stop", False)]
