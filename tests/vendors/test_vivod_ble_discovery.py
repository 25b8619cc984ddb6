"""The vi-Vod Bluetooth LE base driver's discovery and master access: the advertisements it keeps, the
bridges it builds, the master information of registered and new masters, and getMaster."""
import types

import pytest
from vivod_ble_world import ADDRESS, base, bleak, log, peer, registry, stats, timeouts  # noqa: F401

from peers.vivod_ble import SERVICE, ViVodBlePeer
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

OTHER = "C0:FF:EE:00:00:02"


@pytest.fixture
def world(bleak):
    """A vi-Vod master, one that lists the service in upper case and a device of another kind."""
    ViVodBlePeer(bleak, "AA:00:00:00:00:01", service_uuids=[SERVICE.upper()])
    ViVodBlePeer(bleak, "AA:00:00:00:00:02", service_uuids=["0000180f-0000-1000-8000-00805f9b34fb"])
    vivod = ViVodBlePeer(bleak, ADDRESS)
    vivod.device.rssi, vivod.device.tx_power = -48, 4
    return bleak


def test_a_scan_finds_the_vivod_masters_only(base, world, log):
    bridges = base.discover()
    assert [b.address for b in bridges] == [ADDRESS]
    b = bridges[0]
    assert (b.name, b.vendor, b.productName, b.productCode, b.fwVersion, b.serial, b.mac) == (
        "Line 4 master", "viVod", "Wi-Fi Master", None, "1.0.7", "01a2ff", None)
    assert b.special == {"rssi": -48, "txPower": 4}
    assert world.scans == [dict(timeout=fw.BleBaseDriver._discoverTimeout, return_adv=True)]
    assert [c.address for c in world.clients] == [ADDRESS]  # the others were never connected
    m = registry.getMasterDriver(ADDRESS)
    assert m.baseDrv is base and not m.connected()  # registered, disconnected, for the caller to take
    assert log.having(f"DEBUG: viVod-BLE discover: {ADDRESS}, viVod Wi-Fi Master, fw 1.0.7, rssi -48, txPower 4")


def test_an_address_is_asked_without_a_scan(base, world):
    bridge = base.discover(ADDRESS)
    assert bridge.address == ADDRESS and bridge.special is None and world.scans == []
    again = base.discover(ADDRESS)  # the registered master connects for the reading only
    assert registry.getMasterDriver(ADDRESS) is bridge_master(bridge) is bridge_master(again)
    assert not registry.getMasterDriver(ADDRESS).connected() and len(world.clients) == 2
    assert base.discover("C0:FF:EE:00:00:09") == []


def bridge_master(bridge):
    return next(v for v in vars(bridge).values() if isinstance(v, fw.IoddMasterDriver))


def test_match_keeps_addresses_that_begin_with_it(base, world):
    ViVodBlePeer(world, OTHER)
    assert sorted(b.address for b in base.discover()) == [ADDRESS, OTHER]
    assert [b.address for b in base.discover(match="C0:FF:EE:00:00:0")] in ([ADDRESS, OTHER], [OTHER, ADDRESS])
    assert [b.address for b in base.discover(match="C0:FF:EE:00:00:02")] == [OTHER]


def test_master_information_of_a_connected_master_leaves_it_connected(base, peer):
    m = base.getMaster(peer.address, connect=True)
    assert base.getMasterInfo(peer.address, None)["Product Name"] == "Wi-Fi Master"
    assert m.connected() and base.getMasterInfo(peer.address, None)["Stack Version"] == "2.1"


def test_a_master_of_another_driver_is_occupied(base, peer):
    registry._masters[ADDRESS] = types.SimpleNamespace(baseDrv=object(), address=ADDRESS)
    try:
        with pytest.raises(Tessaly.CouldNotOpenMasterException, match="^Occupied by another driver$"):
            base.getMasterInfo(ADDRESS, None)
        assert base.discover(ADDRESS) == [] and peer.requests == []
    finally:
        del registry._masters[ADDRESS]


@pytest.mark.parametrize("reach", [
    lambda base, found: bridge_master(found),
    lambda base, found: fw.IoddBaseDriver.commonDrivers.getMasterDriver(ADDRESS),
])
def test_get_master_refuses_a_discovered_master_which_connects_through_its_own_connect(base, peer, reach):
    found = base.discover(ADDRESS)
    with pytest.raises(Tessaly.DriverException, match=f'^viVod-BLE master already active for "{ADDRESS}"$'):
        base.getMaster(found)
    with pytest.raises(Tessaly.DriverException, match="already active"):
        base.connect(ADDRESS)
    m = reach(base, found)
    assert m is bridge_master(found) and not m.connected()
    m.connect()
    assert m.connected() and fw.IoddBaseDriver.commonDrivers.getActiveMasterDriver(ADDRESS) is m
    assert m.read(0, 0x10) == b"viVod\x00"


def test_get_master_of_an_unreachable_address(base, bleak):
    with pytest.raises(Tessaly.CouldNotOpenMasterException) as raised:
        base.getMaster("C0:FF:EE:00:00:09")
    assert "C0:FF:EE:00:00:09" in str(raised.value) and not registry.checkMasterDriver("C0:FF:EE:00:00:09")
