"""DbgThreadingLock: locks like threading.Lock and logs every use to lock_dbg_<N>.txt."""
import datetime
import re
import textwrap
import threading
import traceback
import types

import pytest

import quorvel.base._CorvaneBase as m

Lock = m.DbgThreadingLock
LINE = re.compile(r"^(?P<num> *\d+) (?P<time>\d\d:\d\d:\d\d\.\d\d\d) <(?P<thread>[^>]*)> (?P<lock> *<[^>]*>) (?P<text>.*)$")


@pytest.fixture
def logdir(tmp_path, monkeypatch):
    """A fresh working directory and a fresh log state; the log is closed afterwards."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(Lock, "_logFile", None)
    monkeypatch.setattr(Lock, "_cnt", 0)
    yield tmp_path
    Lock.close()


def entries(path):
    return [LINE.match(line).groupdict() for line in path.read_text().splitlines()]


def shown(lock):
    text = str(lock._lock)
    assert "_thread.lock object " in text
    return text.replace("_thread.lock object ", "")


def test_constructor_state():
    lock = Lock()
    assert type(lock._lock) is type(threading.Lock())
    assert lock.ownerThread is threading.current_thread()
    assert not lock.locked()


def test_with_block_writes_entering_entered_exiting(logdir):
    lock = Lock()
    with lock as result:
        assert result is True and lock.locked()
    assert not lock.locked()
    lines = entries(logdir / "lock_dbg_1.txt")
    assert [e["num"] for e in lines] == ["   1", "   2", "   3"]
    # no Python frame named after the operation: the caller text is None
    assert [e["text"] for e in lines] == ["entering None ...", "  entered None", "    exiting None"]
    assert {e["thread"] for e in lines} == {threading.current_thread().name}
    # The lock text is taken when the entry is written: free before waiting, held afterwards.
    assert "<unlocked at 0x" in lines[0]["lock"]
    assert "<locked at 0x" in lines[1]["lock"] and "<locked at 0x" in lines[2]["lock"]


def test_exit_passes_the_blocks_exception_on(logdir):
    lock = Lock()
    with pytest.raises(KeyError):
        with lock:
            raise KeyError("inside")
    assert not lock.locked()


def test_acquire_and_release_entries_and_results(logdir):
    lock = Lock()
    assert lock.acquire() is True
    assert lock.acquire(False) is False  # held: no entry
    assert lock.acquire(True, 0.01) is False  # timed out: no entry
    assert lock.release() is None
    texts = [e["text"] for e in entries(logdir / "lock_dbg_1.txt")]
    assert texts == ["acquired None", "  released None"]


def test_release_of_a_free_lock_logs_then_raises(logdir):
    lock = Lock()
    with pytest.raises(RuntimeError):
        lock.release()
    assert [e["text"] for e in entries(logdir / "lock_dbg_1.txt")] == ["  released None"]


def test_line_layout_pads_the_lock_text_to_28(logdir):
    lock = Lock()
    lock.acquire()
    held = shown(lock)  # "<locked at 0x...>": shorter than 28
    lock.release()
    raw = (logdir / "lock_dbg_1.txt").read_text().splitlines()
    assert len(held) < 28
    assert raw[0].endswith("> " + " " * (28 - len(held)) + held + " acquired None")
    assert raw[1].endswith("> " + " " * (28 - len(held)) + held + "   released None")


def test_long_lock_text_is_not_cut(logdir, monkeypatch):
    class LongRepr:
        def __str__(self):
            return "<a lock text of clearly more than twenty-eight characters>"

        def acquire(self, blocking=True, timeout=-1):
            return True

    lock = Lock()
    lock._lock = LongRepr()
    lock.acquire()
    line = (logdir / "lock_dbg_1.txt").read_text()
    assert "> <a lock text of clearly more than twenty-eight characters> acquired None\n" in line


def test_time_is_truncated_to_milliseconds(logdir, monkeypatch):
    class FixedClock(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return cls(2024, 5, 6, 7, 8, 9, 999999)

    monkeypatch.setattr(m, "datetime", types.SimpleNamespace(datetime=FixedClock))
    Lock().acquire()
    assert entries(logdir / "lock_dbg_1.txt")[0]["time"] == "07:08:09.999"


def test_first_free_number_is_used_and_existing_files_stay(logdir):
    (logdir / "lock_dbg_1.txt").write_text("one")
    (logdir / "lock_dbg_3.txt").write_text("three")
    (logdir / "lock_dbg_4.txt").mkdir()  # a directory of that name counts as taken too
    lock = Lock()
    lock.acquire()
    assert (logdir / "lock_dbg_2.txt").exists()
    lock.release()
    Lock.close()
    lock.acquire()  # a new file after close, numbering goes on
    assert (logdir / "lock_dbg_1.txt").read_text() == "one" and (logdir / "lock_dbg_3.txt").read_text() == "three"
    assert [e["num"] for e in entries(logdir / "lock_dbg_2.txt")] == ["   1", "   2"]
    assert [e["num"] for e in entries(logdir / "lock_dbg_5.txt")] == ["   3"]
    assert Lock._cnt == 3


def test_close_without_file_does_nothing(logdir):
    Lock.close()
    Lock.close()
    assert Lock._logFile is None and list(logdir.iterdir()) == []


def test_counter_past_four_digits_widens(logdir, monkeypatch):
    monkeypatch.setattr(Lock, "_cnt", 9999)
    Lock().acquire()
    assert entries(logdir / "lock_dbg_1.txt")[0]["num"] == "10000"


def test_entry_names_the_creating_thread(logdir):
    lock = Lock()
    worker = threading.Thread(target=lambda: (lock.acquire(), lock.release()), name="worker-7")
    worker.start()
    worker.join(5)
    assert {e["thread"] for e in entries(logdir / "lock_dbg_1.txt")} == {threading.current_thread().name}


def test_caller_text_names_four_frames_outside_the_operation(logdir):
    lock = Lock()

    def acquire():  # an application method of the operation's name
        return lock.acquire()

    def d():
        return acquire()

    def c():
        return d()

    def b():
        return c()

    def a():
        return b()

    def release():  # one of the name release
        return lock.release()

    a()
    lock.release()
    lock.acquire()
    release()
    outside = ".".join(frame.name for frame in traceback.extract_stack()[-4:])
    assert outside.endswith(".test_caller_text_names_four_frames_outside_the_operation")
    # the four frames outside the application's acquire or release; the plain calls have none of the name
    assert [e["text"] for e in entries(logdir / "lock_dbg_1.txt")] == [
        "acquired a.b.c.d", "  released None", "acquired None", "  released " + outside]


def test_caller_text_with_fewer_frames_outside():
    got = []

    def release():  # a thread's target: only the thread machinery lies outside it
        got.append(Lock._getName("release"))

    worker = threading.Thread(target=release)
    worker.start()
    worker.join(5)
    assert got == ["_bootstrap._bootstrap_inner.run"]
    assert Lock._getName("no function has this name") is None


def test_caller_text_takes_the_innermost_frame_of_the_name():
    got = []

    def _bootstrap():  # the thread's outermost frame has this name too; the innermost one counts
        got.append(Lock._getName("_bootstrap"))

    worker = threading.Thread(target=_bootstrap)
    worker.start()
    worker.join(5)
    assert got == ["_bootstrap._bootstrap_inner.run"]


def test_threads_logging_at_once_share_one_file_and_counter(logdir):
    lock = Lock()

    def work():
        for _ in range(50):
            with lock:
                pass

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10)
    lines = entries(logdir / "lock_dbg_1.txt")
    assert sorted(int(e["num"]) for e in lines) == list(range(1, 601))
    assert [int(e["num"]) for e in lines] == list(range(1, 601))  # written in number order
    assert list(logdir.iterdir()) == [logdir / "lock_dbg_1.txt"]


def test_first_entries_of_two_threads_at_once_open_one_file(logdir):
    """Unguarded, two threads whose first entries came at once both found no file open and both opened
    the first free name: two handles on lock_dbg_1.txt, whose lines overwrote each other."""
    opening, overlapped = [], threading.Event()

    class Watched(Lock):
        @staticmethod
        def _initialize():
            if Lock._logFile is None:
                opening.append(threading.current_thread().name)
                if len(opening) == 2:
                    overlapped.set()
                overlapped.wait(1)  # a second opener while this one is still opening
            Lock._initialize()

    start = threading.Barrier(2)

    def work():
        start.wait(5)
        with Watched():
            pass

    threads = [threading.Thread(target=work) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10)
    assert len(opening) == 1 and not overlapped.is_set()
    assert list(logdir.iterdir()) == [logdir / "lock_dbg_1.txt"]
    assert [int(e["num"]) for e in entries(logdir / "lock_dbg_1.txt")] == list(range(1, 7))


def test_first_entries_of_many_threads_in_a_fresh_interpreter_all_end(pyrun, tmp_path):
    """The lock that keeps an entry together was made under a function-local static's guard while its
    making ran Python code: a second thread's first entry waited in that guard holding the GIL, and the
    process hung. Making the lock here lets the other threads run, as any Python code may."""
    code = textwrap.dedent(
        f"""
        import os, sys, threading, time
        os.chdir({str(tmp_path)!r})
        from quorvel.base import _CorvaneBase as m
        real_rlock = threading.RLock
        arrived, everyone = [], threading.Event()
        def rlock(*args, **kwargs):
            everyone.wait(5)  # the lock is made while every thread comes to its first entry
            return real_rlock(*args, **kwargs)
        threading.RLock = rlock
        start = threading.Barrier(8)
        def first():
            start.wait()
            arrived.append(1)
            if len(arrived) == 8:
                everyone.set()
            lock = m.DbgThreadingLock()
            lock.acquire()
            lock.release()
        threads = [threading.Thread(target=first, daemon=True) for _ in range(8)]
        for t in threads: t.start()
        deadline = time.monotonic() + 20
        for t in threads: t.join(max(0, deadline - time.monotonic()))
        print(sum(t.is_alive() for t in threads), len(open("lock_dbg_1.txt").readlines()))
        sys.stdout.flush()
        os._exit(0)
        """
    )
    assert pyrun(code, timeout=40).stdout.split() == ["0", "16"]


class FailingLog(Lock):
    """Fails to write entries that start with `failing`."""

    failing = None

    def _writeLog(self, text):
        if text.startswith(self.failing):
            raise OSError("disk full")
        super()._writeLog(text)


@pytest.mark.parametrize(
    "failing, operation",
    [
        ("acquired", lambda lock: lock.acquire()),
        ("  entered", lambda lock: lock.__enter__()),
        ("entering", lambda lock: lock.__enter__()),
    ],
)
def test_taking_fails_without_leaving_the_lock_held(logdir, failing, operation):
    lock = FailingLog()
    lock.failing = failing
    with pytest.raises(OSError, match="disk full"):
        operation(lock)
    assert not lock.locked()


@pytest.mark.parametrize(
    "failing, operation",
    [("  released", lambda lock: lock.release()), ("    exiting", lambda lock: lock.__exit__(None, None, None))],
)
def test_giving_back_fails_but_still_releases(logdir, failing, operation):
    lock = FailingLog()
    lock.failing = failing
    lock.acquire()
    with pytest.raises(OSError, match="disk full"):
        operation(lock)
    assert not lock.locked()
