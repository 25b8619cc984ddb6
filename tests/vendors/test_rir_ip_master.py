"""RirIpMasterDriver against a fake master: probe and full construction, connect and disconnect, the
connection refresh (also inside a held socket lock), events, the event-check counter, the bridge
record, the printable form, and the master commands."""
import datetime
import json
import re
import select
import threading
import time

import pytest

from peers.faults import Fault, FaultPlan
from peers.rir_ip import LOOPBACK_NET, frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_ip_world import OFF, dropped, logged
from stream_load import eight_readers_beside_a_stream
from waiting import wait_until

registry = fw.IoddBaseDriver.commonDrivers


def codes(peer):
    return [r[3] for r in peer.requests()]


def test_a_probe_connects_reads_and_disconnects(rir_ip_base, rir_ip_peer):
    m = corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert codes(rir_ip_peer) == [0x99, 0x67, 0x9A]
    assert m.connected() is False and not registry.checkActiveMasterDriver(rir_ip_peer.host)
    assert (m.webVersion, type(m.commands)) == (2.0, corvane.RirIpMasterDriver.RirIpMasterCommands)
    assert sorted(m.commands.getNames()) == ["discoveryBlink", "factoryReset", "setRTC"]


def test_a_full_connect_detects_ports_once(rir_ip_master, rir_ip_peer):
    assert rir_ip_master.connected() and registry.checkActiveMasterDriver(rir_ip_peer.host)
    assert rir_ip_master.numPorts == 4 and rir_ip_master._portModes[1] == fw.IoddMasterDriver.Mode.OPERATE
    with pytest.raises(Tessaly.DriverException, match="already connected"):
        rir_ip_master.connect()
    rir_ip_master.disconnect()
    assert codes(rir_ip_peer)[-1] == 0x9A
    n = len(rir_ip_peer.requests(0x0A))
    rir_ip_master.connect(OFF["RIR-IP"])
    assert len(rir_ip_peer.requests(0x0A)) == n  # port count kept
    with pytest.raises(Tessaly.DriverException, match="already disconnected"):
        rir_ip_master.disconnect() or rir_ip_master.disconnect()


def test_a_refused_connect_leaves_nothing(rir_ip_base, rir_ip_peer):
    rir_ip_peer.model.connect_result = 1
    with pytest.raises(Tessaly.DriverException, match="^Failed to connect$"):
        corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert codes(rir_ip_peer) == [0x99] and rir_ip_peer.host not in rir_ip_base.lastConnTime
    assert not registry.checkActiveMasterDriver(rir_ip_peer.host)


def test_a_silent_master_fails_to_connect_and_leaves_nothing(rir_ip_base, rir_ip_peer):
    """No reply at all is no confirmation of the connect telegram."""
    rir_ip_peer.model.silent.add(0x99)
    with pytest.raises(Tessaly.DriverException, match="^Failed to connect$"):
        corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert codes(rir_ip_peer) == [0x99] * rir_ip_base._sendRetries  # no disconnect telegram
    assert rir_ip_peer.host not in rir_ip_base.lastConnTime
    assert not registry.checkMasterDriver(rir_ip_peer.host)
    assert not registry.checkActiveMasterDriver(rir_ip_peer.host)


def test_a_refresh_without_reply_is_not_reported_and_the_telegram_goes_on(rir_ip_master, rir_ip_peer, rir_ip_base):
    old = time.time() - 61
    rir_ip_master.disableEventChecking()  # no status poll moves the time stamp meanwhile
    try:
        rir_ip_base.lastConnTime[rir_ip_peer.host] = old
        rir_ip_peer.model.silent.add(0x99)
        sent = len(rir_ip_peer.requests(0x99))
        value = rir_ip_peer.model.ports[1].params[(64, 0)]
        assert bytes(rir_ip_master.read(1, 64)) == value
        assert len(rir_ip_peer.requests(0x99)) == sent + rir_ip_base._sendRetries
        assert rir_ip_base.lastConnTime[rir_ip_peer.host] == old
        # tried again before the next telegram, since the time stamp did not move
        assert bytes(rir_ip_master.read(1, 64)) == value
        assert len(rir_ip_peer.requests(0x99)) == sent + 2 * rir_ip_base._sendRetries
        assert codes(rir_ip_peer)[-1] == 0x02
    finally:
        rir_ip_master.enableEventChecking()


def test_an_exchange_error_of_the_connect_telegram_propagates(rir_ip_base, rir_ip_peer):
    """Only the time-out counts as no confirmation."""
    rir_ip_peer.model.reply_override[0x99] = lambda request: b"\x03\x00\x02"
    with pytest.raises(Tessaly.DriverException, match=r"^Invalid data received: b'\\x03\\x00\\x02'$"):
        corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert codes(rir_ip_peer) == [0x99] and rir_ip_peer.host not in rir_ip_base.lastConnTime
    assert not registry.checkMasterDriver(rir_ip_peer.host)


def test_a_disconnect_while_a_device_holds_a_port_needs_force(rir_ip_master, rir_ip_peer):
    device = corvane.RirIp(rir_ip_master, 1, None)
    device.connect()
    timer = rir_ip_master._eventTimer
    with pytest.raises(Tessaly.VarnixException):
        rir_ip_master.disconnect()
    assert rir_ip_master.connected() and rir_ip_master._eventTimer is timer and timer.is_alive()
    assert registry.getPortDriver(rir_ip_peer.host, 1) is device and rir_ip_peer.requests(0x9A) == []
    rir_ip_master.disconnect(force=True)
    assert not device.connected() and not rir_ip_master.connected() and codes(rir_ip_peer)[-1] == 0x9A
    n = len(rir_ip_peer.requests())
    # the registry's removal of a master that is no longer connected: no error, nothing sent
    assert rir_ip_master.disconnect(removeDriverOrigin=True) is None
    assert len(rir_ip_peer.requests()) == n


def test_a_failing_disconnect_telegram_is_only_logged(rir_ip_master, rir_ip_peer, rir_ip_base, rir_log):
    rir_ip_peer.model.silent.add(0x9A)
    rir_ip_base._recvRetries = 1  # the silence is the same after one receive time-out a send
    rir_ip_master.disconnect()
    assert rir_ip_master.connected() is False
    assert [l for l in rir_log if "RIR-IP: failed to disconnect" in l]


def test_refresh_after_a_minute_precedes_the_next_telegram(rir_ip_master, rir_ip_peer, rir_ip_base, rir_log):
    rir_ip_base.lastConnTime[rir_ip_peer.host] = time.time() - 59.5
    rir_ip_master.read(1, 64)
    assert codes(rir_ip_peer)[-1] == 0x02
    rir_ip_base.lastConnTime[rir_ip_peer.host] = time.time() - 61
    rir_ip_master.read(1, 64)
    assert codes(rir_ip_peer)[-2:] == [0x99, 0x02]
    assert rir_ip_base.lastConnTime[rir_ip_peer.host] > time.time() - 5
    assert [l for l in rir_log if "sending connection refresh (61." in l]


def test_refresh_inside_a_held_socket_lock_neither_deadlocks_nor_drops_the_request(rir_ip_master, rir_ip_peer, rir_ip_base):
    rir_ip_base.lastConnTime[rir_ip_peer.host] = time.time() - 120
    result = []

    def held():
        with rir_ip_master._commThreadLock:
            result.append(rir_ip_master._processRIR(bytes.fromhex("0800020201400000"), None, 0x09, noLock=True))

    t = threading.Thread(target=held, daemon=True)
    t.start()
    t.join(5)
    assert not t.is_alive()
    assert result == [(b"\x02\x00\x01", 0x09, 1)]
    assert codes(rir_ip_peer)[-2:] == [0x99, 0x02]


def test_refused_refresh_is_tried_again(rir_ip_master, rir_ip_peer, rir_ip_base):
    rir_ip_base.lastConnTime[rir_ip_peer.host] = time.time() - 100
    rir_ip_peer.model.connect_result = 3
    rir_ip_master.read(1, 64)
    rir_ip_master.read(1, 64)
    assert codes(rir_ip_peer)[-4:] == [0x99, 0x02, 0x99, 0x02]


def test_event_polls_of_every_master_stop_until_the_checking_calls_balance(rir_ip_master, rir_ip_base, rir_ip_net):
    other = rir_ip_base.getMaster(rir_ip_net.add(6).host, OFF, connect=True)
    rir_ip_base.minEventcheckTime = 0  # every event read polls while polling is on

    def polls(master):
        peer = next(p for p in rir_ip_net.peers if p.host == master.address)
        n = len(peer.requests(0x67))
        master.readEvent()
        return len(peer.requests(0x67)) - n

    try:
        rir_ip_master.disableEventChecking()
        rir_ip_master.disableEventChecking()
        rir_ip_master.enableEventChecking()
        assert (polls(rir_ip_master), polls(other)) == (0, 0)
        rir_ip_master.enableEventChecking()
        assert (polls(rir_ip_master), polls(other)) == (1, 1)
        # The count has no floor: an enable without a disable keeps the polls off until a disable.
        other.enableEventChecking()
        assert rir_ip_base._eventCheckDisabled == -1 and (polls(rir_ip_master), polls(other)) == (0, 0)
        rir_ip_master.disableEventChecking()
        assert (polls(rir_ip_master), polls(other)) == (1, 1)
    finally:
        other.disconnect(None, True)


def test_a_refused_stream_start_and_its_stop_leave_the_event_checks_balanced(rir_ip_master, rir_ip_peer,
                                                                           rir_ip_base):
    rir_ip_peer.model.reply_override[0x1E] = lambda request: frame(0x1E, request[4], b"\x01")  # refused
    with pytest.raises(Tessaly.DriverException):
        rir_ip_master.streamProcessDataStart(1, sampleTimeMs=100, timedSampling=False)
    assert rir_ip_base._eventCheckDisabled == 0
    with pytest.raises(Tessaly.VarnixException, match="not started"):
        rir_ip_master.streamProcessDataStop()
    assert rir_ip_base._eventCheckDisabled == 0


def test_events_of_dio_channels_map_to_their_port(rir_ip_master, rir_ip_base, rir_ip_peer):
    from peers.rir_ip import event_telegram
    rir_ip_base.minEventcheckTime = 0
    pushed = []

    def once(request):
        if not pushed:
            pushed.append(rir_ip_peer.push(event_telegram(5, 0x1800)))
            # the answer leaves once the driver has filed the event
            wait_until(lambda: any(rir_ip_base.events.get(rir_ip_peer.host, {}).values()), 5, "the event filed")
        return frame(0x67, 0, bytes.fromhex("313632000000123400001131323300"))

    rir_ip_peer.model.reply_override[0x67] = once
    port, event, dio = rir_ip_master.readEvent()
    assert (port, event[0], dio) == (1, 0x1800, True)
    assert rir_ip_master.readEvent(timeout=5) == (None, None, False)


INFO_DATA = bytes.fromhex("313632000000123400001131323300")


@pytest.mark.parametrize("call, code, stray, kind, expected", [
    # the named limit: a master-information answer once the read went out is the read's answer
    (lambda m, b: m.read(1, 64), 0x02, frame(0x67, 0, INFO_DATA), Tessaly.IOLinkException, 0x3136),
    (lambda m, b: m.read(1, 64), 0x02, frame(0x0E, 1), Tessaly.DriverException, "Unexpected response {}: 0E.01"),
    (lambda m, b: b.getMasterInfo(m.address, None), 0x67, frame(0x09, 1, b"\x02\x01\xf4"), Tessaly.MasterException,
     "Master Error ({}): "),
    (lambda m, b: b._processRIR(m.address, "0500021001", None, raiseErr=False), 0x10,
     frame(0x09, 1, b"\x02\x01\xf4"), None, (None, b"\x09\x01\x02\x01\xf4", None)),
], ids=["information answer to a read", "short answer to a read", "read answer to the master information",
        "read answer, raiseErr false"])
def test_an_answer_with_another_requests_code_is_refused_at_once_and_its_own_late_answer_answers_no_later_read(
        rir_ip_base, rir_ip_master, rir_ip_peer, call, code, stray, kind, expected):
    """Dropped and waited past, such an answer made the request fail with TimeoutError after four sends,
    though the master had answered. The request's own answer, coming once the next read went out, is
    not that read's answer."""
    model = rir_ip_peer.model
    params = model.ports[1].params
    params[(65, 0)] = b"\x65\x65\x65"
    kept = []

    def answer(data):
        with model.lock:
            own = model._answer(data[3], data[4], data, None)
        if not kept and data[3] == code:
            kept.append(own)  # held back: the other request's answer comes first
            return stray
        if kept and kept[0] is not None:
            rir_ip_peer.push(kept[0])  # once the next request is there, ahead of its answer
            kept[0] = None
        return own

    model.reply_override[code] = model.reply_override[0x02] = answer
    sent = len(rir_ip_peer.requests(code))
    if kind is None:
        assert call(rir_ip_master, rir_ip_base) == expected
    else:
        with pytest.raises(kind) as info:
            call(rir_ip_master, rir_ip_base)
        if isinstance(expected, int):
            assert info.value.code == expected
        else:
            assert str(info.value).startswith(expected.format(rir_ip_peer.host))
    assert len(rir_ip_peer.requests(code)) == sent + 1  # refused at once: one send
    assert not rir_ip_master.hasConnectionError()
    assert bytes(rir_ip_master.read(1, 65)) == b"\x65\x65\x65"
    assert kept == [None]  # the own answer came, behind the next request
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]


def test_datagrams_of_a_host_that_is_no_master_fail_no_read(rir_ip_base, rir_ip_master, rir_ip_peer, rir_ip_net,
                                                            rir_log):
    """Parked for a host that is no master, a second answer of it failed the read with the plain
    "got second data from another address" Exception, and its event took a place in the event buffers."""
    from peers.rir_ip import event_telegram
    stranger = rir_ip_net.add(9)
    model = rir_ip_peer.model

    def answer(data):
        del model.reply_override[0x02]
        for t in (frame(0x67, 0, INFO_DATA), frame(0x67, 0, INFO_DATA), event_telegram(1, 0x1800)):
            stranger.push(t)
        # the read's answer leaves once the driver has taken in all three
        wait_until(lambda: dropped(rir_log, stranger.host) == 3, 5, "the datagrams read")
        with model.lock:
            return model._answer(data[3], data[4], data, None)

    model.reply_override[0x02] = answer
    assert bytes(rir_ip_master.read(1, 64)) == model.ports[1].params[(64, 0)]
    assert stranger.host not in rir_ip_base._readBuffer and stranger.host not in rir_ip_base.events


def test_a_short_datagram_of_a_host_that_is_no_master_fails_no_read(rir_ip_master, rir_ip_peer, rir_ip_net,
                                                                   rir_log):
    """Any host sending one to three bytes to the family's port while a read waited ended that read with
    "Invalid data received"."""
    stranger = rir_ip_net.add(9)
    model = rir_ip_peer.model

    def answer(data):
        del model.reply_override[0x02]
        stranger.push(b"\x01\x02\x03")
        wait_until(lambda: dropped(rir_log, stranger.host) == 1, 5, "the short datagram read")
        with model.lock:
            return model._answer(data[3], data[4], data, None)

    model.reply_override[0x02] = answer
    assert bytes(rir_ip_master.read(1, 64)) == model.ports[1].params[(64, 0)]


def test_a_stream_telegram_of_a_host_that_is_no_master_is_not_stopped(rir_ip_base, rir_ip_master, rir_ip_peer,
                                                                       rir_ip_net, rir_log):
    """Marked as an unexpected stream, one stream telegram of a host that never confirms a stop had every
    later exchange send it a stop and wait for the confirmation until its time-outs."""
    stranger = rir_ip_net.add(9)
    stranger.model.silent.add(0x1E)
    model = rir_ip_peer.model
    telegram = frame(0x20, 2, b"\x01\x02")

    def answer(data):
        del model.reply_override[0x02]
        stranger.push(telegram)
        # the read's answer leaves once the driver has taken in the stream telegram
        wait_until(lambda: logged(rir_log, "", f"recv {telegram!r}"), 5, "the stream telegram read")
        with model.lock:
            return model._answer(data[3], data[4], data, None)

    model.reply_override[0x02] = answer
    value = model.ports[1].params[(64, 0)]
    for _ in range(3):
        assert bytes(rir_ip_master.read(1, 64)) == value
    assert stranger.requests() == []  # no stop, so no wait for its confirmation
    assert rir_ip_base.hasConnectionError(stranger.host) is False
    assert not logged(rir_log, "", "Unexpected streaming detected")
    assert dropped(rir_log, stranger.host) == 1


DS_CONTENT = (0x0123, 0x010203, 7, [(64, 0)], {64: {0: b"\x01\x2c"}}, None)


@pytest.mark.parametrize("call, code, answer, kind, message", [
    (lambda m: m.write(1, 0x40, 0, b"\x01", None), 0x03, "0800020501801100", Tessaly.IOLinkException, None),
    (lambda m: m.read(1, 0x40), 0x02, "0800020501801100", Tessaly.IOLinkException, None),
    (lambda m: m.read(1, 0x40), 0x02, "0500020701", Tessaly.DriverException, "Unexpected response {}: 07.01"),
    (lambda m: m.read(1, 0x40), 0x02, "0A000209030441424344", Tessaly.DriverException,
     "Invalid port data. Please send report!"),
    (lambda m: m.dataStorageCommand(1, 1), 0x15, "0800020501801100", Tessaly.IOLinkException, None),
    (lambda m: m.setDataStorage(1, *DS_CONTENT), 0x18, "0800021803008000", Tessaly.DriverException,
     "Invalid port data. Please send report!"),
], ids=["write error answer", "read error answer", "short answer", "other port", "command error answer",
        "announcement of another port"])
def test_an_answer_under_another_code_or_port_is_judged_not_waited_out(rir_ip_master, rir_ip_peer, call, code,
                                                                       answer, kind, message):
    rir_ip_peer.model.reply_override[code] = lambda request: bytes.fromhex(answer)
    sent = len(rir_ip_peer.requests(code))
    with pytest.raises(kind) as info:
        call(rir_ip_master)
    assert len(rir_ip_peer.requests(code)) == sent + 1  # one send, no retries
    if message:
        assert info.value.message == message.format(rir_ip_peer.host)
    else:
        assert info.value.code == 0x8011


@pytest.mark.parametrize("first", [
    lambda m: m.read(1, 64),
    lambda m: m.write(1, 66, 0, b"\x07", None),
], ids=["read of another index", "write"])
def test_after_a_doubled_answer_each_read_gets_its_own(rir_ip_master, rir_ip_peer, first):
    params = rir_ip_peer.model.ports[1].params
    params[(65, 0)], params[(66, 0)] = b"\x65\x65", b"\x00"
    doubled = []

    def fault(request):  # the first request's answer comes twice, every round
        if request[3] in (0x02, 0x03) and request[5] in (64, 66):
            doubled.append(Fault("duplicate"))
            return doubled[-1]
        return Fault()

    rir_ip_peer.fake.fault = fault
    for _ in range(5):
        first(rir_ip_master)
        assert doubled[-1].written.wait(5)  # the copy is on its way before the next request goes out
        assert bytes(rir_ip_master.read(1, 65)) == b"\x65\x65"
    assert len(doubled) == 5


def test_a_copy_that_comes_once_the_next_request_is_out_is_taken_and_the_reads_after_get_their_own(
        rir_ip_base, rir_ip_master, rir_ip_peer):
    """Nothing in an ISDU read's answer names its index: a copy of the last answer that the master sends
    ahead of the next read's answer is that read's answer. No request waits for such a copy."""
    model = rir_ip_peer.model
    params = model.ports[1].params
    params[(65, 0)] = b"\x65\x65\x65"
    first = frame(0x09, 1, bytes([len(params[(64, 0)])]) + params[(64, 0)])

    def copy_ahead(request):
        del model.reply_override[0x02]
        rir_ip_peer.push(first)
        with model.lock:
            return model._answer(request[3], request[4], request, None)

    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]
    model.reply_override[0x02] = copy_ahead
    assert bytes(rir_ip_master.read(1, 65)) == params[(64, 0)]
    assert select.select([rir_ip_base._udp], [], [], 5)[0]  # the read's own answer, late now
    assert (bytes(rir_ip_master.read(1, 64)), bytes(rir_ip_master.read(1, 65))) == (params[(64, 0)], b"\x65\x65\x65")


def test_a_doubled_answer_fails_its_own_read_and_the_next_reads_get_their_own(rir_ip_master, rir_ip_peer):
    """Two telegrams in one datagram: the read's length byte does not match what follows it."""
    params = rir_ip_peer.model.ports[1].params
    params[(65, 0)] = b"\x65\x65"
    rir_ip_peer.fake.fault = FaultPlan()
    rir_ip_peer.fake.fault.plan(Fault("doubled"))
    with pytest.raises(Tessaly.DriverException, match="^Invalid data length$"):
        rir_ip_master.read(1, 64)
    assert bytes(rir_ip_master.read(1, 65)) == b"\x65\x65"
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]


def isdu_answer(params, request):
    value = params[(int.from_bytes(request[5:7], "little"), request[7])]
    return frame(0x09, request[4], bytes([len(value)]) + value)


@pytest.mark.parametrize("at, error", [
    (1, "Invalid data received: "), (3, "Invalid data received: "), (5, "Wrong data length: 5/8 Bytes"),
    (7, "Wrong data length: 7/8 Bytes")])
@pytest.mark.parametrize("rest", ["before", "after"])
def test_the_rest_of_an_answer_cut_in_two_datagrams_is_no_later_reads_answer(rir_ip_master, rir_ip_peer,
                                                                              rir_ip_base, at, error, rest):
    """The read whose answer comes in two datagrams fails on the first; the second, waiting before the
    next request goes out or coming once it did, neither answers nor fails the next read (as the next
    read's answer it failed with "Invalid data format: 00.02.09..." or "Wrong data length: 5/265 Bytes")."""
    params = rir_ip_peer.model.ports[1].params
    params[(65, 0)] = b"\x65\x65\x65"
    rests, cut = [], [True]

    def answer(request):
        whole = isdu_answer(params, request)
        if rest == "after" and rests:  # the rest comes once the next request is there, ahead of its answer
            rir_ip_peer.push(rests.pop())
        if cut:  # the first read's answer is cut
            cut.clear()
            rests.append(whole[at:])
            return whole[:at]
        return whole

    rir_ip_peer.model.reply_override[0x02] = answer
    with pytest.raises(Tessaly.DriverException) as info:
        rir_ip_master.read(1, 64)
    assert str(info.value).startswith(error)
    if rest == "before":
        rir_ip_peer.push(rests.pop())
        assert select.select([rir_ip_base._udp], [], [], 5)[0]  # it waits on the driver's socket
    assert bytes(rir_ip_master.read(1, 65)) == b"\x65\x65\x65"
    assert not rests
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]


def test_the_late_answers_of_every_send_of_a_read_are_no_later_reads_answer(rir_ip_master, rir_ip_peer):
    """A master slower than the time-out answers each of the read's four sends after the read gave up,
    once the next read's request is there: none of the four is that read's answer."""
    params = rir_ip_peer.model.ports[1].params
    params[(65, 0)] = b"\x65\x65\x65"
    late, held = [], [4]

    def answer(request):
        if request[5] == 64 and held[0]:
            held[0] -= 1
            late.append(isdu_answer(params, request))
            return None
        while late:
            rir_ip_peer.push(late.pop(0))
        return isdu_answer(params, request)

    rir_ip_peer.model.reply_override[0x02] = answer
    with pytest.raises(TimeoutError):
        rir_ip_master.read(1, 64)
    assert len(late) == 4
    assert bytes(rir_ip_master.read(1, 65)) == b"\x65\x65\x65"
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]


def test_the_late_answers_of_a_read_are_no_upload_chunks(rir_ip_master, rir_ip_peer, rir_ip_base):
    """Waiting on the socket when the upload's request went out, the answers of a read that had given
    up were taken for its chunks ("Failed to read data storage chunk: 09 01 02 ..."), one upload failed
    for each of them."""
    params = rir_ip_peer.model.ports[1].params
    late = []
    rir_ip_peer.model.reply_override[0x02] = lambda request: late.append(isdu_answer(params, request))
    with pytest.raises(TimeoutError):
        rir_ip_master.read(1, 64)
    del rir_ip_peer.model.reply_override[0x02]
    assert len(late) == 4
    for telegram in late:
        rir_ip_peer.push(telegram)
    assert select.select([rir_ip_base._udp], [], [], 5)[0]  # they wait on the driver's socket
    assert rir_ip_master.getDataStorage(1) == (0, 0, 0, [], {}, 0)
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]


def test_bridge_record_or_the_retry_message(rir_ip_base, rir_ip_peer):
    m = corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host, {"connectRetries": 2, "discoverRetries": 1})
    assert m.getIoddMasterBridge().address == rir_ip_peer.host
    rir_ip_peer.model.silent.add(0x96)
    rir_ip_base._discoverRetries = 1
    with pytest.raises(Tessaly.DriverException,
                       match=r"^Failed to get master for 127.0.0.5. Please increase connectRetries parameter \(actual: 2\)$"):
        m.getIoddMasterBridge()
    assert len(rir_ip_peer.requests(0x96)) == 3


def test_repr(rir_ip_master, rir_ip_base, rir_ip_peer):
    text = repr(rir_ip_master)
    inner = json.loads(text)["IoddMasterDriver"]
    assert list(inner) == ["address", "driverInfo", "masterInfo", "portInfo", "connected"]
    assert inner["portInfo"][1] == str(fw.IoddMasterDriver.Mode.OPERATE) and inner["connected"] is True
    rir_ip_master._masterInfo = None
    with rir_ip_master._threadLock:
        n = len(rir_ip_peer.requests())
        assert json.loads(repr(rir_ip_master))["IoddMasterDriver"]["masterInfo"] == "undefined"
        assert len(rir_ip_peer.requests()) == n
    rir_ip_master.disconnect()
    rir_ip_base.close()
    assert json.loads(repr(rir_ip_master)) == {"IoddMasterDriver": "invalid"}


# ------------------------------------------------------------------ commands


@pytest.mark.parametrize("word", ["VANTU", " vantu", "", "vant", None])
def test_factory_reset_needs_its_confirmation_word(rir_ip_master, rir_ip_peer, word):
    rir_ip_master._masterInfo["MAC Address"] = "02:11:22:33:44:55"
    n = len(rir_ip_peer.requests())
    with pytest.raises(Tessaly.DriverException, match="^Invalid factory reset password$"):
        rir_ip_master.commands.factoryReset(word)
    assert len(rir_ip_peer.requests()) == n


@pytest.mark.parametrize("mac, sent", [
    ("02:11:22:33:44:55", "02112233445500"),
    ("02:11:22:33:44:55:66", "0211223344556600"),  # read as given; the length bytes stay 32 00
])
def test_factory_reset_telegram(rir_ip_master, rir_ip_peer, mac, sent):
    with pytest.raises(KeyError):
        rir_ip_master.commands.factoryReset("vantu")
    rir_ip_master._masterInfo["MAC Address"] = mac
    rir_ip_master.commands.factoryReset("vantu")
    assert rir_ip_peer.requests()[-1] == (bytes.fromhex("3200029D") + corvane.RirIpBaseDriver._discovery
                                   + bytes.fromhex(sent))


@pytest.mark.parametrize("mac, position", [
    ("02:11:22:33:44:5", 11),  # an odd count: the end
    ("02:11:22:33:44:5G", 11),
    ("zz:11:22:33:44:55", 0),
    ("02:11:22:33:44:55 ", 12),  # a blank, which bytes.fromhex would skip between pairs
    ("02:11 :22:33:44:55", 4),
    ("zz:\u00e9", 2),  # beyond ASCII: the interpreter's position, its first such character
])
def test_a_mac_address_that_is_no_hex_pairs_sends_nothing(rir_ip_master, rir_ip_peer, mac, position):
    rir_ip_master._masterInfo["MAC Address"] = mac
    n = len(rir_ip_peer.requests())
    text = f"non-hexadecimal number found in fromhex() arg at position {position}"
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$") as info:
        rir_ip_master.commands.factoryReset("vantu")
    assert type(info.value) is ValueError
    assert len(rir_ip_peer.requests()) == n


@pytest.mark.parametrize("web, value", [(2.0, "65F2E6C0"), (1.9, "C0E6F265")])
def test_set_clock_byte_order_by_web_version(rir_ip_master, rir_ip_peer, monkeypatch, web, value):
    class Fixed(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return datetime.datetime(2024, 3, 14, 12, 0, 0)

    monkeypatch.setattr(datetime, "datetime", Fixed)
    rir_ip_master.webVersion = web
    assert rir_ip_master.commands.setRTC() is None
    assert rir_ip_peer.requests(0xB5) == [bytes.fromhex("090002B500" + value)]


@pytest.mark.parametrize("command, code, args", [("setRTC", 0xB5, ()), ("factoryReset", 0x9D, ("vantu",))])
def test_a_refused_command_raises(rir_ip_master, rir_ip_peer, command, code, args):
    """With the master's answer dropped, a refused reset or clock setting returned None: a refusal
    reported as success."""
    rir_ip_master._masterInfo["MAC Address"] = "02:11:22:33:44:55"
    rir_ip_peer.model.reply_override[code] = lambda r: bytes.fromhex("060002020005")
    with pytest.raises(Tessaly.DriverException, match=f"^Unexpected master error code {rir_ip_peer.host}: 5$"):
        getattr(rir_ip_master.commands, command)(*args)


def test_an_address_that_has_a_master_driver_is_refused_connected_or_not(rir_ip_base, rir_ip_peer):
    first = corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    sent = len(rir_ip_peer.requests())
    refused = '^RIR-IP master already active for "127.0.0.5"$'
    for connect in (False, True):
        with pytest.raises(Tessaly.DriverException, match=refused):
            corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host, OFF["RIR-IP"], connect)
    assert len(rir_ip_peer.requests()) == sent and registry.getMasterDriver(rir_ip_peer.host) is first
    first.connect(OFF["RIR-IP"])
    with pytest.raises(Tessaly.DriverException, match=refused):
        corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert first.connected() and registry.getActiveMasterDriver(rir_ip_peer.host) is first
    first.disconnect()


def test_a_failed_data_storage_read_leaves_polls_on_and_the_socket_free(rir_ip_master, rir_ip_peer, rir_ip_base):
    rir_ip_peer.model.silent.add(0x16)
    with pytest.raises(TimeoutError):
        rir_ip_master.getDataStorage(1)
    assert rir_ip_base._eventCheckDisabled == 0 and not rir_ip_base._threadLock.locked()
    rir_ip_peer.model.silent.discard(0x16)
    assert rir_ip_master.getMasterInfo()["Address"] == rir_ip_peer.host


def test_a_late_chunk_of_another_port_is_not_the_next_uploads_content(rir_ip_master, rir_ip_peer):
    """Port 1's chunk, answered after its upload had timed out, came back as port 2's data-storage content."""
    images = {p: corvane.RirMasterDriver._genDataStorageData(0x123, 1, 1, [(2, 0)], {2: {0: b"P%d" % p * 10}}, None)
              for p in (1, 2)}
    late = []

    def upload(request):
        port = request[4]
        telegram = frame(0x16, port, b"\x80" + len(images[port]).to_bytes(2, "little") + images[port])
        if port == 1:
            late.append(telegram)  # held past the time-out
            return None
        while late:
            rir_ip_peer.push(late.pop())  # it comes just ahead of port 2's own
        return telegram

    rir_ip_peer.model.reply_override[0x16] = upload
    with pytest.raises(TimeoutError):
        rir_ip_master.getDataStorage(1)
    assert rir_ip_master.getDataStorage(2)[4] == {2: {0: b"P2" * 10}}
    assert not late


def test_an_empty_buffer_ends_the_upload_at_its_first_telegram(rir_ip_master, rir_ip_peer, rir_ip_base):
    # the master answers with a telegram without chunk fields: no content
    assert rir_ip_master.getDataStorage(0) == (0, 0, 0, [], {}, 0)
    assert rir_ip_peer.requests(0x16) == [bytes.fromhex("0500021600")]
    assert rir_ip_base._eventCheckDisabled == 0 and not rir_ip_base._threadLock.locked()


def test_stream_input_from_the_queue_or_one_non_blocking_read(rir_ip_master, rir_ip_peer, rir_ip_base):
    rir_ip_master.clearStreamBuffer()
    rir_ip_master._pdPort = 1
    rir_ip_master.getStreamBuffer().put(frame(0x20, 1, b"\x01\x02\x00"))
    assert rir_ip_master._hasData() == (8, frame(0x20, 1, b"\x01\x02\x00"))
    assert rir_ip_master._hasData() == (0, b"")
    assert rir_ip_base._udp.gettimeout() == rir_ip_base._udpTimeout
    rir_ip_peer.push(frame(0x20, 1, b"\x07\x00"))
    assert select.select([rir_ip_base._udp], [], [], 5)[0]  # the telegram waits on the socket
    assert rir_ip_master._hasData() == (7, frame(0x20, 1, b"\x07\x00"))


def test_an_unreachable_master_cannot_be_opened(rir_ip_base, rir_ip_net):
    rir_ip_base._recvRetries = 1  # the silence is the same after one receive time-out a send
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match=r" \(127\.0\.0\.9\)$"):
        rir_ip_base.getMaster("127.0.0.9")
    assert "127.0.0.9" not in rir_ip_base.lastConnTime


def test_data_storage_write_refreshes_inside_the_held_lock(rir_ip_master, rir_ip_peer, rir_ip_base):
    content = (0x0123, 0x010203, 7, [(64, 0), (80, 1)], {64: {0: b"\x01\x2c"}, 80: {1: b"x" * 30}}, None)
    rir_ip_base.lastConnTime[rir_ip_peer.host] = time.time() - 61
    done = []
    t = threading.Thread(target=lambda: done.append(rir_ip_master.setDataStorage(1, *content)), daemon=True)
    t.start()
    t.join(10)
    assert done == [None]
    chunks = rir_ip_peer.requests(0x17)
    assert [c[5] for c in chunks] == list(range(len(chunks) - 1)) + [0x80 + len(chunks) - 1]
    assert codes(rir_ip_peer)[-len(chunks) - 2:-len(chunks)] == [0x99, 0x18]  # the refresh went first, in the lock
    assert rir_ip_base._eventCheckDisabled == 0 and not rir_ip_base._threadLock.locked()
    vid, did, chksum, index_list, data, ds0 = rir_ip_master.getDataStorage(1)
    assert (vid, did, chksum, [tuple(i) for i in index_list], ds0) == (0x0123, 0x010203, 7, [(64, 0), (80, 1)], None)
    assert data[80][1] == b"x" * 30


def test_a_stream_keeps_its_samples_while_eight_threads_read(rir_ip_master, rir_ip_peer):
    table = eight_readers_beside_a_stream(rir_ip_master, rir_ip_peer.model.ports[1].params, 50)
    sent = rir_ip_peer.model.samples_sent
    assert sent > 0 and len(table) >= 0.98 * sent, (len(table), sent)


def test_calls_in_flight_when_the_base_driver_closes_report_no_connection(rir_ip_master, rir_ip_peer, rir_ip_base):
    errors = []

    def reader():
        while True:
            try:
                rir_ip_master.read(1, 64)
            except Exception as e:  # noqa: BLE001 (what ends the loop is checked below)
                errors.append(e)
                return

    threads = [threading.Thread(target=reader, name=f"rir ip reader {k}") for k in range(4)]
    for t in threads:
        t.start()
    rir_ip_peer.wait_requests(len(rir_ip_peer.requests(0x02)) + 8, 0x02)  # the reads are under way
    rir_ip_base.close()
    for t in threads:
        t.join(30)
    assert not any(t.is_alive() for t in threads)
    assert [type(e) for e in errors] == [Tessaly.MasterNotConnectedException] * 4, errors


def test_closing_the_family_during_a_hardware_stream_takes_its_masters_down_first(rir_ip_master, rir_ip_peer,
                                                                                   rir_ip_base, rir_log):
    """The socket was closed first: close raised "Master not connected" and the real master went on
    streaming (no stop telegram was left to send)."""
    rir_ip_master.streamProcessDataStart(1, sampleTimeMs=50, timedSampling=False)
    wait_until(lambda: rir_ip_peer.model.samples_sent >= 2, what="the master's samples")
    assert rir_ip_base.close() is None
    assert rir_ip_peer.requests(0x1E)[-1] == bytes.fromhex("0500021E01") and codes(rir_ip_peer)[-1] == 0x9A
    assert rir_ip_peer.model._stream is None  # the master was told to stop
    assert not rir_ip_master.connected() and not rir_ip_master.isStreamingActive()
    assert not registry.checkActiveMasterDriver(rir_ip_peer.host)
    assert not registry.checkBaseDriverActive(corvane.RirIpBaseDriver) and rir_ip_base._udp is None
    assert not [line for line in rir_log if "ERROR" in line]
    again = corvane.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
    again.close()


def test_a_refused_registration_keeps_the_connection_time(rir_ip_base, rir_ip_peer, monkeypatch):
    # Only a failing connect takes the connection time back, not a registration refused after it: a
    # master registered for the address meanwhile takes its datagrams by that time.
    def refuse(address, drv):
        raise Tessaly.DriverException("registered meanwhile")

    monkeypatch.setattr(registry, "addMasterDriver", refuse)
    with pytest.raises(Tessaly.DriverException, match="^registered meanwhile$"):
        corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    assert codes(rir_ip_peer) == [0x99, 0x67, 0x9A]
    assert rir_ip_peer.host in rir_ip_base.lastConnTime


def test_a_stop_confirmation_that_a_read_meets_ends_the_stream(rir_ip_master, rir_ip_peer, monkeypatch):
    """The stop goes out without the master's lock, so its confirmation can come while a read waits for
    its answer: it was taken for the read's answer (refused as another request's), and the stop never
    saw it."""
    model = rir_ip_peer.model
    params = model.ports[1].params
    # The timer reads nothing: what the stream queue holds stays there for the stop.
    monkeypatch.setattr(type(rir_ip_master), "_pdStreamTimerCallback", lambda self: None)
    rir_ip_master.streamProcessDataStart(1, sampleTimeMs=50, timedSampling=False)
    wait_until(lambda: model.samples_sent >= 1, what="the master's samples")
    confirmation = frame(0x1E, 1, b"\x00")
    owed = []

    def stop(request):  # confirmed later, during the read
        if len(request) >= 9:
            with model.lock:
                return model._answer(request[3], request[4], request, None)
        model.stop_stream()
        owed.append(confirmation)
        return None

    def read(request):
        while owed:
            rir_ip_peer.push(owed.pop())
        with model.lock:
            return model._answer(request[3], request[4], request, None)

    model.reply_override.update({0x1E: stop, 0x02: read})
    rir_ip_master.streamProcessDataStopCmd()
    rir_ip_peer.wait_requests(2, 0x1E)  # the start and the stop
    assert bytes(rir_ip_master.read(1, 64)) == params[(64, 0)]
    queued = list(rir_ip_master.getStreamBuffer().queue)
    assert queued[-1] == confirmation and set(queued[:-1]) <= {frame(0x20, 1, b"\x00\x00\x00")}
    # the stream's own stop sends once more (no confirmation comes now) and ends on the queued one
    rir_ip_master.streamProcessDataStop()
    assert not rir_ip_master.isStreamingActive()
    assert len(rir_ip_peer.wait_requests(3, 0x1E)) == 3
