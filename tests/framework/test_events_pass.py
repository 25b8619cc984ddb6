"""The event timer's pass, driven directly against a scripted master: reading, failures, collecting, callbacks."""
import re
import socket
import threading

import pytest
import urllib3
from event_stubs import (  # noqa: F401 (fixtures)
    ADDRESS, EventSource, FakeDevice, StubMaster, drvev, master, plain_locks, run_pass, spy)

from quorvel.base import Tessaly

READ_FAIL = "Failed to read event: %s"
READ_FAIL_TRACE = "Failed to read event: %s%s"
LOG_FMT = "%s port %s: Read event %s%s"
E1, E2, E3 = (drvev(counter=n) for n in (1, 2, 3))


class Slow(StubMaster):
    @staticmethod
    def isSpeedSlow():
        return True


def stop_and_join(m):
    """Stops the master's running event timer and waits for its thread to end."""
    timer = m._eventTimer
    m.locked("_stopEventTimer")
    timer.join(5)


def logged_events(spy):
    return [c[2][1] for c in spy.of("info", LOG_FMT)]


def test_not_connected_reads_nothing(master, spy):
    master._connected = False
    master.queue((0, E1, False))
    run_pass(master)
    assert master.reads == []
    assert spy.calls == [("debugPeriodic", "Event callback triggered: %s", (ADDRESS,))]
    assert master._eventTimerCbActive is False


def test_empty_read_resets_error_count(master, spy):
    master._nConnErr = 2
    run_pass(master)
    assert master.reads == [(None, 2.0)] and master._nConnErr == 0
    assert [c[0] for c in spy.calls] == ["debugPeriodic"]


def test_burst_is_drained_in_one_pass(master, spy):
    master.queue((0, E1, False), (2, E2, False), (0, E3, False))
    run_pass(master)
    assert master.reads == [(None, 2.0), (None, 0), (None, 0)]
    assert logged_events(spy) == [0, 2, 0]
    assert master.getEventCollection() == [(0, E1, False), (2, E2, False), (0, E3, False)]


def test_slow_master_reads_one_event_per_pass(spy):
    m = Slow()
    m.queue((0, E1, False), (2, E2, False), (0, E3, False))
    for n in (1, 2, 3):
        run_pass(m)
        assert len(m.getEventCollection()) == n


def test_disconnect_during_pass_drops_the_event_read(master, spy):
    class Dropping(StubMaster):
        def readEvent(self, port=None, timeout=0):
            item = super().readEvent(port, timeout)
            if timeout == 0:
                self._connected = False
            return item

    m = Dropping()
    m.queue((0, E1, False), (1, E2, False))
    run_pass(m)
    assert m.getEventCollection() == [(0, E1, False)]


def test_overflow_keeps_newest_and_moves_read_position(master):
    master.setEventCollectionSize(1, 2)
    master.queue((1, E1, False))
    run_pass(master)
    assert master.popEventFifo(1) == (1, E1, False)
    master.queue((1, E2, False), (1, E3, False))
    run_pass(master)
    assert master.getEventCollection(1) == [(E2, False), (E3, False)]
    assert list(master.eventCollectionOrder) == [1, 1]
    assert master.eventCollectionFifo[1] == 0
    assert master.popEventFifo() == (1, E2, False)


def test_bound_zero_logs_and_calls_back_without_collecting(master, spy):
    seen = []
    master.setEventCollectionSize(1, 0)
    master.setEventCallback(1, seen.append)
    master.queue((1, E1, False))
    run_pass(master)
    assert master.getEventCollection() == [] and len(seen) == 1 and logged_events(spy) == [1]


def test_wait_event_served_before_the_log(master, spy):
    master.registerWaitEvent(0, 0x8C10)
    master.queue((0, E1, False))
    run_pass(master)
    assert master.getWaitEvent(0) is None and master.getWaitEventRet(0)[0][1] == 0x8C10


# ------------------------------------------------------------------ callbacks

class App:
    """An application object: as many arguments as the callback takes, seven (a whole event) from six on."""

    def __init__(self, connected=True):
        self.connected = connected
        self.calls = []

    def _parseEvent(self, drvev, port, dioEvent, narg):
        self.calls.append(narg)
        if narg == 1:
            return "record", "descr"
        return tuple(range(7 if narg >= 6 else narg)), "descr"


def test_callbacks_global_first_then_port(master):
    order = []
    master.setEventCallback(None, lambda e: order.append(("f", e[4])))
    master.setEventCallback(1, lambda e: order.append(("g", e[4])))
    master.queue((1, E1, False), (0, E2, False))
    run_pass(master)
    assert order == [("f", "DEVICE"), ("g", "DEVICE"), ("f", "DEVICE")]


def _two(seen):
    return lambda a, b: seen.append((a, b))


def _three_with_default(seen):
    return lambda a, b, c=None: seen.append((a, b, c))


def _six(seen):
    return lambda a, b, c, d, e, f: seen.append((a, b, c, d, e, f))


def _seven(seen):
    return lambda a, b, c, d, e, f, g: seen.append((a, b, c, d, e, f, g))


def _star(seen):
    return lambda *args: seen.append(args)


class Handler:
    def __init__(self, seen):
        self.seen = seen

    def on_event(self, a, b):           # a bound method: the instance is no parameter
        self.seen.append((a, b))


@pytest.mark.parametrize("make, narg, expected", [
    (lambda seen: seen.append, 1, "record"),
    (_two, 2, (0, 1)),
    (_three_with_default, 3, (0, 1, 2)),
    (_star, 1, ("record",)),                # *args counts as one parameter
    (lambda seen: Handler(seen).on_event, 2, (0, 1)),
    (_six, 6, (0, 1, 2, 3, 4, 5)),           # six parameters: the seventh element is left out
    (_seven, 7, (0, 1, 2, 3, 4, 5, 6)),
])
def test_callback_arguments_from_application_object(master, spy, make, narg, expected):
    seen = []
    app = App()
    master.setEventCallback(2, make(seen), app)
    master.queue((2, E1, False))
    run_pass(master)
    assert app.calls == [narg] and seen == [expected]
    assert spy.of("warning") == []


def test_callback_of_disconnected_device_is_skipped(master):
    app = App(connected=False)
    master.setEventCallback(0, lambda e: pytest.fail("called"), app)
    master.queue((0, E1, False))
    run_pass(master)
    assert app.calls == [] and len(master.getEventCollection()) == 1


@pytest.mark.parametrize("make, expected", [
    (lambda seen: (lambda e: seen.append(e)), "whole"),
    (lambda seen: (lambda a, b, c, d, e, f: seen.append((a, b, c, d, e, f))), "six"),
    (lambda seen: (lambda a, b, c, d, e, f, g: seen.append((a, b, c, d, e, f, g))), "whole"),
])
def test_callback_without_application_object_gets_readable_event(master, make, expected):
    seen = []
    master.setEventCallback(None, make(seen))
    master.queue((0, E1, True))
    run_pass(master)
    readable, _ = master.locked("_processWaitEvent", 0, E1, True)
    assert seen == [readable if expected == "whole" else readable[:6]]


def test_callbacks_with_the_caller_stand_in(master, caller):
    caller._master, caller._dev = master, FakeDevice()
    records, tuples = [], []
    master.setEventCallback(None, records.append, caller)
    master.setEventCallback(0, lambda n, c, t, m, s, k, w: tuples.append((n, c, t, m, s, k, w)), caller)
    master.queue((0, drvev(code=0x8C10, counter=4), False))
    run_pass(master)
    assert isinstance(records[0], Tessaly.IoddEvent)
    assert (records[0].port, records[0].code, records[0].counter) == (0, 0x8C10, 4)
    assert tuples[0][1:6] == (0x8C10, "WARNING", "APPEARED", "DEVICE", 4)
    caller._dev.is_connected = False
    master.queue((0, E2, False))
    run_pass(master)
    assert len(records) == 1 and len(tuples) == 1


def test_a_callback_may_call_its_own_master(master):
    """Callbacks ran while the pass held the master's lock: a callback that asked its master for its
    collection or changed a callback waited for ever, and with it the timer and every caller."""
    seen = []

    def callback(event):
        seen.append(master.getEventCollection(0))
        master.setEventCallback(1, None)

    master.setEventCallback(0, callback)
    master.setEventCallback(1, seen.append)
    master.queue((0, E1, False))
    worker = threading.Thread(target=run_pass, args=(master,), daemon=True)
    worker.start()
    worker.join(10)
    assert not worker.is_alive()
    assert seen == [[(E1, False)]] and master.getEventCallback(1) is None


# ------------------------------------------------------------------ failures

def test_read_failures_are_counted_then_warned(master, spy):
    master.queue(*[ConnectionError("down")] * 5)
    for _ in range(5):
        run_pass(master)
    assert len(spy.of("debug", READ_FAIL)) == 3
    warnings = spy.of("warning", READ_FAIL_TRACE)
    assert len(warnings) == 2 and warnings[0][2][1] == ""
    assert master._nConnErr == 3
    master.queue((0, E1, False))
    run_pass(master)
    assert master._nConnErr == 0


def test_read_failures_on_a_known_broken_link_stay_debug(master, spy):
    master.connErr = True
    master.queue(*[ConnectionError("down")] * 5)
    for _ in range(5):
        run_pass(master)
    assert len(spy.of("debug", READ_FAIL)) == 5 and spy.of("warning") == []
    assert master._nConnErr == 5


@pytest.mark.parametrize("error", [
    socket.timeout("timed out"),
    TimeoutError("timed out"),
    urllib3.exceptions.ReadTimeoutError(None, "/", "read timed out"),
    urllib3.exceptions.ConnectTimeoutError("connect timed out"),
])
def test_timeouts_are_not_counted(master, spy, error):
    master._nConnErr = 3
    master.queue(*[error] * 4)
    for _ in range(4):
        run_pass(master)
    assert master._nConnErr == 3 and len(spy.of("debug", READ_FAIL)) == 4 and spy.of("warning") == []


def test_serial_timeout_is_not_counted(master, spy):
    serial = pytest.importorskip("serial")
    master.queue(serial.SerialTimeoutException("write timeout"))
    run_pass(master)
    assert master._nConnErr == 0 and len(spy.of("debug", READ_FAIL)) == 1


def test_read_result_of_wrong_shape_counts_as_failure(master, spy):
    master.queue((0, E1))
    run_pass(master)
    assert master._nConnErr == 1 and len(spy.of("debug", READ_FAIL)) == 1


def test_warning_carries_traceback_from_level_9(master, spy):
    spy._logLevel = 9
    master._nConnErr = 3
    master.queue(ConnectionError("down"))
    run_pass(master)
    trace = spy.of("warning", READ_FAIL_TRACE)[0][2][1]
    assert trace.startswith("Traceback (most recent call last):\n") and "ConnectionError: down" in trace


def test_failing_availability_ends_reading_not_the_pass(master, spy):
    class Failing(StubMaster):
        def getStatusEventAvailable(self, port=None):
            raise OSError("status lost")

    m = Failing()
    m.queue((0, E1, False), (0, E2, False))
    run_pass(m)
    assert m.getEventCollection() == [(0, E1, False)]
    assert [str(c[2][0]) for c in spy.of("warning", READ_FAIL)] == ["status lost"]
    assert m._eventTimerCbActive is False


def test_flag_is_set_while_the_pass_runs(master):
    seen = []

    class Watching(StubMaster):
        def hasConnectionError(self):
            seen.append(self._eventTimerCbActive)
            return False

    m = Watching()
    run_pass(m)
    assert seen == [True] and m._eventTimerCbActive is False


def test_a_removed_callback_is_not_kept_alive_by_the_pass(master):
    import gc
    import weakref

    class App:
        def on_event(self, event):
            self.seen = event

    app = App()
    master.setEventCallback(None, app.on_event)
    master.queue((0, E1, False))
    run_pass(master)
    assert app.seen[5] == 1
    gone = weakref.ref(app)
    master.setEventCallback(None, None)
    del app
    gc.collect()
    assert gone() is None


def test_started_timer_delivers_events(spy):
    import threading

    m = StubMaster(debugEventTimer=False, period=0.1)
    got = threading.Event()
    m.setEventCallback(None, lambda e: got.set())
    m.queue((0, E1, False))
    try:
        assert got.wait(5)
    finally:
        stop_and_join(m)
    assert m.getEventCollection() == [(0, E1, False)]


def test_real_logger_lines(master, caller, recording_logger):
    caller._logger = recording_logger
    master.queue((3, E1, False))
    run_pass(master)
    line = [ln for ln in recording_logger.lines if "Read event" in ln]
    assert len(line) == 1 and ("INFO: %s port 3: Read event " % ADDRESS) in line[0]
    assert any("DEBUG: Event callback triggered: %s" % ADDRESS in ln for ln in recording_logger.lines)


# ------------------------------------------------------------------ errors out of the pass

class Unsigned:
    """A callable whose signature cannot be read."""

    @property
    def __signature__(self):
        raise ValueError("no signature")

    def __call__(self, *args):
        pytest.fail("called")


class BrokenApp(App):
    def __init__(self, broken):
        super().__init__()
        self.broken = broken

    def __getattribute__(self, name):
        if name == object.__getattribute__(self, "broken"):
            raise RuntimeError("application object broken")
        return object.__getattribute__(self, name)


def _failing(name):
    def fail(*args, **kwargs):
        raise RuntimeError(name + " failed")
    return fail


@pytest.mark.parametrize("setup, error, text, left", [  # left: events not read
    (lambda m: m.setEventCallback(None, _failing("callback")), RuntimeError, "callback failed", 1),
    (lambda m: m.setEventCallback(None, 5), TypeError, "callable", 1),
    (lambda m: m.setEventCallback(0, Unsigned()), ValueError, "no signature", 1),
    (lambda m: m.setEventCallback(0, lambda e: None, BrokenApp("connected")), RuntimeError, "broken", 1),
    (lambda m: m.setEventCallback(0, lambda e: None, BrokenApp("_parseEvent")), RuntimeError, "broken", 1),
    (lambda m: setattr(m, "logEvent", _failing("logEvent")), RuntimeError, "logEvent failed", 1),
    (lambda m: setattr(m, "_processWaitEvent", _failing("wait event")), RuntimeError, "wait event failed", 1),
    (lambda m: setattr(m, "_getEventCollectionSize", _failing("bound")), RuntimeError, "bound failed", 1),
    (lambda m: setattr(m, "hasConnectionError", _failing("link state")), RuntimeError, "link state failed", 2),
    (lambda m: setattr(Tessaly.CommonDriverManager, "iodd", None), AttributeError, "", 2),
    (lambda m: None, Tessaly.DriverException, "Event out of range: %s, port 5, event ('', " % ADDRESS, 1),
])
def test_a_failure_the_pass_does_not_absorb_ends_it_with_its_error(master, spy, setup, error, text, left):
    """These were logged as a warning and the pass went on: the Part raises them out of the pass."""
    master.queue((5 if error is Tessaly.DriverException else 0, E1, False), (0, E2, False))
    setup(master)
    with pytest.raises(error) as raised:
        master._eventTimerCallback()
    assert text in str(raised.value)
    assert len(master.script) == left                    # the second event is left for the next pass
    assert master._eventTimerCbActive is False and not master._threadLock.locked()
    assert spy.of("warning") == []


def test_a_failing_global_callback_stops_the_port_callback_of_that_event(master):
    seen = []
    master.setEventCallback(None, _failing("callback"))
    master.setEventCallback(0, seen.append)
    master.queue((0, E1, False))
    with pytest.raises(RuntimeError):
        master._eventTimerCallback()
    assert seen == [] and master.getEventCollection() == [(0, E1, False)]


@pytest.mark.parametrize("bound, error, text", [
    (10, Tessaly.DriverException, r"^Event out of range: %s, port -1, event \('', " % re.escape(ADDRESS)),
    (0, IndexError, r"^list index out of range$"),
])
def test_an_event_of_a_negative_port_reaches_no_other_port(master, spy, bound, error, text):
    """Port -1 indexed from the end: the last port's collection or callback took another port's event."""
    last, seen = [], []
    master.setEventCollectionSize(None, bound)
    master.setEventCallback(3, last.append)
    master.setEventCallback(None, seen.append)
    master.queue((-1, E1, False))
    with pytest.raises(error, match=text) as refused:
        master._eventTimerCallback()
    assert type(refused.value) is error
    assert master.getEventCollection() == [] and last == [] and seen == []
    assert logged_events(spy) == [-1]


@pytest.fixture
def thread_errors(monkeypatch):
    """What reaches the interpreter's handler of uncaught thread exceptions, instead of the test run."""
    reported, seen = [], threading.Event()

    def hook(args):
        reported.append((args.exc_type, str(args.exc_value), args.thread))
        seen.set()

    monkeypatch.setattr(threading, "excepthook", hook)
    return reported, seen


def test_an_error_out_of_a_pass_is_reported_once_and_a_new_timer_reads_on(spy, thread_errors):
    """An error raised out of a pass ends its timer's thread; a new timer of the master goes on reading."""
    reported, seen = thread_errors
    got = threading.Event()
    later = []

    def callback(event):
        if event[5] == 1:
            raise RuntimeError("broken callback")
        later.append(event[5])
        got.set()

    m = StubMaster(debugEventTimer=False, period=0.1)
    m.setEventCallback(None, callback)
    m.setEventCollectionSize(None, 10)
    first = m._eventTimer
    m.queue((0, E1, False))
    try:
        assert seen.wait(5)
        first.join(5)
        m.queue((1, E2, False))
        assert got.wait(5)
        assert m._eventTimer is not first and m._eventTimer.is_alive()
    finally:
        stop_and_join(m)
    assert reported == [(RuntimeError, "broken callback", first)]
    assert not first.is_alive() and later == [2]
    assert m.getEventCollection() == [(0, E1, False), (1, E2, False)]
    assert spy.of("info", "Starting event checking timer: %s") == [("info", "Starting event checking timer: %s",
                                                                     (ADDRESS,))]


@pytest.mark.parametrize("period", [0, 0.1])
def test_a_stop_or_set_up_made_during_the_failing_pass_wins(spy, thread_errors, period):
    """The failing pass hands over only while its timer is still the master's."""
    reported, seen = thread_errors
    made = []

    def callback(event):
        m.eventCheckPeriod = period          # a stop, and with a period a new timer
        made.append(m._eventTimer)
        raise RuntimeError("broken callback")

    m = StubMaster(debugEventTimer=False, period=0.1)
    m.setEventCallback(None, callback)
    first = m._eventTimer
    m.queue((0, E1, False))
    try:
        assert seen.wait(5)
        first.join(5)
        assert m._eventTimer is made[0]
    finally:
        if m._eventTimer is not None:
            stop_and_join(m)
    assert len(reported) == 1 and not first.is_alive()
    assert [t for t in threading.enumerate() if t.name.startswith("EventTimer (Stub")] == []


def test_removing_a_callback_waits_for_its_running_call(spy, monkeypatch):
    """The callbacks run outside the lock: a removal returned while the old callback still ran, so the
    application could free what the callback used."""
    entered, release, settled = threading.Event(), threading.Event(), threading.Event()
    order = []

    class Watched(threading.Event):
        def wait(self, timeout=None):
            settled.set()
            return super().wait(timeout)

    def callback(event):
        entered.set()
        release.wait()
        order.append("callback ended")

    def remove():
        m.setEventCallback(None, None)
        order.append("removed")
        settled.set()

    m = StubMaster(debugEventTimer=False, period=0.1)
    m.setEventCallback(None, callback)
    m.setEventCollectionSize(None, 10)
    m.queue((0, E1, False))
    try:
        assert entered.wait(5)
        remover = threading.Thread(target=remove)
        monkeypatch.setattr(threading, "Event", Watched)   # the Event the removal would wait on
        remover.start()
        assert settled.wait(5)               # the removal waits, or (before) has returned
        monkeypatch.undo()
        release.set()
        remover.join(5)
    finally:
        release.set()
        stop_and_join(m)
    assert order == ["callback ended", "removed"]
    assert m.getEventCallback() is None


def test_a_callback_that_removes_itself_does_not_wait_for_itself(master):
    done = []

    def callback(event):
        master.setEventCallback(0, None)
        done.append(master.getEventCallback(0))

    master.setEventCallback(0, callback)
    master.queue((0, E1, False))
    worker = threading.Thread(target=run_pass, args=(master,), daemon=True)
    worker.start()
    worker.join(10)
    assert not worker.is_alive() and done == [None]
