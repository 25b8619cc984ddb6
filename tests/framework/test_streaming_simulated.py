"""Streams end to end on the simulated master: the caller's simulated demo device at port 2 streams its
process data hardware-timed (the simulated master samples on its own timer) or timer-read, into the
recording file, the stream table and the caller's callback."""
import datetime
import os

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as Sim
from stream_stubs import B, messages, stream_counters, wait_for  # noqa: F401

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
    assert {b - a for a, b in zip(stamps, stamps[1:])} == {datetime.timedelta(milliseconds=sampleTimeMs)}
    lines = path.read_bytes().split(b"\r\n")
    assert lines[0] == b"time\tTemperature (IntegerT)\tStatus (UIntegerT)\tSwitch (BooleanT)"
    assert len(lines) == count + 2 and lines[-1] == b""
    for line, stamp, temp in zip(lines[1:], stamps, temperatures):
        assert line.split(b"\t") == [stamp.strftime("%H:%M:%S.%f").encode(), str(temp).encode(), b"0", b"True"]
    assert [i for cdata in got for i in cdata["index"]] == list(range(1, count + 1))
    assert [t for cdata in got for t in cdata["Temperature"]] == temperatures
    assert master._pdTimer is None and master._pdFile is None and B._numStreamingActive == 0
    assert "_pdStreamEnd" not in vars(master) and master.core._pdStreamTimer is None


def test_a_timer_read_stream_on_the_simulated_master(device, caller):
    master = device.master
    device.streamProcessDataStart(sampleTimeMs=20, timedSampling=True, iodd=caller)
    assert master._pdTimedReading is True and master.core._pdStreamTimer is None
    wait_for(lambda: len(master._pdTable) > 0, what="a first sample")
    table = device.streamProcessDataStop(maxNumber=5)
    assert len(table) == 5 and [r[1] for r in table.rows] == list(range(table.rows[0][1], table.rows[0][1] + 5))


@pytest.mark.parametrize("given", [str, lambda p: p], ids=["text", "pathlib.Path"])
def test_raw_samples_without_a_device_object(device, tmp_path, given):
    path = tmp_path / "raw.tsv"
    device.streamProcessDataStart(given(path), 10)
    wait_for(lambda: len(device.master._pdTable) > 0, what="a first sample")
    table = device.streamProcessDataStop(maxNumber=3)
    assert [type(r[1]) for r in table.rows] == [bytearray] * 3
    rows = path.read_bytes().split(b"\r\n")[1:4]
    assert [r.split(b"\t")[1] for r in rows] == [Tessaly.toHexDelim(r[1], " ").encode() for r in table.rows]


def test_a_second_stream_waits_for_the_first_to_end(device, caller):
    device.streamProcessDataStart(sampleTimeMs=10)
    with pytest.raises(Tessaly.VarnixException, match="^Process data streaming already running$"):
        device.streamProcessDataStart(sampleTimeMs=20)
    device.streamProcessDataStop()
    device.streamProcessDataStart(sampleTimeMs=20)
    assert device.master._pdSampleTimeMs == 20
    device.streamProcessDataStop()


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
    wait_for(lambda: len(master._pdTable) >= 3, what="samples after the failed write")
    assert master._pdFile is None and master.isStreamingActive()
    table = device.streamProcessDataStop(maxNumber=5)
    assert len(table) == 5
    assert master.streamProcessDataGetNumErrors() == 1
    assert capsys.readouterr().out.count("recording to file stopped") == 1
