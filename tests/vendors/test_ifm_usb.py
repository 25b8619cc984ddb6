"""The ifm USB link: the framed exchange on a serial handle (retries, headers, time-outs, connection
errors, stale input), the link probe, and the family's classes against the ifm master model on a
pseudo-terminal with faults (split and garbled frames, late replies, silence)."""
import base64
import json
import os
import re
import select
import threading
import time

import pytest
import serial
from peers.faults import Fault
from peers.ifm import IfmUsbPeer, frame

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from stat_doubles import Stat
from usb_drop import ROUNDS, not_connected, read_through_a_disconnect

U = corvane.IfmUsbSerialMasterDriver
# each request on the line carries the link's own correlation id (here the first: 1)
PROBE = '{"code":"request","cid":1,"adr":"/deviceinfo/serialnumber/getdata"}'
REPLY = b'{"code":200,"data":{"value":"000174"}}'


class FakeHandle:
    """A serial handle: each read gives the next chunk that has arrived (b"" when none: a time-out).
    `chunks` arrive with the first write; `answer` (a callable of the written bytes) gives the chunks
    each write brings; `stale` is waiting in the input from the start."""

    def __init__(self, *chunks, answer=None, stale=()):
        self.chunks = list(stale)
        self.first = list(chunks)
        self.answer = answer
        self.written = []
        self.reads = []
        self.resets = 0
        self.fail = None

    def write(self, data):
        if self.fail:
            raise self.fail
        self.written.append(bytes(data))
        self.chunks.extend(self.first)
        self.first = []
        if self.answer:
            self.chunks.extend(self.answer(bytes(data)))
        return len(data)

    def read(self, n):
        self.reads.append(n)
        if not self.chunks:
            return b""
        chunk = self.chunks.pop(0)
        return chunk[:n]

    def reset_input_buffer(self):
        self.resets += 1
        self.chunks.clear()


def blank(handle, retries=3):
    """A USB master object with only what the exchange reads."""
    m = object.__new__(U)
    m.handle = handle
    m.address = "/dev/ttyIFM"
    m._commAddr = m.address
    m._threadLock = threading.Lock()
    m._exchangeLock = threading.Lock()
    m._recvRetries = retries
    m._hasConnErr = False
    m._lastEventCheckTime = 0.0
    m._eventCheckDisabled = 0
    m.minEventcheckTime = 1.0
    m.baseDrv = type("Base", (), {"_cid": 7317})()
    return m


@pytest.fixture(autouse=True)
def app(monkeypatch, recording_logger):
    import types
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    return recording_logger.lines


def test_the_link_probe_goes_out_as_one_frame(monkeypatch):
    handle = FakeHandle(answer=lambda sent: [frame(REPLY)[:12], REPLY])
    m = blank(handle)
    m._checkMasterComm(None)
    assert handle.written == [b"\x01\x01" + b"1000000043" + PROBE.encode()] and len(handle.written[0]) == 79
    m._checkMasterComm(None)  # the exchange just now counts as traffic: no second probe
    m._eventCheckDisabled = 1
    m._lastEventCheckTime = 0.0
    m._checkMasterComm(None)
    assert len(handle.written) == 1


@pytest.mark.parametrize("retries, empties, repeats", [(3, 0, 0), (3, 2, 2), (1, 0, 0), (0, 0, 0)])
def test_the_header_is_read_until_it_comes_or_the_retries_end(retries, empties, repeats):
    handle = FakeHandle(*([b""] * empties), frame(REPLY)[:12], REPLY)
    stat = Stat()
    assert blank(handle, retries)._sendRcvNoLock("x", "{}", stat) == REPLY
    assert stat.receiveRepeats.samples == [repeats] and len(stat.receiveDuration.samples) == 1
    assert handle.reads == [12] * (empties + 1) + [len(REPLY)]


@pytest.mark.parametrize("failure", [OSError(9, "Bad file descriptor"), TypeError("fd is None"),
                                     AttributeError("'NoneType' object has no attribute 'read'")])
def test_a_line_lost_during_the_reply_is_a_serial_error(failure):
    # a disconnect closing the port while the reply is awaited, or the master unplugged
    handle = FakeHandle()

    def read(n):
        raise failure

    handle.read = read
    m = blank(handle)
    with pytest.raises(serial.SerialException, match="serial line failed"):
        m._sendRcv("x", PROBE, None)
    assert m._hasConnErr is False  # set by a failed write only


@pytest.mark.parametrize("retries, reads", [(3, 3), (1, 1), (0, 1)])
def test_a_silent_master_times_out_after_the_retries(retries, reads):
    handle = FakeHandle()
    with pytest.raises(serial.SerialTimeoutException, match="timed out"):
        blank(handle, retries)._sendRcv("x", "{}", None)
    assert handle.reads == [12] * reads


@pytest.mark.parametrize("header, error, message", [
    (b"\x02\x01100000002A", Tessaly.DriverException, "Invalid header received: 02.01.31.30.30.30.30.30.30.30.32.41"),
    (b"\x01", Tessaly.DriverException, "Invalid header received: 01"),
    # the length field as int() reads its text, keeping to plain digits ("0x", "_" and blanks int() takes)
    (b"\x01\x0110000000zz", ValueError, "invalid literal for int() with base 16: '10000000zz'"),
    (b"\x01\x010x0000002A", ValueError, "invalid literal for int() with base 16: '0x0000002A'"),
    (b"\x01\x01", ValueError, "invalid literal for int() with base 16: ''"),
    (b"\x01\x011\xff", UnicodeDecodeError, "'ascii' codec can't decode byte 0xff in position 1: ordinal not in range(128)"),
])
def test_bad_headers_raise_having_read_only_the_header(header, error, message):
    handle = FakeHandle(header, REPLY)
    with pytest.raises(error, match="^%s$" % re.escape(message)) as info:
        blank(handle)._sendRcv("x", "{}", None)
    assert isinstance(info.value, Tessaly.VarnixException) is (error is Tessaly.DriverException)
    # the rest stays until the flush before the next request
    assert handle.reads == [12] and handle.resets == 1 and handle.chunks == [REPLY]


PIECE = 64 * 1024


class Clock:
    """time.time for the exchange: it moves only by what each read of the handle takes."""

    def __init__(self, monkeypatch):
        self.now = 1000.0
        monkeypatch.setattr(time, "time", lambda: self.now)


@pytest.mark.parametrize("field, body, reads", [
    # stops at the announced length, asking each time for what is still missing
    (b"100000002A", [b"x" * 20, b"y" * 22], [20 + 22, 22]),
    # stops at an empty read, far short of a length the field does not begin with 1 for
    (b"0000000000", [REPLY], [PIECE, PIECE]),
    (b"0000000000", [], [PIECE]),
])
def test_the_body_is_read_in_bounded_pieces_until_its_length_or_an_empty_read(monkeypatch, field, body, reads):
    Clock(monkeypatch)
    handle = FakeHandle(b"\x01\x01" + field, *body)
    handle.timeout = 1.0
    if body:
        assert blank(handle)._sendRcv("x", "{}", None) == b"".join(body)
    else:
        with pytest.raises(serial.SerialTimeoutException):
            blank(handle)._sendRcv("x", "{}", None)
    assert handle.reads == [12] + reads


def test_a_body_that_keeps_coming_ends_one_time_out_after_its_read_began(monkeypatch):
    """A peer that sends without end grows the reply only for one read time-out, whatever the field
    announces: one port read of the announced length reserved it all at once (a MemoryError), and a
    deadline per piece let the reply grow towards it."""
    clock = Clock(monkeypatch)
    handle = FakeHandle()
    handle.timeout = 1.0
    timeouts = []

    def read(n):
        handle.reads.append(n)
        timeouts.append(handle.timeout)
        clock.now += 0.25
        return b"\x01\x010000000000" if len(handle.reads) == 1 else b"x" * n

    handle.read = read
    assert blank(handle)._sendRcv("x", "{}", None) == b"x" * (4 * PIECE)
    assert handle.reads == [12] + [PIECE] * 4
    assert timeouts == [1.0, 1.0, 0.75, 0.5, 0.25] and handle.timeout == 1.0  # one deadline, then restored


def test_an_empty_reply_is_no_reply():
    with pytest.raises(serial.SerialTimeoutException):
        blank(FakeHandle(b"\x01\x011000000000"))._sendRcv("x", "{}", None)


def test_a_stale_reply_never_answers_the_next_request():
    """What waits in the port's input before a request is dropped: a reply given up on earlier was
    otherwise taken as the answer to the next request."""
    late = frame(b'{"code":200,"data":{"value":"late"}}')
    handle = FakeHandle(stale=[late[:12], late[12:]], answer=lambda sent: [frame(REPLY)[:12], REPLY])
    assert blank(handle)._sendRcv("x", "{}", None) == REPLY


def test_a_failed_write_sets_the_connection_error_until_the_next_good_one():
    handle = FakeHandle(answer=lambda sent: [frame(REPLY)[:12], REPLY])
    m = blank(handle)
    handle.fail = serial.SerialException("gone")
    with pytest.raises(serial.SerialException, match="gone"):
        m._sendRcv("x", "{}", None)
    assert m._hasConnErr is True and handle.reads == []
    handle.fail = None
    m._sendRcv("x", "{}", None)
    assert m._hasConnErr is False


def test_a_request_outside_ascii_is_logged_and_refused_before_anything_is_written(app):
    handle = FakeHandle(answer=lambda sent: [frame(REPLY)[:12], REPLY])
    m = blank(handle)
    with pytest.raises(UnicodeEncodeError):
        corvane.IfmCommDriver._setTlgValue(m.address, m._sendRcv, "/devicetag/applicationtag", None, "Wärme")
    assert handle.written == [] and m._lastEventCheckTime > 0
    sent = [line for line in app if "ifm-USB /dev/ttyIFM: send" in line]
    assert len(sent) == 1 and '"cid":1,' in sent[0] and '"data":{"newvalue":"Wärme"}' in sent[0]


def test_a_closed_port_is_refused_before_anything_is_written():
    with pytest.raises(Tessaly.DriverException, match="serial port not open"):
        blank(None)._sendRcv("x", "{}", None)


def test_the_exchange_holds_the_masters_lock_unless_told_it_is_held():
    handle = FakeHandle(answer=lambda sent: [frame(REPLY)[:12], REPLY])
    m = blank(handle)
    with m._threadLock:
        assert m._sendRcv("x", "{}", None, noLock=True) == REPLY
        done = []
        t = threading.Thread(target=lambda: done.append(m._sendRcv("x", "{}", None)), daemon=True)
        t.start()
        t.join(0.2)
        assert done == []  # waits for the lock
    t.join(2)
    assert done == [REPLY]


def test_exchanges_under_different_outer_locks_never_interleave_on_the_line():
    """The stream reads hold the communication lock and pass noLock, the other exchanges hold the
    master's lock; the port's own exchange lock keeps each write with its reply. Without it a second
    exchange wrote its request while the first waited for its reply, and either could read the other's."""
    entered, release = threading.Event(), threading.Event()

    def answer(sent):
        if not entered.is_set():
            entered.set()
            release.wait(5)
        return [frame(REPLY)[:12], REPLY]

    handle = FakeHandle(answer=answer)
    m = blank(handle)
    results = []
    stream = threading.Thread(target=lambda: results.append(m._sendRcv("x", "{}", None, noLock=True)), daemon=True)
    stream.start()
    assert entered.wait(5)
    other = threading.Thread(target=lambda: results.append(m._sendRcv("x", "{}", None)), daemon=True)
    other.start()
    other.join(0.2)
    try:
        assert len(handle.written) == 1  # the second request waits for the first reply
    finally:
        release.set()
        stream.join(5)
        other.join(5)
    assert results == [REPLY, REPLY] and len(handle.written) == 2


def test_credentials_are_left_out_of_the_send_log(app):
    handle = FakeHandle(answer=lambda sent: [frame(REPLY)[:12], REPLY])
    m = blank(handle)
    corvane.IfmCommDriver._getTlg(m.address, m._sendRcv, "/x/getdata", None, auth=("admin", "s3cret"))
    sent = [line for line in app if "ifm-USB /dev/ttyIFM: send" in line]
    assert sent and '"auth":{"user":"***","passwd":"***"}' in sent[0]
    for secret in ("admin", "s3cret", base64.b64encode(b"admin").decode(), base64.b64encode(b"s3cret").decode()):
        assert not any(secret in line for line in app)
    assert any("ifm-USB /dev/ttyIFM: recv b'" in line for line in app)


def test_master_information_while_the_lock_is_held_fetches_the_tree_without_waiting(monkeypatch):
    from peers.ifm_model import IfmModel

    model = IfmModel()

    def answer(sent):
        body = model.handle(sent[12:].decode()).encode()
        return [frame(body)[:12], body]

    m = blank(FakeHandle(answer=answer))
    m.baseDrv = corvane.IfmBaseDriver()
    m._timerWithIntervals = []
    monkeypatch.setattr(U, "_getStat", lambda self, port: None)
    result = []
    with m._threadLock:  # as the connect holds it
        t = threading.Thread(target=lambda: result.append(m.getMasterInfo(noLock=True)), daemon=True)
        t.start()
        t.join(5)
    assert result and result[0]["Product Code"] == "AL1350"
    assert m.baseDrv._tree and m._timerWithIntervals == [1, 2]


# -- the family on a pseudo-terminal ---------------------------------------------------------------


class Bench:
    def __init__(self, monkeypatch):
        import serial.tools.list_ports
        self.peers = []
        self.listing = []
        monkeypatch.setattr(serial.tools.list_ports, "comports", lambda *a, **k: list(self.listing))
        monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", Tessaly.CommonDriverManager())
        monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", Tessaly.Statistics([corvane.IfmUsbSerial]))
        self.base = corvane.IfmUsbSerialBaseDriver()

    def plug(self, model=None, **listed):
        peer = IfmUsbPeer(model)
        self.peers.append(peer)
        self.listing.append(peer.listed(**listed))
        return peer

    def close(self):
        self.base.close()
        for peer in self.peers:
            peer.close()


@pytest.fixture
def bench(monkeypatch):
    b = Bench(monkeypatch)
    yield b
    b.close()


FAST = {"eventCheckPeriod": 0, "timeout": 0.3, "receiveRetries": 1}


def opened(bench, peer, options=FAST):
    """A master of the family on the peer's port with its port open (no ports activated)."""
    master = corvane.IfmUsbSerialMasterDriver(bench.base, peer.device, dict(options))
    master.connect(dict(options), check=True)
    return master


def test_building_a_master_reads_its_information_and_leaves_the_port_closed(bench):
    peer = bench.plug()
    master = corvane.IfmUsbSerialMasterDriver(bench.base, peer.device, dict(FAST))
    assert not master.connected() and master._commAddr == peer.device
    assert master._masterInfo["Product Code"] == "AL1350" and master._masterInfo["Fieldbus Type"] == "PROFINET"
    assert bench.base.commonDrivers.checkMasterDriver(peer.device)
    assert isinstance(master.commands, corvane.IfmMasterDriver.IfmMasterCommands)
    assert [r["cid"] for r in peer.model.requests] == [1, 2, 3]  # one correlation id per request


def test_a_silent_master_cannot_be_built_and_is_not_registered(bench):
    peer = bench.plug()
    peer.quiet = True
    with pytest.raises(serial.SerialTimeoutException):
        corvane.IfmUsbSerialMasterDriver(bench.base, peer.device, dict(FAST))
    assert not bench.base.commonDrivers.checkMasterDriver(peer.device)


def test_discovery_lists_only_ifm_usb_masters(bench):
    ours = bench.plug()
    bench.plug(pid=0x1061)
    found = bench.base.discover()
    assert [b.address for b in found] == [ours.device]


@pytest.mark.parametrize("fault", [Fault("bytewise"), Fault("split", at=1), Fault("split", at=11),
                                   Fault("split", at=12), Fault("split", at=40)])
def test_split_replies_are_joined(bench, fault):
    peer = bench.plug()
    master = opened(bench, peer, dict(FAST, timeout=1.0))
    peer.faults.append(fault)
    assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    master.disconnect(check=True)


def test_a_late_reply_does_not_answer_the_next_request(bench):
    peer = bench.plug()
    master = opened(bench, peer)
    peer.faults.append(Fault("late", delay=0.5))
    answered = len(peer.replies)
    with pytest.raises(serial.SerialTimeoutException):
        master._getTlgValue("/deviceinfo/serialnumber/getdata", None)
    peer.wait_replies(answered + 1)  # the late reply is written out whole
    assert select.select([master.handle], [], [], 5)[0]  # and is waiting in the port now
    assert master._getTlgValue("/iolinkmaster/port[1]/mode/getdata", None) == 3
    master.disconnect(check=True)


def test_a_duplicated_reply_never_answers_the_next_request(bench):
    """Each request carries its own client id, which the master echoes, and an answer with another id
    is dropped: the copy of an answer that comes after the next request went out was taken for that
    request's answer."""
    peer = bench.plug()
    master = opened(bench, peer, dict(FAST, timeout=2.0))
    peer.model.params[(0, 64, 0)] = b"\x40"
    peer.model.params[(0, 65, 0)] = b"\x41"
    peer.faults.append(Fault("duplicate", gap=0.1))
    assert [bytes(master.read(0, index)) for index in (64, 65, 64, 65)] == [b"\x40", b"\x41", b"\x40", b"\x41"]
    master.disconnect(check=True)


def test_answers_of_other_requests_end_the_exchange_by_its_deadline(bench):
    # a line that brings only answers of other requests: the exchange ends as for a silent master
    peer = bench.plug()
    master = opened(bench, peer)
    answer = peer.handler

    def chatty(body):
        reply = json.loads(answer(body)[12:])  # the body of the framed answer
        reply["cid"] = 999
        return frame(json.dumps(reply).encode()) * 200

    peer.handler = chatty
    with pytest.raises(serial.SerialTimeoutException):
        master._getTlgValue("/deviceinfo/serialnumber/getdata", None)
    peer.handler = answer
    assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    master.disconnect(check=True)


def test_a_reply_shorter_than_its_length_is_returned_as_it_came(bench):
    peer = bench.plug()
    master = opened(bench, peer)
    peer.faults.append(Fault("truncated"))
    request = '{"code":"request","cid":7317,"adr":"/deviceinfo/serialnumber/getdata"}'
    got = master._sendRcv(master.address, request, None)
    assert got.startswith(b'{"cid": ') and got.endswith(b'"000174210147"}')  # all but the last byte
    with pytest.raises(json.JSONDecodeError):
        json.loads(got)
    assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    master.disconnect(check=True)


def test_a_short_header_is_read_as_it_came_and_the_body_is_what_arrives_within_the_time_out(bench):
    """A header of 10 bytes: its field 10000000 announces 0x1010000000 bytes, and the body read gives
    what comes within one time-out. The 12-byte header read ends at its time-out with the 10 bytes, and
    only then does the body come (else the header read took its first bytes)."""
    peer = bench.plug()
    master = opened(bench, peer)
    answer = peer.handler
    body = b'{"code":200,"data":{"value":"000174210147"}}'
    peer.handler = lambda request: b"\x01\x0110000000"
    read = master.handle.read

    def body_after_the_header(n):
        got = read(n)
        if got == b"\x01\x0110000000":
            os.write(peer._master, body)
        return got

    master.handle.read = body_after_the_header
    try:
        assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    finally:
        del master.handle.read
        peer.handler = answer
    assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    master.disconnect(check=True)


def test_a_garbled_reply_raises_and_the_next_request_is_answered(bench):
    peer = bench.plug()
    master = opened(bench, peer)
    peer.faults.append(Fault("garbage", garbage=b"\x7f" * 30))
    with pytest.raises(Tessaly.DriverException, match="Invalid header received: 7f.7f"):
        master._getTlgValue("/deviceinfo/serialnumber/getdata", None)
    assert master._getTlgValue("/deviceinfo/serialnumber/getdata", None) == "000174210147"
    master.disconnect(check=True)


def test_an_unplugged_master_fails_the_write_as_a_serial_error(bench):
    peer = bench.plug()
    master = opened(bench, peer)
    peer.unplug()
    with pytest.raises(serial.SerialException):
        master._getTlgValue("/deviceinfo/serialnumber/getdata", None)
    assert master.hasConnectionError() is True
    master.disconnect(check=True)


def test_a_disconnect_while_another_thread_reads_fails_the_reads_as_not_connected(bench):
    """The disconnect closes the port under the reader's exchange: the reader got pyserial's errors of
    the closed port ("read failed: [Errno 9]", "write failed: [Errno 9]", "serial line failed: ..."),
    and a failed drain or read left hasConnectionError() true after the clean disconnect. A read begun
    once the port was dropped meets the family's own guard."""
    peer = bench.plug()
    options = dict(FAST, activatePorts="on")
    master = bench.base.connect(peer.device, dict(options))
    assert master._portModes[1] == fw.IoddMasterDriver.Mode.OPERATE

    def allowed(e):
        guard = type(e) is Tessaly.DriverException and str(e) == f"ifm-USB {peer.device}: serial port not open"
        return not_connected(e) or guard

    for round in range(ROUNDS):
        if round:
            master.connect(dict(options))
        read_through_a_disconnect(master, lambda: master.read(1, 0), allowed)


def test_unsupported_operations_and_lost_devices(bench):
    peer = bench.plug()
    master = corvane.IfmUsbSerialMasterDriver(bench.base, peer.device, dict(FAST))
    for call in (lambda: bench.base.discoveryBlink(peer.device), lambda: master.getStatusPdInvalid(0),
                 lambda: corvane.IfmUsbSerial.setWriteProcessDataValid(object(), True)):
        with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
            call()
    assert master.getLostDeviceInfo(1) is False
    master._lostDevice[1] = {"port": 1}
    assert master.getLostDeviceInfo(1) == {"port": 1}


def test_family_constants_and_a_second_base_driver(bench):
    assert (U.getDefaultEventCheckPeriod(), U.getMinEventCheckPeriod()) == (0.25, 0.15)
    assert (bench.base._version, bench.base._build, bench.base._datum) == ("1.6.13", "0004", "2024/11/21")
    assert bench.base._cid == 7317 and bench.base._tree == {}
    with pytest.raises(Tessaly.DriverException, match="^ifm-USB already active.$"):
        corvane.IfmUsbSerialBaseDriver()


def test_a_stream_read_and_another_request_never_share_the_line(bench):
    """The stream's reads hold the communication lock and pass noLock, the master's other requests hold
    its own lock: without the port's one lock around each exchange, a request went out while a stream
    read waited for its answer, and the two took each other's replies (or one flushed the other's away)."""
    peer = bench.plug()
    peer.model.params[(0, 64, 0)] = b"\x40"
    options = dict(FAST, timeout=3.0)
    master = corvane.IfmUsbSerialMasterDriver(bench.base, peer.device, dict(options))
    master.connect(dict(options), activatePorts=False)  # ports counted: the stream reads port 0
    answer = peer.handler
    held, overlaps = threading.Event(), []

    def slow_stream_read(body):
        if b"pdin" in body and not held.is_set():
            held.set()
            # this answer goes once another request is on the line, or after a second
            overlaps.append(bool(select.select([peer._master], [], [], 1.0)[0]))
        return answer(body)

    peer.handler = slow_stream_read
    master.streamProcessDataStart(0, sampleTimeMs=100, timedSampling=True)
    try:
        assert held.wait(5)
        assert bytes(master.read(0, 64)) == b"\x40"
    finally:
        master.streamProcessDataStop(0)
    assert overlaps == [False]
    master.disconnect()
