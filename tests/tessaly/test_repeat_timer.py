"""RepeatTimer: run time subtracted from the next wait, overrun report, cancel, thread end and the stop
at exit."""
import contextlib
import threading
import time

import pytest

from quorvel.base import Tessaly
from waiting import wait_until

OVERRUN_MSG = "WARNING: %s callback took longer than timer period: per %ss, dt %.4fs"


class FakeClock:
    """Stands in for time.time: advances only when a job says how long it 'took'."""

    def __init__(self, start=1000.0):
        self.now = start

    def __call__(self):
        return self.now


class ScriptedFinished:
    """Stands in for the timer's `finished` event: records each wait, ends the loop after `rounds` waits.

    Each wait moves the fake clock on by its time-out plus `late`, the thread's wake-up delay.
    """

    def __init__(self, rounds, on_wait=None, clock=None, late=0.0):
        self.rounds = rounds
        self.on_wait = on_wait
        self.clock = clock
        self.late = late
        self.waits = []
        self.was_set = False

    def wait(self, timeout):
        self.waits.append(timeout)
        if self.clock is not None:
            self.clock.now += timeout + self.late
        if self.on_wait:
            self.on_wait(len(self.waits))
        return self.was_set or len(self.waits) > self.rounds

    def set(self):
        self.was_set = True


class RecordingLogger:
    def __init__(self):
        self.lines = []

    def debugPeriodic(self, msg, *args):
        self.lines.append((msg, args))


@pytest.fixture
def clock(monkeypatch):
    c = FakeClock()
    monkeypatch.setattr(time, "time", c)
    return c


def run_scripted(timer, rounds, on_wait=None, clock=None, late=0.0):
    """Runs the timer's loop in this thread with a scripted event; returns the waits it asked for."""
    timer.finished = ScriptedFinished(rounds, on_wait, clock, late)
    timer.run()
    return timer.finished.waits


@pytest.mark.parametrize("late", [0.0, 0.003, 0.16])
def test_each_wait_is_the_interval_less_the_calls_run_time(clock, late):
    calls = []
    logger = RecordingLogger()

    def job():
        calls.append(clock.now)
        clock.now += 0.05

    timer = Tessaly.RepeatTimer("t", 0.2, job, logger)
    waits = run_scripted(timer, rounds=4, clock=clock, late=late)
    # Only the call's own run time is subtracted: the wake-up delay goes into every period.
    assert waits == [0.2] + [pytest.approx(0.15)] * 4
    assert calls == [pytest.approx(1000 + (0.2 + late) * n) for n in range(1, 5)]
    # A thread that woke late has not overrun: its call took 0.05 s of a 0.2 s period.
    assert logger.lines == []


def test_a_clock_step_during_a_call_changes_only_the_next_wait(clock):
    steps = iter([0.0, -0.1, 0.3, 0.0])

    def job():
        clock.now += 0.05 + next(steps)

    timer = Tessaly.RepeatTimer("step", 0.2, job)
    waits = run_scripted(timer, rounds=4, clock=clock)
    # back by 0.1 s: the next wait is longer by that much; forward by 0.3 s: an overrun
    assert waits == [0.2, pytest.approx(0.15), pytest.approx(0.25), 0.0001, pytest.approx(0.15)]


@pytest.mark.parametrize("logger_kind", ["logger", None, 0, ""])
def test_overrun_waits_briefly_and_reports_once_per_overrun(clock, logger_kind):
    logger = RecordingLogger() if logger_kind == "logger" else logger_kind

    def job():
        clock.now += 0.3

    timer = Tessaly.RepeatTimer("evt", 0.2, job, logger)
    waits = run_scripted(timer, rounds=2, clock=clock)
    assert waits == [0.2, 0.0001, 0.0001]
    if logger_kind == "logger":
        assert [line[0] for line in logger.lines] == [OVERRUN_MSG, OVERRUN_MSG]
        name, interval, dt = logger.lines[0][1]
        assert (name, interval) == ("evt", 0.2)
        assert dt == pytest.approx(0.3)


def test_wait_of_exactly_zero_is_no_overrun(clock):
    logger = RecordingLogger()

    def job():
        clock.now += 0.25  # exactly representable: dt == interval

    timer = Tessaly.RepeatTimer("z", 0.25, job, logger)
    assert run_scripted(timer, rounds=2, clock=clock) == [0.25, 0.0, 0.0]
    assert logger.lines == []


def test_overrun_message_shows_the_default_thread_name(clock):
    logger = RecordingLogger()

    def job():
        clock.now += 1

    timer = Tessaly.RepeatTimer(None, 0.5, job, logger)
    run_scripted(timer, rounds=1, clock=clock)
    assert logger.lines[0][1][0] == timer.name
    assert timer.name.startswith("Thread-")


def test_new_interval_applies_to_the_wait_after_the_next_call(clock):
    calls = []

    def job():
        calls.append(1)
        clock.now += 0.1
        if len(calls) == 2:
            timer.interval = 2

    timer = Tessaly.RepeatTimer("i", 1, job)
    waits = run_scripted(timer, rounds=3, clock=clock)
    assert waits == [1, pytest.approx(0.9), pytest.approx(1.9), pytest.approx(1.9)]


def test_cancelled_flag_stops_the_loop_even_when_the_wait_ran_out(clock):
    calls = []

    def on_wait(n):
        if n == 2:
            timer.cancelled = True  # what cancel() does first, before the event is set

    timer = Tessaly.RepeatTimer("c", 0.1, lambda: calls.append(1))
    waits = run_scripted(timer, rounds=5, on_wait=on_wait)
    assert len(waits) == 2 and len(calls) == 1


@pytest.mark.parametrize(
    "name, expect_default",
    [("worker", False), (None, True), ("", True)],
)
def test_construction(name, expect_default):
    def job(*a, **k):
        pass

    timer = Tessaly.RepeatTimer(name, 0.5, job, None, 1, 2, key="v")
    assert isinstance(timer, threading.Timer)
    assert timer.name.startswith("Thread-") if expect_default else timer.name == "worker"
    assert timer.interval == 0.5 and timer.function is job
    assert timer.args == (1, 2) and type(timer.args) is tuple
    assert timer.kwargs == {"key": "v"}
    assert timer.cancelled is False and timer._logger is None
    assert timer.daemon is False  # the creating thread's, as for any thread


def test_defaults_without_extra_arguments():
    logger = RecordingLogger()
    timer = Tessaly.RepeatTimer("n", 1, print, logger=logger)
    assert timer.args == () and timer.kwargs == {} and timer._logger is logger


@contextlib.contextmanager
def running_until(n, interval, record, *args, **kwargs):
    """A running timer whose calls append record(*args, **kwargs) to the list yielded beside it; the block
    runs once n calls were made, the timer still running; it is cancelled and joined afterwards."""
    calls, enough = [], threading.Event()

    def job(*a, **k):
        calls.append(record(*a, **k))
        if len(calls) == n:
            enough.set()

    timer = Tessaly.RepeatTimer("until %d calls" % n, interval, job, None, *args, **kwargs)
    timer.start()
    try:
        assert enough.wait(5)
        yield timer, calls
    finally:
        timer.cancel()
        timer.join(5)
    assert not timer.is_alive()


def test_running_thread_passes_extra_arguments_to_every_call():
    with running_until(3, 0.01, lambda a, b, key: (a, b, key), 1, 2, key="v") as (_, seen):
        pass
    assert seen[:3] == [(1, 2, "v")] * 3


def test_waits_on_a_plain_event_leave_no_waiter_behind():
    # Each period's wait takes its waiter out of the event's condition again; one left per period
    # would grow without end on a long-running stream.
    with running_until(30, 0.001, lambda: None) as (timer, _):
        assert len(timer.finished._cond._waiters) <= 1
    assert not timer.finished._cond._waiters


def test_cancel_while_waiting_ends_the_thread_without_a_call():
    calls = []
    timer = Tessaly.RepeatTimer("long", 30, lambda: calls.append(1))
    timer.start()
    timer.cancel()
    timer.join(5)
    assert not timer.is_alive()
    assert calls == [] and timer.cancelled is True and timer.finished.is_set()


def test_without_an_interval_the_timer_waits_until_cancelled(monkeypatch):
    hooked, asked, calls = [], [], []
    monkeypatch.setattr(threading, "excepthook", hooked.append)
    timer = Tessaly.RepeatTimer("no interval", None, lambda: calls.append(1))
    real_wait = timer.finished.wait
    timer.finished.wait = lambda timeout=None: asked.append(timeout) or real_wait(timeout)
    timer.start()
    wait_until(lambda: asked, 5, "the timer's wait")
    assert timer.is_alive()
    timer.cancel()
    timer.join(5)
    assert not timer.is_alive() and asked == [None] and calls == [] and hooked == []


@pytest.mark.parametrize("replace", ["instance", "subclass"])
def test_a_finished_event_with_its_own_wait_is_asked(replace):
    asked = []

    class Finished(threading.Event):
        def wait(self, timeout=None):
            asked.append(timeout)
            return True

    timer = Tessaly.RepeatTimer("own wait", 0.25, print)
    if replace == "subclass":
        timer.finished = Finished()
    else:
        timer.finished.wait = lambda timeout=None: asked.append(timeout) or True
    timer.start()
    timer.join(5)
    assert not timer.is_alive() and asked == [0.25]


def test_cancel_before_start_never_calls():
    calls = []
    timer = Tessaly.RepeatTimer("early", 0.001, lambda: calls.append(1))
    timer.cancel()
    timer.start()
    timer.join(5)
    assert not timer.is_alive() and calls == []


def test_cancel_from_inside_the_function_completes_that_call_only():
    calls = []

    def job():
        calls.append("start")
        timer.cancel()
        calls.append("end")

    timer = Tessaly.RepeatTimer("self-cancel", 0.001, job)
    timer.start()
    timer.join(5)
    assert not timer.is_alive()
    assert calls == ["start", "end"]


def test_exception_in_the_function_ends_the_thread_after_that_call(monkeypatch):
    hooked = []
    monkeypatch.setattr(threading, "excepthook", hooked.append)
    calls = []

    def job():
        calls.append(1)
        if len(calls) == 3:
            raise RuntimeError("third call fails")

    timer = Tessaly.RepeatTimer("fails", 0.001, job)
    timer.start()
    timer.join(5)
    assert not timer.is_alive()
    assert len(calls) == 3
    assert [type(h.exc_value) for h in hooked] == [RuntimeError]
    assert timer.cancelled is False and not timer.finished.is_set()


def test_overrun_line_through_the_real_logger(clock, recording_logger):
    def job():
        clock.now += 0.5

    timer = Tessaly.RepeatTimer("EventTimer (Sim: 1.2.3.4)", 0.25, job, recording_logger)
    run_scripted(timer, rounds=1, clock=clock)
    [line] = recording_logger.lines
    assert line.endswith(
        "DEBUG: WARNING: EventTimer (Sim: 1.2.3.4) callback took longer than timer period: per 0.25s, dt 0.5000s"
    )


# Each script prints what it saw; its own exit handler, registered after the library's and so run before
# it, reports whether the caller's timer was still running once the interpreter began to exit.
EXIT_WITH_A_CALLERS_TIMER = """
import atexit
import threading
from quorvel.base import Tessaly

calls = []

def job():
    calls.append(1)
    if len(calls) == 3:
        timer.cancel()

timer = Tessaly.RepeatTimer("caller", 0.05, job)
atexit.register(lambda: print("at exit: %d calls, running %s" % (len(calls), timer.is_alive()), flush=True))
timer.start()
print("script ends", flush=True)
"""

EXIT_WITH_DAEMON_TIMERS = """
import threading
from quorvel.base import Tessaly

started = threading.Event()

def job():
    started.set()
    threading.Event().wait(3)  # a call longer than any fixed allowance at exit
    print("call ended", flush=True)

for name, interval, function in [("idle", 3600, print), ("busy", 0.001, job)]:
    timer = Tessaly.RepeatTimer(name, interval, function)
    timer.daemon = True
    timer.start()
assert started.wait(10)
print("script ends", flush=True)
"""

EXIT_WITH_A_DAEMON_TIMER_STARTED_BY_A_CALL = """
import threading
from quorvel.base import Tessaly

outer_started, inner_started = threading.Event(), threading.Event()

def daemon_timer(name, function):
    timer = Tessaly.RepeatTimer(name, 0.001, function)
    timer.daemon = True
    timer.start()

def inner():
    inner_started.set()
    threading.Event().wait(1)
    print("inner call ended", flush=True)

def outer():
    outer_started.set()
    # once the stop at exit has cancelled this timer, its call starts another one (a reconnect starting
    # its event timer, say)
    assert threading.current_thread().finished.wait(10)
    daemon_timer("inner", inner)
    assert inner_started.wait(10)
    print("outer call ended", flush=True)

daemon_timer("outer", outer)
assert outer_started.wait(10)
print("script ends", flush=True)
"""

# The library's own timers: a master's event timer, both timers of a stream it samples by itself, and
# the connection refresh timer of the masters that keep theirs alive.
EXIT_WITH_A_CONNECTED_MASTER = """
import threading
from quorvel.base import _Corvane as vendors
from quorvel.base import _Mirelo
from quorvel.varnix import DEMO_IODD, Varnix

caller = Varnix(DEMO_IODD).register()
base = _Mirelo.SimBaseDriver(options={"initMaster": ""})
master = base.createSimMasterDriver("m", 4, "RIR")
master.connect()
caller.createSimDevice(master, 1, base)
assert caller.connect() is True
master.streamProcessDataStart(1, sampleTimeMs=20)

class Refreshed:
    _startConnRefresh = vendors.TurckIpMasterDriver._startConnRefresh
    address = "127.0.0.1"

    def _checkRefreshConnection(self):
        pass

Refreshed()._startConnRefresh()
print(sorted({t.name.split(" ")[0] for t in threading.enumerate() if t is not threading.main_thread()}))
print("script ends", flush=True)
"""


@pytest.mark.parametrize("script, out", [
    # Not a daemon: the interpreter waits for the timer, which ends when it cancels itself.
    (EXIT_WITH_A_CALLERS_TIMER, "script ends\nat exit: 3 calls, running False\n"),
    # Marked daemon by its caller: the stop at exit cancels it and waits for a call under way (a thread
    # cut off inside its call while the interpreter finalises would unwind through the timer's C++
    # frames without the interpreter lock).
    (EXIT_WITH_DAEMON_TIMERS, "script ends\ncall ended\n"),
    # The stop at exit took its list of timers once: a timer that a call under way started afterwards
    # was neither cancelled nor waited for.
    (EXIT_WITH_A_DAEMON_TIMER_STARTED_BY_A_CALL, "script ends\nouter call ended\ninner call ended\n"),
    (EXIT_WITH_A_CONNECTED_MASTER,
     "['EventTimer', 'SimPdStream', 'StreamTimer', 'connection']\nscript ends\n"),
], ids=["callers-timer", "daemon-timers", "daemon-timer-started-at-exit", "connected-master"])
def test_a_script_ends_with_timers_running(pyrun, script, out):
    result = pyrun(script, check=False, timeout=60)
    assert (result.returncode, result.stderr, result.stdout) == (0, "", out)
