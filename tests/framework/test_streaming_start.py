"""Starting a stream on a scripted master: argument sorting, timer reading and hardware-timed streams
recorded end to end, the family's answer, and starts that fail or are refused."""
import datetime
import functools

import pytest

from quorvel.base import Tessaly
from stream_stubs import B, ScriptedMaster, app_logger, held_for_the_stop, master, messages, stream_counters, wait_for  # noqa: F401

LONG = 60000  # ms: the timer never fires within a test


def rows(m):
    return len(m._pdTable)


def test_a_timer_read_stream_records_file_table_and_callback(master, tmp_path):
    path = tmp_path / "rec.tsv"
    got = []
    master.pdIn = held_for_the_stop(master, lambda n: bytes([n]))
    master.streamProcessDataStart(2, str(path), 20, True, callback=lambda i, t, v: got.append((i, t, v)))
    assert master._pdTimedReading is True and master._pdTimer.interval == 0.02
    wait_for(lambda: rows(master) >= 1, what="a first sample")
    table = master.streamProcessDataStop(maxNumber=5)
    assert table is master.getStreamTable() and len(table) == 5
    assert [r[1] for r in table.rows] == [bytes([n]) for n in range(1, 6)]
    assert {c[1] for c in master.calls if c[0] == "readProcessData"} == {2}
    lines = path.read_bytes().split(b"\r\n")
    assert lines[0] == b"time\tPD (bytes)" and lines[-1] == b"" and len(lines) == 7
    assert lines[1:6] == [b"\t%02X" % n for n in range(1, 6)]
    indexes = [i for call in got for i in call[0]]
    assert indexes == list(range(1, len(indexes) + 1)) and len(indexes) >= 5
    assert master._pdFile is None and master._pdWriter is None


def test_a_hardware_timed_stream_collects_buffered_samples_until_the_end(master, app_logger):
    master.feed(b"\x01", b"\x02", b"\x03", b"\x04")
    master.streamProcessDataStart(0, sampleTimeMs=100)
    assert master._pdTimedReading is False and master._pdTimer.interval == 0.05
    assert "INFO: Starting PD stream timer: 127.0.0.9 (period 0.05s, sampleTime 100ms, hw=True)" in messages(app_logger)
    wait_for(lambda: rows(master) == 4, what="the buffered samples")
    master.feed(b"\x05", b"\x06")
    master.streamProcessDataStop()
    # the samples still on their way are fetched by the final read
    assert [r[1] for r in master._pdTable.rows] == [bytes([n]) for n in range(1, 7)]
    stamps = [r[0] for r in master._pdTable.rows]
    period = datetime.timedelta(milliseconds=100)
    # the samples of one read are a period apart; the next read goes on from the time the last one ended,
    # or, as four samples at once ran the stamps ahead of the clock, from the period after the last stamp
    assert stamps[:4] == [master._pdInitialTime + n * period for n in range(1, 5)]
    assert stamps[5] - stamps[4] == period and stamps[4] - stamps[3] >= period
    assert master.calls.count("streamProcessDataStopCmd") == 1
    assert ("parseStreamProcessDataCmd", None, True) in master.calls
    assert "INFO: Stopped PD stream timer: 127.0.0.9 (read 6 values)" in messages(app_logger)


def test_start_state_and_counters(master):
    master.streamProcessDataStart(1, sampleTimeMs=LONG, readNamedValues=False)
    try:
        assert master.isStreamingActive() and master.isStreamingActive(1) and not master.isStreamingActive(0)
        assert master._pdTimer.name == "StreamTimer (Scripted: '127.0.0.9', 1)"
        assert master._pdStartTime - master._pdInitialTime == master._pdDelta == datetime.timedelta(seconds=60)
        assert (master._pdSampleTimeMs, master._pdPort, master._pdMaxNum, master._pdErrors) == (LONG, 1, 0, 0)
        assert master._pdStreamReadNamedValues is False and master._pdIodd is None and master._pdPlot is None
        assert master.eventsDisabled == 1
        assert (B._numStreamingActive, B._numStreamPlottingActive) == (1, 0)
    finally:
        master.streamProcessDataStop()
    assert master.eventsDisabled == 0 and B._numStreamingActive == 0 and not master.isStreamingActive()


@pytest.mark.parametrize("answer, sampleTimeMs, hw, interval, warning", [
    ((0, 100), 100, True, 0.05, None),
    ((0, 100.0), 100, True, 0.05, None),
    ((0, 1000), 1000, True, 0.2, None),
    ((-1, 100), 100, False, 0.1, None),
    ((0, 50), 100, True, 0.025, "WARNING: Stream process data sample time set to 50 ms (requested: 100 ms)"),
])
def test_the_family_answer_decides_mode_period_and_sample_time(app_logger, stream_counters, answer, sampleTimeMs,
                                                              hw, interval, warning):
    m = ScriptedMaster(answer=answer)
    m.streamProcessDataStart(0, sampleTimeMs=sampleTimeMs)
    try:
        assert m._pdTimedReading is (not hw) and m._pdTimer.interval == interval
        assert m._pdSampleTimeMs == answer[1] and m._pdDelta == datetime.timedelta(milliseconds=answer[1])
        warnings = [line for line in messages(app_logger) if line.startswith("WARNING: Stream process data")]
        assert warnings == ([warning] if warning else [])
        assert "hw=%s)" % hw in [line for line in messages(app_logger) if "Starting PD stream timer" in line][0]
    finally:
        m.streamProcessDataStop()


def test_a_family_period_replaces_the_derived_one(stream_counters, caller):
    m = ScriptedMaster(answer=(0, 100))
    m.getStreamPdInterval = lambda: 0.5
    m.streamProcessDataStart(0)
    try:
        assert m._pdTimer.interval == 0.5
    finally:
        m.streamProcessDataStop()


def test_sample_times_of_zero_and_below_are_refused_first(master):
    master._checkRefreshConnection = lambda: master.calls.append("refresh")
    for bad in (0, -5, -0.1):
        with pytest.raises(ValueError, match="^Sample time should be > 0$"):
            master.streamProcessDataStart(0, sampleTimeMs=bad)
    assert master.calls == []


def test_the_device_is_selected_only_without_a_selection(master, caller):
    master._checkRefreshConnection = lambda: master.calls.append("refresh")
    assert caller.getProcessDataSelection() is None
    master.streamProcessDataStart(0, sampleTimeMs=LONG, iodd=caller)
    master.streamProcessDataStop()
    assert master.calls[0] == "refresh" and caller.getProcessDataSelection() == "PD_Full"
    caller.selectProcessData("PD_Value")
    master.streamProcessDataStart(0, sampleTimeMs=LONG, iodd=caller)
    master.streamProcessDataStop()
    assert caller.getProcessDataSelection() == "PD_Value"
    assert master._pdTable.field_names == ["time", "Temperature (IntegerT)"]


def test_what_the_layout_selection_raises_passes_unchanged(master, caller, monkeypatch):
    refusal = Tessaly.IOLinkException("Index not available", 0x8011)

    def refused(*args, **kwargs):
        raise refusal

    monkeypatch.setattr(caller, "_dev", object())  # attached: the selection reads the device
    monkeypatch.setattr(caller, "_readEx", refused)
    with pytest.raises(Tessaly.IOLinkException) as info:
        master.streamProcessDataStart(0, sampleTimeMs=LONG, iodd=caller)
    assert info.value is refusal and info.value.message == "Index not available"
    assert master._pdTimer is None and master._pdTable is None


class Holder:
    def method(self, cdata):
        pass


def plain_function(cdata):
    pass


def fw_module():
    from quorvel.base import _CorvaneBase
    return _CorvaneBase


@pytest.mark.parametrize("callback", [lambda cdata: None, Holder().method, plain_function])
def test_a_function_as_file_name_is_the_callback(master, callback):
    master.streamProcessDataStart(0, callback, LONG)
    try:
        assert master._pdCallback == callback and master._pdFile is None
    finally:
        master.streamProcessDataStop()
    with pytest.raises(ValueError, match="^Callback is specified twice. Use only one of both options!$"):
        master.streamProcessDataStart(0, callback, LONG, callback=print)
    assert master._pdTimer is None


@pytest.mark.parametrize("plot", [print, functools.partial(print), ["a"], True])
def test_other_objects_as_file_name_are_the_plot(master, monkeypatch, plot):
    # without matplotlib a plot configuration cannot be set up: that shows it was taken as one
    monkeypatch.setattr(fw_module(), "plt", None)
    with pytest.raises(Tessaly.VarnixException, match="Please install `matplotlib` library"):
        master.streamProcessDataStart(0, plot, LONG)
    with pytest.raises(ValueError, match="^Plot is specified twice. Use only one of both options!$"):
        master.streamProcessDataStart(0, plot, LONG, plot=True)
    assert master._pdTimer is None and master.calls == [] and not master._threadLock.locked()


def test_a_path_object_as_file_name_is_the_plot_configuration(master, monkeypatch, tmp_path):
    """Only text names a recording file: a path object is an object that is no text."""
    monkeypatch.setattr(fw_module(), "plt", None)
    path = tmp_path / "rec.tsv"
    with pytest.raises(Tessaly.VarnixException, match="Please install `matplotlib` library"):
        master.streamProcessDataStart(0, path, LONG)
    with pytest.raises(ValueError, match="^Plot is specified twice. Use only one of both options!$"):
        master.streamProcessDataStart(0, path, LONG, plot=True)
    assert not path.exists() and master._pdTimer is None and master.calls == []


def test_a_function_as_file_name_together_with_a_plot(master, monkeypatch):
    monkeypatch.setattr(fw_module(), "plt", None)
    with pytest.raises(Tessaly.VarnixException, match="Please install `matplotlib` library"):
        master.streamProcessDataStart(0, lambda c: None, LONG, plot=True)
    assert master._pdTimer is None and B._numStreamingActive == 0


def test_a_second_start_changes_nothing_of_the_running_stream(master, tmp_path):
    """A start refused because a stream runs reset that stream's error count, plot queues and plot
    categories before it was refused: the running stream lost its count and drew text values under
    new category numbers."""
    master.streamProcessDataStart(0, str(tmp_path / "a.tsv"), LONG, callback=print)
    running = (master._pdTimer, master._pdTable, master._pdFile, master._pdCallback)
    master._pdErrors = 2
    master._plotQueues["line"] = "queue"
    master._plotCategories["line"] = ["on"]
    master._plotDataAvail = True
    with pytest.raises(Tessaly.VarnixException, match="^Process data streaming already running$"):
        master.streamProcessDataStart(0, str(tmp_path / "b.tsv"), 100)
    assert (master._pdTimer, master._pdTable, master._pdFile, master._pdCallback) == running
    assert master._pdErrors == 2 and master._plotQueues == {"line": "queue"} and master._plotDataAvail
    assert master._plotCategories == {"line": ["on"]} and not (tmp_path / "b.tsv").exists()
    assert B._numStreamingActive == 1 and not master._threadLock.locked()
    master._plotQueues.clear()
    master.streamProcessDataStop()


def test_an_error_code_undoes_the_start(tmp_path, caller, stream_counters):
    """A refused start kept its recording file open on the master with no stream to close it; the next
    start opened another one in its place and the first was never closed."""
    m = ScriptedMaster(answer=(31, 100))
    with pytest.raises(Tessaly.DriverException) as info:
        m.streamProcessDataStart(0, str(tmp_path / "rec.tsv"))
    assert str(info.value) == "Failed to start process data stream: code 0x1F" and info.value.code == -1
    assert m.calls[-1] == "enableEventChecking" and m.eventsDisabled == 0
    assert "streamProcessDataStopCmd" not in m.calls
    assert m._pdFile is None and m._pdWriter is None and m._pdTimer is None
    assert (tmp_path / "rec.tsv").read_bytes() == b"time\tPD (bytes)\r\n"
    assert B._numStreamingActive == 0 and not m._threadLock.locked()
    # the stop that follows a failed start resumes nothing a second time
    with pytest.raises(Tessaly.VarnixException):
        m.streamProcessDataStop()
    assert m.eventsDisabled == 0


@pytest.mark.parametrize("answer", [(0,), (0, 100, 1), None])
def test_an_answer_that_is_not_a_pair_undoes_the_start(caller, stream_counters, answer):
    m = ScriptedMaster(answer=answer if answer is not None else 7)
    with pytest.raises((ValueError, TypeError)):
        m.streamProcessDataStart(0)
    assert m.eventsDisabled == 0 and m._pdTimer is None


def test_a_failure_past_the_running_timer_check_undoes_nothing(tmp_path, caller, stream_counters):
    m = ScriptedMaster(answer=(0, 100))

    def broken():
        raise RuntimeError("no period")

    m.getStreamPdInterval = broken
    with pytest.raises(RuntimeError, match="no period"):
        m.streamProcessDataStart(0, str(tmp_path / "rec.tsv"))
    # the master streams on, event checking stays suspended and the recording open
    assert m.calls[-1] == ("streamProcessDataStartCmd", 0, 100, None) and m.eventsDisabled == 1
    assert not m._pdFile.closed and m._pdTimer is None and B._numStreamingActive == 0
    assert not m._threadLock.locked()
    m._pdFile.close()


def test_a_failure_after_the_timer_started_leaves_the_stream_to_the_stop(caller, stream_counters, monkeypatch):
    m = ScriptedMaster(answer=(0, 20))
    monkeypatch.setattr(B, "_numStreamingActive", "not a number")  # the counter cannot grow
    with pytest.raises(TypeError):
        m.streamProcessDataStart(0)
    timer = m._pdTimer
    assert timer.is_alive() and "streamProcessDataStopCmd" not in m.calls and m.eventsDisabled == 1
    assert B._numStreamingActive == "not a number"
    monkeypatch.setattr(B, "_numStreamingActive", 1)
    m.streamProcessDataStop()
    timer.join(5)
    assert m._pdTimer is None and not timer.is_alive() and m.eventsDisabled == 0
    assert m.calls.count("streamProcessDataStopCmd") == 1 and B._numStreamingActive == 0


def test_suspending_event_checking_that_fails_closes_the_file(tmp_path, master):
    def broken():
        raise RuntimeError("events")

    master.disableEventChecking = broken
    with pytest.raises(RuntimeError, match="events"):
        master.streamProcessDataStart(0, str(tmp_path / "rec.tsv"))
    assert master._pdFile is None and master._pdWriter is None and "enableEventChecking" not in master.calls
    assert not any(isinstance(c, tuple) and c[0] == "streamProcessDataStartCmd" for c in master.calls)


def test_a_refused_sample_time_reaches_the_caller(master):
    with pytest.raises(Tessaly.DriverException, match=r"^Too low sample time \(min. is 10 ms, hw=True\): 127.0.0.9$"):
        master.streamProcessDataStart(0, sampleTimeMs=5, timedSampling=False)
    assert master.eventsDisabled == 0 and master._pdTimer is None
