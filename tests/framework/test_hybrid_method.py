"""hybrid_method: coroutine methods called from plain threads run on the shared loop of IoddBaseDriver."""
import asyncio
import concurrent.futures
import gc
import inspect
import textwrap
import threading
import types
import warnings

import pytest

import quorvel.base._CorvaneBase as m
from quorvel.base import Tessaly


class Device:
    ran = []

    @m.hybrid_method
    async def read(self, index, subIdx=0):
        """Reads one parameter."""
        Device.ran.append(index)
        await asyncio.sleep(0)
        return threading.current_thread().name, index, subIdx

    read.unit = "bytes"

    @m.hybrid_method
    async def fail(self):
        await asyncio.sleep(0)
        raise KeyError("no such index")

    @m.hybrid_method
    async def readBoth(self):
        inner = self.read(1)  # on the loop's thread: the coroutine, to be awaited
        assert asyncio.iscoroutine(inner)
        return await inner, await self.read(2, subIdx=3)

    @m.hybrid_method
    async def meet(self, arrived, everybody):
        # Returns only when every caller is inside at the same time.
        arrived.append(self)
        while len(arrived) < everybody:
            await asyncio.sleep(0.001)
        return id(self)

    @m.hybrid_method
    async def slow(self, seconds, error=None):
        await asyncio.sleep(seconds)
        if error:
            raise error
        return seconds

    @m.hybrid_method
    async def hang(self, started):
        started.set()
        await asyncio.sleep(3600)


@pytest.fixture
def driver(monkeypatch):
    """The holder of the shared loop, IoddBaseDriver, without a loop."""
    monkeypatch.setattr(m.IoddBaseDriver, "_loop", None)
    monkeypatch.setattr(m.IoddBaseDriver, "_thread", None)
    Device.ran = []
    return m.IoddBaseDriver


@pytest.fixture
def shared_loop(driver):
    """A shared loop running on its own thread named "loop", as the base driver starts it."""
    loop = asyncio.new_event_loop()
    thread = threading.Thread(target=loop.run_forever, name="loop", daemon=True)
    driver._loop, driver._thread = loop, thread
    thread.start()
    yield loop
    loop.call_soon_threadsafe(loop.stop)
    thread.join(5)
    loop.close()


def test_plain_thread_call_blocks_for_the_result_of_the_shared_loop(shared_loop):
    dev = Device()
    assert dev.read(5) == ("loop", 5, 0)
    assert dev.read(6, subIdx=2) == ("loop", 6, 2)


def test_exception_of_the_coroutine_reaches_the_caller(shared_loop):
    with pytest.raises(KeyError, match="no such index"):
        Device().fail()


@pytest.mark.parametrize("seconds", [0, 0.25])  # 0.25: the caller's wait runs out twice meanwhile
def test_the_coroutines_own_timeout_error_is_not_taken_for_a_wait_that_ran_out(seconds, shared_loop):
    assert Device().slow(seconds) == seconds
    with pytest.raises(TimeoutError, match="device silent"):
        Device().slow(seconds, TimeoutError("device silent"))


def test_on_the_loop_thread_the_coroutine_is_returned_for_awaiting(shared_loop):
    assert Device().readBoth() == (("loop", 1, 0), ("loop", 2, 3))


def test_thread_running_another_loop_blocks_and_gets_the_result(shared_loop):
    async def caller():
        return Device().read(7)

    assert asyncio.run(caller()) == ("loop", 7, 0)


def test_plain_threads_calling_at_once_each_get_their_result(shared_loop):
    devices = [Device() for _ in range(3)]
    arrived, results = [], {}
    threads = [threading.Thread(target=lambda d=d: results.update({id(d): d.meet(arrived, 3)})) for d in devices]
    for t in threads:
        t.start()
    for t in threads:
        t.join(5)
    assert results == {id(d): id(d) for d in devices}


@pytest.mark.parametrize("state, error, text", [
    ("none", AttributeError, "'NoneType' object has no attribute 'call_soon_threadsafe'"),
    ("closed", RuntimeError, "Event loop is closed"),
])
def test_without_a_shared_loop_the_submission_fails_and_the_coroutine_never_runs(driver, state, error, text):
    if state == "closed":
        driver._loop = asyncio.new_event_loop()
        driver._loop.close()
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")  # the dropped coroutine was never awaited
        with pytest.raises(error, match=f"^{text}$"):
            Device().read(1)
        gc.collect()
    assert Device.ran == []


def test_a_loop_whose_thread_has_ended_is_refused(driver):
    """A loop still open whose thread has ended takes the coroutine and never runs it: the caller
    would wait for ever."""
    driver._loop = asyncio.new_event_loop()
    driver._thread = threading.Thread(target=lambda: None, name="loop")
    driver._thread.start()
    driver._thread.join(5)
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with pytest.raises(Tessaly.DriverException, match=r"^Device.read: the shared event loop is not running$"):
                Device().read(1)
            gc.collect()
    finally:
        driver._loop.close()
    assert Device.ran == []
    assert not [w for w in caught if "never awaited" in str(w.message)]  # the coroutine was closed


def test_a_cancelled_call_raises_the_futures_cancellation_error(shared_loop):
    class Cancelling:
        @m.hybrid_method
        async def run(self):
            asyncio.current_task().cancel()
            await asyncio.sleep(0)

    with pytest.raises(concurrent.futures.CancelledError):
        Cancelling().run()


def test_loop_stopping_under_a_waiting_caller_ends_the_wait(shared_loop):
    started = threading.Event()

    def stop_when_started():
        started.wait(5)
        shared_loop.call_soon_threadsafe(shared_loop.stop)

    stopper = threading.Thread(target=stop_when_started)
    stopper.start()
    with pytest.raises(Tessaly.DriverException, match="^Device.hang: the shared event loop stopped before the call finished$"):
        Device().hang(started)
    stopper.join(5)


def test_last_user_unregistering_under_a_waiting_caller_ends_the_wait(driver, monkeypatch):
    # the stop cancels the call's task; the caller gets the future's cancellation error
    monkeypatch.setattr(driver, "_loop_uses", 0)
    driver.registerLoop()
    started = threading.Event()

    def unregister_when_started():
        started.wait(5)
        driver.unregisterLoop()

    leaving = threading.Thread(target=unregister_when_started)
    leaving.start()
    with pytest.raises(concurrent.futures.CancelledError):
        Device().hang(started)
    leaving.join(5)
    assert driver._loop is None and driver._loop_uses == 0


class Holder:
    @m.hybrid_method
    async def hold(self, entered, release):
        entered.set()
        release.wait(10)  # holds the loop's thread itself, as a blocking call inside a coroutine does
        return "held"


class Background:
    """A call on a daemon thread; outcome() gives its result or raises its error, and fails the test when
    the call has not ended within 10 s (it would wait for ever)."""

    def __init__(self, fn, *args):
        self.result = self.error = None
        self.thread = threading.Thread(target=self._run, args=(fn, args), daemon=True)
        self.thread.start()

    def _run(self, fn, args):
        try:
            self.result = fn(*args)
        except BaseException as e:  # handed to the test's thread
            self.error = e

    def outcome(self):
        self.thread.join(10)
        if self.thread.is_alive():
            pytest.fail("the call did not end")
        if self.error is not None:
            raise self.error
        return self.result


class NotingSubmissions(types.ModuleType):
    """The framework's asyncio, noting each coroutine handed to a loop once it is there."""

    def __init__(self):
        super().__init__("asyncio")
        self.submitted = threading.Semaphore(0)

    def __getattr__(self, name):
        return getattr(asyncio, name)

    def run_coroutine_threadsafe(self, coro, loop):
        future = asyncio.run_coroutine_threadsafe(coro, loop)
        self.submitted.release()
        return future


def leave_while_held(driver):
    """The last user unregisters while a coroutine holds the loop's thread: the stop is scheduled behind
    it and the join runs out. Gives the held call and the event that releases it."""
    entered, release = threading.Event(), threading.Event()
    held = Background(Holder().hold, entered, release)
    assert entered.wait(5)
    with pytest.raises(RuntimeError, match="^Cannot close a running event loop$"):
        driver.unregisterLoop()
    return held, release


def test_a_call_after_a_stop_that_outlasted_its_join_fails_at_once(driver, monkeypatch):
    """The stopped loop stays set once its thread has ended: a later call was handed to a loop that
    nobody runs and waited for ever."""
    monkeypatch.setattr(driver, "_loop_uses", 0)
    driver.registerLoop()
    loop, thread = driver._loop, driver._thread
    release = threading.Event()
    try:
        held, release = leave_while_held(driver)
        release.set()
        assert held.outcome() == "held"
        thread.join(5)  # the stop scheduled before the join ends the thread once the loop is free
        assert not thread.is_alive() and driver._loop is loop and not loop.is_closed()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with pytest.raises(Tessaly.DriverException, match="^Device.read: the shared event loop is not running$"):
                Background(Device().read, 1).outcome()
            gc.collect()
        assert Device.ran == [] and not [w for w in caught if "never awaited" in str(w.message)]
    finally:
        release.set()
        driver.unregisterLoop()  # its thread has ended: the stale loop is closed now
    assert driver._loop is None and loop.is_closed()


def test_a_call_that_reaches_the_loop_behind_its_stop_ends_when_the_loops_thread_does(driver, monkeypatch):
    """A call made while a coroutine held the loop past the last user's stop reached the loop behind the
    stop: the loop ended without running it and the caller waited for ever."""
    noting = NotingSubmissions()
    monkeypatch.setattr(m, "asyncio", noting)
    monkeypatch.setattr(driver, "_loop_uses", 0)
    driver.registerLoop()
    loop, thread = driver._loop, driver._thread
    release, late = threading.Event(), None
    try:
        held, release = leave_while_held(driver)
        assert noting.submitted.acquire(timeout=5)  # the held call's
        late = Background(Device().read, 1)
        assert noting.submitted.acquire(timeout=5)  # the late call is queued behind the stop
        release.set()
        assert held.outcome() == "held"
        with pytest.raises(Tessaly.DriverException,
                           match="^Device.read: the shared event loop stopped before the call finished$"):
            late.outcome()
        thread.join(5)
        assert not thread.is_alive() and Device.ran == []
    finally:
        release.set()
        with warnings.catch_warnings(record=True):
            warnings.simplefilter("always")  # the late call's task, never run, goes with the closed loop
            driver.unregisterLoop()
            late = None
            gc.collect()
    assert driver._loop is None and loop.is_closed()


def test_wrong_arguments_fail_before_anything_is_submitted(driver):
    with pytest.raises(TypeError):
        Device().read()  # no loop either: the argument error comes first


def test_wrapper_carries_the_coroutine_functions_identity():
    wrapper = Device.__dict__["read"]
    assert inspect.isfunction(wrapper)  # an ordinary function, as functools.wraps makes it
    assert Device.read is wrapper  # looked up on the class: the wrapper itself
    assert wrapper.__name__ == "read" and wrapper.__qualname__ == "Device.read"
    assert wrapper.__doc__ == "Reads one parameter." and wrapper.__module__ == __name__
    assert inspect.iscoroutinefunction(wrapper.__wrapped__)
    assert wrapper.unit == "bytes"
    assert list(inspect.signature(Device().read).parameters) == ["index", "subIdx"]
    assert inspect.signature(Device().read).parameters["subIdx"].default == 0


def test_first_calls_of_many_threads_in_a_fresh_interpreter_all_end(pyrun):
    """The wait's time-out error class was looked up under a function-local static's guard while the
    import ran Python code: a second thread's first call waited in that guard holding the GIL, and the
    process hung. The import here lets the other threads run, as any Python code may."""
    code = textwrap.dedent(
        """
        import asyncio, builtins, os, sys, threading, time
        from quorvel.base import _CorvaneBase as m
        class Device:
            @m.hybrid_method
            async def read(self):
                await asyncio.sleep(0.3)
                return 1
        m.IoddBaseDriver.registerLoop()
        real_import = builtins.__import__
        arrived, everyone = [], threading.Event()
        def slow_import(name, *args, **kwargs):
            if name == "concurrent.futures":
                everyone.wait(5)  # the import runs while every thread comes to its first call
            return real_import(name, *args, **kwargs)
        builtins.__import__ = slow_import
        start = threading.Barrier(8)
        results = []
        def first():
            start.wait()
            arrived.append(1)
            if len(arrived) == 8:
                everyone.set()
            results.append(Device().read())
        threads = [threading.Thread(target=first, daemon=True) for _ in range(8)]
        for t in threads: t.start()
        deadline = time.monotonic() + 20
        for t in threads: t.join(max(0, deadline - time.monotonic()))
        print(sum(t.is_alive() for t in threads), sum(results))
        sys.stdout.flush()
        os._exit(0)
        """
    )
    assert pyrun(code, timeout=40).stdout.split() == ["0", "8"]
