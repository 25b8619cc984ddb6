"""The Turck base driver: its life and options, and UDP discovery of Turck masters against loopback
discovery responders with a fake Turck master on TCP behind each."""
import socket

import pytest
from turck_world import B, Base, LOOPBACK

from peers.faults import Fault
from peers.tcp import at_fixed_port
from peers.turck import TCP_PORT, discovery_reply, discovery_responder
from peers.udp import LoopbackNetwork
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

MAC = b"\x00\x07\x46\xab\xcd\xef"


def test_one_base_driver_at_a_time(turck_world):
    first = Base(None, dict(LOOPBACK))
    try:
        with pytest.raises(Tessaly.DriverException, match=r"^Turck-IP already active\.$"):
            Base(None, dict(LOOPBACK))
    finally:
        first.close()
    second = Base(None, dict(LOOPBACK))
    second.close()


def test_defaults_and_options(turck_base):
    assert (turck_base._discoverRetries, turck_base._maxConnections) == (3, 10)
    assert (turck_base._udpTimeout, turck_base._httpTimeout, turck_base._udpport) == (2.3, 10.0, 58553)
    assert turck_base._udp.getsockname()[1] == 51558
    # the discovery port is the family's own: a second user must fail, not share the replies
    assert turck_base._udp.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT) == 0
    turck_base.refreshOptions({"discoverRetries": -5, "maxConnections": "4", "udpTimeout": 5})
    assert (turck_base._discoverRetries, turck_base._maxConnections, turck_base._udpTimeout) == (1, 4, 5)
    assert turck_base._udp.gettimeout() == 5
    turck_base.refreshOptions({"timeout": 7})
    assert (turck_base._udpTimeout, turck_base._httpTimeout) == (5, 10.0)


def test_failed_construction_closes_the_discovery_socket(turck_world):
    with pytest.raises(ValueError):
        Base(None, {**LOOPBACK, "maxConnections": "many"})
    assert not B.commonDrivers.checkBaseDriverActive(Base)
    drv = Base(None, dict(LOOPBACK))  # the port is free again
    drv.close()


def test_a_failed_construction_frees_the_discovery_port_at_once(turck_world):
    """The half-built driver of a failed construction lives on while the failure is handled and, held in
    a reference cycle by its traceback, after it until the collector runs: a socket it kept open stayed
    bound to the discovery port all that time."""

    class Refusing(Base):
        def refreshOptions(self, options):
            raise Tessaly.DriverException("refused options")

    try:
        Refusing(None, dict(LOOPBACK))
    except Tessaly.DriverException:
        drv = Base(None, dict(LOOPBACK))
        drv.close()


def test_blink_sends_nothing(turck_base):
    assert turck_base.discoveryBlink("127.0.0.9") is None


# ---------------------------------------------------------------------------------- discovery

@pytest.fixture
def net():
    network = LoopbackNetwork()
    yield network
    network.close()


@pytest.fixture
def tcp_master(turck_model):
    peer = at_fixed_port(turck_model.handle, TCP_PORT)
    yield peer
    peer.close()


def fast(base, net):
    """One attempt with a short wait, sent to the loopback network's fakes."""
    base.refreshOptions({**LOOPBACK, "discoverRetries": 1, "udpTimeout": 0.3})
    base._udpport = net.port


def add_master(net, host, **kwargs):
    return net.add(host, discovery_responder(host, MAC, **kwargs))


def test_broadcast_discovery_then_take_the_master(turck_base, net, tcp_master):
    """The master driver that read the firmware version during the discovery is not left registered: it
    made the application's getMaster of the master it had just found fail "already active"."""
    fake = add_master(net, tcp_master.address, name="TBEN", station="S1")
    fast(turck_base, net)
    found = turck_base.discover()
    assert len(found) == 1
    bridge = found[0]
    assert (bridge.address, bridge.mac, bridge.vendorId, bridge.deviceId) == (tcp_master.address, "00:07:46:ab:cd:ef", 317, 0)
    assert (bridge.name, bridge.vendor, bridge.productName, bridge.productCode) == ("S1", "Turck", "TBEN", "TBEN")
    assert (bridge.fwVersion, bridge.serial) == ("1.2.3.4", "unknown")
    request = fake.received[0][0]
    assert len(request) == 178 and request.startswith(bytes.fromhex("5E1306030201017830 30".replace(" ", "")))
    master = turck_base.getMaster(bridge, {"general": {"eventCheckPeriod": 0}}, connect=True)
    try:
        assert master.connected()
    finally:
        master.disconnect(None, True, True)


def test_addressed_discovery_by_mac(turck_base, net, tcp_master):
    fake = add_master(net, tcp_master.address)
    fast(turck_base, net)
    found = turck_base.discover(tcp_master.address, {"mac": "00:07:46:ab:cd:ef"})
    assert found.address == tcp_master.address
    request = fake.received[0][0]
    assert len(request) == 255 and request[20:26] == MAC and request[141] == 0x2D
    assert request[142:148] == bytes.fromhex("00010000006C")


def test_reply_to_another_request_is_ignored(turck_base, net, tcp_master):
    net.add(tcp_master.address, lambda data, sender: discovery_reply(tcp_master.address, MAC, rid=0x2C))
    fast(turck_base, net)
    assert turck_base.discover(tcp_master.address, {"mac": "00:07:46:ab:cd:ef"}) == []


def test_reply_naming_another_address_is_the_senders_record(turck_base, net, tcp_master, turck_model):
    """The record is the sender's; the master information is read from the address the reply names, and
    when nothing answers there the firmware version is the error text."""
    add_master(net, tcp_master.address)
    net.add("127.0.0.77", discovery_responder(tcp_master.address, b"\x00\x07\x46\x00\x00\x01", station="S77"))
    net.add("127.0.0.78", discovery_responder("127.0.0.79", b"\x00\x07\x46\x00\x00\x02", station="S78"))
    fast(turck_base, net)
    found = {b.address: b for b in turck_base.discover()}
    assert sorted(found) == sorted([tcp_master.address, "127.0.0.77", "127.0.0.78"])
    named = found["127.0.0.77"]
    assert (named.mac, named.name, named.fwVersion) == ("00:07:46:00:00:01", "S77", "1.2.3.4")
    assert found["127.0.0.78"].fwVersion.startswith("Error: failed to read master (")
    assert not any(B.commonDrivers.checkMasterDriver(a) for a in (*found, "127.0.0.79"))


@pytest.mark.parametrize("reply", [discovery_reply()[:255], b"\x5e\x13\x06\x03\x05" + bytes(251)])
def test_malformed_replies_make_no_record(turck_base, net, reply):
    net.add(2, lambda data, sender: reply)
    fast(turck_base, net)
    assert turck_base.discover() == []


def test_master_without_tcp_still_listed(turck_base, net):
    host = "127.0.0.91"
    add_master(net, host)
    fast(turck_base, net)
    found = turck_base.discover()
    assert len(found) == 1
    assert found[0].fwVersion.startswith("Error: failed to read master (")
    assert not B.commonDrivers.checkMasterDriver(host)


def test_addressed_discovery_that_sends_nothing(turck_base, net):
    fake = add_master(net, 2)
    turck_base._udpport = net.port
    assert turck_base.discover("not-an-address") == []
    assert turck_base.discoverUdp("not-an-address", {"addrCheck": False}) == []
    assert fake.received == []


def test_decode_discover():
    assert Base._decodeDiscover(discovery_reply("127.0.1.10", MAC, "ABC", "S1")) == (
        "127.0.1.10", "00:07:46:ab:cd:ef", "ABC", "S1", 0x2D)
    with pytest.raises(Tessaly.RequestException, match="^Invalid data length: "):
        Base._decodeDiscover(bytes(255))
    with pytest.raises(Tessaly.RequestException, match="^Invalid data: "):
        Base._decodeDiscover(bytes(256))
    assert Base._processDiscoverRet(None, b"", "x") == (b"", True)


def test_http_discovery_scans_for_turck_network_cards(turck_base, net, monkeypatch):
    fake = add_master(net, 2)
    fast(turck_base, net)
    calls = []
    monkeypatch.setattr(fw.HttpBaseDriver, "discover",
                        lambda self, address=None, options=None, match=None, macStart=None:
                        calls.append((address, options, match, macStart)) or ["found"])
    assert turck_base.discoverHttp("127.0.0.0/24", {"x": 1}) == ["found"]
    assert calls == [("127.0.0.0/24", {"x": 1}, None, "00:07:46:")]
    assert fake.received == []
