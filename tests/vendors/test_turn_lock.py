"""The master lock of the Turck and IQ2 families: a plain lock that hands itself to the longest waiting
thread, timer threads before user threads, and lets waiting timers in between the exchanges of a
sequence that holds it."""
import threading

import pytest

from quorvel.base import Tessaly
from waiting import wait_until


@pytest.fixture
def lock(turck_base):
    return turck_base._threadLock


def waiter(lock, order, name, leave=None):
    """A thread that takes the lock once; with `leave`, it keeps the lock until that is set."""
    def run():
        with lock:
            order.append(name)
            if leave is not None:
                leave.wait(10)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def timer_waiter(lock, order, name):
    """A RepeatTimer thread that takes the lock once."""
    def run():
        timer.cancel()
        with lock:
            order.append(name)

    timer = Tessaly.RepeatTimer(name, 0.001, run, None)
    timer.start()
    return timer


def test_plain_lock_behaviour(lock):
    assert not lock.locked()
    assert lock.acquire() is True and lock.locked()
    assert lock.acquire(False) is False
    assert lock.acquire(True, 0.01) is False
    lock.release()
    with pytest.raises(RuntimeError, match="release unlocked lock"):
        lock.release()
    with lock:
        assert lock.locked()
    assert not lock.locked()
    with pytest.raises(ValueError):
        lock.acquire(False, 1)


def test_the_longest_waiting_thread_gets_it_not_the_one_that_releases(lock):
    order = []
    # the first waiter keeps the lock until the check: a loaded machine may run both waiters through
    # before this thread asks again, and would leave the lock free
    leave = threading.Event()
    lock.acquire()
    first = waiter(lock, order, "first", leave)
    wait_until(lambda: lock.waiting == 1)
    second = waiter(lock, order, "second")
    wait_until(lambda: lock.waiting == 2)
    lock.release()
    try:
        # handed over: a thread that asks again at once queues behind the waiters
        assert lock.acquire(False) is False
    finally:
        leave.set()
    first.join(5)
    second.join(5)
    assert order == ["first", "second"] and not lock.locked()


def test_a_timed_out_waiter_leaves_the_queue(lock):
    lock.acquire()
    assert lock.acquire(True, 0.02) is False
    assert lock.waiting == 0
    lock.release()
    assert lock.acquire(False) is True
    lock.release()


def test_timer_threads_go_before_waiting_user_threads(lock):
    order = []
    lock.acquire()
    user = waiter(lock, order, "user")
    wait_until(lambda: lock.waiting == 1)
    timer = timer_waiter(lock, order, "timer")
    wait_until(lambda: lock.waiting == 2)
    lock.release()
    user.join(5)
    timer.join(5)
    assert order == ["timer", "user"]


def test_a_sequence_gives_way_to_a_waiting_timer_and_gets_the_lock_back_first(lock):
    order = []
    lock.acquire()
    assert lock.yieldToTimers() is False  # nobody waits
    user = waiter(lock, order, "user")
    wait_until(lambda: lock.waiting == 1)
    assert lock.yieldToTimers() is False  # only a user thread waits
    timer = timer_waiter(lock, order, "timer")
    wait_until(lambda: lock.waiting == 2)
    assert lock.yieldToTimers() is True
    order.append("sequence")
    timer.join(5)
    assert order == ["timer", "sequence"] and lock.locked()
    lock.release()
    user.join(5)
    assert order == ["timer", "sequence", "user"]


def test_only_the_holder_gives_way(lock):
    order = []
    taken, leave = threading.Event(), threading.Event()

    def holder():
        with lock:
            taken.set()
            leave.wait(5)

    thread = threading.Thread(target=holder, daemon=True)
    thread.start()
    taken.wait(5)
    timer = timer_waiter(lock, order, "timer")
    wait_until(lambda: lock.waiting == 1)
    assert lock.yieldToTimers() is False
    leave.set()
    thread.join(5)
    timer.join(5)
    assert order == ["timer"]
