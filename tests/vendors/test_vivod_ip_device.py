"""The device on the one port of an vi-Vod IP master (ViVodIp): connect by page 1, forwarding, the shared
reply time-out, disconnect of the master with it, printable form."""
import json
import warnings
import threading

import pytest
from vivod_world import base, log, net, stats  # noqa: F401 - fixtures

from peers.vivod import PAGE1, ViVodModel, unasked
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

registry = fw.IoddBaseDriver.commonDrivers


@pytest.fixture
def master(base, net):  # noqa: F811
    peer = net.master(2)
    m = base().getMaster(peer.address, connect=True)
    m.peer = peer
    return m


@pytest.fixture
def device(master, caller):
    return corvane.ViVodIp(master, 0, caller)


def test_connect_reads_page_one_and_registers_the_port(device, master, caller):
    samples = device.stat.drvConnectDuration.count
    assert device.connect(None, caller) is True
    assert device.connected() is True and device._connectediodd is caller
    assert registry.getPorts(master.address)[0] is device
    assert (device.vendorId, device.deviceId, device.pdInByteLength, device.pdOutByteLength) == (0x0123, 0x040506, 4, 2)
    assert device.stat.drvConnectDuration.count == samples + 1
    with pytest.raises(Tessaly.DriverException, match=f"^Master {master.address} has already active port 0.$"):
        device.connect()


def test_forwarding_needs_a_connected_device(device, master):
    sent = len(master.peer.requests)
    for call in (lambda: device.setWriteProcessDataValid(True), lambda: device.read(0x10),
                 lambda: device.write(0x10, 0, b"x")):
        with pytest.raises(Tessaly.NotConnectedException):
            call()
    assert len(master.peer.requests) == sent
    device.connect()
    assert device.read(64) == b"\x01\x2c"
    assert device.write(64, 0, b"\x02\xbc") == 0 and device.read(64) == b"\x02\xbc"
    assert device.setWriteProcessDataValid(True) == 1 and master.peer.model.valid_cmds[-1] == 0x98
    with pytest.raises(Tessaly.NotSupportedError):
        device.readDigitalInput()
    with pytest.raises(Tessaly.NotImplementedYet):
        device.readEvent()


def test_update_timeout_only_widens_the_time_out(device, master):
    drv = master.baseDrv
    drv.debugEventTimer = 3
    before = drv._udpTimeout
    device._updateTimeout(before)
    device._updateTimeout(before - 1)
    assert drv._udpTimeout == before and drv.debugEventTimer == 3
    device._updateTimeout(before + 0.5)
    assert drv._udpTimeout == before + 0.5 and drv._udp.gettimeout() == before + 0.5
    # a widening goes through the options: a dictionary without "debugEventTimer" sets it back to 0
    assert drv.debugEventTimer == 0


def test_a_widened_time_out_keeps_the_host_interfaces_the_options_gave(base, net, caller):  # noqa: F811
    """Determined anew by the option handling, the host's own interfaces replaced those of the
    "interfaces" option: after a device's connect, discovery broadcast on another network."""
    peer = net.master(2, model=ViVodModel(page1=PAGE1[:1] + b"\x4f" + PAGE1[2:]))  # device: 12.4 ms cycles
    drv = base()
    master = drv.getMaster(peer.address, connect=True)
    configured = list(drv._addresses)
    assert configured != list(drv.exist()[0])  # the host's own differ, so a change would show
    device = corvane.ViVodIp(master, 0, caller)
    device.connect()
    assert drv._udpTimeout == pytest.approx(232 * 0.0124)
    assert drv._addresses == configured


def test_disconnect_disconnects_the_master(device, master, caller):
    device.connect(None, caller)
    device.disconnect()
    assert device.connected() is False and device._connectediodd is None
    assert master.connected() is False and not registry.checkActiveMasterDriver(master.address)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        corvane.ViVodIp(master, 0, caller)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        device.connect()


def test_disconnect_of_a_device_never_connected_names_the_port(device, master):
    with pytest.raises(Tessaly.DriverException) as info:
        device.disconnect()
    assert str(info.value) == f"Port 0 not available for {master.address}."
    assert master.connected() is True and device.connected() is False


def test_printable_form(device, master, caller):
    master._masterInfo = None
    with master._threadLock:
        data = json.loads(repr(device))["IoddDriver"]
    assert (data["masterInfo"], data["deviceInfo"], data["mode"], data["port"]) == ("undefined", "undefined",
                                                                                    "OPERATE", 0)
    data = json.loads(repr(device))["IoddDriver"]
    assert data["deviceInfo"]["vendorName"] == "viVod" and data["masterInfo"]["Serial Number"] == "01a2ff"
    assert data["driverInfo"]["name"] == "viVod-IP" and data["connected"] is False
    master.baseDrv.close()
    assert json.loads(repr(device)) == {"IoddDriver": "invalid"}


def test_process_data_through_the_device(device, master):
    device.connect()
    master.peer.send(bytes([3, 0, 0, 0, 4]) + b"\x00\x10\x00\x01")
    threading.Event().wait(0.02)
    assert device.readProcessData() == b"\x00\x10\x00\x01"
    device.writeProcessData(b"\x12\x34")
    assert master.peer.model.received_pd[-1] == b"\x12\x34"
    assert master.baseDrv._udpTimeout == pytest.approx(2.32)  # 232 cycles of 10 ms


def test_hardware_stream_through_the_framework(base, net, caller):  # noqa: F811
    peer = net.master(2, pd_period=0.125)
    master = base().getMaster(peer.address, connect=True)
    device = corvane.ViVodIp(master, 0, caller)
    device.connect()
    peer.model.pd_in = b"\x00\x10\x00\x01"
    device.streamProcessDataStart(sampleTimeMs=250)
    try:
        assert master.baseDrv._pdSampleTimeMs[master.address] == 250
        threading.Event().wait(1.0)
    finally:
        table = device.streamProcessDataStop()
    assert 2 <= len(table.rows) <= 10  # one frame in 250 // 250 of those coming every 125 ms
    assert master.address not in master.baseDrv._streamDiscard
    assert peer.commands(0x30)


def test_a_sample_that_comes_while_the_process_data_request_waits_is_streamed(base, net, caller):  # noqa: F811
    # it ended the request's wait and was dropped with it: a master that sends its sample as the request
    # comes in, and its answer after it, streamed no row
    peer = net.master(2)
    master = base().getMaster(peer.address, connect=True)
    device = corvane.ViVodIp(master, 0, caller)
    device.connect()
    sent, answer = [], peer._handle

    def sample_first(data, sender):
        if data[:1] == b"\x30":
            sent.append(len(sent).to_bytes(2, "big"))
            peer.fake.send(unasked(3, sent[-1]), sender)
        return answer(data, sender)

    peer.fake.handler = sample_first
    device.streamProcessDataStart(sampleTimeMs=250)
    try:
        wait_until(lambda: len(sent) >= 4, what="four process-data requests")
    finally:
        table = device.streamProcessDataStop()
    kept = [bytes(row[1]) for row in table.rows]
    assert kept[:3] == sent[:3] and set(kept) <= set(sent)  # every sample a row, once


def test_a_stream_keeps_its_samples_while_eight_threads_read_the_master(base, net, caller):  # noqa: F811
    peer = net.master(2)
    master = base(timeout=1.0).getMaster(peer.address, connect=True)
    device = corvane.ViVodIp(master, 0, caller)
    device.connect()
    sent = [n.to_bytes(2, "big") for n in range(1, 41)]
    stop, wrong = threading.Event(), []

    def reader():
        while not stop.is_set():
            got = device.read(0x10)
            if bytes(got) != b"viVod\x00":
                wrong.append(got)

    readers = [threading.Thread(target=reader, daemon=True) for _ in range(8)]
    device.streamProcessDataStart(sampleTimeMs=250)
    try:
        for r in readers:
            r.start()
        for sample in sent:  # the master's 250 ms grid, faster
            peer.send(unasked(3, sample))
            stop.wait(0.02)
        # every frame taken off the socket
        wait_until(lambda: master.baseDrv._pdIn.get(master.address) == sent[-1], 10, "the last sample")
    finally:
        stop.set()
        for r in readers:
            r.join(10)
        table = device.streamProcessDataStop()
    kept = [bytes(row[1]) for row in table.rows]
    assert set(kept) <= set(sent)  # no reply's bytes among the samples
    assert len(set(kept)) >= 0.98 * len(sent)
    assert not wrong  # and no sample taken for a reply


@pytest.fixture
def streaming(base, net, caller, monkeypatch):  # noqa: F811
    """A device whose master streams on the hardware grid, with every stream read of the socket handed
    to `streaming.read` (by default the base driver's own)."""
    peer = net.master(2)  # no unasked process data: each stream step reads the socket itself
    drv = base()
    master = drv.getMaster(peer.address, connect=True)
    device = corvane.ViVodIp(master, 0, caller)
    device.connect()
    rcv = type(drv)._rcv

    class Streaming:
        read = staticmethod(rcv)

    def stream_read(self, *args, **kwargs):
        return (Streaming.read if kwargs.get("readStream") else rcv)(self, *args, **kwargs)

    monkeypatch.setattr(type(drv), "_rcv", stream_read)
    Streaming.device, Streaming.master, Streaming.drv = device, master, drv
    return Streaming


def test_closing_the_family_during_a_hardware_stream_leaves_nothing_running(streaming, caller):
    """The socket closes first, then the masters are taken down, their stream stopped."""
    master, drv = streaming.master, streaming.drv
    streaming.device.streamProcessDataStart(sampleTimeMs=250, iodd=caller)
    assert master.isStreamingActive()
    drv.close()
    assert not master.isStreamingActive() and not master.connected() and drv._udp is None
    assert not registry.checkMasterDriver(master.address) and not registry.checkActiveMasterDriver(master.address)
    assert not [t for t in threading.enumerate() if master.address in t.name and not t.name.startswith("udp ")]


def test_a_stream_step_whose_read_fails_is_counted_logged_and_warned(streaming, log, monkeypatch, caller):  # noqa: F811
    master = streaming.master
    failed = []

    def failing(self, *args, **kwargs):
        if not failed:
            failed.append(True)
            raise OSError(9, "Bad file descriptor")
        return failing.__wrapped__(self, *args, **kwargs)

    failing.__wrapped__ = streaming.read
    monkeypatch.setattr(streaming, "read", failing)
    with warnings.catch_warnings(record=True) as warned:
        warnings.simplefilter("always")
        streaming.device.streamProcessDataStart(sampleTimeMs=250, iodd=caller)
        try:
            wait_until(lambda: master._pdErrors == 1, what="the failed step to be counted")
        finally:
            streaming.device.streamProcessDataStop()
    assert [line for line in log.now() if line.startswith("ERROR") and "Bad file descriptor" in line]
    assert any("Bad file descriptor" in str(w.message) for w in warned)
