"""Stopping a stream: the stop limit and its estimate, the bounded waits for requested samples, the
end of timer, master-side stream and recording, the counters, and stops that fail or race."""
import threading
import time

import pytest

from quorvel.base import Tessaly
from stream_stubs import B, ScriptedMaster, app_logger, arm, held_for_the_stop, master, messages, stream_counters, wait_for  # noqa: F401

LONG = 60000
NOT_STARTED = "^Process data streaming not started. Please start first.$"


class FakeTimer:
    def __bool__(self):
        return True


@pytest.fixture
def fast_clock(monkeypatch):
    """time.time runs ahead by every sleep asked for, and a sleep lasts a millisecond at most: the
    stop's waits for samples are counted in time.time, and their bounds are not what these tests
    measure. Returns the sleeps asked for."""
    real_sleep, real_time = time.sleep, time.time
    asked = []

    def sleep(seconds):
        asked.append(seconds)
        real_sleep(min(seconds, 0.001))

    monkeypatch.setattr(time, "sleep", sleep)
    monkeypatch.setattr(time, "time", lambda: real_time() + sum(asked))
    return asked


@pytest.mark.parametrize("maxNumber, maxDurationSecs, done, limit", [
    (5, 0, 2, (5, 0.5)),
    (0, 2, 2, (20, 2.0)),
    (0, 0.01, 0, (1, 0.1)),       # at least one sample
    (50, 2, 2, (20, 2.0)),        # the smaller count
    (3, 60, 2, (3, 0.3)),
    (0, 0, 2, (0, 0)),
    (-4, -1, 0, (0, 0)),          # below zero counts as no limit
    (2, 0, 2, (0, 0)),            # the table holds that many already
    (3, 0, 4, (0, 0)),
])
def test_stop_limits_at_100_ms(master, maxNumber, maxDurationSecs, done, limit):
    arm(master, True, sampleMs=100)
    for _ in range(done):
        master._pdTable.add_row([None, b""])
    master._pdTimer = FakeTimer()
    try:
        assert master._streamProcessDataStopTime(7, maxNumber, maxDurationSecs) == limit
        assert master.streamProcessDataEstimatedTime(None, maxNumber=maxNumber,
                                                     maxDurationSecs=maxDurationSecs) == limit[1]
    finally:
        master._pdTimer = None


def test_stop_and_estimate_without_a_stream_change_nothing(master):
    for op in (master.streamProcessDataStop, master.streamProcessDataEstimatedTime, master._streamProcessDataStopTime):
        with pytest.raises(Tessaly.VarnixException, match=NOT_STARTED):
            op()
    assert master.calls == [] and B._numStreamingActive == 0


def test_a_stop_without_limits_ends_at_once_and_a_second_one_is_refused(master, app_logger):
    master.streamProcessDataStart(0, sampleTimeMs=LONG)
    table = master.streamProcessDataStop(port=3)  # the port makes no difference
    assert table is master._pdTable and len(table) == 0 and master._pdMaxNum == 0
    assert master._pdTimer is None and master._plotQueues == {} and B._numStreamingActive == 0
    assert master.calls[-1] == "enableEventChecking" and not master._threadLock.locked()
    assert [m for m in messages(app_logger) if "PD stream timer" in m][-2:] == [
        "DEBUG: Stopping PD stream timer...", "INFO: Stopped PD stream timer: 127.0.0.9 (read 0 values)"]
    with pytest.raises(Tessaly.VarnixException, match=NOT_STARTED):
        master.streamProcessDataStop()
    assert B._numStreamingActive == 0 and master.eventsDisabled == 0


def test_a_stop_with_a_count_returns_exactly_that_many_rows(master):
    master.pdIn = held_for_the_stop(master, lambda n: bytes([n % 256]))
    master.streamProcessDataStart(0, sampleTimeMs=10, timedSampling=True)
    wait_for(lambda: len(master._pdTable) > 0, what="the first sample")
    table = master.streamProcessDataStop(maxNumber=8)
    assert len(table) == 8 and master._pdMaxNum == 8
    assert [r[1] for r in table.rows] == [bytes([n]) for n in range(1, 9)]


def test_a_stream_without_data_ends_and_reports_it(master, fast_clock):
    master.streamProcessDataStart(0, sampleTimeMs=10)  # hardware-timed, the master sends nothing
    with pytest.raises(Tessaly.VarnixException, match="^No stream data found$"):
        master.streamProcessDataStop(maxNumber=3)
    # looked for a first row every two sample times (0.1 s: looks for the end of the timer's thread)
    assert fast_clock.count(0.02) > 1 and set(fast_clock) <= {0.02, 0.1}
    assert master._pdTimer is None and B._numStreamingActive == 0 and master.eventsDisabled == 0
    assert master.calls.count("streamProcessDataStopCmd") == 1


def test_a_stream_that_stops_delivering_ends_the_wait_with_an_error(master, fast_clock):
    master.feed(b"\x01", b"\x02")
    master.streamProcessDataStart(0, sampleTimeMs=10)
    wait_for(lambda: len(master._pdTable) == 2, what="the two samples")
    fast_clock.clear()
    with pytest.raises(Tessaly.VarnixException, match="^Stream data stopped: 2 of 50 samples recorded$"):
        master.streamProcessDataStop(maxNumber=50)
    # looked for new rows every two sample times (0.1 s: looks for the end of the timer's thread)
    assert fast_clock.count(0.02) > 1 and set(fast_clock) <= {0.02, 0.1}
    assert master._pdTimer is None and B._numStreamingActive == 0 and len(master._pdTable) == 2


def test_a_recording_file_is_closed(master, tmp_path):
    master.streamProcessDataStart(0, str(tmp_path / "rec.tsv"), LONG)
    file = master._pdFile
    master.streamProcessDataStop()
    assert file.closed and master._pdFile is None and master._pdWriter is None and master._pdIodd is None


def test_a_failing_stop_hook_still_ends_the_stream(master, app_logger):
    master.streamProcessDataStart(0, sampleTimeMs=1000, timedSampling=False)

    def broken():
        raise RuntimeError("master did not answer")

    master.streamProcessDataStopCmd = broken
    with pytest.raises(RuntimeError, match="master did not answer"):
        master.streamProcessDataStop()
    assert master._pdTimer is None and B._numStreamingActive == 0 and master.eventsDisabled == 0
    assert not any("Stopped PD stream timer" in m for m in messages(app_logger))


def test_stopping_the_timer_needs_the_master_lock(master):
    master.streamProcessDataStart(0, sampleTimeMs=LONG)
    with pytest.raises(Tessaly.DriverException, match="^Application error. Please send report to support team.$"):
        master._stopPdStreamTimer()
    assert master._pdTimer is not None and master._pdTimer.is_alive()
    master.streamProcessDataStop()


@pytest.mark.parametrize("timedReading, calls", [(False, ["streamProcessDataStopCmd"]), (True, [])])
def test_stopping_without_a_timer_only_stops_the_master(master, timedReading, calls):
    master._pdTimedReading = timedReading
    with master._threadLock:
        master._stopPdStreamTimer()
    assert master.calls == calls


def test_the_stream_can_be_stopped_from_its_own_callback(master):
    ended = []

    def callback(cdata):
        if cdata["index"][-1] >= 3 and not ended:
            ended.append(master.streamProcessDataStop())

    master.pdIn = lambda n: bytes([n])
    master.streamProcessDataStart(0, callback, 10, True)
    wait_for(lambda: ended, what="the stop from the callback")
    timer_thread = [t for t in threading.enumerate() if t.name.startswith("StreamTimer")]
    for t in timer_thread:
        t.join(5)
    assert len(ended[0]) == 3 and master._pdTimer is None and B._numStreamingActive == 0
    assert not master._commThreadLock.locked()


def test_a_timer_sample_that_needs_the_master_lock_ends_before_the_stop_takes_it(master, app_logger, tmp_path):
    """The stream callback runs on the timer's thread with the communication lock held; one that calls
    an operation of the master (its lock) once the stop has cancelled the timer waited for the stop's
    lock, while the stop held that lock and waited out its whole wait for the communication lock: then
    it closed the recording under a sample still in progress ("Failed to get lock")."""
    entered, done = threading.Event(), threading.Event()

    def callback(cdata):
        if entered.is_set():
            return
        entered.set()
        assert threading.current_thread().finished.wait(5)  # the stop has begun: it cancelled this timer
        master.getEventCollectionSize()  # takes the master's lock
        done.set()

    master.pdIn = lambda n: bytes([n])
    path = tmp_path / "rec.tsv"
    master.streamProcessDataStart(0, str(path), 10, True, callback=callback)
    timer = master._pdTimer
    assert entered.wait(5)
    table = master.streamProcessDataStop()
    rows = list(table.rows)
    assert done.is_set()
    timer.join(5)
    assert not timer.is_alive() and table.rows == rows and len(rows) >= 1
    assert master._pdErrors == 0 and not master._commThreadLock.locked()
    assert len(path.read_bytes().splitlines()) == 1 + len(rows)
    assert not [m for m in messages(app_logger) if "Failed to get lock" in m]


class Racing(ScriptedMaster):
    """Two stops pass the stop limit while the stream runs, then race for its end."""

    def __init__(self):
        super().__init__()
        self.barrier = threading.Barrier(2, timeout=5)

    def _streamProcessDataStopTime(self, port=None, maxNumber=0, maxDurationSecs=0):
        limit = super()._streamProcessDataStopTime(port, maxNumber, maxDurationSecs)
        self.barrier.wait()
        return limit


def test_a_second_concurrent_stop_changes_no_counter(caller, stream_counters, monkeypatch):
    m = Racing()
    m.streamProcessDataStart(0, sampleTimeMs=1000, timedSampling=False)
    monkeypatch.setattr(B, "_numStreamingActive", 5)  # other masters' streams
    results = []
    other = threading.Thread(target=lambda: results.append(m.streamProcessDataStop()))
    other.start()
    results.append(m.streamProcessDataStop())
    other.join(5)
    assert results == [m._pdTable, m._pdTable]
    assert B._numStreamingActive == 4 and m.eventsDisabled == 0
    assert m.calls.count("streamProcessDataStopCmd") == 1 and m.calls.count("enableEventChecking") == 1


def test_plot_counter_falls_only_for_plotting_streams(master):
    master.streamProcessDataStart(0, sampleTimeMs=LONG)
    master._pdPlot = [["line", "index", "value"]]  # as if it had plots
    B._numStreamPlottingActive = 1
    master.streamProcessDataStop()
    assert (B._numStreamingActive, B._numStreamPlottingActive) == (0, 0)


class SlowFirstRead(ScriptedMaster):
    """The timer's first buffered read hangs until the test lets it go; every parse is noted in order."""

    def __init__(self):
        super().__init__()
        self.reading = threading.Event()
        self.letGo = threading.Event()
        self.order = []

    def parseStreamProcessDataCmd(self, data, finish):
        if not self.reading.is_set():
            self.reading.set()
            self.letGo.wait(5)
            self.order.append("hung read done")
        else:
            self.order.append(("parse", finish))
        return super().parseStreamProcessDataCmd(data, finish)


def test_a_timer_read_that_outlasts_the_wait_keeps_the_final_read_and_the_file_apart(caller, stream_counters,
                                                                                       tmp_path, monkeypatch):
    m = SlowFirstRead()
    m.feed(b"\x01", b"\x02")
    path = tmp_path / "rec.tsv"
    m.streamProcessDataStart(0, str(path), 100, False)
    assert m.reading.wait(5)
    # Let the hung read go only after the stop has given up waiting for the timer thread: ten looks
    # 0.1 s apart (slept as a millisecond here), and the hung read ends once the eleventh look has
    # found the thread still alive.
    timer, looks, slept = m._pdTimer, [], []
    real_is_alive, real_sleep = timer.is_alive, time.sleep

    def is_alive():
        alive = real_is_alive()
        looks.append(alive)
        if len(looks) > 10 and alive:
            m.letGo.set()
        return alive

    def sleep(seconds):
        slept.append(seconds)
        real_sleep(0.001)

    timer.is_alive = is_alive
    monkeypatch.setattr(time, "sleep", sleep)
    try:
        table = m.streamProcessDataStop()
    finally:
        m.letGo.set()
    assert looks[:11] == [True] * 11 and slept == [0.1] * 10
    # the final read ran after the timer's read had ended, and the file took every row (the timer's call
    # takes the second sample too unless its drain time ran out while it hung: then the final read does)
    assert m.order in (["hung read done", ("parse", False), ("parse", True)],
                       ["hung read done", ("parse", True), ("parse", True)])
    assert [r[1] for r in table.rows] == [b"\x01", b"\x02"]
    assert path.read_bytes() == b"time\tPD (bytes)\r\n\t01\r\n\t02\r\n"
    assert m._pdErrors == 0 and not m._commThreadLock.locked()


class Flooding(ScriptedMaster):
    """A hardware-timed master that always has a sample waiting (one that streams faster than its samples
    are recorded, or a flooding peer) until it is told to stop: the stop's final read then finds its end.
    It gives up after 200000 samples, so that a stream without a bound still ends in this test."""

    def __init__(self):
        super().__init__()
        self.stopped = False
        self.sent = 0

    def streamProcessDataStopCmd(self):
        super().streamProcessDataStopCmd()
        self.stopped = True

    def _hasData(self):
        return self.sent < 200000, None

    def parseStreamProcessDataCmd(self, data, finish):
        if finish and self.stopped:
            return None
        self.sent += 1
        return bytes([self.sent % 256])


def test_a_flooding_master_leaves_no_stream_behind_its_stop(caller, stream_counters):
    """An ordinary read of the stream took samples as long as the master had one waiting: on a master
    that always has, it never returned, so the stop waited for it in vain and returned while it went on
    holding the communication lock and filling the returned table."""
    m = Flooding()
    m.streamProcessDataStart(0, sampleTimeMs=100, timedSampling=False)
    timer = m._pdTimer
    wait_for(lambda: len(m._pdTable) > 50, what="a flood of samples")
    table = m.streamProcessDataStop()
    rows = len(table)
    assert not timer.is_alive() and not m._commThreadLock.locked()
    assert not [t for t in threading.enumerate() if t.name.startswith("StreamTimer")]
    assert len(m._pdTable) == rows == m.sent < 200000 and m._pdErrors == 0  # every sample taken recorded


class DeafMaster(ScriptedMaster):
    """A master that streams on by itself and does not hear its first `deaf` stops: while it streams,
    the stop's final read takes one more sample each time it asks, and every sample moves the clock
    on by half a second. A stop it hears ends its stream with the confirmation (None). It gives up
    streaming after `cap` samples, so that a stop without a bound still ends in this test."""

    def __init__(self, deaf, cap=1000):
        super().__init__()
        self.deaf, self.cap = deaf, cap
        self.stops = self.sent = 0
        self.offset = 0.0

    def streamProcessDataStopCmd(self):
        super().streamProcessDataStopCmd()
        self.stops += 1

    def streaming(self):
        return 0 < self.stops <= self.deaf and self.sent < self.cap

    def _hasData(self):
        return self.streaming(), None

    def parseStreamProcessDataCmd(self, data, finish):
        if not (finish and self.streaming()):
            return None  # the timer's reads find nothing; a heard stop is confirmed
        self.sent += 1
        self.offset += 0.5
        return bytes([self.sent % 256])


@pytest.fixture
def deaf(caller, stream_counters, monkeypatch):
    """Makes a DeafMaster whose samples move time.time on; its stream started hardware-timed at 100 ms."""
    made = []
    real_time = time.time

    def make(deafTo, filename=None):
        m = DeafMaster(deafTo)
        made.append(m)
        m.streamProcessDataStart(0, filename, sampleTimeMs=100, timedSampling=False)
        return m

    monkeypatch.setattr(time, "time", lambda: real_time() + sum(m.offset for m in made))
    return make


def test_a_stop_that_gets_lost_is_sent_again(deaf, app_logger):
    m = deaf(1)
    table = m.streamProcessDataStop()
    assert m.stops == 2 and m.sent > 0
    assert [r[1] for r in table.rows] == [bytes([n]) for n in range(1, m.sent + 1)]
    assert "WARNING: PD stream (127.0.0.9): stop not confirmed, sending it again" in messages(app_logger)
    assert m._pdTimer is None and B._numStreamingActive == 0


def test_a_master_that_never_confirms_the_stop_ends_it_with_an_error(deaf, tmp_path):
    """A hardware-timed stream whose master keeps streaming after the stop (the stop datagram was lost)
    kept the stop reading, and the table growing, for ever. After the stall time the stop is sent again,
    and after another the stop raises: the stream is ended as far as the library goes, and the samples
    taken until then are kept."""
    path = tmp_path / "rec.tsv"
    m = deaf(2, str(path))
    file = m._pdFile
    with pytest.raises(Tessaly.DriverException, match="^Master 127.0.0.9 did not confirm the stop of its process "
                                                      "data stream$"):
        m.streamProcessDataStop()
    assert m.stops == 2 and 0 < m.sent < m.cap
    assert [r[1] for r in m.getStreamTable().rows] == [bytes([n]) for n in range(1, m.sent + 1)]
    assert path.read_text().splitlines()[1:] == ["\t%02X" % n for n in range(1, m.sent + 1)]
    assert file.closed and m._pdFile is None and m._pdTimer is None and B._numStreamingActive == 0
    assert m.eventsDisabled == 0 and not m._threadLock.locked() and not m._commThreadLock.locked()
