"""The RIR-USB telegram link against a fake master on a pseudo-terminal: telegrams cut by their 16-bit
length, events and stream samples diverted on the way, broken bytes flushed, short telegrams refused,
a poll answer behind the answer, late replies kept from answering a later request, the confirmation
check and the event poll."""
import threading
import time

import pytest
import serial
from peers.faults import Fault
from peers.rir_usb import STREAM_SAMPLE, RirUsbModel, frame
from quorvel.base import Tessaly
from rir_usb_bench import FAST
from stream_load import eight_readers_beside_a_stream
from usb_drop import ROUNDS, read_through_a_disconnect
from waiting import wait_until

PD_REQUEST = bytes.fromhex("05 00 02 0A 01")


@pytest.fixture
def link(rir_usb_bench):
    """(master, model): a connected master with a device on port 1, event checking left to the test."""
    model = RirUsbModel()
    model.plug(1)
    model.ports[1].mode = 12
    peer = rir_usb_bench.plug(model)
    master = rir_usb_bench.connect(peer)
    model.requests.clear()
    yield master, model
    if master.connected():
        master.disconnect(None, True)


def pd_answer(model):
    return model.pd_in(1)


def test_answer_and_a_following_event_in_one_read(link):
    master, model = link
    event = model.event(1, 0x1800)
    model.peer.faults.append(Fault())
    original = model.answer
    model.answer = lambda t: original(t) + event
    answer = master._sendRIR(PD_REQUEST, None)
    assert answer == pd_answer(model)
    assert master.nextdata == event
    model.answer = original
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)
    assert master.nextdata == b""
    assert len(master.events[1]) == 1 and master.events[1][0][0] == 0x1800


def test_event_ahead_of_the_answer_is_buffered_and_the_answer_returned(link):
    master, model = link
    model.queue_event(1, 0x1801)
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)
    assert [e[0] for e in master.events[1]] == [0x1801]


def test_stream_sample_without_a_stream_is_dropped_and_with_readStream_returned(link):
    master, model = link
    sample = frame(STREAM_SAMPLE, 1, b"\x00\x02\xAA\xBB")
    model.queue_raw(sample)
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)
    assert master.getStreamBuffer() is None or master.getStreamBuffer().empty()
    model.stream_sample(1, b"\xAA\xBB")
    assert master._recvRIR(None, readStream=True) == sample


def test_stream_sample_goes_to_the_queue_while_a_stream_timer_runs(link):
    master, model = link
    master._pdTimer = object()
    try:
        model.queue_raw(frame(STREAM_SAMPLE, 1, b"\x00\x01\x07"))
        master._sendRIR(PD_REQUEST, None)
        assert master._hasData() == (8, frame(STREAM_SAMPLE, 1, b"\x00\x01\x07"))
        assert master._hasData()[1] is None
    finally:
        master._pdTimer = None


def test_silent_master_times_out_after_the_retries_and_counts_them(link, monkeypatch):
    master, model = link
    stat = master._getStat(1)
    before = stat.receiveRepeats.count
    model.peer.faults.append(Fault("silence"))
    reads, read = [], serial.Serial.read

    def recorded(port, *args, **kwargs):
        data = read(port, *args, **kwargs)
        reads.append((port.timeout, data))
        return data

    monkeypatch.setattr(serial.Serial, "read", recorded)
    with pytest.raises(serial.SerialTimeoutException, match="^timed out$"):
        master._sendRIR(PD_REQUEST, stat)
    assert reads == [(0.2, b"")] * 2  # both receive tries waited out the 0.2 s time-out
    assert stat.receiveRepeats.count == before + 1 and list(stat.receiveRepeats.hist)[-1] == 2
    assert model.requests == [PD_REQUEST]  # never repeated


def test_a_stream_does_not_stretch_a_silent_masters_wait(link):
    master, model = link
    model.quiet = True
    stop = threading.Event()

    def stream():  # far longer than the receive's time-outs
        for _ in range(1500):
            if stop.wait(0.02):
                return
            model.stream_sample(1, b"\xAA\xBB")

    sender = threading.Thread(target=stream, name="rir usb fake traffic", daemon=True)
    sender.start()
    try:
        with pytest.raises(serial.SerialTimeoutException, match="^timed out$"):
            master._sendRIR(PD_REQUEST, None)
        assert sender.is_alive()  # the wait ended by its own time-outs, not with the traffic
    finally:
        stop.set()
        sender.join(5)
    assert not master._threadLock.locked()
    assert model.requests == [PD_REQUEST]


@pytest.mark.parametrize("first", [
    lambda m: m.read(1, 64),
    lambda m: m.write(1, 64, 0, b"\x01\x2c", None),
], ids=["read of another index", "write"])
def test_after_a_doubled_answer_each_read_gets_its_own(link, first):
    master, model = link
    model.ports[1].device.parameters[(65, 0)] = b"\x65\x65"
    for _ in range(5):
        fault = Fault("duplicate")
        model.peer.faults.append(fault)
        first(master)
        assert fault.written.wait(5)  # the copy is on the line before the next request goes out
        assert bytes(master.read(1, 65)) == b"\x65\x65"


def test_a_copy_that_comes_once_the_next_request_is_out_is_taken_and_the_reads_after_get_their_own(link):
    """Nothing in an ISDU read's answer names its index: a copy of the last answer that the master sends
    ahead of the next read's answer is that read's answer. No request waits for such a copy."""
    master, model = link
    parameters = model.ports[1].device.parameters
    parameters[(65, 0)] = b"\x65\x65\x65"
    original, answers = model.answer, []

    def recorded(t):
        answers.append(original(t))
        return answers[-1]

    def copy_ahead(t):
        model.answer = original
        return answers[-1] + original(t)  # one write: the copy, then the answer to this request

    model.answer = recorded
    assert bytes(master.read(1, 64)) == parameters[(64, 0)]
    model.answer = copy_ahead
    assert bytes(master.read(1, 65)) == parameters[(64, 0)]
    assert (bytes(master.read(1, 64)), bytes(master.read(1, 65))) == (parameters[(64, 0)], b"\x65\x65\x65")


@pytest.mark.parametrize("failed", [0, 1, 2], ids=["no failed exchange", "one failed", "two failed"])
@pytest.mark.parametrize("call", [
    lambda m: m._sendRIR(PD_REQUEST, None),
    lambda m: m.read(1, 64),
], ids=["PD request", "read"])
def test_a_poll_answer_behind_the_answer_fails_the_receive_whatever_failed_before(link, failed, call):
    """With answers owed to exchanges that gave up, the receive took the newest answer: the poll answer
    behind a PD answer was returned as that answer, and a read got its value with the poll answer
    dropped."""
    master, model = link
    for _ in range(failed):
        model.peer.faults.append(Fault("silence"))
        with pytest.raises(serial.SerialTimeoutException):
            master._sendRIR(PD_REQUEST, None)
    stray = frame(0x67, 0, model.info_data())
    original = model.answer

    def poll_answer_behind(t):
        model.answer = original
        return original(t) + stray

    model.answer = poll_answer_behind
    with pytest.raises(Tessaly.DriverException) as info:
        call(master)
    assert str(info.value) == "Receive failed: next = " + repr(stray)
    assert master.nextdata == stray
    assert bytes(master.read(1, 64)) == model.ports[1].device.parameters[(64, 0)]


def test_telegram_cut_short_reports_what_arrived_of_the_16_bit_length(link):
    master, model = link
    model.peer.faults.append(Fault("truncated", at=7))
    original = model.answer
    model.answer = lambda t: frame(0x0A, 1, bytes(5))  # 10 bytes declared
    with pytest.raises(Tessaly.DriverException, match=r": not enough data received \(7/10\)$") as info:
        master._sendRIR(PD_REQUEST, None)
    assert master.address in str(info.value)
    model.answer = original
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)


class Dribbling:
    """A line on which the master, once a request went out, sends a long telegram of its own a byte a
    millisecond: it is still coming when the answer's deadline passes."""

    timeout = 0.05
    _pace = threading.Event()  # never set: its wait paces the bytes

    def __init__(self):
        self.sent = False
        self.unasked = iter(frame(0x0A, 1, bytes(60000)))

    @property
    def in_waiting(self):
        return 1 if self.sent else 0

    def write(self, data):
        self.sent = True
        return len(data)

    def read(self, n=1):
        if not self.sent:
            return b""
        self._pace.wait(0.001)
        return bytes([next(self.unasked)])

    def reset_input_buffer(self):
        pass


def test_a_telegram_still_coming_at_the_deadline_is_a_time_out(link):
    # The first bytes of the master's own telegram were reported as a cut answer ("not enough data
    # received"), so the error of a silent master depended on where its traffic stood at the deadline.
    master, _ = link
    line, master.handle = master.handle, Dribbling()
    try:
        with pytest.raises(serial.SerialTimeoutException):
            master._sendRIR(PD_REQUEST, None)
    finally:
        master.handle = line


def test_length_field_high_byte_counts(link):
    master, model = link
    value = bytes(range(256)) + bytes(44)
    model.ports[1].device.parameters[(80, 0)] = value[:250]
    answer = master._sendRIR(bytes.fromhex("08 00 02 02 01 50 00 00"), None)
    assert len(answer) == 5 + 1 + 250 and answer[:2] == (256).to_bytes(2, "little")
    assert master.read(1, 80, 0) == value[:250]


@pytest.mark.parametrize("garbage, shown", [
    (b"\xde\xad\xbe\xef", "DE.AD.BE.EF"),
    (b"\x05\x00\x03\x0a\x01", "05.00.03.0A.01"),
    (bytes.fromhex("07 00 03 67 01 AA BB"), "07.00.03.67.01.AA.BB"),
], ids=["garbage", "wrong marker", "wrong marker, longer"])
def test_a_broken_telegram_instead_of_the_answer_fails_the_exchange(link, garbage, shown):
    """The broken bytes were flushed and the answer waited for: "timed out" after the whole receive
    time (6.9 s with the defaults) instead of the check's "Invalid data format"."""
    master, model = link
    model.peer.faults.append(Fault("garbage", garbage=garbage))
    with pytest.raises(Tessaly.DriverException, match=f"^Invalid data format: {shown}$"):
        master._sendRIR(PD_REQUEST, None)
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)


@pytest.mark.parametrize("garbage, shown", [(b"\xde\xad\xbe\xef", "DE.AD.BE.EF"), (b"\x05\x00\x03\x0a\x01", "05.00.03.0A.01")],
                         ids=["garbage", "wrong marker"])
def test_broken_bytes_ahead_of_the_answer_fail_it_and_the_next_request_gets_its_own(link, garbage, shown, monkeypatch):
    master, model = link
    original = model.answer
    read, got = master.handle.read, []
    reads = threading.Condition()

    def recorded(n):
        data = read(n)
        with reads:
            got.append(data)
            reads.notify_all()
        return data

    def late_answer(t):
        with reads:
            got.clear()
        model.peer.write(garbage)
        # The answer leaves only once the driver has read the broken bytes on their own.
        with reads:
            reads.wait_for(lambda: len(b"".join(got)) >= len(garbage), 5)
        model.answer = original
        return original(t)

    monkeypatch.setattr(master.handle, "read", recorded)
    model.answer = late_answer
    with pytest.raises(Tessaly.DriverException, match=f"^Invalid data format: {shown}"):
        master._sendRIR(PD_REQUEST, None)
    assert bytes(master.read(1, 64)) == model.ports[1].device.parameters[(64, 0)]  # not the late PD answer


@pytest.mark.parametrize("fault", [Fault("split", at=3), Fault("bytewise"), Fault("split", at=1)],
                         ids=["split", "bytewise", "split-in-length"])
def test_answers_arriving_in_pieces_are_joined(link, fault):
    master, model = link
    model.peer.faults.append(fault)
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)


def test_a_telegram_under_four_bytes_is_refused_and_the_bytes_behind_it_stay(link):
    master, model = link
    model.queue_raw(b"\x03\x00\x02")  # ahead of the answer, in the same write
    with pytest.raises(Tessaly.DriverException, match=r"^Received data too short: 03\.00\.02$"):
        master._sendRIR(PD_REQUEST, None)
    assert master._recvRIR(None) == pd_answer(model)


def test_a_length_of_zero_takes_one_byte_so_the_line_goes_on(link):
    """With the length byte's cut alone the receive kept every byte and each later one failed alike."""
    master, model = link
    model.queue_raw(bytes(3))
    with pytest.raises(Tessaly.DriverException, match=r"^Received data too short: 00$"):
        master._sendRIR(PD_REQUEST, None)
    assert master.nextdata.startswith(bytes(2))  # one byte less
    with pytest.raises(Tessaly.DriverException, match=r"^Received data too short: 00$"):
        master._recvRIR(None)
    assert master.nextdata.startswith(bytes(1))


def test_a_poll_answer_behind_the_answer_fails_the_receive_and_stays_for_the_next(link):
    master, model = link
    stray = frame(0x67, 0, model.info_data())
    event = model.event(1, 0x1802)
    original = model.answer
    model.answer = lambda t: original(t) + stray + event
    with pytest.raises(Tessaly.DriverException) as info:
        master._sendRIR(PD_REQUEST, None)
    assert str(info.value) == "Receive failed: next = " + repr(stray + event)
    assert master.nextdata == stray + event
    model.answer = original
    # the poll answer answers no request of the next exchange; the event reaches its buffer
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)
    assert [e[0] for e in master.events[1]] == [0x1802]


@pytest.mark.parametrize("call, code, stray, kind, expected", [
    # the named limit: a master-information answer once the read went out is the read's answer
    (lambda m: m.read(1, 64), 0x02, lambda model: frame(0x67, 0, model.info_data()), Tessaly.IOLinkException,
     0x3332),
    (lambda m: m.read(1, 64), 0x02, lambda model: frame(0x0E, 1), Tessaly.DriverException,
     "Unexpected response {}: 0E.01"),
    (lambda m: m._processRIR(PD_REQUEST, None, raiseErr=False), 0x0A, lambda model: frame(0x09, 1, b"\x02\x01\xf4"),
     None, (None, b"\x09\x01\x02\x01\xf4", None)),
], ids=["information answer to a read", "short answer to a read", "read answer, raiseErr false"])
def test_an_answer_with_another_requests_code_is_refused_at_once_and_its_own_late_answer_answers_no_later_read(
        link, call, code, stray, kind, expected):
    """Dropped and waited past, such an answer made the request fail with SerialTimeoutException after
    three reads, though the master had answered. The request's own answer, coming once the next read
    went out, is not that read's answer."""
    master, model = link
    params = model.ports[1].device.parameters
    params[(65, 0)] = b"\x65\x65\x65"
    original, kept = model.answer, []

    def answer(t):
        own = original(t)
        if not kept and t[3] == code:
            kept.append(own)  # held back: the other request's answer comes first
            return stray(model)
        if kept and kept[0] is not None:
            own, kept[0] = kept[0] + own, None  # once the next request is there, ahead of its answer
        return own

    model.answer = answer
    if kind is None:
        assert call(master) == expected
    else:
        with pytest.raises(kind) as info:
            call(master)
        if isinstance(expected, int):
            assert info.value.code == expected
        else:
            assert str(info.value) == expected.format(master.address)
    assert bytes(master.read(1, 65)) == b"\x65\x65\x65"
    assert kept == [None]  # the own answer came, behind the next request
    assert bytes(master.read(1, 64)) == params[(64, 0)]


def test_late_reply_never_answers_the_next_request(link):
    master, model = link
    model.peer.faults.append(Fault("late", delay=0.6))
    replies = len(model.peer.replies)
    with pytest.raises(serial.SerialTimeoutException):
        master._sendRIR(PD_REQUEST, None)
    model.peer.wait_replies(replies + 1)  # the late answer to the PD request is written now
    # and readable at the master's end (a pseudo-terminal hands written bytes on a moment later)
    wait_until(lambda: master.handle.in_waiting > 0, what="the late answer at the master's port")
    info = master.getMasterInfo()
    assert info["Firmware Version"] == "3.2.0"


def test_duplicate_answer_does_not_answer_the_next_request(link):
    master, model = link
    model.peer.faults.append(Fault("duplicate", gap=0.05))
    replies = len(model.peer.replies)
    assert master._sendRIR(PD_REQUEST, None) == pd_answer(model)
    model.peer.wait_replies(replies + 1)  # its copy is written too
    wait_until(lambda: master.handle.in_waiting > 0, what="the copy at the master's port")
    assert master.getMasterInfo()["Firmware Version"] == "3.2.0"


# ------------------------------------------------------------------ confirmation check

def test_processRIR_takes_hex_text_and_its_own_code(link):
    master, model = link
    payload, code, port = master._processRIR("05 00 02 0A 01".replace(" ", ""), None, retPort=True)
    assert (code, port) == (0x0A, 1) and payload == model.pd_in(1)[5:]
    payload, code, port = master._processRIR(PD_REQUEST, None)
    assert (code, port) == (0x0A, None) and payload == model.pd_in(1)[4:]


def test_processRIR_confCode_as_text_and_collection(link):
    master, model = link
    read = bytes.fromhex("08 00 02 02 01 40 00 00")
    assert master._processRIR(read, None, confCode="09", retPort=True)[1] == 9
    assert master._processRIR(read, None, confCode=(8, 9), retPort=True)[1] == 9


@pytest.mark.parametrize("answer, raised", [
    (frame(2, 1, b"\x11"), (Tessaly.DriverException, "Unexpected master error code {addr}: 17")),
    (frame(3, 1), (Tessaly.DriverException, "Unexpected response {addr}: 03.01")),
    (frame(2, 1, b"\x80\x11"), (Tessaly.IOLinkException, None)),
], ids=["master-error", "short", "iolink"])
def test_refused_confirmations(link, answer, raised):
    master, model = link
    model.answer = lambda t: answer
    cls, text = raised
    with pytest.raises(cls) as info:
        master._processRIR(PD_REQUEST, None)
    if text:
        assert str(info.value.message) == text.format(addr=master.address)
    else:
        assert info.value.code == 0x8011
    assert master._processRIR(PD_REQUEST, None, raiseErr=False) == (None, answer[3:], None)
    with pytest.raises(Tessaly.DriverException, match="^custom$"):
        master._processRIR(PD_REQUEST, None, errStr="custom")


def test_malformed_answers_raise(link):
    master, model = link
    with pytest.raises(Tessaly.DriverException, match="^Invalid data format: 05.00.03.0A.01$"):
        master._processTMGmsg(bytes.fromhex("05 00 03 0A 01"), 0x0A)
    with pytest.raises(Tessaly.DriverException, match="^Wrong data length: 5/6 Bytes$"):
        master._processTMGmsg(bytes.fromhex("06 00 02 0A 01"), 0x0A)


# ------------------------------------------------------------------ writes and the event poll

def test_failed_write_marks_a_connection_error_until_the_next_good_write(link, monkeypatch):
    master, model = link
    handle = master.handle
    real = type(handle).write

    def broken(self, data):
        raise serial.SerialException("write failed")

    monkeypatch.setattr(type(handle), "write", broken)
    with pytest.raises(serial.SerialException, match="write failed"):
        master._sendTMGdata(PD_REQUEST)
    assert master.hasConnectionError() is True
    monkeypatch.setattr(type(handle), "write", real)
    master._sendRIR(PD_REQUEST, None)
    assert master.hasConnectionError() is False


def test_an_unplugged_master_fails_the_write_as_a_serial_error(link):
    master, model = link
    model.peer.unplug()
    with pytest.raises(serial.SerialException):
        master._sendRIR(PD_REQUEST, None)
    assert master.hasConnectionError() is True


def test_a_disconnect_while_another_thread_reads_fails_the_reads_as_not_connected(link):
    """The disconnect closes the port under the reader's exchange: the reader got pyserial's errors of
    the closed port ("serial line failed: [Errno 9] Bad file descriptor", the TypeError of in_waiting),
    and the failed drain left hasConnectionError() true after the clean disconnect."""
    master, model = link
    for round in range(ROUNDS):
        if round:
            master.connect(dict(FAST))
        read_through_a_disconnect(master, lambda: master.readProcessData(1, None))


def test_event_poll_only_when_due_and_not_suspended(link):
    master, model = link
    master._lastEventCheckTime = time.time()
    master._checkUpdateEvents()
    assert model.requests == []
    master._lastEventCheckTime = time.time() - 1.5
    master.disableEventChecking()
    master._checkUpdateEvents()
    assert model.requests == []
    master.enableEventChecking()
    model.queue_event(1, 0x1803)
    master._checkUpdateEvents()
    assert model.requests == [bytes.fromhex("05 00 02 67 00")]
    assert [e[0] for e in master.events[1]] == [0x1803]
    master._checkUpdateEvents()  # the receive just now moved the time
    assert len(model.requests) == 1


@pytest.mark.parametrize("call", ["readEvent", "getStatusEventAvailable", "_checkUpdateEvents"])
def test_the_event_poll_of_a_closed_master_fails_as_its_exchanges_do(link, call):
    """The poll was skipped on a closed master: readEvent gave (None, None, False) and the status "no
    events", where every other call reports the master not connected."""
    master, model = link
    master.disconnect()
    master._lastEventCheckTime = time.time() - 5
    with pytest.raises(Tessaly.MasterNotConnectedException):
        getattr(master, call)()


def test_stream_stop_goes_out_without_an_answer(link):
    master, model = link
    master._pdPort = 1
    sent = len(model.peer.requests)
    master.streamProcessDataStopCmd()
    assert model.peer.wait_requests(sent + 1)[sent:] == [bytes.fromhex("05 00 02 1F 01")]


def test_a_stream_stop_leaves_the_answer_another_exchange_awaits(link):
    """Sent while another thread's exchange held the line, the stop dropped what stood on the line for
    that exchange: its answer was gone and it timed out."""
    master, model = link
    master._pdPort = 1
    with master._threadLock:  # an exchange under way: its request is out, its answer on the line
        master._sendTMGdata(PD_REQUEST)
        wait_until(lambda: master.handle.in_waiting >= len(pd_answer(model)), what="the answer on the line")
        master.streamProcessDataStopCmd()  # takes no lock
        assert master._recvRIR(None) == pd_answer(model)


def test_a_stream_keeps_its_samples_while_eight_threads_read(link):
    """Calls and the stream share the line in turn: every call gets its own answer, no sample is taken
    for an answer or lost to a call."""
    master, model = link
    table = eight_readers_beside_a_stream(master, model.ports[1].device.parameters, 10)
    assert model.samples_sent > 0 and len(table) >= 0.98 * model.samples_sent, (len(table), model.samples_sent)


def test_the_stream_timer_never_reads_the_line_while_a_call_waits_for_its_answer(rir_usb_bench, monkeypatch):
    """The timer read the line under a lock of its own while another call's exchange read it too: the
    two took each other's bytes (a sample for an answer, an answer for a sample)."""
    model = RirUsbModel()
    model.plug(1)
    model.ports[1].mode = 12
    # the read's answer waits for the timer: a time-out a loaded machine cannot reach
    master = rir_usb_bench.connect(rir_usb_bench.plug(model), {"timeout": 5.0})
    steps = threading.Semaphore(0)
    timer_step = type(master)._pdStreamTimerCallback
    read_stream = type(master).readStreamProcessData
    waiting = threading.Event()  # set while the read's answer is held back by the master
    meetings = []

    def step(self_):
        try:
            return timer_step(self_)
        finally:
            steps.release()

    def stream_read(self_, *args, **kwargs):
        if waiting.is_set() and not args and not kwargs:
            meetings.append(threading.current_thread().name)
        return read_stream(self_, *args, **kwargs)

    isdu_read = model.isdu_read

    def held_back(channel, data):
        # the answer waits for two whole timer periods that begin while the call waits for it
        waiting.set()
        try:
            while steps.acquire(blocking=False):
                pass
            assert steps.acquire(timeout=5) and steps.acquire(timeout=5), "the stream timer runs no more"
        finally:
            waiting.clear()
        return isdu_read(channel, data)

    monkeypatch.setattr(type(master), "_pdStreamTimerCallback", step)
    monkeypatch.setattr(type(master), "readStreamProcessData", stream_read)
    master.streamProcessDataStart(1, sampleTimeMs=20, timedSampling=False)
    try:
        wait_until(lambda: model.samples_sent >= 2, what="the master's samples")
        monkeypatch.setattr(model, "isdu_read", held_back)
        assert bytes(master.read(1, 64, 0)) == model.ports[1].device.parameters[(64, 0)]
    finally:
        table = master.streamProcessDataStop()
    assert meetings == [] and len(table) > 0
