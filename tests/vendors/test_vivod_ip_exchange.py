"""The vi-Vod IP request path and receive dispatcher against fake masters on 127.0.0.x:5010: send
attempts, time-outs and statistics, and the sorting of every datagram that meets a wait."""
import queue
import select
import socket

import pytest
from stat_doubles import Stat
from vivod_world import base, ended, log, net, stats  # noqa: F401 - fixtures

from peers.faults import Fault
from peers.vivod import PAGE1, ViVodModel, device_event, reply, short_event, unasked
from quorvel.base import Tessaly


def registered(drv, peer):
    """A master driver of the peer, registered and left unconnected."""
    return drv.getMaster(peer.address)


def test_silent_master_gets_every_attempt_then_the_time_out(base, net, log):  # noqa: F811
    peer = net.master(2, fault=Fault("silence"))
    drv = base(sendRetries=2, receiveRetries=2, timeout=0.05)
    with pytest.raises(socket.timeout):
        drv._writeCmdEx(peer.address, 1, None, b"\x01")
    assert peer.commands(1) == [b"\x01\x03\x01"] * 2
    assert log.having(f"viVod-IP: send timeout ({peer.address}): 010301")
    assert drv.hasConnectionError(peer.address) is True
    assert drv.lastConnTime[peer.address] > 0


def test_one_attempt_logs_nothing_and_sets_no_connection_error(base, net, log):  # noqa: F811
    peer = net.master(2, fault=Fault("silence"))
    drv = base(timeout=0.05)
    with pytest.raises(socket.timeout):
        drv._writeCmdEx(peer.address, 1, None, b"\x01", retries=1)
    assert len(peer.commands(1)) == 1
    assert not log.having("send timeout")
    assert drv.hasConnectionError(peer.address) is not True


def test_answer_to_the_second_attempt_counts_one_repeat(base, net):  # noqa: F811
    answered = []

    def fault(data):
        answered.append(data)
        return Fault("silence") if len(answered) == 1 else Fault()

    peer = net.master(2, fault=fault)
    drv = base(timeout=0.1, receiveRetries=1)
    stat = Stat()
    assert drv._readCmdStr(peer.address, 0x21, stat) == "Wi-Fi Master"
    assert stat.sendRepeats.samples == [1]
    assert stat.sendReceiveDuration.samples[0] >= 0.1
    assert stat.receiveRepeats.samples == [0]
    assert drv.hasConnectionError(peer.address) is False


def test_process_data_streamed_meanwhile_does_not_stretch_the_wait(base, net):  # noqa: F811
    # silent to every request while its process data keeps coming every 20 ms: each datagram used
    # to start the receive time-out anew, so the call (and the family's lock) never came back
    peer = net.master(2, fault=lambda data: Fault("silence") if data[0] == 0x08 else Fault(), pd_period=0.02)
    other = net.master(3)
    drv = base(timeout=0.2, sendRetries=2, receiveRetries=2)
    registered(drv, peer)
    assert isinstance(ended(lambda: drv._writeCmdEx(peer.address, 0x08, None, b"\x98")), socket.timeout)
    assert len(peer.commands(0x08)) == 2
    assert drv.hasConnectionError(peer.address) is True
    assert peer.address in drv._pdIn  # the samples met on the way were kept
    assert drv._udp.gettimeout() == pytest.approx(0.2)
    assert drv._readCmdStr(other.address, 0x21, None) == "Wi-Fi Master"


def test_send_error_is_not_repeated(base, net, monkeypatch):  # noqa: F811
    drv = base()
    sent = []

    class Failing:
        def __init__(self, sock):
            self._sock = sock

        def __getattr__(self, name):
            return getattr(self._sock, name)

        def sendto(self, data, to):
            sent.append(data)
            raise OSError(101, "Network is unreachable")

    monkeypatch.setattr(drv, "_udp", Failing(drv._udp))
    with pytest.raises(OSError):
        drv._writeCmdEx("127.0.0.9", 0x20, None)
    assert len(sent) == 1 and drv._hasConnErr["127.0.0.9"] is True
    with pytest.raises(OSError):
        drv._send("", b"\x20\x02")
    assert "" not in drv._hasConnErr


def test_no_attempt_is_refused(base):  # noqa: F811
    drv = base()
    with pytest.raises(Tessaly.DriverException):
        drv._writeCmdEx("127.0.0.2", 0x20, None, retries=0)
    with pytest.raises(Tessaly.DriverException):
        drv._rcv("127.0.0.2", None, 0x20, retries=0)


def test_master_error_code_and_isdu_errors(base, net):  # noqa: F811
    peer = net.master(2, model=ViVodModel(errors={0x20: 1}))
    drv = base()
    with pytest.raises(Tessaly.DriverException, match="^Failed command 0x20: error 0x1$"):
        drv._writeCmd(peer.address, 0x20, None)
    isdu = bytes.fromhex("e70300010000")
    with pytest.raises(Tessaly.IOLinkException) as info:
        drv._writeCmdEx(peer.address, 4, None, isdu, rwIsdu=(999, 0, None))
    assert info.value.code == 0x8011


# ------------------------------------------------------------------ the dispatcher

def test_replies_of_other_masters_met_during_a_wait_answer_none_of_their_requests(base, net):  # noqa: F811
    """While A is awaited, B sends two replies nobody asked for (late answers: one request at a time is
    out). Kept for B's next wait, one failed A's call ("got second data from another address") and was
    lost, and the other was taken, unchecked, as the answer to B's next request."""
    a = net.master(2, fault=Fault("late", delay=0.1))
    b = net.master(3)
    drv = base(timeout=0.5)
    registered(drv, b)
    a.host_addr = b.host_addr

    def chatter(data, sender):
        if data[0] == 0x21:  # while A is awaited, B sends two replies nobody asked for
            b.send(reply(0x22, b"old"))
            b.send(reply(0x24, b"9.9"))
        return a.model.answer(data)

    a.fake.handler = chatter
    assert drv._readCmdStr(a.address, 0x21, None) == "Wi-Fi Master"
    assert drv._readCmdStr(b.address, 0x24, None) == "1.0.7"  # B's own answer
    assert drv._readCmdStr(b.address, 0x22, None) == "viVod"
    assert drv._readBuffer == {}


def test_frames_of_unknown_senders_are_not_kept(base, net):  # noqa: F811
    a = net.master(2, fault=Fault("late", delay=0.05))
    stranger = net.master(4)
    drv = base()
    stranger.host_addr = None

    def chatter(data, sender):
        stranger.fake.send(reply(0x22, b"x"), sender)
        stranger.fake.send(unasked(3, b"\x01"), sender)
        return a.model.answer(data)

    a.fake.handler = chatter
    assert drv._readCmdStr(a.address, 0x21, None) == "Wi-Fi Master"
    assert stranger.address not in drv._readBuffer and stranger.address not in drv._pdIn


def test_events_and_process_data_of_every_master_are_handled_as_they_arrive(base, net, log):  # noqa: F811
    """Also event frames too short to decode, of this master or another one: they ended the wait with the
    decoding error, and the read failed though its own answer came right after."""
    a = net.master(2, fault=Fault("late", delay=0.05))
    b = net.master(3)
    drv = base()
    registered(drv, a)
    registered(drv, b)

    def chatter(data, sender):
        if data[0] == 0x22:
            b.send(short_event(5))
            b.send(unasked(3, b"\xbe\xef"))
            a.fake.send(device_event(0x4000), sender)
            a.fake.send(b"", sender)
            a.fake.send(b"\x03\x00", sender)  # too short for its length byte
            b.send(bytes.fromhex("0700000002000303"))  # two of the six data bytes of an event
            a.fake.send(bytes.fromhex("05000000"), sender)  # no length byte
        return a.model.answer(data)

    a.fake.handler = chatter
    assert drv._readCmdStr(a.address, 0x22, None) == "viVod"
    assert len(log.having("event dropped")) == 2
    assert drv.getLostDeviceInfo(b.address, 0) is True
    assert drv._pdIn[b.address] == b"\xbe\xef"
    assert drv.eventCounters[a.address] == {0: 1}
    assert b.address not in drv._readBuffer
    b.send(short_event(0x99))
    assert drv._readCmdStr(b.address, 0x21, None) == "Wi-Fi Master"
    assert drv.getLostDeviceInfo(b.address, 0) is False


@pytest.mark.parametrize("late, asked, answer", [
    (reply(0x01, b"\xee"), (1, b"\x02"), reply(0x01, PAGE1[2:])),  # a page reply carries no address
    (reply(0x04, b"old", 0, 64, 0), (4, bytes.fromhex("400000010000")), reply(0x04, b"\x01\x2c", 0, 64, 0)),
])
def test_late_replies_are_dropped_before_a_request(base, net, late, asked, answer):  # noqa: F811
    peer = net.master(2)
    other = net.master(3, fault=Fault("late", delay=0.05))
    drv = base()
    registered(drv, peer)
    cmd, value = asked
    # a late answer to an earlier request waits on the socket
    peer.send(late)
    assert select.select([drv._udp], [], [], 5)[0]
    assert drv._writeCmdEx(peer.address, cmd, None, value) == answer
    # one that came while another master was served
    other.fake.handler = lambda data, sender: (peer.send(late), other.model.answer(data))[1]
    drv._readCmdStr(other.address, 0x21, None)
    assert drv._writeCmdEx(peer.address, cmd, None, value) == answer


def test_a_late_answer_to_a_request_that_timed_out_answers_no_later_request(base, net):  # noqa: F811
    """A page answer names no page: one that came after its request had timed out was the next page
    read's value."""
    answered = []

    def fault(data):
        answered.append(data)
        return Fault("late", delay=0.15) if len(answered) == 2 else Fault()

    peer = net.master(2, fault=fault)
    drv = base(timeout=0.1, sendRetries=1, receiveRetries=1)
    second = drv._writeCmdEx(peer.address, 1, None, b"\x04")
    with pytest.raises(socket.timeout):
        drv._writeCmdEx(peer.address, 1, None, b"\x00")
    assert drv._writeCmdEx(peer.address, 1, None, b"\x04") == second
    assert drv._writeCmdEx(peer.address, 1, None, b"\x00") != second


def test_an_answer_taken_in_a_later_attempt_leaves_the_other_sends_answer_owed(base, net):  # noqa: F811
    """Slow once: the first send is answered 0.75 s late, in the second attempt, whose own answer comes
    after it and was the next read's value."""
    sends = []

    def slow_once(data):  # runs once the answer to `data` is built
        if data[:1] == b"\x21":
            sends.append(data)
            if len(sends) == 1:
                return Fault("late", delay=0.75)
            if len(sends) == 2:
                peer.model.product = "second"
                return Fault("late", delay=0.05)
        return Fault()

    peer = net.master(2, fault=slow_once)
    drv = base(timeout=0.5, sendRetries=2, receiveRetries=1)
    assert drv._readCmdStr(peer.address, 0x21, None) == "Wi-Fi Master"
    assert drv._readCmdStr(peer.address, 0x21, None) == "second"
    assert len(sends) == 3


def test_a_wrong_echo_is_logged_and_the_wait_goes_on(base, net, log):  # noqa: F811
    peer = net.master(2, fault=Fault("silence"))
    drv = base(timeout=0.1, sendRetries=1, receiveRetries=1)
    peer.fake.handler = lambda data, sender: (peer.fake.send(reply(0x21, b"x"), sender), None)[1]
    with pytest.raises(socket.timeout):
        drv._writeCmdEx(peer.address, 0x20, None, retries=1)
    assert log.having("Invalid data index: 0x21. Expected 0x20")


def test_filler_ends_only_a_process_data_request(base, net):  # noqa: F811
    peer = net.master(2)
    drv = base(timeout=0.1)
    peer.fake.handler = lambda data, sender: (
        b"0" if data[0] == 0x30 else (peer.fake.send(b"0", sender), peer.model.answer(data))[1])
    assert drv._writeCmdEx(peer.address, 0x30, None, retries=1) == b"0"
    assert drv._readCmdStr(peer.address, 0x21, None) == "Wi-Fi Master"


def test_process_data_is_handled_before_the_request_shortcut(base, net):  # noqa: F811
    # Taken as the answer to the process-data request and dropped with it, the sample the request
    # asked for was lost to the stream.
    peer = net.master(2)
    drv = base()
    drv._streamDiscard[peer.address] = 0
    drv._pdSampleTimeMs[peer.address] = 250
    drv._pdStreamBuffer[peer.address] = queue.Queue()
    peer.fake.handler = lambda data, sender: unasked(3, b"\x01\x02")
    frame = drv._writeCmdEx(peer.address, 0x30, None, noLock=True, retries=1)
    assert frame == unasked(3, b"\x01\x02")
    assert drv._pdStreamBuffer[peer.address].get_nowait() == b"\x01\x02"


@pytest.mark.parametrize("period, kept", [(250, [1, 2, 3, 4, 5]), (500, [1, 3, 5]), (600, [1, 3, 5]),
                                          (1000, [1, 5]), (100, [1, 2, 3, 4, 5])])
def test_stream_keeps_one_frame_per_sample_time(base, net, period, kept):  # noqa: F811
    peer = net.master(2)
    drv = base(timeout=0.05)
    registered(drv, peer)
    drv._streamDiscard[peer.address] = 0
    drv._pdSampleTimeMs[peer.address] = period
    got = []
    for i in range(1, 6):
        peer.send(unasked(3, bytes([i])))
        got.append(drv._rcv(peer.address, None, None, readStream=True, retries=1))
    assert [g[0] for g in got if g] == kept
    assert all(g == b"" for g in got if not g)


def test_a_stream_read_of_a_master_that_does_not_stream_only_caches_its_samples(base, net):  # noqa: F811
    peer = net.master(2)
    drv = base(timeout=0.05)
    registered(drv, peer)
    peer.send(unasked(3, b"\x01\x02"))
    assert select.select([drv._udp], [], [], 5)[0]
    with pytest.raises(socket.timeout):
        drv._rcv(peer.address, None, None, readStream=True, retries=1)
    assert drv._pdIn[peer.address] == b"\x01\x02"


def test_empty_address_takes_every_sender(base, net):  # noqa: F811
    peer = net.master(2)
    drv = base(timeout=0.1)
    peer.fake.send(reply(0x21, b"any"), ("127.0.0.1", drv._udp.getsockname()[1]))
    assert drv._rcv("", None, 0x21, retries=1) == reply(0x21, b"any")
    assert drv._readBuffer == {}


@pytest.mark.parametrize("fault, first", [
    (Fault("duplicate"), "Wi-Fi Master"),
    (Fault("late", delay=0.05), "Wi-Fi Master"),
    (Fault("truncated"), "Wi-Fi Maste"),  # a cut text is the bytes that came
    (Fault("truncated", at=5), Tessaly.InvalidDataException),  # no payload length: refused
    (Fault("garbage"), socket.timeout),
])
def test_harness_faults(base, net, fault, first):  # noqa: F811
    peer = net.master(2, fault=lambda data: fault if data[0] == 0x21 else Fault())
    drv = base(timeout=0.1, sendRetries=2, receiveRetries=1)
    if isinstance(first, str):
        assert drv._readCmdStr(peer.address, 0x21, None) == first
    else:
        with pytest.raises(first):
            drv._readCmdStr(peer.address, 0x21, None)
    # whatever the fault left behind is not taken for the next reply
    assert drv._readCmdStr(peer.address, 0x22, None) == "viVod"


def test_an_own_cut_isdu_answer_is_logged_and_waited_past(base, net, log):  # noqa: F811
    cut = Fault("truncated")
    peer = net.master(2, fault=lambda data: cut if data[0] == 4 and not cut.taken.is_set() else Fault())
    drv = base(timeout=0.1)
    read16 = bytes.fromhex("100000010000")
    assert drv._writeCmdEx(peer.address, 4, None, read16, rwIsdu=(16, 0, None)) == b"viVod\x00"
    assert len(peer.commands(4)) == 2  # the answer to the request sent again
    assert log.having("Invalid data received: frame of 13 bytes is cut in its 6-byte payload")
    # answers that stay cut end the read with the time-out after the send attempts
    peer.fake.fault = lambda data: Fault("truncated") if data[0] == 4 else Fault()
    with pytest.raises(socket.timeout):
        drv._writeCmdEx(peer.address, 4, None, read16, rwIsdu=(16, 0, None))
    assert len(peer.commands(4)) == 2 + 3
    peer.fake.fault = Fault()
    assert drv._readCmdStr(peer.address, 0x22, None) == "viVod"


def test_a_cut_process_data_frame_is_not_taken_for_a_sample(base, net):  # noqa: F811
    peer = net.master(2)
    drv = base()
    registered(drv, peer)
    peer.send(unasked(3, b"\x12\x34"))
    peer.send(unasked(3, b"\x56\x78")[:-1])
    assert drv._readCmdStr(peer.address, 0x21, None) == "Wi-Fi Master"
    assert drv._pdIn[peer.address] == b"\x12\x34"
