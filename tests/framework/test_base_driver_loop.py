"""The shared asyncio loop of IoddBaseDriver: started by the first registered user, run by the daemon
thread "loop", stopped and closed when the last user unregisters."""
import asyncio
import gc
import threading
import types
import warnings

import pytest

import quorvel.base._CorvaneBase as fw
from quorvel.base import Tessaly

B = fw.IoddBaseDriver


@pytest.fixture(autouse=True)
def no_loop(monkeypatch):
    """Every test starts without a loop and leaves none behind."""
    assert B._loop is None and B._loop_uses == 0
    monkeypatch.setattr(B, "_thread", None)
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    yield
    for _ in range(max(B._loop_uses, 0) + 1):
        B.unregisterLoop()
    assert B._loop is None
    B._loop_uses = 0  # a plain count, which unbalanced calls may leave below 0


def on_loop(coro):
    return asyncio.run_coroutine_threadsafe(coro, B._loop).result(5)


async def where():
    await asyncio.sleep(0)
    return threading.current_thread()


def test_two_users_share_one_loop_stopped_by_the_last():
    B.registerLoop()
    loop, thread = B._loop, B._thread
    B.registerLoop()
    assert B._loop is loop and B._thread is thread and B._loop_uses == 2
    assert thread.name == "loop" and thread.daemon and thread.is_alive()
    assert on_loop(where()) is thread

    B.unregisterLoop()
    assert B._loop is loop and B._loop_uses == 1 and thread.is_alive()
    assert on_loop(where()) is thread

    B.unregisterLoop()
    assert B._loop is None and B._loop_uses == 0
    assert not thread.is_alive() and loop.is_closed()
    assert B._thread is thread  # the finished thread stays until the next start


def test_a_new_start_makes_a_new_loop_and_thread():
    B.registerLoop()
    first_loop, first_thread = B._loop, B._thread
    B.unregisterLoop()
    B.registerLoop()
    assert B._loop is not first_loop and B._thread is not first_thread
    assert on_loop(where()) is B._thread
    B.unregisterLoop()


def test_coroutine_results_and_errors_come_back_through_the_future():
    async def fail():
        raise KeyError("gone")

    B.registerLoop()
    assert on_loop(asyncio.sleep(0, result=7)) == 7
    with pytest.raises(KeyError, match="gone"):
        on_loop(fail())
    B.unregisterLoop()


def test_unregister_without_a_loop_changes_nothing():
    B.unregisterLoop()
    B.unregisterLoop()
    assert B._loop is None and B._loop_uses == 0 and B._thread is None


def test_surplus_unregistrations_never_count_below_zero():
    B.registerLoop()
    B.unregisterLoop()
    B.unregisterLoop()  # stray
    B.unregisterLoop()
    assert B._loop_uses == 0
    B.registerLoop()  # a later user is counted as the only one ...
    assert B._loop_uses == 1
    thread = B._thread
    assert on_loop(where()) is thread  # ... and has a running loop
    B.unregisterLoop()
    assert not thread.is_alive()


def test_the_count_is_a_plain_integer_and_an_unregistration_at_zero_or_below_stops_the_loop():
    B.registerLoop()
    thread = B._thread
    B._loop_uses = 0  # out of step, e.g. set by hand
    B.unregisterLoop()
    assert B._loop is None and B._loop_uses == -1 and not thread.is_alive()


def test_the_last_user_leaving_before_the_loop_runs_leaves_it_running_until_a_later_unregistration(monkeypatch):
    entered, release = threading.Event(), threading.Event()
    real_set = asyncio.set_event_loop

    def slow_set_event_loop(loop):
        entered.set()
        release.wait(5)  # the loop thread is held before run_forever
        real_set(loop)

    monkeypatch.setattr(fw.asyncio, "set_event_loop", slow_set_event_loop)
    B.registerLoop()
    loop, thread = B._loop, B._thread
    assert entered.wait(5) and not loop.is_running()
    B.unregisterLoop()  # stops nothing: the loop is not running yet
    assert B._loop is loop and B._loop_uses == 0 and thread.is_alive() and not loop.is_closed()
    release.set()
    assert on_loop(where()) is thread  # it goes on running
    B.unregisterLoop()  # a later unregistration that finds it running stops it
    assert B._loop is None and B._loop_uses == -1 and not thread.is_alive() and loop.is_closed()


def test_a_loop_thread_that_outlasts_the_join_keeps_the_loop_until_the_next_unregistration():
    """The loop's own error for closing a running loop reaches the caller and the loop stays set; once its
    thread has ended, the next unregistration closes it (else the stopped loop stayed in place and the
    next user's coroutines never ran)."""
    B.registerLoop()
    loop, thread = B._loop, B._thread
    busy, release = threading.Event(), threading.Event()
    loop.call_soon_threadsafe(lambda: busy.set() or release.wait(5))  # the loop thread is held
    assert busy.wait(5)
    joins, real_join = [], thread.join

    def join(timeout=None):
        joins.append(timeout)
        real_join(0)  # the thread is still held: the wait is over at once instead of after 2 s

    thread.join = join
    with pytest.raises(RuntimeError, match="Cannot close a running event loop"):
        B.unregisterLoop()
    assert joins == [2] and B._loop is loop and not loop.is_closed() and B._loop_uses == 0
    release.set()
    real_join(5)  # the stop scheduled before the join ends the loop's thread
    assert not thread.is_alive() and B._loop is loop
    B.unregisterLoop()  # the failed stop had counted its user out already
    assert B._loop is None and loop.is_closed() and B._loop_uses == -1
    B._loop_uses = 0
    B.registerLoop()  # a later user gets a new, running loop
    assert B._loop is not loop and on_loop(asyncio.sleep(0, "ran")) == "ran"
    B.unregisterLoop()


def test_unregistering_on_the_loops_own_thread_fails_the_join_and_keeps_the_loop():
    B.registerLoop()
    loop, thread = B._loop, B._thread

    async def leave():
        B.unregisterLoop()

    with pytest.raises(RuntimeError, match="cannot join current thread"):
        on_loop(leave())
    thread.join(5)  # the stop was scheduled before the join failed
    assert not thread.is_alive() and B._loop is loop and not loop.is_closed()


def fail_the_stop_while_the_loop_thread_is_held(loop, thread):
    """The last user leaves while the loop's thread is held: the stop's join runs out and the loop stays
    set. Returns the event that lets the thread go."""
    busy, release = threading.Event(), threading.Event()
    loop.call_soon_threadsafe(lambda: busy.set() or release.wait(5))
    assert busy.wait(5)
    thread.join = lambda timeout=None: None  # the held thread outlasts the join
    with pytest.raises(RuntimeError, match="Cannot close a running event loop"):
        B.unregisterLoop()
    return release


@pytest.mark.parametrize("stop", ["join-ran-out", "on-the-loop-thread"])
def test_a_user_after_a_stop_that_left_its_ended_loop_set_gets_a_running_loop(stop):
    B.registerLoop()
    loop, thread = B._loop, B._thread
    if stop == "join-ran-out":
        fail_the_stop_while_the_loop_thread_is_held(loop, thread).set()
    else:
        async def leave():
            B.unregisterLoop()

        with pytest.raises(RuntimeError, match="cannot join current thread"):
            on_loop(leave())
    threading.Thread.join(thread, 5)
    assert not thread.is_alive() and B._loop is loop and B._loop_uses == 0
    B.registerLoop()
    assert B._loop is not loop and loop.is_closed() and B._loop_uses == 1
    assert on_loop(where()) is B._thread
    B.unregisterLoop()
    assert B._loop is None


def test_a_user_while_a_failed_stop_still_holds_the_loop_thread_gets_a_new_loop_and_the_old_one_closes():
    B.registerLoop()
    loop, thread = B._loop, B._thread
    release = fail_the_stop_while_the_loop_thread_is_held(loop, thread)
    B.registerLoop()  # the old thread still runs the stopping loop
    try:
        assert B._loop is not loop and on_loop(where()) is B._thread is not thread
    finally:
        release.set()
    threading.Thread.join(thread, 5)
    assert not thread.is_alive() and loop.is_closed()
    B.unregisterLoop()
    assert B._loop is None


def test_users_on_many_threads_always_find_a_running_loop():
    errors = []

    def user():
        try:
            for _ in range(100):
                B.registerLoop()
                # While registered, the loop is there and runs submitted coroutines.
                assert on_loop(where()).name == "loop"
                B.unregisterLoop()
        except BaseException as e:  # reported below, with the thread's own error
            errors.append(e)

    users = [threading.Thread(target=user) for _ in range(3)]
    for t in users:
        t.start()
    for t in users:
        t.join(60)
    assert not [t for t in users if t.is_alive()]
    assert errors == []
    assert B._loop is None and B._loop_uses == 0


def test_a_user_arriving_while_the_last_one_stops_the_loop_gets_a_running_loop():
    """A registration made while the last user's stop waits for a busy loop thread must not take the
    stopping loop (its coroutines never ran, or met a closed loop, and the count was left with no loop)."""
    B.registerLoop()
    loop, thread = B._loop, B._thread
    busy, release = threading.Event(), threading.Event()
    loop.call_soon_threadsafe(lambda: busy.set() or release.wait(5))  # a long callback holds the loop
    assert busy.wait(5)
    joining, real_join = threading.Event(), thread.join

    def join(timeout=None):
        joining.set()
        real_join(timeout)

    thread.join = join
    leaving = threading.Thread(target=B.unregisterLoop)
    leaving.start()
    assert joining.wait(5)  # the last user's stop waits for the loop thread
    calling, results = threading.Event(), []

    def arrive():
        calling.set()
        B.registerLoop()
        try:
            results.append(on_loop(where()))
        except BaseException as e:  # asserted below
            results.append(e)

    arriving = threading.Thread(target=arrive)
    arriving.start()
    assert calling.wait(5)
    release.set()
    leaving.join(10)
    arriving.join(10)
    assert results and isinstance(results[0], threading.Thread) and results[0].name == "loop"
    assert results[0] is B._thread and results[0] is not thread and B._loop_uses == 1
    B.unregisterLoop()
    assert B._loop is None and B._loop_uses == 0


def test_start_and_stop_are_logged_through_the_caller(monkeypatch, recording_logger):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    B.registerLoop()
    B.registerLoop()
    B.unregisterLoop()
    B.unregisterLoop()
    logged = [line.split("DEBUG: ", 1)[1] for line in recording_logger.lines if "DEBUG: " in line]
    assert logged == ["Starting async event loop", "Stopping async event loop"]


def test_a_logger_failing_at_the_first_start_counts_no_user_and_the_last_user_stops_the_loop(monkeypatch):
    """Counted all the same, the failed registration stayed a user for ever: the unregistration of the one
    real user left the loop's thread running."""
    lines = []

    def debug(text, *args):
        lines.append(text)
        if len(lines) == 1:
            raise RuntimeError("logger down")

    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=types.SimpleNamespace(
        debug=debug)))
    with pytest.raises(RuntimeError, match="^logger down$"):
        B.registerLoop()
    assert B._loop is None
    B.registerLoop()
    thread = B._thread
    assert on_loop(where()) is thread
    B.unregisterLoop()
    thread.join(5)
    assert not thread.is_alive() and B._loop is None and B._loop_uses == 0
    assert lines == ["Starting async event loop"] * 2 + ["Stopping async event loop"]


FAILED_START = """
import asyncio, resource
from quorvel.base import _CorvaneBase as fw
B = fw.IoddBaseDriver

def size():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize"))

soft, hard = resource.getrlimit(resource.RLIMIT_AS)
# room for the loop, none for the thread's stack
resource.setrlimit(resource.RLIMIT_AS, (size() + (4 << 20), hard))
try:
    B.registerLoop()
    print("started")
except RuntimeError as e:
    print("refused:", e)
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
print(B._loop is None, B._loop_uses, B._thread is None)
B.registerLoop()  # once there is room again, a user gets a running loop
print(asyncio.run_coroutine_threadsafe(asyncio.sleep(0, "ran"), B._loop).result(10))
thread = B._thread
B.unregisterLoop()
print(B._loop is None, B._loop_uses, thread.is_alive())
"""


def test_a_start_that_finds_no_room_for_the_thread_counts_no_user_and_leaves_no_loop(pyrun):
    """The loop left in place by a failed start never ran, and no later start replaced it: every
    later user's coroutine waited for ever, in the whole process."""
    out = pyrun(FAILED_START, check=False, timeout=60)
    assert out.stdout.splitlines() == ["refused: can't start new thread", "True 0 True", "ran", "True 0 False"], (
        out.stdout + out.stderr)


def test_hybrid_methods_run_on_the_registered_loop():
    class Device:
        @fw.hybrid_method
        async def read(self, index):
            await asyncio.sleep(0)
            return threading.current_thread().name, index

        @fw.hybrid_method
        async def both(self):
            return await self.read(1), await self.read(2)

    B.registerLoop()
    assert Device().read(5) == ("loop", 5)
    assert Device().both() == (("loop", 1), ("loop", 2))
    B.unregisterLoop()
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")  # the coroutine that found no loop is never awaited
        with pytest.raises(AttributeError, match="call_soon_threadsafe"):  # no loop to submit to
            Device().read(6)
        gc.collect()


def test_the_loop_thread_does_not_keep_the_process_alive(pyrun):
    out = pyrun("from quorvel.base import _CorvaneBase as fw\n"
                "fw.IoddBaseDriver.registerLoop()\n"
                "print(fw.IoddBaseDriver._thread.name, fw.IoddBaseDriver._thread.is_alive())\n",
                timeout=30)
    assert out.stdout.split() == ["loop", "True"]


def test_the_last_user_leaving_cancels_what_still_runs_on_the_loop_and_lets_it_end():
    ended = []

    async def endless(name):
        try:
            await asyncio.sleep(3600)
        finally:
            await asyncio.sleep(0)  # its clean-up may still await
            ended.append(name)

    B.registerLoop()
    thread = B._thread
    futures = [asyncio.run_coroutine_threadsafe(endless(n), B._loop) for n in ("a", "b")]
    assert on_loop(asyncio.sleep(0.01, "running")) == "running"
    B.unregisterLoop()
    assert sorted(ended) == ["a", "b"] and all(f.cancelled() for f in futures)
    assert not thread.is_alive() and B._loop is None


class ShortGrace(types.ModuleType):
    """The framework's asyncio whose new loops note each delay asked of call_later and wait a hundredth
    of it: the grace for cancelled tasks is waited out in full by a task that ignores its cancellation."""

    def __init__(self):
        super().__init__("asyncio")
        self.delays = []

    def __getattr__(self, name):
        return getattr(asyncio, name)

    def new_event_loop(self):
        loop = asyncio.new_event_loop()
        call_later = loop.call_later

        def noted(delay, callback, *args, **kwargs):
            self.delays.append(delay)
            return call_later(delay / 100, callback, *args, **kwargs)

        loop.call_later = noted
        return loop


def test_a_task_that_ignores_its_cancellation_does_not_hold_the_loop(monkeypatch):
    grace = ShortGrace()
    monkeypatch.setattr(fw, "asyncio", grace)

    async def stubborn(started):
        started.set()
        while True:
            try:
                await asyncio.sleep(3600)
            except asyncio.CancelledError:
                pass

    B.registerLoop()
    thread, loop = B._thread, B._loop
    started = threading.Event()
    asyncio.run_coroutine_threadsafe(stubborn(started), loop)
    assert started.wait(5)
    B.unregisterLoop()  # the grace time is up: the task is left unfinished
    assert not thread.is_alive() and loop.is_closed() and B._loop is None
    assert [d for d in grace.delays if d != 3600] == [1.5]  # besides the task's own sleeps: the grace
