"""TcpMasterDriver's exchange of one request and its reply against the loopback fake master and its
faults: reply sizes, split and byte-wise replies, duplicate and late replies, time-outs, resets, end of
stream, broken pipes, the connection-error flag and the master's lock."""
import select
import socket
import threading
import time

import pytest

from peers.faults import Fault
from quorvel.base import Tessaly
from tcp_family import protocol


@pytest.fixture
def master(make_master):
    """A connected master of the loop family at the fake master."""
    m = make_master()
    m.connect()
    return m


def lines(log, text):
    return [line for line in log if text in line]


def arrived(master):
    """Waits until something (bytes or the end of the stream) has arrived on the master's connection
    outside an exchange."""
    readable, _, _ = select.select([master.sock], [], [], 5)
    assert readable, "nothing arrived on the connection"


# --------------------------------------------------------------------------------------------- one receive


LONG = bytes(range(256)) * 8


@pytest.mark.parametrize("num, size", [(None, 1024), (16, 16), (5000, 2048)])
def test_reply_size(make_master, tcp_peer, num, size):
    answer = protocol()
    peer = tcp_peer(lambda req: LONG if req == b"long" else answer(req))
    m = make_master(peer)
    m.connect(check=True)
    reply = m._tcpWriteRead(b"long", num)
    assert type(reply) is bytes and reply == LONG[:size]


def test_the_rest_of_a_long_reply_is_left_to_the_next_receive_but_never_answers_the_next_exchange(master,
                                                                                                  loop_peer):
    assert master._tcpWriteRead(b"x" * 40, 16) == b"re:" + b"x" * 13
    assert master._tcpReadNoLock(8) == b"x" * 8
    assert master._tcpWriteRead(b"next") == b"re:next"
    assert master.baseDrv._hasConnErr == {master.address: False}


@pytest.mark.parametrize("at", range(1, 6))
def test_a_reply_split_in_two_segments_gives_the_first_and_the_second_never_answers_later(master, loop_peer, at):
    loop_peer.plan(Fault("split", at=at, gap=0.1))
    assert master._tcpWriteRead(b"abc") == b"re:abc"[:at]
    arrived(master)
    assert master._tcpWriteRead(b"def") == b"re:def"


def test_reading_by_length_with_the_primitives_puts_a_byte_wise_reply_together(master, loop_peer):
    loop_peer.plan(Fault("bytewise", gap=0.005))
    with master._threadLock:
        master._tcpWriteNoLock(b"abcdef")
        got = b""
        while len(got) < len(b"re:abcdef"):
            got += master._tcpReadNoLock(len(b"re:abcdef") - len(got))
    assert got == b"re:abcdef"


@pytest.mark.parametrize("fault, first", [
    (Fault("truncated"), b"re:ab"),
    (Fault("truncated", at=1), b"r"),
    (Fault("garbage"), b"\xde\xad\xbe\xef"),
])
def test_a_truncated_or_garbage_reply_is_handed_back_as_it_came(master, loop_peer, fault, first):
    loop_peer.plan(fault)
    assert master._tcpWriteRead(b"abc") == first
    assert master._tcpWriteRead(b"xyz") == b"re:xyz"


def test_a_duplicate_reply_never_answers_the_next_request(master, loop_peer, tcp_world):
    loop_peer.plan(Fault("duplicate", gap=0.05))
    assert master._tcpWriteRead(b"one") == b"re:one"
    arrived(master)
    assert master._tcpWriteRead(b"two") == b"re:two"
    assert lines(tcp_world, "Loop-TCP 127.0.0.1: 6 stale bytes discarded")


def test_a_master_that_closed_an_idle_connection_gets_a_new_one_before_the_request(master, loop_peer, tcp_world):
    loop_peer.drop_connections("eof")
    arrived(master)
    assert master._tcpWriteRead(b"hi") == b"re:hi"
    assert loop_peer.wait_connections(2) == 2 and not lines(tcp_world, "connection reset")


# --------------------------------------------------------------------------------------------- silence and time-outs


def test_a_silent_master_raises_the_time_out_once_and_flags_the_connection(make_master, loop_peer, tcp_world):
    m = make_master(options={"tcpTimeout": 0.05})
    m.connect()
    loop_peer.plan("silence", "silence")
    for i in range(2):
        with pytest.raises(socket.timeout):
            m._tcpWriteRead(b"?")
        # one send, never repeated; the connection is closed, and only the next send opens a new one
        assert loop_peer.requests.count(b"?") == i + 1
        assert loop_peer.connections == i + 1 and m.sock.fileno() == -1 and m.connected()
        assert m.hasConnectionError() is True
    assert len(lines(tcp_world, "DEBUG: Loop-TCP 127.0.0.1: connection error")) == 1
    assert m._tcpWriteRead(b"back") == b"re:back" and m.hasConnectionError() is False
    assert loop_peer.wait_connections(3) == 3 and m.sock.gettimeout() == 0.05
    assert len(lines(tcp_world, "DEBUG: Loop-TCP 127.0.0.1: connection back again")) == 1


def test_a_late_reply_after_the_time_out_never_answers_the_next_request(make_master, loop_peer):
    m = make_master(options={"tcpTimeout": 0.05})
    m.connect()
    loop_peer.plan(Fault("late", delay=0.15))
    with pytest.raises(socket.timeout):
        m._tcpWriteRead(b"slow")
    assert m._tcpWriteRead(b"quick") == b"re:quick"
    # The peer serves the old connection until it has sent the late reply there.
    for t in threading.enumerate():
        if t.name == f"fake TCP master {loop_peer.port} connection 1":
            t.join(5)
            assert not t.is_alive()
    assert m._tcpWriteRead(b"after") == b"re:after"
    assert loop_peer.wait_connections(2) == 2


# --------------------------------------------------------------------------------------------- resets and end of stream


def test_a_reset_is_tried_again_and_the_second_try_answers(master, loop_peer, tcp_world, quick_sleeps):
    loop_peer.plan("reset")
    assert master._tcpWriteRead(b"req") == b"re:req"
    assert loop_peer.requests[-2:] == [b"req", b"req"] and loop_peer.wait_connections(2) == 2
    assert len(lines(tcp_world, "WARNING: Loop-TCP 127.0.0.1 connection reset - retry")) == 1
    assert quick_sleeps.count(0.2) == 1


def test_when_every_try_is_reset_the_last_reset_is_raised(make_master, loop_peer, tcp_world, quick_sleeps):
    m = make_master(options={"sendRetries": 3})
    m.connect()
    loop_peer.plan("reset", "reset", "reset")
    with pytest.raises(ConnectionResetError):
        m._tcpWriteRead(b"req")
    assert loop_peer.requests[-3:] == [b"req"] * 3 and quick_sleeps.count(0.2) == 3
    assert len(lines(tcp_world, "connection reset - retry")) == 1


def test_end_of_stream_is_an_empty_reply_and_the_next_exchange_goes_on_a_new_connection(make_master, loop_peer,
                                                                                      quick_sleeps):
    m = make_master(options={"receiveRetries": 3})
    m.connect()
    m.baseDrv._hasConnErr[m.address] = True  # a completed exchange clears the flag, an empty one too
    loop_peer.plan("eof")
    before = len(quick_sleeps)
    assert m._tcpWriteRead(b"req") == b""
    # one try: the pause before the send and the three receive attempts, no reset pause
    assert loop_peer.requests[-1:] == [b"req"] and quick_sleeps[before:] == [0.01] * 4
    assert m.hasConnectionError() is False
    assert m.connected() and m._tcpWriteRead(b"ok") == b"re:ok"
    assert loop_peer.wait_connections(2) == 2


def test_without_the_master_the_exchange_fails(make_master, tcp_peer, quick_sleeps):
    peer = tcp_peer(protocol())
    m = make_master(peer, options={"receiveRetries": 3})
    m.connect()
    peer.close()
    # the connection is found closed before the send, and a new one is refused: no receive timed out,
    # so the connection-error flag stays as it was
    for request in (b"req", b"again"):
        with pytest.raises(ConnectionRefusedError):
            m._tcpWriteRead(request)
        assert m.hasConnectionError() is False


class BrokenOnce:
    """A socket whose first send fails with a broken pipe; everything else goes to the real socket."""

    def __init__(self, sock):
        self._sock, self.sends = sock, 0

    def sendall(self, data):
        self.sends += 1
        raise BrokenPipeError(32, "Broken pipe")

    def __getattr__(self, name):
        return getattr(self._sock, name)


def test_a_broken_pipe_reopens_the_connection_and_sends_again(master, loop_peer, tcp_world):
    broken = BrokenOnce(master.sock)
    master.sock = broken
    assert master._tcpWriteRead(b"req") == b"re:req"
    assert broken.sends == 1 and broken._sock.fileno() == -1 and master.sock is not broken
    assert lines(tcp_world, "WARNING: Loop-TCP 127.0.0.1 broken pipe - reconnect")
    assert loop_peer.wait_connections(2) == 2


# --------------------------------------------------------------------------------------------- refusals


def test_without_a_caller_object_nothing_is_sent(master, loop_peer, monkeypatch):
    sent = len(loop_peer.requests)
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute '_logger'$"):
        master._tcpWriteRead(b"req")
    assert len(loop_peer.requests) == sent


def test_a_disconnected_master_sends_nothing(master, loop_peer):
    sent = len(loop_peer.requests)
    master.disconnect()
    for call in (lambda: master._tcpWriteRead(b"req"), lambda: master._tcpReadNoLock(4)):
        with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 not connected\.$"):
            call()
    assert len(loop_peer.requests) == sent and master.sock is None


def test_a_reply_size_of_zero_reads_nothing_and_the_reply_never_answers_the_next_request(master, loop_peer):
    assert master._tcpWriteRead(b"req", 0) == b""
    assert master._tcpWriteRead(b"next") == b"re:next"


def test_a_negative_reply_size_fails_in_the_receive(master):
    with pytest.raises(ValueError):
        master._tcpWriteRead(b"req", -1)


# --------------------------------------------------------------------------------------------- the lock


def test_exchanges_of_several_threads_and_the_event_timer_never_interleave(make_master, tcp_peer, quick_sleeps):
    answer = protocol()

    def slow(request):
        time.sleep(0.005)  # long enough for another thread's request to come in between, were it let
        return answer(request)

    peer = tcp_peer(slow)
    m = make_master(peer, options={"eventCheckPeriod": 0.1})
    m.connect()
    wrong = []

    def worker(name):
        for i in range(15):
            request = f"{name}{i}".encode()
            reply = m._tcpWriteRead(request)
            if reply != b"re:" + request:
                wrong.append((request, reply))

    threads = [threading.Thread(target=worker, args=(n,)) for n in "abc"]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert wrong == [] and len(peer.requests) >= 47
    assert b"EVENT" in peer.requests


def test_no_lock_leaves_the_lock_to_the_caller(master):
    with master._threadLock:
        assert master._tcpWriteRead(b"held", noLock=True) == b"re:held"
    done = []
    with master._threadLock:
        t = threading.Thread(target=lambda: done.append(master._tcpWriteReadLock(b"waits")), daemon=True)
        t.start()
        t.join(0.2)
        assert done == []
    t.join(5)
    assert done == [b"re:waits"]
