"""The simulated master core's process data, digital and SIO inputs and outputs, and its
hardware-timed process-data stream."""
import queue
import threading
import time

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from waiting import wait_until

pytestmark = pytest.mark.usefixtures("fake_master_driver")

Mode = F.IoddMasterDriver.Mode
ZERO = bytearray(1)


@pytest.fixture
def devs(master, device):
    """Devices at ports 0, 1 and 3 of the four-port master; port 2 stays free."""
    return {p: device(master, p, pdIn=bytes([0x10 + p, 0x20])) for p in (0, 1, 3)}


# --------------------------------------------------------------------------------------------- process data in


@pytest.mark.parametrize("ports, expected", [
    (2, ZERO), ([2], [ZERO]), (0, b"\x10\x20"), ((3, 2), [b"\x13\x20", ZERO]),
    (None, [b"\x10\x20", b"\x11\x20", ZERO, b"\x13\x20"]), (-1, b"\x13\x20"), ([0, -4], [b"\x10\x20"] * 2),
])
def test_read_process_data_shapes(core, devs, ports, expected):
    got = core.readProcessData(ports, None)
    assert got == expected
    if ports == 2:
        assert type(got) is bytearray


@pytest.mark.parametrize("ports, bad", [([0, 4], 4), (-5, -5), ([0, -5], -5)])
def test_read_process_data_refuses_ports_outside_the_master(core, devs, ports, bad):
    # only -1 .. -numPorts count from the last port
    with pytest.raises(Tessaly.DriverException, match="^Invalid port: %d " % bad):
        core.readProcessData(ports, None)


# --------------------------------------------------------------------------------------------- process data out


@pytest.mark.parametrize("ports, pdOut, ret, stored", [
    (None, [b"\x01", b"\x02"], [0, 0], [b"\x01", b"\x02", ZERO, ZERO]),
    ([0, 1, 3], [b"\x07"], [0, 0, 0], [b"\x07", b"\x07", ZERO, b"\x07"]),
    ([1, 2], b"\x05\x06", [0, 0], [ZERO, b"\x05\x06", b"\x05\x06", ZERO]),
    (2, bytearray(b"\x09"), 0, [ZERO, ZERO, b"\x09", ZERO]),
    ([2], (b"\x09",), [0], [ZERO, ZERO, b"\x09", ZERO]),
])
def test_write_process_data(core, ports, pdOut, ret, stored):
    assert core.writeProcessData(ports, pdOut, None) == ret
    assert core.pdOut == stored


@pytest.mark.parametrize("ports, pdOut, stored", [
    (0, bytearray(b"\x01\x02"), 0),
    (1, memoryview(b"\x03\x04"), 1),
    (3, [1, 2], 3),  # a list is split over the ports: the single port 3 gets the number 1
])
def test_written_values_are_stored_as_given_without_a_type_or_length_test(core, ports, pdOut, stored):
    core.writeProcessData(ports, pdOut, None)
    expected = pdOut[0] if isinstance(pdOut, list) else pdOut
    assert core.pdOut[stored] is expected


@pytest.mark.parametrize("ports, pdOut, stored", [
    ([0, 9], [b"\x01", b"\x09"], [b"\x01", ZERO, ZERO, ZERO]),
    ([1, 2, -5], b"\x07", [ZERO, b"\x07", b"\x07", ZERO]),
    (None, [b"\x01", b"\x02", b"\x03", b"\x04", b"\x05"], [b"\x01", b"\x02", b"\x03", b"\x04"]),  # ports 0..4
])
def test_a_write_failing_at_a_port_keeps_the_ports_before_it(core, ports, pdOut, stored):
    with pytest.raises(IndexError, match="^Invalid port: "):
        core.writeProcessData(ports, pdOut, None)
    assert core.pdOut == stored


@pytest.mark.parametrize("op, call", [
    ("setReadProcessData", lambda core: core.setReadProcessData([0, 9], [b"a", b"b"])),
    ("setReadDigitalInput", lambda core: core.setReadDigitalInput([0, 9], [1, 0])),
    ("setReadSioInput", lambda core: core.setReadSioInput([3, 4], 7)),
])
def test_setting_inputs_failing_at_a_port_keeps_the_devices_before_it(core, devs, op, call):
    with pytest.raises(IndexError, match="^Invalid port: "):
        call(core)
    assert [(p, d.calls[0][0]) for p, d in devs.items() if d.calls] == [(3 if op == "setReadSioInput" else 0, op)]


def test_transfer_exchanges_with_the_devices(core, devs):
    assert core.transferProcessData([0, 2], b"\x0a", None) == [b"\x10\x20", ZERO]
    assert core.pdOut == [b"\x0a", ZERO, ZERO, ZERO]
    assert core.transferProcessData(3, [b"\x0b"], None) == b"\x13\x20"
    assert devs[3].calls == [("transfer", b"\x0b")]
    assert core.transferProcessData(None, [b"\x01", b"\x02", b"\x03"], None) == [b"\x10\x20", b"\x11\x20", ZERO]
    assert core.pdOut[:3] == [b"\x01", b"\x02", ZERO]


@pytest.mark.parametrize("ports, pdOut, error", [
    ([0, 1], [b"\x01"], "Process data out list has no entry for port 1"),
    ([0, 1], [b"\x01", "x"], "Process data out requires bytes data"),
    ([0, 4], b"\x01", "Invalid port: 4"),
])
def test_a_transfer_failing_at_a_port_keeps_the_ports_before_it(core, devs, ports, pdOut, error):
    with pytest.raises(Tessaly.DriverException) as info:
        core.transferProcessData(ports, pdOut, None)
    assert str(info.value).startswith(error)
    # a list without an entry for a port, and a port beyond the master, are index errors too
    assert isinstance(info.value, IndexError) == ("no entry" in error or "Invalid port" in error)
    # port 0 was exchanged before the failure and keeps it; nothing after it was touched
    assert core.pdOut == [b"\x01", ZERO, ZERO, ZERO]
    assert devs[0].calls == [("transfer", b"\x01")] and all(d.calls == [] for p, d in devs.items() if p)


def test_transfer_with_a_short_list_where_only_the_first_port_has_a_device(core, master, device):
    sim = device(master, 0, pdIn=b"\x44")
    assert core.transferProcessData([0, 1], [b"\x01"], None) == [b"\x44", ZERO]
    assert sim.calls == [("transfer", b"\x01")]


def test_a_device_refusal_passes_unchanged(core, devs):
    with pytest.raises(Tessaly.DriverException, match="^Process data out expects 8 bit, data is 16 bit$"):
        core.transferProcessData(0, b"\x01\x02", None)


@pytest.mark.parametrize("portMode, outBytes, image, expected", [
    (Mode.SIO_INPUT, 4, b"\x12\x34", b"\x00"),
    (Mode.SIO_OUTPUT, 4, b"\x12\x34", b"\x12"),
    (Mode.INACTIVE, 0, b"\x12\x34", b"\x00"),
    (Mode.OPERATE, 2, b"\x12\x34\x56", b"\x12\x34"),
    (Mode.OPERATE, 4, b"\x12", b"\x12"),
    (Mode.OPERATE, 2, bytearray(b"\x12\x34\x56"), bytearray(b"\x12\x34")),
])
def test_process_data_out_read_back(core, portMode, outBytes, image, expected):
    core.setPortConfig(1, portMode, outBytes=outBytes)
    core.writeProcessData(1, image, None)
    got = core.getWriteProcessData(1, None)
    assert got == expected and type(got) is type(expected)
    assert core.getWriteProcessData([1], None) == [expected]


def test_process_data_in_is_handed_to_the_devices(core, devs):
    core.setReadProcessData(None, [1, 2])
    assert [d.calls for d in devs.values()] == [[("setReadProcessData", [1, 2], False)]] * 3
    for d in devs.values():
        d.calls.clear()
    core.setReadProcessData(None, [b"a", b"b"], [False, True])
    assert [d.calls[0][1:] for d in devs.values()] == [(b"a", False), (b"b", True), (b"b", True)]
    devs[3].calls.clear()
    core.setReadProcessData(3, [b"a", b"b"])
    assert devs[3].calls == [("setReadProcessData", [b"a", b"b"], False)]
    assert core.setReadProcessData(2, b"z") is None


# --------------------------------------------------------------------------------------------- digital and SIO


@pytest.mark.parametrize("op", ["readDigitalInput", "readSioInput"])
def test_inputs_without_a_device_are_zero(core, op):
    assert getattr(core, op)(2, None) == 0
    assert getattr(core, op)([2], None) == [0]


def test_inputs_come_from_the_devices(core, devs):
    devs[1].di = 1
    assert core.readDigitalInput(None, None) == [0, 1, 0, 0]
    assert core.readSioInput(0, None) == 0x1020


def test_digital_output(core):
    assert core.writeDigitalOutput(2, True, None) == 0
    back = core.getWriteDigitalOutput(2, None)
    assert back == 1 and type(back) is int
    assert core.writeDigitalOutput([0, 1], 2.7, None) == 0
    assert core.getWriteDigitalOutput(None, None) == [2, 2, 1, 0]
    assert core.writeDigitalOutput(None, [1, 0], None) == 0
    assert core._digitalOutput == [1, 0, 0, 0]


@pytest.mark.parametrize("value, error", [([1, "high", 1], ValueError), ([1, None, 1], TypeError)])
def test_a_bad_output_value_ends_the_write_at_its_port(core, value, error):
    with pytest.raises(error):
        core.writeDigitalOutput(None, value, None)
    assert core._digitalOutput == [1, 0, 0, 0]  # the port before it keeps its new value


def test_sio_output_shares_the_process_data_out_image(core):
    assert core.getWriteSioOutput(3, None) == 0
    core.writeProcessData(3, b"\x12\x34", None)
    assert core.getWriteSioOutput(3, None) == 4660
    assert core.writeSioOutput(3, 200, None) == 0
    assert core.pdOut[3] == b"\x00\xc8" and core.getWriteSioOutput([3], None) == [200]
    core.writeSioOutput(None, [1, 0], None)
    assert core.getWriteSioOutput(None, None) == [1, 0, 0, 0]


@pytest.mark.parametrize("value, image", [(0, b"\x00\x00"), (255, b"\x00\xff"), (256, b"\x01\x00"),
                                          (65535, b"\xff\xff"), (True, b"\x00\x01")])
def test_sio_output_is_two_bytes_big_endian(core, value, image):
    assert core.writeSioOutput(1, value, None) == 0
    assert core.pdOut[1] == image and core.getWriteSioOutput(1, None) == int(value)


@pytest.mark.parametrize("value", [65536, -1])
def test_sio_output_beyond_two_bytes_is_refused_at_its_port(core, value):
    with pytest.raises(OverflowError) as info:
        core.writeSioOutput(None, [1, value, 1], None)
    assert isinstance(info.value, Tessaly.DriverException)
    assert str(info.value) == "SIO output value out of range (0..65535): %d" % value
    assert core.pdOut == [b"\x00\x01", ZERO, ZERO, ZERO]  # the port before it keeps its new value


def test_simulated_inputs_are_handed_to_the_devices(core, devs):
    core.setReadDigitalInput(None, [1, 0])
    assert [d.calls for d in devs.values()] == [[("setReadDigitalInput", 1)], [("setReadDigitalInput", 0)],
                                                [("setReadDigitalInput", 0)]]
    core.setReadDigitalInput(1, [1, 0, 1])
    assert devs[1].calls[-1] == ("setReadDigitalInput", [1, 0, 1])
    core.setReadSioInput(None, 1)
    assert all(d.calls[-1] == ("setReadSioInput", 1) for d in devs.values())
    assert core.setReadSioInput(2, 1) is None


@pytest.mark.parametrize("val, expected", [("7", 7), (2.9, 2), (True, 1), (Mode.OPERATE, 8)])
def test_integer_converter(core, val, expected):
    got = type(core)._intVal(val)
    assert got == expected and type(got) is int


def test_byte_converter(core):
    assert type(core)._intBytesVal(255) == b"\xff" and type(core)._intBytesVal("7") == b"\x07"
    for bad in (256, -1):
        with pytest.raises(OverflowError):
            type(core)._intBytesVal(bad)


@pytest.mark.parametrize("op, args", [("readProcessData", (0, None)), ("writeProcessData", (0, b"\x01", None)),
                                      ("transferProcessData", (0, b"\x01", None)),
                                      ("getWriteProcessData", (0, None)), ("setReadProcessData", (0, b"\x01")),
                                      ("readDigitalInput", (0, None)), ("writeDigitalOutput", (0, 1, None)),
                                      ("getWriteSioOutput", (0, None)), ("setReadSioInput", (0, 1))])
def test_an_invalid_master_touches_no_port(core, devs, op, args):
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        getattr(core, op)(*args)
    assert core.pdOut == [ZERO] * 4 and devs[0].calls == []


# --------------------------------------------------------------------------------------------- streaming


def samples(core, n, timeout=5.0):
    """The next n samples of the core's queue, waiting at most `timeout` seconds for them."""
    got = []
    deadline = time.monotonic() + timeout
    while len(got) < n:
        try:
            got.append(core._pdStreamData.get(timeout=max(0.0, deadline - time.monotonic())))
        except queue.Empty:
            pytest.fail("no sample within %s s" % timeout)
    return got


@pytest.fixture
def stopping(core):
    yield core
    core.streamProcessDataStopCmd()


def test_streaming_specification(core):
    spec = core.getStreamingSpec()
    assert spec == (1, 10, 2550, 0.5) and [type(v) for v in spec] == [int, int, int, float]


def test_a_master_timed_stream_queues_the_port_samples(stopping, devs):
    core = stopping
    assert core.streamProcessDataStartCmd(1, 10) == (0, 10)
    timer = core._pdStreamTimer
    assert timer.name == "SimPdStream ('m', 1)" and timer.interval == 0.01 and core._pdPort == 1
    assert samples(core, 3) == [b"\x11\x20"] * 3
    core.streamProcessDataStopCmd()
    assert (core._pdStreamTimer, core._pdPort) == (None, None) and not timer.is_alive()
    drained = []
    while not core._pdStreamData.empty():
        drained.append(core.parseStreamProcessDataCmd(None, False))
    assert drained[-1] is None and all(s == b"\x11\x20" for s in drained[:-1])
    assert core.parseStreamProcessDataCmd(None, True) is None


@pytest.mark.parametrize("sampleTimeMs, timed, interval, result", [
    (100, None, 0.1, (0, 100)), (10.7, None, 0.01, (0, 10)), (2550, False, 2.55, (0, 2550)),
])
def test_master_timing_sample_times(stopping, sampleTimeMs, timed, interval, result):
    assert stopping.streamProcessDataStartCmd(0, sampleTimeMs, timed) == result
    assert stopping._pdStreamTimer.interval == interval


@pytest.mark.parametrize("sampleTimeMs, timed, result", [
    (5, None, (-1, 5)), (3000, None, (-1, 3000)), (100, True, (-1, 100)), (0, None, (1, 0)), (-3, False, (1, 0)),
])
def test_starts_that_leave_the_reading_to_the_framework_or_refuse(core, sampleTimeMs, timed, result):
    code, ms = core.streamProcessDataStartCmd(0, sampleTimeMs, timed)
    assert code == result[0] and ms == pytest.approx(result[1])
    assert core._pdStreamTimer is None and core._pdStreamData is None


@pytest.mark.parametrize("sampleTimeMs, message", [(3000, "Too high sample time"), (5, "Too low sample time")])
def test_forced_master_timing_outside_its_range(core, sampleTimeMs, message):
    with pytest.raises(Tessaly.DriverException, match=message):
        core.streamProcessDataStartCmd(0, sampleTimeMs, False)
    assert core._pdStreamTimer is None


def test_one_stream_at_a_time(stopping):
    stopping.streamProcessDataStartCmd(2, 50)
    timer = stopping._pdStreamTimer
    assert stopping.streamProcessDataStartCmd(0, 20) == (2, 0)
    assert stopping._pdStreamTimer is timer and stopping._pdPort == 2 and timer.interval == 0.05


def test_stopping_without_a_stream_does_nothing(core):
    assert core.streamProcessDataStopCmd() is None and core._pdStreamData is None


def test_a_port_without_device_streams_zero_bytes(stopping):
    stopping.streamProcessDataStartCmd(2, 10)
    assert samples(stopping, 2) == [ZERO, ZERO]


def test_a_new_start_makes_a_fresh_queue(stopping):
    stopping.streamProcessDataStartCmd(0, 10)
    first = stopping._pdStreamData
    samples(stopping, 1)
    stopping.streamProcessDataStopCmd()
    stopping.streamProcessDataStartCmd(0, 2550)
    assert stopping._pdStreamData is not first and stopping._pdStreamData.empty()


def test_parsing_an_empty_queue(stopping):
    for finish, member in ((True, "empty"), (False, "get_nowait")):  # no queue before the first start
        with pytest.raises(AttributeError, match="'NoneType' object has no attribute '%s'" % member):
            stopping.parseStreamProcessDataCmd(None, finish)
    stopping.streamProcessDataStartCmd(0, 2550)
    assert stopping.parseStreamProcessDataCmd(b"ignored", True) is None
    with pytest.raises(queue.Empty):
        stopping.parseStreamProcessDataCmd(None, False)


def test_the_timer_takes_the_callers_logger_when_there_is_one(stopping, caller):
    stopping.streamProcessDataStartCmd(0, 2550)
    assert stopping._pdStreamTimer._logger is caller._logger


def test_the_stream_starts_without_a_caller(stopping):
    assert Tessaly.CommonDriverManager.iodd is None
    assert stopping.streamProcessDataStartCmd(0, 2550)[0] == 0
    assert stopping._pdStreamTimer._logger is None


def test_an_invalid_master_refuses_a_stop_as_it_refuses_a_start(core):
    core.streamProcessDataStartCmd(0, 2550)
    timer = core._pdStreamTimer
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.streamProcessDataStopCmd()
    assert core._pdStreamTimer is timer
    core._valid = True
    core.streamProcessDataStopCmd()
    assert core._pdStreamTimer is None and not timer.is_alive()


def test_no_sample_follows_the_end_marker(stopping, devs):
    """A sampling step under way when the stream stops ends before the end marker goes in: with the
    marker queued first, that step's sample came after it, and a drain that ends at the marker lost it."""
    core = stopping
    entered, release = threading.Event(), threading.Event()
    read = core.readProcessData

    def held(ports, stat, noLock=False):
        entered.set()
        release.wait(5)
        return read(ports, stat)

    core.readProcessData = held
    assert core.streamProcessDataStartCmd(1, 10) == (0, 10)
    timer = core._pdStreamTimer
    assert entered.wait(5)
    stopper = threading.Thread(target=core.streamProcessDataStopCmd)
    stopper.start()
    wait_until(timer.finished.is_set, what="the stop to cancel the timer")
    release.set()
    stopper.join(10)
    timer.join(10)
    drained = [core._pdStreamData.get_nowait() for _ in range(core._pdStreamData.qsize())]
    assert drained == [b"\x11\x20", None]
    assert not stopper.is_alive() and not timer.is_alive()


def test_a_stop_leaves_a_stream_started_during_its_wait_to_that_stream(stopping, devs):
    """A stop waiting for a sampling step in which the stream was stopped and started again (here from
    the step's own read) cleared the new stream's timer, which then sampled on with nothing left to stop
    it, and put its end marker at the head of the new stream's queue."""
    core = stopping
    entered, restarted = threading.Event(), []
    read = core.readProcessData

    def restart(ports, stat, noLock=False):
        if not entered.is_set():
            entered.set()
            core._pdStreamTimer.finished.wait(5)    # until the stop on the main thread has cancelled it
            core.streamProcessDataStopCmd()
            restarted.append((core.streamProcessDataStartCmd(3, 10), core._pdStreamTimer))
        return read(ports, stat)

    core.readProcessData = restart
    assert core.streamProcessDataStartCmd(1, 10) == (0, 10)
    first, firstSamples = core._pdStreamTimer, core._pdStreamData
    assert entered.wait(5)
    core.streamProcessDataStopCmd()
    first.join(5)
    assert not first.is_alive()
    (code, second), = restarted
    assert code == (0, 10) and core._pdStreamTimer is second and second.is_alive() and core._pdPort == 3
    assert core._pdStreamData is not firstSamples and core._pdStreamData.get(timeout=5) == b"\x13\x20"
    assert list(firstSamples.queue)[-1] is None


def test_starting_checks_validity_first(core):
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.streamProcessDataStartCmd(99, 0)
    assert core._pdStreamTimer is None


@pytest.mark.parametrize("running, sampleTimeMs, result", [
    (False, 0, (1, 0)),     # the sample time is refused first
    (True, 100, (2, 0)),    # then a stream that runs
    (False, 5, (-1, 5)),    # a start that leaves the reading to the framework starts nothing here
    (False, 100, None),     # a timer of the master's own would never sample the port
], ids=["sample-time", "running", "framework-reads", "master-timed"])
def test_a_port_not_on_the_master_is_refused_only_where_a_timer_would_start(stopping, running, sampleTimeMs,
                                                                             result):
    core = stopping
    if running:
        core.streamProcessDataStartCmd(2, 50)
    before = (core._pdStreamTimer, core._pdPort, core._pdStreamData)
    if result is None:
        with pytest.raises(Tessaly.DriverIndexError, match=r"^Invalid port: 99 \(the master has 4 ports\)$") as info:
            core.streamProcessDataStartCmd(99, sampleTimeMs)
        assert isinstance(info.value, IndexError)
    else:
        code, ms = core.streamProcessDataStartCmd(99, sampleTimeMs)
        assert (code, ms) == result
    assert (core._pdStreamTimer, core._pdPort, core._pdStreamData) == before
    assert [t.name for t in threading.enumerate() if t.name.startswith("SimPdStream")] == (
        ["SimPdStream ('m', 2)"] if running else [])


def test_a_port_counted_from_the_end_is_streamed_as_the_read_takes_it(stopping, devs):
    core = stopping
    assert core.streamProcessDataStartCmd(-3, 10) == (0, 10)
    assert core._pdPort == -3
    assert core._pdStreamData.get(timeout=5) == core.readProcessData(1, None) == b"\x11\x20"


class _HeldTimer:
    """A stream timer as the sampling step sees it, without a thread."""

    interval = 0.01
    cancelled = False

    def cancel(self):
        self.cancelled = True


def test_a_stream_of_every_port_samples_them_all(stopping, devs):
    """A None port is every port, as the read takes it: the step took it for a stopped stream and a
    start that had answered 0 never sampled."""
    core = stopping
    assert core.streamProcessDataStartCmd(None, 10) == (0, 10)
    assert core._pdPort is None
    assert core._pdStreamData.get(timeout=5) == core.readProcessData(None, None)


def test_a_failing_sampling_step_adds_nothing_and_the_sampling_goes_on(core):
    core._pdStreamData, core._pdPort, core._pdStreamTimer = queue.Queue(), 1, _HeldTimer()
    core._pdStreamFailures = []
    core._valid = False
    core._pdGenStreamTimerCallback()  # raises nothing into the timer's thread
    assert not core._pdStreamTimer.cancelled and core._pdStreamData.empty()
    failure, = core._pdStreamFailures
    assert isinstance(failure, Tessaly.DriverException)
    core._valid = True
    core._pdGenStreamTimerCallback()
    assert core._pdStreamData.get_nowait() == ZERO and len(core._pdStreamFailures) == 1
    core._pdStreamTimer = None
