"""RirIp, the device on a port of a RIR-IP master, against a fake master: connect by page 1, ISDU read
and write with their state checks, disconnect, the receive time-out a device asks for, repr."""
import json

import pytest

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw


def test_a_device_needs_a_connected_master(rir_ip_base, rir_ip_peer):
    m = corvane.RirIpMasterDriver(rir_ip_base, rir_ip_peer.host)
    n = len(rir_ip_peer.requests())
    with pytest.raises(Tessaly.MasterNotConnectedException):
        corvane.RirIp(m, 1, None)
    assert len(rir_ip_peer.requests()) == n


def test_connect_read_write_disconnect(rir_ip_master, rir_ip_peer):
    dev = corvane.RirIp(rir_ip_master, 1, None)
    with pytest.raises(Tessaly.NotConnectedException):
        dev.read(64)
    assert dev.connect() is True
    assert (dev.vendorId, dev.deviceId) == (0x0123, 0x010203)
    assert fw.IoddBaseDriver.commonDrivers.getPortDriver(rir_ip_peer.host, 1) is dev
    assert dev.write(64, 0, b"\x01\x2c") == 0
    assert dev.read(64) == b"\x01\x2c"
    with pytest.raises(Tessaly.IOLinkException) as info:
        dev.read(999)
    assert info.value.code == 0x8011
    with pytest.raises(Tessaly.DriverException, match="has already active port 1"):
        dev.connect()
    assert dev.connected() is True
    dev.disconnect()
    assert dev.connected() is False
    with pytest.raises(Tessaly.NotConnectedException):
        dev.write(64, 0, b"\x00\x00")
    with pytest.raises(Tessaly.DriverException):
        dev.disconnect()


def test_a_port_without_device_is_not_found(rir_ip_master):
    dev = corvane.RirIp(rir_ip_master, 2, None)
    with pytest.raises(Tessaly.DriverException, match="^Device not found: "):
        dev.connect()
    assert not fw.IoddBaseDriver.commonDrivers.checkActivePorts(rir_ip_master.address, 2)


def test_update_timeout_only_raises_the_timeout(rir_ip_master, rir_ip_base):
    dev = corvane.RirIp(rir_ip_master, 1, None)
    rir_ip_base.debugEventTimer = 7
    interfaces = list(rir_ip_base._addresses)
    dev._updateTimeout(2.32)
    assert rir_ip_base._udpTimeout == 2.32 and rir_ip_base._udp.gettimeout() == 2.32
    # the option handling's step sets debugEventTimer back; the interfaces given stay
    assert rir_ip_base.debugEventTimer == 0 and list(rir_ip_base._addresses) == interfaces
    rir_ip_base.debugEventTimer = 7
    dev._updateTimeout(1.16)
    assert rir_ip_base._udpTimeout == 2.32 and rir_ip_base.debugEventTimer == 7


def test_a_device_that_raises_the_time_out_leaves_the_interfaces_it_was_given(rir_ip_master, rir_ip_base,
                                                                               rir_ip_peer):
    """Raised through the base driver's option handling, the time-out also set the host interfaces up
    anew: those the base driver was given gave way to the host's own, and discovery no longer found the
    masters on them."""
    params = rir_ip_peer.model.ports[1].params
    params[(0, 0)] = params[(0, 0)][:1] + b"\x0a" + params[(0, 0)][2:]  # a master cycle time of 1 ms
    before = rir_ip_base._udpTimeout
    rir_ip_base.debugEventTimer = 1
    dev = corvane.RirIp(rir_ip_master, 1, None)
    dev.connect()
    assert rir_ip_base._udpTimeout > before  # 232 cycles
    assert rir_ip_base._udp.gettimeout() == rir_ip_base._udpTimeout
    assert rir_ip_base.debugEventTimer == 0  # the option handling's own step still runs
    assert rir_ip_peer.host in [bridge.address for bridge in rir_ip_base.discover()]
    dev.disconnect()


def test_repr(rir_ip_master, rir_ip_base):
    dev = corvane.RirIp(rir_ip_master, 1, None)
    dev.connect()
    inner = json.loads(repr(dev))["IoddDriver"]
    assert list(inner) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"]
    assert inner["mode"] == str(fw.IoddMasterDriver.Mode.OPERATE) and inner["connected"] is True
    dev.disconnect()
