"""The benchmarks' recording of a driver's exchanges at its peer and their bare replay."""
import socket

import pytest

from peers.udp import UdpFake


@pytest.fixture
def wire_module(monkeypatch):
    import pathlib

    monkeypatch.syspath_prepend(str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
    import wire

    return wire


@pytest.fixture
def echo():
    """A UDP peer answering b"ok:" + request."""
    fake = UdpFake("127.0.0.1", 0, lambda data, sender: b"ok:" + data)
    yield fake
    fake.close()


def _client(fake):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(1)

    def call(*requests):
        for request in requests:
            sock.sendto(request, (fake.host, fake.port))
            sock.recv(100)

    return sock, call


def test_records_the_shortest_exchange_list_and_replays_it(wire_module, echo):
    sock, call = _client(echo)
    raw = wire_module.UdpRaw(echo.host, echo.port)
    try:
        wire = wire_module.Wire(echo, "handler", raw)
        # a stray exchange (a timer's poll) in one of the recordings is left out
        runs = iter([(b"poll", b"read"), (b"read",), (b"read",)])
        exchanges = wire.record(lambda: call(*next(runs)))
        assert exchanges == [(b"read", b"ok:read")]
        assert wire.replay(exchanges) == b"ok:read"
        assert echo.handler(b"x", None) == b"ok:x"  # the peer's callback is its own again
    finally:
        raw.close()
        sock.close()


def test_replay_fails_when_the_peer_answers_otherwise(wire_module, echo):
    raw = wire_module.UdpRaw(echo.host, echo.port)
    try:
        with pytest.raises(AssertionError, match="bare reply of 6 bytes, the library's exchange had 3"):
            raw.replay([(b"abc", b"abc")])
    finally:
        raw.close()
