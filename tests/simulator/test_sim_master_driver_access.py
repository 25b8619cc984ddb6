"""The simulated master driver's access operations: the communication gate, what reaches the core
and the simulated devices, result shapes, information and the stream hooks."""
import queue
import threading
import warnings

import pytest
from quorvel.base import Tessaly
from sim_master_world import Mode
from waiting import wait_until

S = object()  # a statistics object, only handed on


class RecordingCore:
    """A core that records every call made on it and answers with the call."""

    def __init__(self, real):
        self.real, self.calls = real, []

    def __getattr__(self, name):
        if name in ("_pluggedin", "_pdStreamTimer", "_pdStreamData"):
            return getattr(self.real, name)

        def call(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            return name == "pluggedin" or ("answer", name)

        return call


# (operation on the driver, core operation, arguments the core gets, gated)
FORWARDED = [
    (lambda d: d.read(1, 16, 2, S, "io", True), "read", (1, 16, 2, S, "io", True), True),
    (lambda d: d.read(1, 16), "read", (1, 16, 0, None, None, False), True),
    (lambda d: d.write(1, 16, 2, b"x", S, "io"), "write", (1, 16, 2, b"x", S, "io"), True),
    (lambda d: d.readProcessData([1], S, True), "readProcessData", ([1], S, True), True),
    (lambda d: d.writeProcessData(1, b"x", S), "writeProcessData", (1, b"x", S), True),
    (lambda d: d.transferProcessData(1, b"x", S), "transferProcessData", (1, b"x", S), True),
    (lambda d: d.getWriteProcessData(1, S), "getWriteProcessData", (1, S), True),
    (lambda d: d.setReadProcessData(1, b"x", True), "setReadProcessData", (1, b"x", True), False),
    (lambda d: d.setReadDigitalInput(1, 1), "setReadDigitalInput", (1, 1), False),
    (lambda d: d.setReadSioInput(1, 2), "setReadSioInput", (1, 2), False),
    (lambda d: d.setBlobRead(1, 5, b"b"), "setBlobRead", (1, 5, b"b"), False),
    (lambda d: d.getBlobWritten(1, 5), "getBlobWritten", (1, 5), False),
    (lambda d: d.getStreamingSpec(), "getStreamingSpec", (), False),
    (lambda d: d.getStatusPdInvalid(1), "getStatusPdInvalid", (1,), True),
    (lambda d: d.readDigitalInput(1, S), "readDigitalInput", (1, S), True),
    (lambda d: d.writeDigitalOutput(1, 1, S), "writeDigitalOutput", (1, 1, S), True),
    (lambda d: d.getWriteDigitalOutput(1, S), "getWriteDigitalOutput", (1, S), True),
    (lambda d: d.readSioInput(1, S), "readSioInput", (1, S), True),
    (lambda d: d.writeSioOutput(1, 1, S), "writeSioOutput", (1, 1, S), True),
    (lambda d: d.getWriteSioOutput(1, S), "getWriteSioOutput", (1, S), True),
    (lambda d: d.getDevices(2, [1], {"o": 1}), "getDevices", (2, [1], {"o": 1}), True),
    (lambda d: d.getDeviceInfo([1], [16], "logger"), "getDeviceInfo", ([1], [16]), True),
    (lambda d: d.getMasterInfo(), "getMasterInfo", (), True),
    (lambda d: d.streamProcessDataStartCmd(1, 50, True), "streamProcessDataStartCmd", (1, 50, True), True),
    (lambda d: d.parseStreamProcessDataCmd(b"d", True), "parseStreamProcessDataCmd", (b"d", True), True),
    (lambda d: d.getIoddMasterBridge(), "getIoddMasterBridge", (), False),
    (lambda d: d.getSimDevicePorts(True), "getSimDevicePorts", (True,), False),
    (lambda d: d.getSimDevices(1, True, False, False, False), "getSimDevices", (1, True, False, False, False),
     False),
    (lambda d: d.getSimNewPort(), "getSimNewPort", (), False),
]


@pytest.mark.parametrize("operation, name, args, gated", FORWARDED, ids=[row[1] for row in FORWARDED])
def test_each_operation_reaches_the_core_with_its_arguments_in_order(drv, monkeypatch, operation, name, args,
                                                                     gated):
    recorder = RecordingCore(drv.core)
    monkeypatch.setattr(drv, "core", recorder)
    assert operation(drv) == ("answer", name)
    assert recorder.calls[-1] == (name, args, {})


@pytest.mark.parametrize("operation, name, args, gated", [row for row in FORWARDED if row[3]],
                         ids=[row[1] for row in FORWARDED if row[3]])
def test_gated_operations_refuse_an_unconnected_then_an_unplugged_master(make_master, operation, name, args, gated):
    master = make_master()
    if name in ("getDeviceInfo", "getMasterInfo"):
        assert operation(master) is None  # nothing to report while not connected
    else:
        with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
            operation(master)
    master.connect(check=True)
    master.unplug(force=True)
    with pytest.raises(Tessaly.CommunicationFailedError, match="^Communication failed$"):
        operation(master)


def test_controls_and_queries_run_before_connecting(make_master, plug):
    master = make_master()
    dev = plug(master, 2)
    master.setReadProcessData(2, b"\x05\x06", True)
    master.setReadDigitalInput(2, 1)
    master.setReadSioInput(2, 3)
    master.setBlobRead(2, -4, b"blob")
    assert dev.calls == [("setReadProcessData", b"\x05\x06", True), ("setReadDigitalInput", 1),
                         ("setReadSioInput", 3)]
    assert master.getBlobWritten(2, 4) == b"blob"
    assert master.getStreamingSpec() == (1, 10, 2550, 0.5)
    assert master.getIoddMasterBridge().address == "sim"
    assert master._hasData() == (False, None)
    with pytest.raises(Tessaly.DriverException, match="^No simulation device available at port 3$"):
        master.setBlobRead(3, 1, b"x")


def test_isdu_access_reaches_the_device_of_an_iolink_port(drv, plug):
    dev = plug(drv, 1)
    dev.core.data[(16, 0)] = b"vendor"
    drv.setPortConfig(1, Mode.OPERATE)
    assert drv.read(1, 16) == b"vendor"
    assert drv.write(1, 24, 0, b"tag", None) == 0 and dev.core.data[(24, 0)] == b"tag"
    assert dev.calls == [("read", 16, 0), ("write", 24, 0, b"tag")]
    with pytest.raises(TypeError):
        drv.write(1, 24, 0, b"tag")
    with pytest.raises(Tessaly.IOLinkException) as info:
        drv.read(1, 99)
    assert info.value.code == 0x8011
    drv.setPortConfig(1, Mode.SIO_INPUT)
    for port in (1, 3):
        with pytest.raises(Tessaly.IOLinkException) as info:
            drv.read(port, 16, 0)
        assert info.value.code == 1


def test_per_port_result_shapes(drv, plug):
    plug(drv, 1, pdIn=b"\xAB")
    assert drv.readProcessData([0, 1], None) == [bytearray(1), b"\xAB"]
    assert drv.readProcessData(1, None) == b"\xAB" and drv.readProcessData([1], None) == [b"\xAB"]
    assert drv.writeDigitalOutput([0, 1], [1, 0], None) == 0
    assert drv.getWriteDigitalOutput([0, 1], None) == [1, 0]
    drv.setPortConfig(2, Mode.SIO_INPUT)
    assert drv.getWriteProcessData(2, None) == b"\x00"


def test_device_and_master_information(make_master, plug):
    master = make_master()
    plug(master, 0, vendorId=77)
    assert master.getDeviceInfo() is None and master.getMasterInfo() is None
    master.connect(check=True)
    assert master.getDeviceInfo(0, [16]) == {"vendorId": 77, "indexes": [16]}
    assert master.getDeviceInfo([0, 1], [16]) == [{"vendorId": 77, "indexes": [16]}, {}]
    assert master.getMasterInfo()["Product Name"] == "Simulator"


# --------------------------------------------------------------------------------------------- stream hooks


def test_a_hardware_timed_stream_through_the_hooks(drv, plug):
    plug(drv, 1, pdIn=b"\x01\x02")
    assert drv._hasData() == (False, None)
    assert drv.streamProcessDataStartCmd(1, 0) == (1, 0)
    code, sampleTime = drv.streamProcessDataStartCmd(1, 20)
    assert code == 0 and sampleTime == 20
    try:
        assert drv.streamProcessDataStartCmd(1, 20) == (2, 0)
        assert drv.core._pdStreamData.get(timeout=5) == b"\x01\x02"
    finally:
        assert drv.streamProcessDataStopCmd() is None
    samples = []
    while drv._hasData() == (True, None):
        samples.append(drv.parseStreamProcessDataCmd(None, False))
    assert samples[-1] is None and set(samples[:-1]) <= {b"\x01\x02"}
    assert drv._hasData() == (False, None) and drv.parseStreamProcessDataCmd(None, True) is None
    with pytest.raises(queue.Empty):
        drv.parseStreamProcessDataCmd(None, False)


def test_a_running_stream_stops_also_on_an_unplugged_master(drv, plug):
    plug(drv, 1)
    assert drv.streamProcessDataStartCmd(1, 20)[0] == 0
    timer = drv.core._pdStreamTimer
    drv.unplug(force=True)
    drv.streamProcessDataStopCmd()
    assert drv.core._pdStreamTimer is None and not timer.is_alive()
    with pytest.raises(Tessaly.CommunicationFailedError):
        drv.streamProcessDataStopCmd()


def test_stopping_without_a_stream_needs_only_the_gate(make_master):
    master = make_master()
    with pytest.raises(Tessaly.MasterNotConnectedException):
        master.streamProcessDataStopCmd()
    master.connect(check=True)
    assert master.streamProcessDataStopCmd() is None and master._hasData() == (False, None)


# --------------------------------------------------------------------------------------------- framework stream


@pytest.mark.parametrize("stop", ["stop", "disconnect"])
def test_the_framework_streams_through_the_hooks_until_stopped(drv, plug, logged, stop):
    plug(drv, 1, pdIn=b"\x12\x34")
    got = []
    drv.streamProcessDataStart(1, callback=lambda data: got.append(data), sampleTimeMs=20)
    core_timer = drv.core._pdStreamTimer
    assert core_timer is not None and core_timer.name == "SimPdStream ('sim', 1)"
    wait_until(lambda: got, what="the first streamed sample")
    if stop == "stop":
        drv.streamProcessDataStop(1)
    else:
        drv.disconnect()
    core_timer.join(5)
    assert drv.core._pdStreamTimer is None and not core_timer.is_alive() and not drv.isStreamingActive()
    assert set(got[0]["value"]) == {b"\x12\x34"}


def test_a_master_unplugged_under_its_stream_leaves_a_gap_and_the_stream_goes_on(new_master, new_device, caller):
    """The sampling steps that fail while the master is unplugged add no sample and are counted, and the
    stream samples again once the master is plugged in; a failing step that ended the sampling thread left
    a stream that still ran and never sampled again."""
    master = new_master()
    new_device(master=master, port=1).connect()
    master.setReadProcessData(1, b"\x05\x06")
    got = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # each failed step is also issued as a warning
        master.streamProcessDataStart(1, callback=lambda data: got.extend(data["value"]), sampleTimeMs=20)
        try:
            wait_until(lambda: got, what="a first sample")
            master.unplug(force=True)
            wait_until(lambda: master.streamProcessDataGetNumErrors() >= 2, what="failed sampling steps")
            master.plugin()
            taken = len(got)
            wait_until(lambda: len(got) >= taken + 3, what="samples after the plug-in")
        finally:
            master.streamProcessDataStop(1)
    assert set(got) == {0x0506} and master.streamProcessDataGetNumErrors() >= 2  # the decoded sample


def test_a_sample_taken_while_the_stream_stops_comes_before_the_end_marker(new_master, new_device):
    """A PD-in function still under way when the stream stops: its sample is queued before the end
    marker; queued behind it, the reader never took that sample, which the function had handed out."""
    master = new_master()
    new_device(master=master, port=1).connect()
    entered, release = threading.Event(), threading.Event()

    def source(n):
        if n == 2:
            entered.set()
            release.wait(5)
        return bytes([n, 0]), False

    master.setReadProcessData(1, source)
    core = master.core
    assert master.streamProcessDataStartCmd(1, 10)[0] == 0
    timer = core._pdStreamTimer
    assert entered.wait(5)
    stopper = threading.Thread(target=master.streamProcessDataStopCmd)
    stopper.start()
    wait_until(timer.finished.is_set, what="the stop to cancel the timer")
    release.set()
    stopper.join(10)
    drained = []
    while master._hasData() == (True, None):
        drained.append(master.parseStreamProcessDataCmd(None, False))
    assert drained == [bytes([0, 0]), bytes([1, 0]), bytes([2, 0]), None] and not stopper.is_alive()
