"""The fake TCP master puts each fault on the wire as described, so that a driver test that plans a
fault really meets it."""
import socket

import pytest

from peers.faults import Fault, splits
from peers.tcp import TcpClient, tcp_peer  # noqa: F401 (fixture)


@pytest.fixture
def peer(tcp_peer):
    return tcp_peer(lambda req: b"<" + req + b">")


def read_until_quiet(client, quiet=0.15):
    """The receives of `client` until nothing comes for `quiet` seconds, one entry per receive."""
    client.sock.settimeout(quiet)
    chunks = []
    try:
        while True:
            chunk = client.recv()
            if not chunk:
                chunks.append(b"")
                return chunks
            chunks.append(chunk)
    except socket.timeout:
        return chunks


@pytest.mark.parametrize("fault, chunks", [
    (Fault(), [b"<abc>"]),
    (Fault("split", at=2, gap=0.05), [b"<a", b"bc>"]),
    (Fault("bytewise", gap=0.03), [b"<", b"a", b"b", b"c", b">"]),
    (Fault("duplicate", gap=0.05), [b"<abc>", b"<abc>"]),
    (Fault("doubled"), [b"<abc><abc>"]),
    (Fault("truncated"), [b"<abc"]),
    (Fault("garbage", garbage=b"??"), [b"??"]),
    (Fault("silence"), []),
    (Fault("eof"), [b""]),
])
def test_each_fault_reaches_the_client_as_planned(peer, fault, chunks):
    peer.plan(fault)
    with TcpClient((peer.address, peer.port)) as client:
        client.send(b"abc")
        assert read_until_quiet(client) == chunks
    assert peer.requests == [b"abc"]


def test_a_split_at_every_offset_delivers_the_whole_reply(peer):
    reply = b"<abcdef>"
    peer.plan(*splits(reply))
    with TcpClient((peer.address, peer.port)) as client:
        for _ in splits(reply):
            client.send(b"abcdef")
            got = b""
            while len(got) < len(reply):
                got += client.recv()
            assert got == reply


def test_a_late_reply_comes_after_its_delay(peer):
    peer.plan(Fault("late", delay=0.3))
    with TcpClient((peer.address, peer.port)) as client:
        client.send(b"x")
        peer.wait_requests(1)
        client.sock.settimeout(0.1)
        with pytest.raises(socket.timeout):  # held back while its delay runs
            client.recv()
        assert peer.replies == []
        client.sock.settimeout(5)
        assert client.recv() == b"<x>" and peer.wait_replies(1) == [b"<x>"]


def test_a_reset_ends_the_connection_with_rst(peer):
    peer.plan("reset")
    with TcpClient((peer.address, peer.port)) as client:
        client.send(b"x")
        with pytest.raises(ConnectionResetError):
            client.recv()


def test_closing_the_peer_ends_its_connections(tcp_peer):
    peer = tcp_peer(lambda req: req)
    client = TcpClient((peer.address, peer.port))
    peer.wait_connections(1)
    peer.close()
    assert client.recv() == b""
    client.close()


def test_peers_at_a_fixed_port_take_separate_loopback_addresses(tcp_peer):
    port = 58554
    first, second = tcp_peer(lambda req: b"1"), tcp_peer(lambda req: b"2")
    peers = [tcp_peer(lambda req: b"1", port=port), tcp_peer(lambda req: b"2", port=port)]
    assert [p.port for p in peers] == [port, port] and peers[0].address != peers[1].address
    for peer, answer in zip(peers, (b"1", b"2")):
        with TcpClient((peer.address, port)) as client:
            assert client.send(b"?").recv() == answer
    assert (first.address, second.address) == ("127.0.0.1", "127.0.0.1") and first.port != second.port


def test_a_chatter_sends_unasked_frames_until_halted_then_the_next_request_is_answered(peer):
    chatter = Fault("chatter", unasked=b"!", gap=0.01, delay=30)
    peer.plan(chatter, chatter)  # a halted fault still planned is passed over
    with TcpClient((peer.address, peer.port)) as client:
        client.send(b"x")
        assert client.recv(1) + client.recv(1) == b"!!"  # no answer, only unasked frames
        client.send(b"y")
        chatter.halt()
        assert chatter.written.wait(5)
        got = b""
        while not got.endswith(b"<y>"):
            got += client.recv()
        assert got.strip(b"!") == b"<y>"
    # the peer notes a reply once it is written out, which may come after the client has read it
    assert peer.wait_replies(1) == [b"<y>"] and peer.requests == [b"x", b"y"]


def test_a_held_reply_goes_out_on_its_own_connection_once_a_later_request_comes(peer):
    held = Fault("held", unasked=b"!")
    peer.plan(held, Fault(ahead=held), Fault(ahead=Fault("held")))  # the last: nothing held, nothing ahead
    with TcpClient((peer.address, peer.port)) as first, TcpClient((peer.address, peer.port)) as second:
        first.send(b"x")
        peer.wait_requests(1)
        first.sock.settimeout(0.1)
        with pytest.raises(socket.timeout):  # held back
            first.recv()
        second.send(b"y")
        assert second.recv() == b"<y>"  # the late reply is not on this connection
        first.sock.settimeout(5)
        got = b""
        while len(got) < len(b"!<x>!"):
            got += first.recv()
        assert got == b"!<x>!"
        first.send(b"z")
        assert first.recv() == b"<z>"
