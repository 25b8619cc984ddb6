"""Streams end to end on the simulated master: the caller's simulated demo device at port 2 streams its
process data hardware-timed (the simulated master samples on its own timer) or timer-read, into the
recording file, the stream table and the caller's callback."""
import datetime
import os
import threading
import warnings

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as Sim
from stream_stubs import B, messages, stream_counters, wait_for  # noqa: F401
from waiting import waited

PORT = 2


@pytest.fixture
def device(caller, stream_counters, monkeypatch):
    """The demo device simulated at port 2 of master "m", connected by the caller; its temperature
    counts up by one per sample."""
    monkeypatch.setattr(B, "globalStat", Tessaly.Statistics([Sim.SimBaseDriver]))
    base = Sim.SimBaseDriver(options={"initMaster": ""})
    master = base.createSimMasterDriver("m", 4, "RIR")
    master.connect(check=True)
    sim = caller.createSimDevice(master, PORT, base)
    assert caller.connect() is True
    sim.setReadProcessData(lambda i: (bytes([0, i % 256, 0, 1]), False))
    yield sim
    if master._pdTimer:
        master.streamProcessDataStop()
    if caller.connected:
        caller.disconnect()
    master.disconnect(None, True)
    base.close()
    registry = B.commonDrivers
    for family in list(registry._drivers):
        if issubclass(family, Sim.SimBaseDriver):
            registry.removeBaseDriver(family, force=True)


@pytest.mark.parametrize("sampleTimeMs, count", [(10, 60), (20, 30), (50, 12)])
def test_hardware_timed_streams_record_file_table_and_callback(device, caller, tmp_path, sampleTimeMs, count):
    master = device.master
    path = tmp_path / "rec.tsv"
    got = []
    device.streamProcessDataStart(str(path), sampleTimeMs, iodd=caller, format="%H:%M:%S.%f",
                                  callback=lambda cdata: got.append(cdata))
    assert master._pdTimedReading is False and master._pdSampleTimeMs == sampleTimeMs
    assert master._pdTimer.interval == min(0.2, sampleTimeMs / 2000)
    wait_for(lambda: len(master._pdTable) > 0, what="a first sample")
    table = device.streamProcessDataStop(maxNumber=count)
    assert len(table) == count and device.getStreamTable() is table
    temperatures = [row[1] for row in table.rows]
    assert temperatures == list(range(temperatures[0], temperatures[0] + count))
    assert {tuple(row[2:]) for row in table.rows} == {(0, True)}
    stamps = [row[0] for row in table.rows]
    # each reader call stamps from the local time at which the one before ended
    assert master._pdInitialTime < min(stamps) and max(stamps) <= datetime.datetime.now()
    lines = path.read_bytes().split(b"\r\n")
    assert lines[0] == b"time\tTemperature (IntegerT)\tStatus (UIntegerT)\tSwitch (BooleanT)"
    assert len(lines) == count + 2 and lines[-1] == b""
    for line, stamp, temp in zip(lines[1:], stamps, temperatures):
        assert line.split(b"\t") == [stamp.strftime("%H:%M:%S.%f").encode(), str(temp).encode(), b"0", b"True"]
    assert [i for cdata in got for i in cdata["index"]] == list(range(1, count + 1))
    assert [t for cdata in got for t in cdata["Temperature"]] == temperatures
    assert master._pdTimer is None and master._pdFile is None and B._numStreamingActive == 0
    assert "_pdStreamEnd" not in vars(master) and master.core._pdStreamTimer is None


def test_a_timer_read_stream_on_the_simulated_master(device, caller, monkeypatch):
    master = device.master
    read = master.readProcessData
    reads = []

    def held_for_the_stop(*args, **kwargs):
        # every read after the first waits for the stop's count, so the stop finds one row
        reads.append(1)
        waited(lambda: len(reads) <= 1 or master._pdMaxNum, 5)
        return read(*args, **kwargs)

    monkeypatch.setattr(master, "readProcessData", held_for_the_stop, raising=False)
    device.streamProcessDataStart(sampleTimeMs=20, timedSampling=True, iodd=caller)
    assert master._pdTimedReading is True and master.core._pdStreamTimer is None
    wait_for(lambda: len(master._pdTable) > 0, what="a first sample")
    table = device.streamProcessDataStop(maxNumber=5)
    assert len(table) == 5 and [r[1] for r in table.rows] == list(range(table.rows[0][1], table.rows[0][1] + 5))


def test_raw_samples_without_a_device_object(device, tmp_path):
    path = tmp_path / "raw.tsv"
    device.streamProcessDataStart(str(path), 10)
    wait_for(lambda: len(device.master._pdTable) > 0, what="a first sample")
    table = device.streamProcessDataStop(maxNumber=3)
    # A table that already holds three rows when the stop comes is returned whole.
    assert len(table.rows) >= 3 and {type(r[1]) for r in table.rows} == {bytearray}
    rows = path.read_bytes().split(b"\r\n")[1:1 + len(table.rows)]
    assert [r.split(b"\t")[1] for r in rows] == [Tessaly.toHexDelim(r[1], " ").encode() for r in table.rows]


def test_a_second_stream_waits_for_the_first_to_end(device, caller):
    device.streamProcessDataStart(sampleTimeMs=10)
    with pytest.raises(Tessaly.VarnixException, match="^Process data streaming already running$"):
        device.streamProcessDataStart(sampleTimeMs=20)
    device.streamProcessDataStop()
    device.streamProcessDataStart(sampleTimeMs=20)
    assert device.master._pdSampleTimeMs == 20
    device.streamProcessDataStop()


def test_a_start_refused_by_the_master_closes_its_recording(device, caller, tmp_path):
    """Refused because the master's own stream runs, the start left its recording open with the header
    still in its buffer: no stop closes it (a stream that never started is refused as not started)."""
    master = device.master
    assert master.core.streamProcessDataStartCmd(PORT, 20) == (0, 20)
    path = tmp_path / "rec.tsv"
    with pytest.raises(Tessaly.DriverException, match="^Failed to start process data stream: code 0x2$"):
        device.streamProcessDataStart(str(path), 20)
    assert master._pdFile is None and master._pdTimer is None
    assert path.read_bytes() == b"time\tPD (bytes)\r\n"
    master.core.streamProcessDataStopCmd()


def test_disconnecting_the_device_ends_its_stream(device, caller, recording_logger, monkeypatch):
    monkeypatch.setattr(caller, "_logger", recording_logger)
    master = device.master
    device.streamProcessDataStart(sampleTimeMs=10)
    wait_for(lambda: len(master._pdTable) > 0, what="a first sample")
    caller.disconnect()
    assert master._pdTimer is None and master.core._pdStreamTimer is None and B._numStreamingActive == 0
    assert "WARNING: m: Disconnecting while streaming active. Stopping it." in messages(recording_logger)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_recording_file_that_cannot_be_written_ends_the_recording_not_the_stream(device, caller, capsys):
    master = device.master
    device.streamProcessDataStart("/dev/full", 10, iodd=caller)
    # the rows reach the file when its buffer is full: the write fails there
    wait_for(lambda: master._pdFile is None, timeout=60, what="the failed write")
    rows = len(master._pdTable)
    wait_for(lambda: len(master._pdTable) >= rows + 3, what="samples after the failed write")
    assert master.isStreamingActive()
    table = device.streamProcessDataStop(maxNumber=5)
    assert len(table) >= 5  # the stream went on; a table already longer when the stop came is returned whole
    assert master.streamProcessDataGetNumErrors() == 1
    assert capsys.readouterr().out.count("recording to file stopped") == 1


# ---------------------------------------------------------------------------------------------
# A failing sampling step adds no sample and is counted, whoever samples; the stream goes on


@pytest.mark.parametrize("timedSampling", [None, True], ids=["master-timed", "timer-read"])
def test_a_stream_of_a_device_that_is_not_connected_runs_on_and_counts_each_failure(
        device, caller, recording_logger, monkeypatch, tmp_path, timedSampling):
    from quorvel.varnix import DEMO_IODD, Varnix

    monkeypatch.setattr(caller, "_logger", recording_logger)
    master = device.master
    other = Varnix(DEMO_IODD)
    other.createSimDevice(master, 3, device.baseDrv)  # plugged in, never connected
    try:
        with warnings.catch_warnings(record=True) as warned:
            warnings.simplefilter("always")
            master.streamProcessDataStart(3, str(tmp_path / "rec.tsv"), 10, timedSampling)
            assert master._pdTimedReading is bool(timedSampling)
            wait_for(lambda: master.streamProcessDataGetNumErrors() >= 3, what="three failed samples")
            assert master.isStreamingActive()
            table = master.streamProcessDataStop()
        assert table is master.getStreamTable() and len(table) == 0
        assert master._pdTimer is None and master.core._pdStreamTimer is None and B._numStreamingActive == 0
        errors = master.streamProcessDataGetNumErrors()
        assert errors >= 3
        logged = [m for m in messages(recording_logger) if m.startswith("ERROR: PD stream callback error: not connected")]
        assert len(logged) == errors and all("Traceback (most recent call last):" in m for m in logged)
        traces = [str(w.message) for w in warned if "NotConnectedException: not connected" in str(w.message)]
        assert len(traces) == errors
        assert not [m for m in messages(recording_logger) if "stream ended" in m]
    finally:
        other._simdrv.unplug()


def test_a_device_lost_for_a_while_leaves_a_gap_and_the_stream_goes_on(device, caller, recording_logger, monkeypatch):
    monkeypatch.setattr(caller, "_logger", recording_logger)
    master = device.master
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        device.streamProcessDataStart(sampleTimeMs=10, iodd=caller)
        wait_for(lambda: len(master._pdTable) >= 3, what="samples")
        device.core._connected = False  # what a disconnect landing between two samples leaves behind
        try:
            wait_for(lambda: master.streamProcessDataGetNumErrors() >= 2, what="failed samples")
        finally:
            device.core._connected = True
        rows = len(master._pdTable)
        wait_for(lambda: len(master._pdTable) >= rows + 3, what="samples after the gap")
        table = device.streamProcessDataStop()
    assert len(table) >= rows + 3 and master.streamProcessDataGetNumErrors() >= 2
    temperatures = [row[1] for row in table.rows]
    assert temperatures == sorted(set(temperatures))  # each successful read once, in order


def test_a_stop_waiting_for_samples_that_fail_ends_at_its_stall_bound(device, caller, recording_logger, monkeypatch):
    monkeypatch.setattr(caller, "_logger", recording_logger)
    master = device.master
    real, reads = type(master.core).readProcessData, []

    # Five reads of the port succeed, then every one fails. Counted here, not from the table: the
    # master's timer reads ahead of the rows the stream takes from it.
    def failing(core, ports, stat=None, noLock=False):
        if ports == PORT:
            if len(reads) >= 5:
                raise Tessaly.CommunicationFailedError()
            reads.append(ports)
        return real(core, ports, stat, noLock)

    monkeypatch.setattr(type(master.core), "readProcessData", failing)
    device.streamProcessDataStart(sampleTimeMs=10)
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        with pytest.raises(Tessaly.VarnixException, match="^Stream data stopped: 5 of 10000 samples recorded$"):
            device.streamProcessDataStop(maxNumber=10_000)
    assert master._pdTimer is None and B._numStreamingActive == 0 and master.streamProcessDataGetNumErrors() > 0


def test_the_framework_timer_ends_the_stream_when_its_own_step_fails(device, caller, caplog):
    # timer reading; the caller object goes away, so the stream timer cannot even find its logger
    master = device.master
    device.streamProcessDataStart(sampleTimeMs=10, timedSampling=True)
    wait_for(lambda: len(master._pdTable) > 0, what="a first sample")
    Tessaly.CommonDriverManager.iodd = None
    try:
        wait_for(lambda: not master._pdTimer and B._numStreamingActive == 0 and master._pdErrors,
                 timeout=20, what="the failed stream to end")
        assert master.streamProcessDataGetNumErrors() == 1
        # the timer's thread ends the stream, then itself
        wait_for(lambda: not [t for t in threading.enumerate() if t.name.startswith("StreamTimer")],
                 timeout=20, what="the stream timer's thread to end")
    finally:
        caller.register()
    assert any("stream ended" in r.getMessage() for r in caplog.records if r.levelname == "ERROR")
    with pytest.raises(Tessaly.DriverException, match="ended on a failure"):
        master.streamProcessDataStop()


def test_rows_reach_the_file_as_its_buffering_decides(device, caller, tmp_path):
    """No row is flushed on its own: a write (and a seek) for every sample cost the stream timer a call
    into the system each period."""
    master = device.master
    path = tmp_path / "rec.tsv"
    device.streamProcessDataStart(str(path), 100, iodd=caller)   # a buffer holds some hundred rows
    wait_for(lambda: len(master._pdTable) >= 3, what="three samples")
    on_disk = path.stat().st_size
    table = device.streamProcessDataStop()
    assert on_disk == 0                       # header and rows still in the buffer
    lines = path.read_text().splitlines()
    assert len(lines) == 1 + len(table) and lines[0].startswith("time\t")
