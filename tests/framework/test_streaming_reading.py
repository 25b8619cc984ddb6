"""Reading a running stream: samples from a timer read or the master's buffer, time stamps, file and
table rows, the collection for the caller's callback, and the stream timer's callback around it. The
reader is called directly on a master put into the state of a running stream."""
import datetime
import threading
import time
import types

import pytest

from quorvel.base import Tessaly
from stream_stubs import ScriptedMaster, app_logger, arm, master, messages, stream_counters, wait_for  # noqa: F401

START = datetime.datetime(2024, 5, 6, 7, 8, 9)
MS100 = datetime.timedelta(milliseconds=100)


def recorded(calls):
    """A callback with one parameter that keeps what it receives."""
    def callback(cdata):
        calls.append(cdata)
    return callback


def test_timer_reading_takes_one_sample_per_call(master, tmp_path, monkeypatch):
    arm(master, True)
    master._pdFile = open(tmp_path / "rec.tsv", "w", newline="", encoding="utf-8")
    import csv
    master._pdWriter = csv.writer(master._pdFile, "excel-tab")
    master._pdTimeFormat = "%H:%M:%S.%f"
    calls = []
    master._pdCallback = recorded(calls)
    master.pdIn = [bytearray(b"\x01\xa2")]
    assert master.readStreamProcessData() == 1
    master._pdFile.close()
    (stamp, value), = master._pdTable.rows
    assert type(stamp) is datetime.datetime and value == bytearray(b"\x01\xa2")
    assert master.calls[-1] == ("readProcessData", 1, "stat-1", True)
    assert (tmp_path / "rec.tsv").read_bytes() == (stamp.strftime("%H:%M:%S.%f") + "\t01 A2\r\n").encode()
    assert calls == [{"index": (1,), "time": (stamp + MS100,), "value": (418,)}]
    assert all(type(v) is tuple for v in calls[0].values())


def test_bytes_samples_stay_bytes_and_the_default_time_field_is_empty(master, tmp_path):
    import csv
    arm(master, True)
    master._pdFile = open(tmp_path / "rec.tsv", "w", newline="", encoding="utf-8")
    master._pdWriter = csv.writer(master._pdFile, "excel-tab")
    calls = []
    master._pdCallback = recorded(calls)
    master.pdIn = [b"\x00\xff\x10"]
    master.readStreamProcessData()
    master._pdFile.close()
    assert (tmp_path / "rec.tsv").read_bytes() == b"\t00 FF 10\r\n"
    assert calls[0]["value"] == (b"\x00\xff\x10",)


def read_bracketed(master, *args):
    """readStreamProcessData with the local time just before and just after the call."""
    before = datetime.datetime.now()
    count = master.readStreamProcessData(*args)
    return count, before, datetime.datetime.now()


def test_hardware_timed_samples_of_a_call_are_spaced_by_the_period(master):
    arm(master, False)
    master.feed(b"\x01", b"\x02", b"\x03")
    count, before, after = read_bracketed(master)
    assert count == 3
    first = START + MS100
    assert [r[0] for r in master._pdTable.rows] == [first, first + MS100, first + 2 * MS100]
    assert [r[1] for r in master._pdTable.rows] == [b"\x01", b"\x02", b"\x03"]
    # every call ends on the local time, so the stamps keep up with the clock when samples are lost
    assert before <= master._pdStartTime <= after
    ended = master._pdStartTime
    master.feed(b"\x04")
    master.readStreamProcessData()
    assert master._pdTable.rows[-1][0] == ended


@pytest.mark.parametrize("ahead, reads", [
    (0, [[b"\x01"], [b"\x02"]]),  # the first sample at once: its stamp, a period after the start, is ahead
    (150, [[], [b"\x01", b"\x02"], [b"\x03"]]),  # a burst runs the stamps past the clock
])
def test_stamps_of_a_buffered_stream_never_go_back(master, ahead, reads):
    # Going on from the clock after each read gave a stamp earlier than the one before (a recording out
    # of time order); the next read now goes on from the clock or the last stamp's next period.
    arm(master, False, start=datetime.datetime.now() - datetime.timedelta(milliseconds=ahead))
    for samples in reads:
        master.feed(*samples)
        master.readStreamProcessData()
    stamps = [r[0] for r in master._pdTable.rows]
    assert all(later - earlier >= MS100 for earlier, later in zip(stamps, stamps[1:])), stamps


def test_nothing_waiting_parses_nothing_and_moves_the_start_time_to_now(master):
    # the old stamp plus periods would fall behind the clock over calls that find nothing
    arm(master, False)
    count, before, after = read_bracketed(master)
    assert count == 0
    assert not [c for c in master.calls if c[0] == "parseStreamProcessDataCmd"]
    assert before <= master._pdStartTime <= after and len(master._pdTable) == 0


@pytest.mark.parametrize("streamEnd, parses", [(False, [(None, True)]), (True, [])])
def test_a_finishing_call_asks_until_the_master_has_ended(master, streamEnd, parses):
    arm(master, False)
    master._pdStreamEnd = streamEnd
    assert master.readStreamProcessData(True) == 0
    assert [c[1:] for c in master.calls if c[0] == "parseStreamProcessDataCmd"] == parses


def test_a_finishing_call_on_a_master_without_an_own_end_flag(master):
    arm(master, False)
    assert "_pdStreamEnd" not in vars(master)
    master.feed(b"\x07")
    assert master.readStreamProcessData(finish=True) == 1


def test_the_limit_drops_samples_but_drains_the_buffer(master, app_logger):
    calls = []
    arm(master, False, callback=recorded(calls))
    for _ in range(3):
        master._pdTable.add_row([START, b"\x00"])
    master._pdMaxNum = 3
    master.feed(b"\x01", b"\x02")
    assert master.readStreamProcessData() == 0
    assert len(master._pdTable) == 3 and master.buffer.empty() and calls == []
    assert "DEBUG: read stream PD for 127.0.0.9: b'\\x01'" in messages(app_logger)
    assert master._pdStartTime > START + MS100


def test_indexes_count_on_from_the_rows_before_the_call(master):
    calls = []
    arm(master, False, callback=recorded(calls))
    for _ in range(5):
        master._pdTable.add_row([START, b"\x00"])
    master.feed(b"\x01", b"\x02")
    master.readStreamProcessData()
    assert calls[0]["index"] == (6, 7)
    assert calls[0]["time"] == (START + 2 * MS100, START + 3 * MS100)


def test_record_samples_with_a_three_parameter_callback(master, caller, tmp_path):
    import csv
    caller.selectProcessData("PD_Full")
    got = []
    arm(master, False, iodd=caller, callback=lambda index, time, values: got.append((index, time, values)))
    master._pdStreamReadNamedValues = True
    master._pdFile = open(tmp_path / "rec.tsv", "w", newline="", encoding="utf-8")
    master._pdWriter = csv.writer(master._pdFile, "excel-tab")
    master.feed(bytes([0x01, 0x02, 0x00, 0x01]), bytes([0xFF, 0xFE, 0x01, 0x00]))
    assert master.readStreamProcessData() == 2
    master._pdFile.close()
    records = [{"Temperature": 258, "Status": "OK", "Switch": True},
               {"Temperature": -2, "Status": "Warning", "Switch": False}]
    assert got == [((1, 2), (START + 2 * MS100, START + 3 * MS100), records)]
    assert [r[1:] for r in master._pdTable.rows] == [[258, "OK", True], [-2, "Warning", False]]
    assert (tmp_path / "rec.tsv").read_bytes() == b"\t258\tOK\tTrue\r\n\t-2\tWarning\tFalse\r\n"


def test_a_plain_described_value_is_one_field(master, caller, tmp_path):
    import csv
    caller.selectProcessData("PD_Value")
    calls = []
    arm(master, False, iodd=caller, callback=recorded(calls))
    master._pdFile = open(tmp_path / "rec.tsv", "w", newline="", encoding="utf-8")
    master._pdWriter = csv.writer(master._pdFile, "excel-tab")
    master._pdTimeFormat = "%S"
    master.feed(bytes([0x01, 0x02]), bytes([0xFF, 0xFE]))
    assert master.readStreamProcessData() == 2
    master._pdFile.close()
    # the decoded number, not the raw bytes in hexadecimal
    assert (tmp_path / "rec.tsv").read_bytes() == b"09\t258\r\n09\t-2\r\n"
    assert [r[1:] for r in master._pdTable.rows] == [[258], [-2]]
    assert calls[0]["value"] == (258, -2)


def test_a_record_collection_holds_one_tuple_per_item(master, caller):
    caller.selectProcessData("PD_Full")
    calls = []
    arm(master, False, iodd=caller, callback=recorded(calls))
    master.feed(bytes([0x00, 0x05, 0x01, 0x00]))
    master.readStreamProcessData()
    assert list(calls[0]) == ["index", "time", "Temperature", "Status", "Switch"]
    assert (calls[0]["Temperature"], calls[0]["Status"], calls[0]["Switch"]) == ((5,), (1,), (False,))


class Unreadable:
    """A callable whose signature inspect cannot read."""
    __signature__ = "not a signature"

    def __init__(self):
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)


@pytest.mark.parametrize("make, arity", [
    (lambda got: (lambda a, b, c: got.append((a, b, c))), 3),
    (lambda got: (lambda a, b=None, c=None, d=None: got.append((a,))), 1),
    (lambda got: types.MethodType(lambda self, a, b, c: got.append((a, b, c)), object()), 3),
])
def test_the_callback_gets_three_arguments_only_for_three_parameters(master, make, arity):
    got = []
    arm(master, False, callback=make(got))
    master.feed(b"\x01")
    master.readStreamProcessData()
    assert len(got) == 1 and len(got[0]) == arity


def test_a_callback_whose_signature_cannot_be_read_fails_the_read(master):
    callback = Unreadable()
    arm(master, False, callback=callback)
    master.feed(b"\x01")
    with pytest.raises(TypeError, match="__signature__"):
        master.readStreamProcessData()
    assert callback.calls == [] and [r[1] for r in master._pdTable.rows] == [b"\x01"]


def test_a_failing_read_keeps_earlier_rows_and_the_start_time(master):
    calls = []
    arm(master, False, callback=recorded(calls))
    master.feed(b"\x01", "not bytes")  # the raw row of the second sample cannot be written
    import csv, io
    master._pdFile = io.StringIO()
    master._pdWriter = csv.writer(master._pdFile, "excel-tab")
    with pytest.raises(ValueError):
        master.readStreamProcessData()
    assert len(master._pdTable) == 1 and calls == [] and master._pdStartTime == START + MS100


def test_an_unpackable_answer_of_the_buffer_hook_is_an_error(master):
    arm(master, False)
    master._hasData = lambda: (True,)
    with pytest.raises(ValueError, match="not enough values to unpack"):
        master.readStreamProcessData()


class FakeTimer:
    def __init__(self, interval):
        self.interval = interval


class Flooding(ScriptedMaster):
    """A master that always has a sample waiting, as one does that streams faster than its samples are
    recorded, or a flooding peer. Each sample takes `step` seconds of the test's clock; `during(n)` runs
    before sample n is handed out. It gives up after 1000 samples, so that a reader without a bound
    ends in an error here instead of running for ever."""

    def __init__(self, clock, step=0.03, during=None):
        super().__init__()
        self.clock, self.step, self.during = clock, step, during
        self.parsed = 0

    def _hasData(self):
        return True, None

    def parseStreamProcessDataCmd(self, data, finish):
        self.parsed += 1
        if self.parsed > 1000:
            raise RuntimeError("the reader never stopped taking samples")
        if self.during:
            self.during(self.parsed)
        self.clock[0] += self.step
        return bytes([self.parsed % 256])


@pytest.fixture
def clock(monkeypatch):
    """time.time of the test: it moves only when a test moves it."""
    now = [1000.0]
    monkeypatch.setattr(time, "time", lambda: now[0])
    return now


@pytest.mark.parametrize("timer, samples", [
    (0.05, 2),   # a timer period of 0.05 s: the samples of 0.06 s, the one that passed it included
    (0.2, 7),
    (None, 2),   # no timer: the period a stream start gives 100 ms samples, 0.05 s
])
def test_a_master_that_always_has_data_waiting_gets_one_period_per_call(caller, clock, timer, samples):
    m = arm(Flooding(clock), False)
    m._pdTimer = FakeTimer(timer) if timer else None
    try:
        assert m.readStreamProcessData() == samples
        assert len(m._pdTable) == samples
        assert m.readStreamProcessData() == samples  # the rest waits for the next call
    finally:
        m._pdTimer = None


def test_a_read_still_running_when_its_stream_ends_records_no_more(caller, clock):
    def during(n):
        if n == 3:
            m._pdTimer = None  # a stop that could not wait for this call has ended the stream

    m = arm(Flooding(clock, step=0, during=during), False)
    m._pdTimer = FakeTimer(5)
    assert m.readStreamProcessData() == 2
    assert [r[1] for r in m._pdTable.rows] == [b"\x01", b"\x02"] and m.parsed == 3


# ---------------------------------------------------------------------------------------------
# The stream timer's callback

class RecordingLock:
    """Stands in for the communication lock: hands it out or not, and keeps the time-outs asked for."""

    def __init__(self, grant=True):
        self.grant = grant
        self.timeouts = []
        self.held = False

    def acquire(self, timeout=-1):
        self.timeouts.append(timeout)
        self.held = self.grant
        return self.grant

    def release(self):
        assert self.held
        self.held = False


@pytest.mark.parametrize("interval, wait", [(0.2, 0.1), (5, 1), (0.001, 0.0005)])
def test_the_lock_wait_is_half_a_period_at_most_a_second(master, interval, wait):
    arm(master, False)
    master._pdTimer = FakeTimer(interval)
    master._commThreadLock = lock = RecordingLock()
    try:
        master._pdStreamTimerCallback()
    finally:
        master._pdTimer = None
    assert lock.timeouts == [wait] and not lock.held


def test_a_busy_communication_lock_skips_the_period(master, app_logger):
    arm(master, True)
    master._pdTimer = FakeTimer(0.2)
    holder = threading.Event()
    release = threading.Event()

    def hold():
        with master._commThreadLock:
            holder.set()
            release.wait(5)

    t = threading.Thread(target=hold)
    t.start()
    try:
        holder.wait(5)
        assert master._pdStreamTimerCallback() is None
    finally:
        release.set()
        t.join(5)
        master._pdTimer = None
    assert master.reads == 0 and master._pdErrors == 0
    assert "WARNING: PD stream (127.0.0.9): Failed to get lock" in messages(app_logger)
    assert not [line for line in messages(app_logger) if "callback triggered" in line]


class BusyMaster(ScriptedMaster):
    """A master whose communication lock is its own lock (as the IP families share it) and whose
    exchange, here popWaitEvent, holds that lock for a millisecond."""

    def __init__(self):
        super().__init__()
        self._commThreadLock = self._threadLock

    def _popWaitEvent(self, port):
        time.sleep(0.001)


def test_a_timer_stream_beside_eight_threads_using_the_master_fails_nothing_and_records_once_they_stop(
        caller, stream_counters, app_logger):
    # The timer skips the periods it cannot get the lock in; neither side fails, and the stream goes on
    # recording once the others let the lock go.
    m = BusyMaster()
    stop = threading.Event()
    failed, exchanges = [], [0] * 8

    def user(n):
        while not stop.is_set():
            try:
                m.popWaitEvent(0)
            except Exception as error:  # noqa: BLE001 - every failure is a finding
                failed.append(repr(error))
            exchanges[n] += 1

    users = [threading.Thread(target=user, args=(n,), daemon=True) for n in range(8)]

    def periods():
        return len(m._pdTable) + sum("Failed to get lock" in line for line in messages(app_logger))

    m.streamProcessDataStart(0, sampleTimeMs=20, timedSampling=True)
    try:
        for t in users:
            t.start()
        wait_for(lambda: periods() >= 20 and all(exchanges), timeout=30, what="20 periods beside the users")
        stop.set()
        for t in users:
            t.join(10)
        assert not any(t.is_alive() for t in users)
        rows = len(m._pdTable)
        wait_for(lambda: len(m._pdTable) >= rows + 5, timeout=30, what="5 rows once the users stopped")
    finally:
        stop.set()
        m.streamProcessDataStop()
    assert not failed and m._pdErrors == 0, (failed[:5], m._pdErrors)


@pytest.mark.parametrize("samples, line", [
    (0, "DEBUG: PD stream callback triggered: 127.0.0.9"),
    (3, "DEBUG: PD stream callback triggered: 127.0.0.9 (3 processed)"),
])
def test_a_read_is_logged_with_its_sample_count(master, app_logger, samples, line):
    arm(master, False)
    master.feed(*[b"\x01"] * samples)
    master._pdTimer = FakeTimer(0.05)
    try:
        master._pdStreamTimerCallback()
    finally:
        master._pdTimer = None
    assert line in messages(app_logger) and not master._commThreadLock.locked()


@pytest.mark.parametrize("level, logged", [(9, True), (8, False)])
def test_a_failing_read_is_counted_and_warned_and_the_stream_goes_on(master, app_logger, level, logged):
    arm(master, True)
    app_logger._logLevel = level

    def broken(n):
        if n == 1:
            raise RuntimeError("device gone")
        return b"\x05"

    master.pdIn = broken
    master._pdTimer = FakeTimer(0.05)
    try:
        with pytest.warns(UserWarning) as warned:
            assert master._pdStreamTimerCallback() is None
        assert master._pdErrors == 1 and not master._commThreadLock.locked()
        text = str(warned[0].message)
        assert text.startswith("Traceback (most recent call last):") and "RuntimeError: device gone" in text
        errors = [line for line in messages(app_logger) if line.startswith("ERROR: PD stream callback error: device gone")]
        assert bool(errors) is logged
        if logged:
            assert "Traceback (most recent call last):" in "\n".join(messages(app_logger))
        master._pdStreamTimerCallback()  # the next period reads again
    finally:
        master._pdTimer = None
    assert len(master._pdTable) == 1 and master._pdErrors == 1


def test_a_call_after_the_stream_ended_reads_nothing(master):
    arm(master, True)
    master._pdTimer = FakeTimer(0.2)

    class EndingLock(RecordingLock):
        def acquire(self, timeout=-1):
            master._pdTimer = None  # a stop finished while this call waited for the lock
            return super().acquire(timeout)

    master._commThreadLock = lock = EndingLock()
    master._pdStreamTimerCallback()
    assert master.reads == 0 and not lock.held and master._pdErrors == 0


def test_the_callback_takes_no_arguments(master):
    with pytest.raises(TypeError):
        master._pdStreamTimerCallback(1)
