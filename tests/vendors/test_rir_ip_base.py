"""RirIpBaseDriver against fake masters on loopback UDP: construction and options, the exchange with its
retries and the sorting of datagrams (parked, foreign, late, events, streams), the reply check, the
master information and the event poll."""
import queue
import select
import socket
import time

import pytest

from peers.faults import Fault, FaultPlan
from peers.rir_ip import MASTER_PORT, event_telegram, frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_ip_world import TIMEOUT, dropped, known, logged

INFO = bytes.fromhex("0500026700")


def until(condition, timeout=5.0):
    """Waits, bounded, until the driver shows it has read what a fake sent; a fake's hook calls it
    before the answer leaves, so that datagram surely came first."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.002)


def waiting(sock):
    """Whether a datagram waits on the driver's socket (bounded wait)."""
    return bool(select.select([sock], [], [], 5)[0])


# ------------------------------------------------------------------ construction and options


def test_one_base_driver_per_process_on_port_2000(rir_ip_base):
    assert rir_ip_base._udp.getsockname()[1] == 2000
    assert (rir_ip_base._udpport, rir_ip_base._sendRetries, rir_ip_base._recvRetries, rir_ip_base._discoverRetries) == (1999, 4, 2, 3)
    assert rir_ip_base._httpTimeout == 5.0
    assert rir_ip_base.getDriverInfo() == {"name": "RIR-IP", "version": "1.6.11", "build": "0008", "date": "2024/03/14"}
    with pytest.raises(Tessaly.DriverException, match="^RIR-IP already active.$"):
        corvane.RirIpBaseDriver(options={"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}})
    rir_ip_base.close()
    rir_ip_base.close()
    assert rir_ip_base._udp is None and not rir_ip_base.isValid()
    again = corvane.RirIpBaseDriver(options={"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}})
    again.close()


def test_a_failing_option_step_leaves_no_socket_bound(rir_log, monkeypatch):
    def no_interfaces(self, options):
        raise Tessaly.DriverException("no interfaces")

    monkeypatch.setattr(corvane.RirIpBaseDriver, "refreshOptions", no_interfaces)
    with pytest.raises(Tessaly.DriverException, match="no interfaces"):
        corvane.RirIpBaseDriver()
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind(("", 2000))  # free again
    finally:
        probe.close()
    assert not fw.IoddBaseDriver.commonDrivers.checkBaseDriverActive(corvane.RirIpBaseDriver)


@pytest.mark.parametrize("value, stored", [(0, 1), (-4, 1), ("5", 5), (2.7, 2)])
def test_discover_retries_option(rir_ip_base, value, stored):
    rir_ip_base.refreshOptions({"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}, "discoverRetries": value})
    assert rir_ip_base._discoverRetries == stored


def test_timeout_option_reaches_the_open_socket(rir_ip_base):
    rir_ip_base.refreshOptions({"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}, "timeout": 0.5})
    assert rir_ip_base._udpTimeout == 0.5 and rir_ip_base._udp.gettimeout() == 0.5


# ------------------------------------------------------------------ the exchange


def test_master_information_decoded_and_the_address_recorded(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    info = rir_ip_base.getMasterInfo(peer.host, None)
    assert list(info) == ["Address", "Vendor ID", "Device ID", "Vendor Name", "Product Name", "Product Code",
                          "Firmware Version", "Stack Version"]
    assert (info["Address"], info["Vendor ID"], info["Device ID"]) == (peer.host, 0x1234, 0x11)
    assert (info["Firmware Version"], info["Stack Version"]) == ("1.6.2", "1.2.3")
    assert peer.requests() == [INFO]
    assert rir_ip_base.hasConnectionError(peer.host) is False


@pytest.mark.parametrize("data", [bytes(14), b""])
def test_a_short_master_record_is_a_master_error(data):
    with pytest.raises(Tessaly.MasterException):
        corvane.RirIpBaseDriver._getMasterInfo(data, "127.0.0.1")


@pytest.mark.parametrize("firmware, stack", [(b"\xff62", b"123"), (b"162", b"1\xc32")])
def test_a_master_record_whose_version_is_not_utf8_fails_with_the_decoding_error(firmware, stack):
    with pytest.raises(UnicodeDecodeError):
        corvane.RirIpBaseDriver._getMasterInfo(firmware + bytes(3) + bytes.fromhex("1234000011") + stack + b"\x00",
                                               "a")


def test_a_silent_master_gets_four_sends_and_a_timeout(rir_ip_base, rir_ip_net, rir_log):
    peer = rir_ip_net.add(5)
    peer.model.silent.add(0x67)
    rir_ip_base._recvRetries = 1  # one receive time-out a send is enough to count the sends
    with pytest.raises(TimeoutError):
        rir_ip_base._sendRIR(peer.host, INFO, None)
    assert peer.requests() == [INFO] * 4
    assert rir_ip_base.hasConnectionError(peer.host) is True
    assert logged(rir_log, "DEBUG: ", f"RIR-IP: send timeout ({peer.host}): 0500026700")


@pytest.mark.parametrize("traffic", ["events of the silent master", "a neighbour's stream"])
def test_unasked_traffic_does_not_stretch_a_silent_masters_wait(rir_ip_base, rir_ip_net, traffic):
    silent, neighbour = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, silent, neighbour)
    silent.model.silent.add(0x67)
    asked = len(silent.requests())
    if traffic == "a neighbour's stream":
        rir_ip_base._pdStreamBuffer[neighbour.host] = queue.Queue()
        sender, stop = neighbour.keep_sending(frame(0x20, 1, b"\x01\x02"), every=TIMEOUT / 5)
    else:
        sender, stop = silent.keep_sending(event_telegram(1, 0x1800), every=TIMEOUT / 5)
    try:
        with pytest.raises(TimeoutError):
            rir_ip_base._sendRIR(silent.host, INFO, None)
        # Ended by its own time-outs, while the traffic still went on (it lasts far longer).
        assert sender.is_alive()
    finally:
        stop.set()
    assert silent.requests()[asked:] == [INFO] * rir_ip_base._sendRetries
    assert rir_ip_base.hasConnectionError(silent.host) is True
    assert not rir_ip_base._threadLock.locked()


def timed_out_beside_a_neighbour(base, net):
    """(silent master, neighbour), both known; the silent master's information request has timed out."""
    silent, neighbour = net.add(5), net.add(6)
    known(base, silent, neighbour)
    silent.model.silent.add(0x67)
    base._recvRetries = 1
    with pytest.raises(TimeoutError):
        base._sendRIR(silent.host, INFO, None)
    return silent, neighbour


def test_any_datagram_during_a_receive_clears_the_connection_error_until_the_time_out(rir_ip_base, rir_ip_net):
    """The flag says whether the family's socket hears anything while it waits for the master: a
    neighbour's telegram clears it, the silent master's own time-out sets it again."""
    silent, neighbour = timed_out_beside_a_neighbour(rir_ip_base, rir_ip_net)
    flags = []  # the silent master's flag when the receive files the neighbour's stream telegram

    class Filed(queue.Queue):
        def put(self, item, *args, **kwargs):
            flags.append(rir_ip_base.hasConnectionError(silent.host))
            super().put(item, *args, **kwargs)

    rir_ip_base._pdStreamBuffer[neighbour.host] = Filed()
    asked = len(silent.requests())
    silent.model.silent.discard(0x67)  # still silent, but each request brings a neighbour's telegram
    silent.model.reply_override[0x67] = lambda request: (neighbour.push(frame(0x20, 1, b"\x01\x02")), None)[1]
    with pytest.raises(TimeoutError):
        rir_ip_base._sendRIR(silent.host, INFO, None)
    assert len(silent.requests()) > asked and flags and not any(flags), flags
    assert rir_ip_base.hasConnectionError(silent.host) is True


def test_a_neighbours_short_datagram_ends_the_receive_with_the_flag_cleared(rir_ip_base, rir_ip_net):
    silent, neighbour = timed_out_beside_a_neighbour(rir_ip_base, rir_ip_net)
    assert rir_ip_base.hasConnectionError(silent.host) is True
    silent.model.silent.discard(0x67)
    silent.model.reply_override[0x67] = lambda request: (neighbour.push(b"\x03\x00\x02"), None)[1]
    with pytest.raises(Tessaly.DriverException, match=r"^Invalid data received: b'\\x03\\x00\\x02'$"):
        rir_ip_base._sendRIR(silent.host, INFO, None)
    assert rir_ip_base.hasConnectionError(silent.host) is False


class Stat:
    def __init__(self):
        for name in ("receiveDuration", "receiveRepeats", "sendReceiveDuration", "sendRepeats"):
            setattr(self, name, Samples())


class Samples(list):
    def add(self, value):
        self.append(value)


def test_an_answer_after_one_timeout_counts_one_receive_repeat(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5, fault=Fault("late", delay=TIMEOUT * 1.5))
    stat = Stat()
    rir_ip_base._sendRIR(peer.host, INFO, stat)
    assert stat.sendRepeats == [0] and stat.receiveRepeats == [1]
    assert len(stat.sendReceiveDuration) == 1 and stat.sendReceiveDuration[0] >= TIMEOUT


def test_an_answer_from_another_known_master_is_parked_and_checked_when_taken(rir_ip_base, rir_ip_net):
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, a, b)
    a.model.reply_override[0x67] = lambda req: (b.push(frame(0x67, 0, b"B" * 15)),
                                                until(lambda: b.host in rir_ip_base._readBuffer),
                                                frame(0x67, 0, b"A" * 15))[2]
    assert rir_ip_base._sendRIR(a.host, INFO, None) == frame(0x67, 0, b"A" * 15)
    assert b.host in rir_ip_base._readBuffer
    # The parked answer came before B's blink went out, so it answers no request of B's: it is dropped
    # and B's own answer is taken.
    assert rir_ip_base._processRIR(b.host, "0500029800", None) == (b"\x00", 0x98, 0)
    assert b.host not in rir_ip_base._readBuffer


def test_datagrams_of_no_master_are_dropped_and_change_nothing(rir_ip_base, rir_ip_net, rir_log):
    """Kept for a sender that is no master, a parked answer stayed for good (no exchange takes it) and
    any host could grow the event buffers by one address per datagram."""
    a, stranger = rir_ip_net.add(5), rir_ip_net.add(9)
    known(rir_ip_base, a)
    a.model.reply_override[0x67] = lambda req: (
        stranger.push(frame(0x67, 0, b"S" * 15)),
        stranger.push(event_telegram(1, 0x1800)),
        until(lambda: dropped(rir_log, stranger.host) == 2),
        frame(0x67, 0, b"A" * 15))[3]
    assert rir_ip_base._sendRIR(a.host, INFO, None) == frame(0x67, 0, b"A" * 15)
    assert stranger.host not in rir_ip_base._readBuffer and stranger.host not in rir_ip_base.events
    assert dropped(rir_log, stranger.host) == 2


def test_a_second_answer_of_another_master_ends_the_exchange_with_a_plain_exception(rir_ip_base, rir_ip_net):
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, a, b)
    first, second = frame(0x67, 0, b"1" * 15), frame(0x67, 0, b"2" * 15)

    def two_from_b(req):
        b.push(first)
        b.push(second)
        return None

    a.model.reply_override[0x67] = two_from_b
    asked = len(a.requests())
    with pytest.raises(Exception) as caught:
        rir_ip_base._sendRIR(a.host, INFO, None)
    assert type(caught.value) is Exception
    assert str(caught.value) == f"RIR-IP: {a.host} got second data from another address {b.host}: 0x{second.hex()}"
    assert len(a.requests()) == asked + 1  # no further attempt
    assert rir_ip_base._readBuffer[b.host] == first


def test_two_answers_of_another_master_waiting_before_the_request_fail_it_once_it_is_sent(rir_ip_base, rir_ip_net):
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, a, b)
    first, second = frame(0x67, 0, b"1" * 15), frame(0x67, 0, b"2" * 15)
    b.push(first)
    b.push(second)
    assert waiting(rir_ip_base._udp)
    asked = len(a.requests())
    with pytest.raises(Exception, match="got second data from another address") as caught:
        rir_ip_base._sendRIR(a.host, INFO, None)
    assert type(caught.value) is Exception
    assert a.wait_requests(asked + 1)[asked:] == [INFO]  # the request went out first
    assert rir_ip_base._readBuffer[b.host] == first


def test_the_answer_owed_after_a_second_answer_of_another_master_is_not_the_next_ones(rir_ip_base, rir_ip_net, rir_log):
    """The exchange that met a second parked answer of another master had sent its request: that
    answer is still owed, and when it comes only behind the next request it must not pass for that
    request's answer."""
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, a, b)
    old, new = frame(0x67, 0, b"O" * 15), frame(0x67, 0, b"N" * 15)
    answers = iter([old, new])

    def answer(req):
        reply = next(answers)
        if reply is old:
            b.push(frame(0x67, 0, b"1" * 15))
            b.push(frame(0x67, 0, b"2" * 15))
        return reply

    a.model.reply_override[0x67] = answer
    held = Fault("held")
    a.fake.fault = FaultPlan()
    a.fake.fault.plan(held, Fault(ahead=held))
    with pytest.raises(Exception, match="got second data from another address") as caught:
        rir_ip_base._sendRIR(a.host, INFO, None)
    assert type(caught.value) is Exception
    assert held.written.wait(5) and held.kept == [old]  # nothing of A's came before the next request
    assert rir_ip_base._sendRIR(a.host, INFO, None) == new
    assert dropped(rir_log, a.host) == 1


def test_a_late_answer_is_never_the_answer_to_the_next_request(rir_ip_base, rir_ip_net, rir_log):
    peer = rir_ip_net.add(5, fault=Fault("duplicate"))
    rir_ip_base._sendRIR(peer.host, INFO, None)
    assert waiting(rir_ip_base._udp)  # the copy of the 0x67 answer
    assert rir_ip_base._processRIR(peer.host, "0500029800", None)[1] == 0x98
    assert dropped(rir_log, peer.host) == 1


def test_events_waiting_before_a_request_are_filed_not_dropped(rir_ip_base, rir_ip_net, rir_log):
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    peer.push(event_telegram(2, 0x1800))
    assert waiting(rir_ip_base._udp)
    assert rir_ip_base._processRIR(peer.host, "0500029800", None)[1] == 0x98
    assert rir_ip_base.events[peer.host][2][0][0] == 0x1800
    assert not dropped(rir_log, peer.host)


def test_a_short_datagram_is_refused_without_retry(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    peer.model.reply_override[0x67] = lambda req: b"\x03\x00\x02"
    with pytest.raises(Tessaly.DriverException, match=r"^Invalid data received: b'\\x03\\x00\\x02'$"):
        rir_ip_base._sendRIR(peer.host, INFO, None)
    assert len(peer.requests()) == 1


def test_event_telegrams_before_the_answer_are_filed(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    peer.model.reply_override[0x67] = lambda req: (
        peer.push(event_telegram(2, 0x1800)), until(lambda: rir_ip_base.events.get(peer.host, {}).get(2)),
        frame(0x67, 0, bytes(15)))[2]
    rir_ip_base._sendRIR(peer.host, INFO, None)
    assert rir_ip_base.events[peer.host][2][0][0] == 0x1800


# ------------------------------------------------------------------ reply check


@pytest.mark.parametrize("request_hex, answer_hex, kind, message", [
    ("0500026700", "060002020005", Tessaly.DriverException, "Unexpected master error code {}: 5"),
    ("0800020201400000", "090002820180110000", Tessaly.IOLinkException, None),
    ("0800020201400000", "0500028201", Tessaly.DriverException, "Unexpected response {}: 82.01"),
    ("0500026700", "04000282", Tessaly.DriverException, "Unexpected response {}: 82"),  # a refusal without port
    ("0500026700", "0500036700", Tessaly.DriverException, "Invalid data format: 05.00.03.67.00"),
    ("0500026700", "0800026700", Tessaly.DriverException, "Wrong data length: 5/8 Bytes"),
])
def test_refused_and_malformed_answers(rir_ip_base, rir_ip_net, request_hex, answer_hex, kind, message):
    peer = rir_ip_net.add(5)
    req = bytes.fromhex(request_hex)
    peer.model.reply_override[req[3]] = lambda r: bytes.fromhex(answer_hex)
    with pytest.raises(kind) as info:
        rir_ip_base._processRIR(peer.host, request_hex, None, 0x09 if req[3] == 2 else None)
    if message:
        assert info.value.message == message.format(peer.host)
    else:
        assert info.value.code == 0x8011


def test_refusal_as_a_triple_and_errstr(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    peer.model.reply_override[0x67] = lambda r: bytes.fromhex("060002020005")
    assert rir_ip_base._processRIR(peer.host, INFO, None, raiseErr=False) == (None, b"\x02\x00\x05", None)
    peer.model.reply_override[0x67] = lambda r: bytes.fromhex("04000205")
    assert rir_ip_base._processRIR(peer.host, INFO, None, raiseErr=False) == (None, b"\x05", None)
    with pytest.raises(Tessaly.DriverException, match="^mine$"):
        rir_ip_base._processRIR(peer.host, INFO, None, errStr="mine")


def test_a_confirmation_code_text_without_a_byte_is_refused_before_sending(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    with pytest.raises(IndexError, match="^Empty confirmation code"):
        rir_ip_base._processRIR(peer.host, INFO, None, confCode="")
    assert peer.requests() == []
    assert rir_ip_base._processRIR(peer.host, INFO, None, confCode="67")[1] == 0x67


def test_longer_answers_and_code_collections(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    peer.model.reply_override[0x67] = lambda r: bytes.fromhex("0500026800AABB")
    assert rir_ip_base._processRIR(peer.host, INFO, None, confCode=(0x67, 0x68)) == (b"\xaa\xbb", 0x68, 0)


# ------------------------------------------------------------------ events and streams


def test_event_poll_files_events_and_counts_as_activity(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    peer.model.reply_override[0x67] = lambda r: (
        peer.push(event_telegram(1, 0x1801)), until(lambda: rir_ip_base.events.get(peer.host, {}).get(1)),
        frame(0x67, 0, bytes(15)))[2]
    rir_ip_base._lastEventCheckTime = time.time() - 2
    before, polls = rir_ip_base.lastConnTime[peer.host], len(peer.requests(0x67))
    assert rir_ip_base.getStatusEventAvailable(peer.host, None, 3) == [False, True, False]
    assert rir_ip_base.lastConnTime[peer.host] > before
    port, record = rir_ip_base.readEvent(peer.host, 1)
    assert port == 1 and record[0] == 0x1801
    assert len(peer.requests(0x67)) == polls + 1  # the second read came within a second: no poll
    rir_ip_base._eventCheckDisabled = 1
    rir_ip_base._lastEventCheckTime = time.time() - 2
    assert rir_ip_base.readEvent(peer.host) == (None, None)
    assert len(peer.requests(0x67)) == polls + 1


def test_a_due_event_check_without_address_fails_at_the_send(rir_ip_base, rir_ip_net):
    """The poll goes to the address it is given; with none there is no master to ask (nor its
    statistics to take)."""
    peer = rir_ip_net.add(5)
    rir_ip_base._lastEventCheckTime = time.time() - 2
    with pytest.raises((AttributeError, TypeError)):
        rir_ip_base._checkUpdateEvents()
    assert None in rir_ip_base.lastConnTime  # noted before the send, as for any poll
    assert peer.requests() == []


def test_an_unexpected_stream_is_stopped_after_the_exchange(rir_ip_base, rir_ip_net, rir_log):
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    peer.model.reply_override[0x67] = lambda r: (
        peer.push(frame(0x20, 3, b"\x01\x02")), until(lambda: peer.host in rir_ip_base._pdUnknownStreams),
        frame(0x67, 0, bytes(15)))[2]
    rir_ip_base._sendRIR(peer.host, INFO, None)
    assert peer.requests(0x1E) == [bytes.fromhex("0500021E03")]
    assert rir_ip_base._pdUnknownStreams == {}
    assert logged(rir_log, "INFO: ", f"Unexpected streaming detected at {peer.host} port 3")


def test_a_stream_telegram_without_port_byte_does_not_fail_the_exchange(rir_ip_base, rir_ip_net, rir_log):
    """Its port byte read to mark the stream for a stop, a cut stream telegram failed the exchange it
    came in (IndexError), although the answer came behind it."""
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    peer.model.reply_override[0x67] = lambda r: (
        peer.push(bytes.fromhex("04000220")), until(lambda: dropped(rir_log, peer.host)),
        frame(0x67, 0, bytes(15)))[2]
    assert rir_ip_base._sendRIR(peer.host, INFO, None) == frame(0x67, 0, bytes(15))
    assert rir_ip_base._pdUnknownStreams == {} and dropped(rir_log, peer.host) == 1
    assert peer.requests(0x1E) == []


def test_a_failing_stream_stop_does_not_fail_the_exchange(rir_ip_base, rir_ip_net, rir_log):
    """An exchange that had its answer failed when the stop went unconfirmed, and so did every later
    exchange of every master of the family, which tries the stop again."""
    peer, other = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, peer, other)
    peer.model.silent.add(0x1E)
    peer.model.reply_override[0x67] = lambda r: (
        peer.push(frame(0x20, 2, b"\x01")), until(lambda: peer.host in rir_ip_base._pdUnknownStreams),
        frame(0x67, 0, bytes(15)))[2]
    assert rir_ip_base._sendRIR(peer.host, INFO, None) == frame(0x67, 0, bytes(15))
    assert rir_ip_base._pdUnknownStreams == {peer.host: 2}  # tried again after the next exchange
    assert logged(rir_log, "WARNING: ", "failed to stop unexpected streaming")
    assert rir_ip_base._processRIR(other.host, "0500029800", None)[1] == 0x98
    assert len(peer.requests(0x1E)) == 2 and rir_ip_base._pdUnknownStreams == {peer.host: 2}


def test_a_stop_the_master_never_confirms_does_not_hold_the_socket(rir_ip_base, rir_ip_net, rir_log):
    """Waiting for the confirmation of the stop among the master's other answers, the exchange held the
    family's socket for as long as the master went on answering."""
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    senders = []
    peer.model.reply_override[0x1E] = lambda r: (senders.append(peer.keep_sending(frame(0x67, 0, bytes(15)),
                                                                                 every=0.001, count=20000)),
                                                 None)[1]
    peer.model.reply_override[0x67] = lambda r: (
        peer.push(frame(0x20, 2, b"\x01")), until(lambda: peer.host in rir_ip_base._pdUnknownStreams),
        frame(0x67, 0, bytes(15)))[2]
    try:
        assert rir_ip_base._sendRIR(peer.host, INFO, None) == frame(0x67, 0, bytes(15))
        assert senders and senders[0][0].is_alive()  # the master still answers
    finally:
        for _, stop in senders:
            stop.set()
    assert logged(rir_log, "WARNING: ", "did not confirm the stop of its stream")
    assert not rir_ip_base._threadLock.locked()


def test_a_stream_reader_gets_only_its_own_masters_telegrams(rir_ip_base, rir_ip_net):
    """Returned to whichever master's stream read was waiting, another master's samples were recorded
    as that master's."""
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    known(rir_ip_base, a, b)
    rir_ip_base._pdStreamBuffer[b.host] = queue.Queue()
    b.push(frame(0x20, 1, b"\xbb"))
    a.push(frame(0x20, 1, b"\xaa"))
    data, sender = rir_ip_base._recvRIR(a.host, None, True)
    assert (data, sender) == (frame(0x20, 1, b"\xaa"), a.host)
    assert rir_ip_base._pdStreamBuffer[b.host].get_nowait() == frame(0x20, 1, b"\xbb")


def test_stop_telegram_and_its_port_range(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    rir_ip_base._streamProcessDataStopCmd(peer.host, 3)
    with pytest.raises(OverflowError):
        rir_ip_base._streamProcessDataStopCmd(peer.host, 256)
    assert peer.wait_requests(1) == [bytes.fromhex("0500021E03")]


def test_hex_text_is_sent_as_bytes(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    rir_ip_base._sendTMGdata(peer.host, "0500026700")
    assert peer.wait_requests(1) == [INFO]
