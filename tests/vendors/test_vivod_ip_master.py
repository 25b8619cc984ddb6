"""The vi-Vod IP master: construction as a probe, connect and disconnect, keep-alive, parameter and page-1
access, process data and hardware streaming, against fake masters on 127.0.0.x:5010."""
import select
import socket
import threading
import time

import pytest
from vivod_world import base, log, net, stats  # noqa: F401 - fixtures

from peers.faults import Fault
from peers.vivod import PAGE1, ViVodModel, reply, short_event, unasked
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

registry = fw.IoddBaseDriver.commonDrivers


def timers():
    return [t for t in threading.enumerate() if t.name == "connection timer" and t.is_alive()]


def no_timer():
    """The keep-alive timer ends soon after it is cancelled."""
    wait_until(lambda: not timers(), what="the keep-alive timer to end")
    return not timers()


def waiting(master):
    """Waits until a datagram is there for the driver's socket to read."""
    assert select.select([master.baseDrv._udp], [], [], 5)[0], "no datagram came"


@pytest.fixture
def master(base, net):  # noqa: F811
    peer = net.master(2)
    m = base().getMaster(peer.address, connect=True)
    m.peer = peer
    return m


def test_construction_probes_the_master_and_leaves_it_registered(base, net, log):  # noqa: F811
    peer = net.master(2)
    drv = base()
    m = drv.getMaster(peer.address)
    assert isinstance(m, corvane.ViVodIpMasterDriver)
    assert m.connected() is False and registry.checkMasterDriver(peer.address)
    assert not registry.checkActiveMasterDriver(peer.address) and no_timer()
    assert [r[0] for r in peer.requests[:6]] == [0x01, 0x20, 0x21, 0x22, 0x23, 0x24]
    assert drv._udpTimeout == 0.2  # a probe reads no cycle time
    m.connect()
    assert m.connected() and registry.getActiveMasterDriver(peer.address) is m and len(timers()) == 1
    # the master cycle time of 10 ms needs 2.32 s
    assert drv._udpTimeout == pytest.approx(2.32) and drv._udp.gettimeout() == pytest.approx(2.32)
    assert log.having(f"viVod-IP {peer.address}: Increasing timeout to 2.3 s (master cycle time 10.0 ms)")
    with pytest.raises(Tessaly.DriverException, match=f"^Master {peer.address} already connected.$"):
        m.connect()
    m.disconnect()
    assert not m.connected() and not registry.checkActiveMasterDriver(peer.address) and no_timer()
    with pytest.raises(Tessaly.DriverException, match=f"^Master {peer.address} already disconnected.$"):
        m.disconnect()
    m.disconnect(removeDriverOrigin=True)


def test_a_master_without_cycle_time_connects_with_the_time_out_it_has(base, net, log):  # noqa: F811
    # page byte 2 of 0 gives no cycle time: 232 cycles of None failed the connect with a TypeError
    peer = net.master(2, model=ViVodModel(page1=PAGE1[:2] + b"\x00" + PAGE1[3:]))
    drv = base()
    m = drv.getMaster(peer.address, connect=True)
    assert m.connected() and drv._udpTimeout == 0.2 and drv._udp.gettimeout() == 0.2
    assert not log.having("Increasing timeout")
    m.disconnect(removeDriverOrigin=True)


def test_a_failed_connect_withdraws_its_registration(base, net):  # noqa: F811
    peer = net.master(2, model=ViVodModel(page1=PAGE1[:2]))  # page byte 2 never comes
    drv = base()
    with pytest.raises(Tessaly.DriverException, match="direct parameter page read at address 2 gives no data"):
        drv.getMaster(peer.address, connect=True)
    assert not registry.checkActiveMasterDriver(peer.address) and no_timer()
    assert not registry.checkMasterDriver(peer.address)
    assert len([r for r in peer.commands(1) if r[2] == 2]) == 3  # bounded
    peer.model.page1 = PAGE1
    assert drv.getMaster(peer.address, connect=True).connected()


def test_connect_command_failures(base, net):  # noqa: F811
    peer = net.master(2, model=ViVodModel(page1=b""))
    with pytest.raises(Tessaly.DriverException, match="^Failed to connect$"):
        base().getMaster(peer.address)
    assert not registry.checkMasterDriver(peer.address)


def test_forced_disconnect_with_a_connected_device_completes(master, caller):
    dev = corvane.ViVodIp(master, 0, caller)
    assert dev.connect(None, caller) is True
    with pytest.raises(Tessaly.VarnixException, match="^Master has active connections to devices: "):
        master.disconnect()
    assert master.connected() and len(timers()) == 1
    master.disconnect(None, True)
    assert master.connected() is False and dev.connected() is False
    assert not registry.checkActiveMasterDriver(master.address) and no_timer()


def test_keep_alive_rolls_its_value_and_keeps_the_time_out(master):
    drv = master.baseDrv
    values = []
    for _ in range(17):
        assert master._sendConnectCmd() is True
        values.append(master.peer.commands(1)[-1][2])
    assert values == list(range(2, 17)) + [1, 2]  # connect sent 1
    drv.lastConnTime[master.address] = time.time() - 3.0
    before = len(master.peer.commands(1))
    master._checkRefreshConnection()
    assert len(master.peer.commands(1)) == before + 1
    assert drv._udp.gettimeout() == drv._udpTimeout
    master._checkRefreshConnection()  # just refreshed: nothing due
    assert len(master.peer.commands(1)) == before + 1


def test_keep_alive_drops_a_time_out_logs_other_failures_and_goes_on(master, log):  # noqa: F811
    drv = master.baseDrv
    drv.refreshOptions({"sendRetries": 1, "receiveRetries": 1})  # one 0.1 s wait for the silent master, not nine
    master.peer.model.errors[1] = 3
    drv.lastConnTime[master.address] = 0
    master._checkRefreshConnection()
    assert log.having("connection refresh failed: Failed command 0x1: error 0x3")
    master.peer.fake.fault = Fault("silence")
    drv.lastConnTime[master.address] = 0
    before = len(master.peer.commands(1))
    master._checkRefreshConnection()
    assert len(master.peer.commands(1)) == before + 1  # the refresh went out and was not answered
    assert len(log.having("connection refresh failed")) == 1  # the time-out is dropped without a word
    assert drv._udp.gettimeout() == drv._udpTimeout
    # through the running timer: a refresh answered with an error, and the next one still goes out
    master.peer.fake.fault = Fault()
    drv.lastConnTime[master.address] = 0
    wait_until(lambda: len(log.having("connection refresh failed")) >= 2, what="the refused refresh")
    del master.peer.model.errors[1]
    drv.lastConnTime[master.address] = 0
    before = len(master.peer.commands(1))
    wait_until(lambda: len(master.peer.commands(1)) > before, what="the next refresh")


def test_keep_alive_without_a_caller_object_goes_on_quietly(master, monkeypatch):  # noqa: F811
    """The timer outlives the application's caller object: with none set there is nowhere to log, and a
    failed refresh must not end the timer's thread with an error."""
    drv = master.baseDrv
    drv.refreshOptions({"sendRetries": 1, "receiveRetries": 1})
    with monkeypatch.context() as patched:
        patched.setattr(Tessaly.CommonDriverManager, "iodd", None)
        before = len(master.peer.commands(1))
        master.peer.model.errors[1] = 3
        for fault in (Fault(), Fault("silence")):
            master.peer.fake.fault = fault
            drv.lastConnTime[master.address] = 0
            master._checkRefreshConnection()
        assert len(master.peer.commands(1)) > before  # the refused refresh went out
        del master.peer.model.errors[1]
        master.peer.fake.fault = Fault()
        drv.lastConnTime[master.address] = 0
        before = len(master.peer.commands(1))
        master._checkRefreshConnection()
        assert len(master.peer.commands(1)) == before + 1 and drv.lastConnTime[master.address] > 0


@pytest.mark.parametrize("teardown", ["disconnect, then close", "close"])
def test_a_refresh_cut_off_by_the_teardown_logs_nothing(master, log, teardown):  # noqa: F811
    drv, peer = master.baseDrv, master.peer
    answer = peer.model.answer
    peer.model.answer = lambda data: None if data[:1] == b"\x01" else answer(data)  # silent to refreshes
    drv.refreshOptions({"sendRetries": 3, "receiveRetries": 10})  # the refresh waits 3 s in all
    refresh, outcome, done, torn_down = master._sendConnectCmd, [], threading.Event(), threading.Event()

    def watched(*args, **kwargs):
        try:
            return refresh(*args, **kwargs)
        except Exception as e:  # noqa: BLE001 - how it ended is what the test looks at
            outcome.append(e)
            raise
        finally:
            outcome.append(torn_down.is_set())
            done.set()

    master._sendConnectCmd = watched
    before = len(peer.commands(1))
    drv.lastConnTime[master.address] = 0
    wait_until(lambda: len(peer.commands(1)) > before, what="the refresh to go out")
    if teardown.startswith("disconnect"):
        master.disconnect()
    drv.close()
    torn_down.set()
    assert done.wait(10)
    # the refresh was still running when the socket went, and failed on it
    assert isinstance(outcome[0], Exception) and outcome[-1] is True
    assert no_timer()
    assert not log.having("refresh failed")


def test_keep_alive_timer_refreshes_an_idle_master(master):
    master.baseDrv.lastConnTime[master.address] = 0
    before = len(master.peer.commands(1))
    wait_until(lambda: len(master.peer.commands(1)) > before, what="the keep-alive request")
    assert len(master.peer.commands(1)) > before


# ------------------------------------------------------------------ parameters

def test_page_reads(master):
    peer = master.peer
    peer.model.page_chunk = 1
    peer.requests.clear()
    assert master.read(0, 0) == PAGE1
    assert [r[2] for r in peer.commands(1)] == list(range(16))
    peer.model.page_chunk = 16
    peer.requests.clear()
    assert master.read(0, 0, 5) == PAGE1[5:6]
    assert peer.commands(1) == [b"\x01\x03\x05"]


def test_a_copy_of_another_indexs_answer_is_waited_past(master):
    """The copy of index 64's answer meets the read of index 16: dropped by its echo, the read gets its own
    answer behind it."""
    peer = master.peer
    held = Fault("held")
    held.kept.append(reply(0x04, peer.model.parameters[(64, 0)], index=64))
    behind = Fault("late", delay=0.05, ahead=held)
    read16 = bytes.fromhex("0408100000010000")
    peer.fake.fault = lambda data: behind if data == read16 and not behind.taken.is_set() else Fault()
    assert master.read(0, 16) == b"viVod\x00"
    assert behind.taken.is_set() and master.read(0, 64) == peer.model.parameters[(64, 0)]


def test_isdu_read_and_write(master):
    peer = master.peer
    peer.requests.clear()
    with pytest.raises(Tessaly.IOLinkException):
        master.read(0, 1, 0)
    assert peer.commands(4)[-1] == bytes.fromhex("0408010000010000")
    assert master.write(0, 0x18, 0, b"ab", None) == 0
    assert peer.commands(4)[-1] == bytes.fromhex("040a18000000000261 62".replace(" ", ""))
    assert master.read(0, 0x18) == b"ab"
    with pytest.raises(Tessaly.IOLinkException) as info:
        master.read(0, 999)
    assert info.value.code == 0x8011
    with pytest.raises(OverflowError):
        master.write(0, 1, 0, bytes(248), None)
    with pytest.raises(OverflowError):
        master.read(0, 70000)


def test_read_of_a_silent_master_times_out(master):
    master.baseDrv.refreshOptions({"timeout": 0.05, "sendRetries": 1, "receiveRetries": 1})
    master.peer.fake.fault = Fault("silence")
    with pytest.raises(socket.timeout):
        master.read(0, 64)


def test_master_bridge(master):
    bridge = master.getIoddMasterBridge()
    assert bridge.address == master.address
    master.peer.answers_discovery = False
    master._retries = 2
    # each discovery ends at the receive time-out, which the connect made 2.32 s for a 10 ms master
    master.baseDrv.refreshOptions({"timeout": 0.05})
    before = master.peer.discoveries
    with pytest.raises(Tessaly.DriverException, match=r"increase connectRetries parameter \(actual: 2\)$"):
        master.getIoddMasterBridge()
    assert master.peer.discoveries == before + 2


# ------------------------------------------------------------------ process data

def test_process_data(master):
    peer = master.peer
    assert master.readProcessData(0, None) is None
    peer.send(unasked(3, b"\x12\x34"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x12\x34"  # no other exchange needed
    assert master.writeProcessData(0, b"", None) == 1
    assert peer.commands(6)[-1] == bytes.fromhex("06040000")
    peer.send(unasked(3, b"\x12\x34"))  # the master's next sample: the last one may be old by now
    waiting(master)
    assert master.transferProcessData(0, b"\x0a\x0b", None) == b"\x12\x34"
    assert peer.commands(6)[-1] == bytes.fromhex("060600020a0b")
    for valid, byte in ((True, 0x98), (False, 0x99), (None, 0x99)):
        assert master.setWriteProcessDataValid(0, valid) == 1
        assert peer.commands(8)[-1] == bytes([8, 3, byte])
    with pytest.raises(OverflowError):
        master.writeProcessData(0, bytes(252), None)


def gone_silent(master):
    """True once the master's last sample is too old to be returned as current."""
    try:
        master.readProcessData(0, None)
    except socket.timeout as e:
        return str(e).startswith(f"viVod-IP {master.address}: no process data for ")
    return False


def test_the_sample_of_a_master_gone_silent_is_not_returned_as_current(master):
    # its last sample used to be returned for as long as the master stayed away
    peer = master.peer
    peer.send(unasked(3, b"\x12\x34"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x12\x34"
    wait_until(lambda: gone_silent(master), 10, "the old sample to be refused")
    peer.send(unasked(3, b"\x56"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x56"


def test_transfer_writes_without_a_current_sample_and_then_returns_none(master):
    peer = master.peer
    assert master.transferProcessData(0, b"\x01", None) is None  # no sample yet
    assert peer.model.received_pd[-1] == b"\x01"
    peer.send(unasked(3, b"\x12\x34"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x12\x34"
    wait_until(lambda: gone_silent(master), 10, "the old sample to be refused")
    assert master.transferProcessData(0, b"\x02", None) is None  # not the stale bytes
    assert peer.model.received_pd[-1] == b"\x02"
    peer.model.errors[6] = 1
    with pytest.raises(Tessaly.DriverException, match="^Failed command 0x6: error 0x1$"):
        master.transferProcessData(0, b"\x03", None)


PAGE1_1MS = PAGE1[:2] + b"\x0a" + PAGE1[3:]  # a device cycle time of 1 ms: 232 cycles are 0.232 s


@pytest.fixture(params=["probed with a time-out of 0.2 s", "connected with a 1 ms device"])
def sending(request, base, net):  # noqa: F811
    """A master that sends its process data every 250 ms, reached with a socket time-out below that."""
    peer = net.master(2, model=ViVodModel(page1=PAGE1_1MS), pd_period=0.25)
    m = base().getMaster(peer.address, connect=request.param.startswith("connected"))
    assert m.baseDrv._udpTimeout < 0.25
    m.peer = peer
    wait_until(lambda: m.readProcessData(0, None) is not None, what="the first sample")
    return m


def read_every_10_ms(master, until):
    """Reads the master's process data every 10 ms until `until()` holds; returns what each read gave
    (the bytes, or the error)."""
    got = []
    while not until():
        try:
            got.append(master.readProcessData(0, None))
        except socket.timeout as e:
            got.append(e)
        time.sleep(0.01)  # a polling reader's pace: the reads fall all over the gaps between frames
    return got


def test_a_master_sending_on_its_grid_is_never_reported_silent(sending):
    # the socket's time-out as the limit failed one read in six or twenty of a healthy master
    peer, deadline = sending.peer, time.monotonic() + 20
    first = peer.pd_frames
    got = read_every_10_ms(sending, lambda: peer.pd_frames >= first + 12 or time.monotonic() > deadline)
    assert peer.pd_frames >= first + 12
    assert len(got) > 10 and all(g == sending.peer.model.pd_in for g in got), [g for g in got if isinstance(g, Exception)]


def test_a_master_that_stops_sending_fails_once_four_frames_and_one_more_are_missing(base, net, monkeypatch):  # noqa: F811
    peer = net.master(2, pd_period=0.25)
    master = base().getMaster(peer.address)
    wait_until(lambda: master.readProcessData(0, None) is not None, what="the first sample")
    peer.close()  # its last frame is out
    assert master.readProcessData(0, None) == peer.model.pd_in  # and taken in: nothing newer comes
    # four frame intervals, and the frame that did not come, pass on the clock the samples are aged by
    later = time.monotonic() + 1.25
    monkeypatch.setattr(time, "monotonic", lambda: later)
    with pytest.raises(socket.timeout, match=f"^viVod-IP {master.address}: no process data for "):
        master.readProcessData(0, None)
    assert master.transferProcessData(0, b"\x01", None) is None


def moved_on(monkeypatch, seconds):
    """The clocks the library reads (time.time, time.time_ns, time.monotonic) `seconds` ahead."""
    for name, step in (("time", seconds), ("time_ns", round(seconds * 1e9)), ("monotonic", seconds)):
        monkeypatch.setattr(time, name, lambda real=getattr(time, name), step=step: real() + step)


def delivered(peer):
    """Returns once what `peer` sent is on the driver's socket: a datagram it sends after it has come."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        probe.settimeout(5)
        peer.fake.send(b"?", probe.getsockname())
        probe.recv(1)


@pytest.mark.parametrize("frames, ahead, discovery, newest", [
    (3, 3.0, False, socket.timeout),  # three frames, then silent for longer than the limit of 1 s
    (3, 3.0, True, socket.timeout),  # the same, taken off the socket by a discovery
    (100, 0.0, False, (100).to_bytes(2, "big")),
    (200, 0.0, False, (200).to_bytes(2, "big")),
])
def test_a_sample_is_aged_from_its_arrival_and_a_read_takes_the_newest(base, net, monkeypatch, frames, ahead,
                                                                        discovery, newest):  # noqa: F811
    # Aged from when a read or a discovery took them off the socket, samples of a master gone silent were
    # current; a read took 64 datagrams of those waiting, so it gave an old sample while newer ones waited.
    peer = net.master(2)
    drv = base()
    master = drv.getMaster(peer.address)
    for n in range(1, frames + 1):
        peer.send(unasked(3, n.to_bytes(2, "big")))
    delivered(peer)
    moved_on(monkeypatch, ahead)
    if discovery:
        assert drv.discover(peer.address).address == peer.address
    if newest is socket.timeout:
        with pytest.raises(socket.timeout, match=f"^viVod-IP {master.address}: no process data for 3.0 s$"):
            master.readProcessData(0, None)
    else:
        assert master.readProcessData(0, None) == newest


def test_a_discovery_hands_on_what_the_masters_it_found_keep_sending(base, net):  # noqa: F811
    # the discovery dropped the datagrams of a master once it had found it: its device-lost event was
    # lost and its reads failed while the discovery went on
    peer = net.master(2, pd_period=0.25)
    silent = net.master(3, answers_discovery=False)
    drv = base(discoverRetries=10)  # ten passes of 0.2 s for the master that does not answer
    master = drv.getMaster(peer.address)
    wait_until(lambda: master.readProcessData(0, None) is not None, what="the first sample")
    assert master.getLostDeviceInfo(0) is False
    informed = len(peer.commands(0x24))
    found = []
    worker = threading.Thread(target=lambda: found.append(drv.discover([peer.address, silent.address])),
                              daemon=True)
    worker.start()
    sent_lost = []
    answer = peer.fake.send

    def then_lost(data, to):
        # once its answer to the discovery's information read is out, the master reports its device lost
        answer(data, to)
        if not sent_lost and data[0] == 0x24 and len(peer.commands(0x24)) > informed:
            sent_lost.append(True)
            peer.send(short_event(0x05))

    peer.fake.send = then_lost
    got = read_every_10_ms(master, lambda: not worker.is_alive())
    worker.join(20)
    assert [b.address for b in found[0]] == [peer.address] and sent_lost
    assert silent.discoveries == 10
    assert len(got) > 10 and all(g == peer.model.pd_in for g in got), [g for g in got if isinstance(g, Exception)]
    assert master.getLostDeviceInfo(0) is True


def test_a_cut_process_data_frame_is_dropped_and_keeps_its_place_in_the_stream(master):
    # a sample with bytes missing would be returned as the device's process data
    peer = master.peer

    def sent(frame):
        peer.send(frame)
        waiting(master)
        return master.readProcessData(0, None)

    cut = bytes([3, 0, 0, 0, 2, 0x56])  # says 2 bytes, has 1
    assert sent(unasked(3, b"\x12\x34")) == b"\x12\x34"
    assert sent(cut) == b"\x12\x34"
    assert master.streamProcessDataStartCmd(0, 500) == (0, 500)  # one frame in two
    frames = [unasked(3, b"\x01"), unasked(3, b"\x02"), cut, unasked(3, b"\x04"), unasked(3, b"\x05")]
    assert [sent(f) for f in frames] == [b"\x01", b"\x02", b"\x02", b"\x04", b"\x05"]
    assert list(master.getStreamBuffer().queue) == [b"\x01", b"\x05"]  # the third frame's turn is lost
    master.streamProcessDataStopCmd()


def test_a_read_during_a_hardware_stream_gets_the_newest_sample(master):
    # the sample from before the start would be returned as current for as long as the stream runs
    peer = master.peer
    peer.send(unasked(3, b"\x01"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x01"
    assert master.streamProcessDataStartCmd(0, 1000) == (0, 1000)
    for n in (2, 3):
        peer.send(unasked(3, bytes([n])))
        waiting(master)
        assert master.readProcessData(0, None) == bytes([n])
    assert list(master.getStreamBuffer().queue) == [b"\x02"]  # the stream keeps its own share
    master.streamProcessDataStopCmd()


def test_stream_start_and_the_samples_kept(master, log):  # noqa: F811
    peer = master.peer
    assert master.streamProcessDataStartCmd(0) == (-1, 100.0)
    assert master.address not in master.baseDrv._streamDiscard
    assert master.streamProcessDataStartCmd(0, 1000) == (0, 1000)
    got = []
    with master._commThreadLock:
        for i in range(1, 10):
            peer.send(unasked(3, bytes([i])))
            waiting(master)
            got.append(master._hasData())
    assert [s for n, s in got if n] == [b"\x01", b"\x05", b"\x09"]
    assert log.having(f"viVod-IP {peer.address}: discard PD: b'\\x02'")
    assert len(peer.commands(0x30)) == 3  # calls 1, 5 and 9
    assert master.baseDrv._udp.gettimeout() == master.baseDrv._udpTimeout
    master.streamProcessDataStopCmd()
    assert master.address not in master.baseDrv._streamDiscard
    sent = len(peer.requests)
    # the final read after a stop runs without the socket's lock: a receive there could take (and drop)
    # the reply another exchange waits for
    assert [master._hasData() for _ in range(5)] == [(0, b"")] * 5
    assert len(peer.requests) == sent
    peer.send(unasked(3, b"\x77"))
    waiting(master)
    assert master.readProcessData(0, None) == b"\x77"
    master.streamProcessDataStopCmd()


def test_has_data_takes_buffered_samples_first(master):
    master.streamProcessDataStartCmd(0, 250)
    buffered = master.getStreamBuffer()
    buffered.put(b"\x01")
    buffered.put(b"\x02")
    sent = len(master.peer.requests)
    with master._commThreadLock:
        assert [master._hasData() for _ in range(2)] == [(1, b"\x01"), (1, b"\x02")]
        assert master._hasData() == (0, b"")
    assert len(master.peer.requests) == sent + 1  # only the third call asked
    master.streamProcessDataStopCmd()


def test_events_are_not_polled(master):
    assert master.eventCheckPeriod == 0
    with pytest.raises(Tessaly.NotSupportedError, match="^Events not supported by this master$"):
        master.eventCheckPeriod = 0.5
    master.eventCheckPeriod = 0
    assert master.getLostDeviceInfo(0) is False
    master.peer.send(bytes.fromhex("05000000020500"))
    master.read(0, 64)
    assert master.getLostDeviceInfo(0) is True


def test_a_broken_event_frame_of_another_master_fails_no_read(base, net, log):  # noqa: F811
    # its decoding error ended the wait, and the read failed while its own answer was coming
    peer, other = net.master(2), net.master(3)
    drv = base()
    master = drv.getMaster(peer.address)
    drv.getMaster(other.address)
    answer = peer._handle

    def broken_event_first(data, sender):
        if data[:1] == b"\x04":
            other.send(bytes.fromhex("05000000"))  # no length byte
        return answer(data, sender)

    peer.fake.handler = broken_event_first
    peer.fake.fault = Fault("late", delay=0.05)
    assert master.read(0, 64) == b"\x01\x2c"
    assert log.having(f"viVod-IP {other.address}: event dropped")


def test_late_keep_alive_answer_is_not_taken_for_a_page_byte(master):
    """A keep-alive whose answer comes after its short wait leaves a page reply behind on the socket."""
    peer = master.peer
    drv = master.baseDrv
    peer.fake.fault = lambda data: Fault("late", delay=0.15) if data[:2] == b"\x01\x03" and data[2] > 2 else Fault()
    drv.refreshOptions({"sendRetries": 1, "receiveRetries": 1})
    master._sendConnectRot = 9
    with pytest.raises(socket.timeout):
        master._sendConnectCmd(timeout=0.1)
    waiting(master)  # the late answer
    peer.fake.fault = Fault()
    assert master.read(0, 0, 2) == PAGE1[2:3]
    assert reply(1, PAGE1[9:]) not in drv._readBuffer.get(master.address, [])


@pytest.mark.parametrize("call", [
    lambda m: m.read(0, 0x10),
    lambda m: m.writeProcessData(0, b"\x01", None),
    lambda m: m.getMasterInfo(),
])
def test_calls_after_the_family_is_closed_raise_not_connected(master, call):
    # the closed socket's place was used unchecked: AttributeError on None
    master.baseDrv.close()
    with pytest.raises(Tessaly.MasterNotConnectedException):
        call(master)
