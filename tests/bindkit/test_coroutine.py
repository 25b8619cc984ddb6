"""Coroutines with C++ bodies: accepted by asyncio, and following the coroutine protocol step by step."""
import asyncio
import collections.abc
import inspect
import threading
import types

import _bindkit_demo as demo
import pytest


@pytest.fixture
def loop():
    """An event loop running on a private thread; stopped and closed afterwards."""
    loop = asyncio.new_event_loop()
    thread = threading.Thread(target=loop.run_forever, name="test-loop")
    thread.start()
    yield loop
    loop.call_soon_threadsafe(loop.stop)
    thread.join(5)
    loop.close()


def run(loop, coro, timeout=5):
    return asyncio.run_coroutine_threadsafe(coro, loop).result(timeout)


async def echo(value, pauses=1):
    for _ in range(pauses):
        await asyncio.sleep(0)
    return value


async def fail(exc):
    await asyncio.sleep(0)
    raise exc


@types.coroutine
def yields(*values):
    """A generator-based awaitable: yields each value to whoever drives it, returns what is sent last."""
    sent = None
    for v in values:
        sent = yield v
    return ("done", sent)


def test_is_a_coroutine_for_asyncio():
    coro = demo.gatherInOrder([])
    assert asyncio.iscoroutine(coro) and isinstance(coro, collections.abc.Coroutine)
    assert inspect.isawaitable(coro)
    assert coro.__name__ == "gatherInOrder" and coro.__qualname__ == "demo.gatherInOrder"
    assert repr(coro).startswith("<CppCoroutine object demo.gatherInOrder at 0x")
    coro.close()


def test_runs_on_a_loop_thread_awaiting_coroutines_futures_and_sleeps(loop):
    async def later(value):
        fut = asyncio.get_running_loop().create_future()
        asyncio.get_running_loop().call_later(0.01, fut.set_result, value)
        return await fut

    result = run(loop, demo.gatherInOrder([echo("a", 3), asyncio.sleep(0, "b"), later("c")]))
    assert result == ["a", "b", "c"]


def test_awaited_from_python_coroutines_and_from_each_other(loop):
    async def outer():
        nested = demo.gatherInOrder([demo.gatherInOrder([echo(1)]), echo(2)])
        return await nested

    assert run(loop, outer()) == [[1], 2]


def test_resumes_when_another_thread_completes_the_future(loop):
    fut = asyncio.run_coroutine_threadsafe(_make_future(), loop).result(5)
    pending = asyncio.run_coroutine_threadsafe(demo.apply(fut, lambda v: v * 2), loop)
    assert not pending.done()
    loop.call_soon_threadsafe(fut.set_result, 21)
    assert pending.result(5) == 42


async def _make_future():
    return asyncio.get_running_loop().create_future()


def test_error_of_the_awaited_object_reaches_the_caller_with_its_type(loop):
    with pytest.raises(KeyError, match="missing"):
        run(loop, demo.gatherInOrder([echo(1), fail(KeyError("missing"))]))


def test_error_handler_takes_exceptions(loop):
    assert run(loop, demo.orDefault(fail(OSError("down")), "fallback")) == "fallback"
    assert run(loop, demo.orDefault(echo("fine"), "fallback")) == "fine"
    # Something that cannot be awaited fails at the await, where the handler sees it too.
    assert run(loop, demo.orDefault(42, "fallback")) == "fallback"


def test_error_handler_of_a_call_takes_what_the_call_itself_raises(loop):
    def refuses():
        raise OSError("refused before any await")

    assert run(loop, demo.callOrDefault(refuses, "fallback")) == "fallback"
    assert run(loop, demo.callOrDefault(lambda: fail(OSError("down")), "fallback")) == "fallback"
    assert run(loop, demo.callOrDefault(lambda: echo("fine"), "fallback")) == "fine"

    class Stop(BaseException):
        """Not an Exception: no handler takes it."""

    def interrupted():
        raise Stop

    with pytest.raises(Stop):
        run(loop, demo.callOrDefault(interrupted, "fallback"))


def test_loop_with_retries_through_the_error_handler(loop):
    calls = []

    def factory():
        calls.append(len(calls))
        return fail(ConnectionError("try again")) if len(calls) < 3 else echo("connected")

    assert run(loop, demo.retry(factory, 5)) == "connected" and len(calls) == 3
    calls.clear()
    with pytest.raises(ConnectionError):
        run(loop, demo.retry(lambda: fail(ConnectionError("never")), 2))


def test_cancellation_passes_the_error_handler_and_reaches_the_awaited_coroutine(loop):
    seen = []

    async def forever(started):
        started.set()
        try:
            await asyncio.sleep(3600)
        except asyncio.CancelledError:
            seen.append("cancelled")
            raise

    async def scenario():
        started = asyncio.Event()
        task = asyncio.ensure_future(demo.orDefault(forever(started), "swallowed"))
        await started.wait()
        task.cancel()
        try:
            return await task
        except asyncio.CancelledError:
            return "task cancelled"

    assert run(loop, scenario()) == "task cancelled"
    assert seen == ["cancelled"]


# ---- The protocol, driven by hand (as an event loop would) ----


def test_nothing_runs_before_the_first_send():
    calls = []
    coro = demo.retry(lambda: calls.append(1), 1)
    assert calls == []
    coro.close()
    assert calls == []
    with pytest.raises(RuntimeError, match="cannot reuse already awaited coroutine"):
        coro.send(None)


def test_send_passes_values_through_and_returns_by_stop_iteration():
    coro = demo.gatherInOrder([yields("x", "y"), yields("z")])
    assert coro.send(None) == "x"
    assert coro.cr_await is not None
    assert coro.send(1) == "y"
    assert coro.send(2) == "z"
    with pytest.raises(StopIteration) as info:
        coro.send(3)
    assert info.value.value == [("done", 2), ("done", 3)]
    assert coro.cr_await is None
    with pytest.raises(RuntimeError, match="cannot reuse"):
        coro.send(None)


def test_a_tuple_result_is_kept_whole():
    coro = demo.apply(yields(), lambda v: (1, 2))
    with pytest.raises(StopIteration) as info:
        coro.send(None)
    assert info.value.value == (1, 2)


@pytest.mark.parametrize("result", [None, (1, 2), StopIteration("a value, not an end"), KeyError("raised")])
def test_await_from_python_passes_yields_through_and_gets_the_result_or_error(result):
    def then(sent):
        if isinstance(result, KeyError):
            raise result
        return sent, result

    async def outer():
        return await demo.apply(yields("x"), then)

    coro = outer()
    assert coro.send(None) == "x"
    if isinstance(result, KeyError):
        with pytest.raises(KeyError, match="raised"):
            coro.send(5)
        return
    with pytest.raises(StopIteration) as info:
        coro.send(5)
    assert info.value.value == (("done", 5), result)


def test_first_send_must_be_none():
    coro = demo.gatherInOrder([])
    with pytest.raises(TypeError, match="just-started"):
        coro.send(5)
    with pytest.raises(StopIteration):
        coro.send(None)  # still usable


def test_throw_reaches_the_awaited_generator_which_may_handle_it():
    @types.coroutine
    def tolerant():
        try:
            yield "waiting"
        except ValueError as e:
            return f"handled {e}"

    coro = demo.gatherInOrder([tolerant()])
    assert coro.send(None) == "waiting"
    with pytest.raises(StopIteration) as info:
        coro.throw(ValueError("boom"))
    assert info.value.value == ["handled boom"]


@pytest.mark.parametrize(
    "args", [(KeyError("k"),), (KeyError, "k"), (KeyError, KeyError("k")), (KeyError, ("k",))]
)
def test_throw_forms_into_a_suspended_coroutine(args):
    coro = demo.gatherInOrder([yields("waiting")])
    coro.send(None)
    with pytest.raises(KeyError) as info:
        coro.throw(*args)
    assert info.value.args == ("k",)
    with pytest.raises(RuntimeError, match="cannot reuse"):
        coro.send(None)


def test_throw_before_start_raises_without_running_the_body():
    calls = []
    coro = demo.retry(lambda: calls.append(1), 1)
    with pytest.raises(OSError):
        coro.throw(OSError("early"))
    assert calls == []


def test_close_of_a_suspended_coroutine_closes_what_it_awaits():
    closed = []

    @types.coroutine
    def guarded():
        try:
            yield "waiting"
        finally:
            closed.append(True)

    coro = demo.orDefault(guarded(), "fallback")
    assert coro.send(None) == "waiting"
    coro.close()
    assert closed == [True]
    coro.close()  # closing twice is harmless


class Waiting:
    """An awaitable that waits for ever and records being closed (it has no finalizer of its own)."""

    def __init__(self):
        self.closed = 0

    def __await__(self):
        return self

    def __next__(self):
        return "waiting"

    def close(self):
        self.closed += 1


def test_dropping_a_suspended_coroutine_closes_what_it_awaits():
    waiting = Waiting()
    coro = demo.gatherInOrder([waiting])
    assert coro.send(None) == "waiting"
    del coro
    assert waiting.closed == 1


def test_throw_into_an_awaitable_without_throw_raises_at_the_await():
    waiting = Waiting()
    coro = demo.orDefault(waiting, "fallback")
    coro.send(None)
    with pytest.raises(StopIteration) as info:
        coro.throw(ValueError("to the handler"))
    assert info.value.value == "fallback" and waiting.closed == 0


def test_resuming_while_running_is_refused():
    holder, running = {}, []

    @types.coroutine
    def reenter():
        running.append(holder["coro"].cr_running)
        with pytest.raises(ValueError, match="already executing"):
            holder["coro"].send(None)
        yield "after"

    holder["coro"] = demo.gatherInOrder([reenter()])
    assert holder["coro"].send(None) == "after"
    assert running == [True] and not holder["coro"].cr_running
    holder["coro"].close()


def test_error_in_the_body_ends_the_coroutine():
    coro = demo.failAtStart("bad start")
    with pytest.raises(ValueError, match="bad start"):
        coro.send(None)
    with pytest.raises(RuntimeError, match="cannot reuse"):
        coro.send(None)


def test_stop_iteration_from_a_continuation_becomes_runtime_error():
    def stop(_):
        raise StopIteration("leaked")

    coro = demo.apply(yields(), stop)
    with pytest.raises(RuntimeError, match="coroutine raised StopIteration") as info:
        coro.send(None)
    assert isinstance(info.value.__cause__, StopIteration)


def test_awaiting_a_non_awaitable_fails_with_the_interpreters_message():
    coro = demo.gatherInOrder([42])
    with pytest.raises(TypeError, match="object int can't be used in 'await' expression"):
        coro.send(None)


def test_awaiting_the_same_coroutine_twice_fails():
    inner = demo.gatherInOrder([])
    with pytest.raises(StopIteration):
        demo.gatherInOrder([inner]).send(None)
    with pytest.raises(RuntimeError, match="cannot reuse"):
        demo.gatherInOrder([inner]).send(None)
