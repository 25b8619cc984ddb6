"""The benchmarks' recording of a driver's exchanges at its peer and their bare replay."""
import socket

import pytest

from peers.faults import Fault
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


# ---------------------------------------------------------------- Bluetooth LE

READ_64 = bytes([0x04, 0, 64, 0, 0, 0x01, 0, 0])  # a vi-Vod ISDU read of index 64


@pytest.fixture
def ble_master():
    from peers.fake_bleak import FakeBleak
    from peers.vivod_ble import ViVodBlePeer

    world = FakeBleak()
    return world, ViVodBlePeer(world, "C0:FF:EE:00:00:03")


@pytest.fixture
def ble_raw(wire_module, ble_master, monkeypatch):
    from peers.vivod_ble import RW

    monkeypatch.setattr(wire_module, "SOCKET_TIMEOUT", 0.2)
    world, peer = ble_master
    raw = wire_module.BleRaw(world, peer.address, RW)
    yield raw
    raw.close()
    assert not peer.device.connected_clients


@pytest.mark.parametrize("fault", [Fault(), Fault("split", at=3), Fault("bytewise")], ids=["whole", "split", "bytewise"])
def test_ble_replay_joins_the_notifications_of_each_reply(ble_master, ble_raw, fault):
    _, peer = ble_master
    expected = peer.model.answer(READ_64)
    peer.fault(0x04, fault)
    assert ble_raw.replay([(READ_64, expected)]) == expected
    assert ble_raw.replay([(READ_64, expected)]) == expected  # the next exchange gets its own reply
    assert peer.commands(0x04) == [READ_64, READ_64]


@pytest.mark.parametrize("fault, error, message", [
    (Fault("silence"), TimeoutError, None),
    (Fault("truncated"), TimeoutError, None),
    (Fault("garbage", garbage=bytes(20)), AssertionError, "BLE: bare reply of 20 bytes, the library's exchange had 10"),
], ids=["silence", "truncated", "longer"])
def test_ble_replay_fails_instead_of_waiting_or_taking_another_reply(ble_master, ble_raw, fault, error, message):
    _, peer = ble_master
    peer.fault(0x04, fault)
    with pytest.raises(error, match=message):
        ble_raw.replay([(READ_64, peer.model.answer(READ_64))])
