"""The device classes of the IP families share one implementation; this table pins where their printable
forms differ, against a master stand-in that records what it is asked: the "mode" of a port the master
has no mode for, and whether the master is asked for missing information while its lock is held."""
import json
import threading

import pytest
from peers.ifm_ip import IfmIpMaster
from peers.ifm_model import IfmModel
from peers.tcp import free_port
from rest_world import NO_EVENTS, make_peer
from rest_world import PAGE1 as REST_PAGE1

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw

OPERATE = fw.IoddMasterDriver.Mode.OPERATE


class FakeBase:
    @staticmethod
    def driverName():
        return "fake"

    def getDriverInfo(self):
        return {"name": "fake"}

    def isValid(self):
        return True


class FakeMaster:
    """A connected one-port master in OPERATE; `asked` lists the information requests."""

    def __init__(self, connected=True):
        self.address = "127.0.0.9"
        self.baseDrv = FakeBase()
        self._threadLock = threading.Lock()
        self._masterInfo = None
        self._portModes = [OPERATE]
        self._connected = connected
        self.asked = []

    def connected(self):
        return self._connected

    def isValid(self):
        return True

    def getMasterInfo(self):
        self.asked.append("master")
        self._masterInfo = {"Product Name": "fake"}

    def getDeviceInfo(self, port):
        self.asked.append("device")
        return {"port": port}


# class, "mode" of a port beyond the master's modes (an exception class: the look-up raises), asks while locked
FORMS = [
    (V.RirIp, IndexError, False),
    (V.RestIp, "undefined", True),
    (V.TurckIp, "None", False),
    (V.Iq2Ip, "None", False),
    (V.ViVodIp, IndexError, False),
    (V.IfmIp, "undefined", False),
]


@pytest.mark.parametrize("cls, missing_mode, asks_while_locked", FORMS)
def test_printable_form(cls, missing_mode, asks_while_locked):
    master = FakeMaster()
    shown = json.loads(repr(cls(master, 0, None)))["IoddDriver"]
    assert list(shown) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"]
    assert (shown["mode"], shown["masterInfo"], shown["deviceInfo"]) == ("OPERATE", {"Product Name": "fake"},
                                                                         {"port": 0})
    assert shown["connected"] is False

    beyond = cls(FakeMaster(), 3, None)
    if isinstance(missing_mode, str):
        assert json.loads(repr(beyond))["IoddDriver"]["mode"] == missing_mode
    else:
        with pytest.raises(missing_mode):
            repr(beyond)

    locked = FakeMaster()
    device = cls(locked, 0, None)
    with locked._threadLock:
        shown = json.loads(repr(device))["IoddDriver"]
    assert locked.asked == (["master", "device"] if asks_while_locked else [])
    assert (shown["masterInfo"] == "undefined") is not asks_while_locked


@pytest.mark.parametrize("cls", [form[0] for form in FORMS])
def test_state_checks(cls):
    with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
        cls(FakeMaster(connected=False), 0, None)
    master = FakeMaster()
    device = cls(master, 0, None)
    for call in (lambda: device.read(16), lambda: device.write(64, 0, b"\x01")):
        with pytest.raises(Tessaly.NotConnectedException, match="^not connected$"):
            call()
    master._connected = False
    with pytest.raises(Tessaly.MasterNotConnectedException):
        device.connect()
    assert device.connected() is False


# ------------------------------------------------------------------ a slow device on a given network

GIVEN = {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}}
SLOW = 0xAA  # master cycle time octet of page 1: 99.2 ms, so 232 cycles take 23.0144 s


def slow(page1):
    return page1[:1] + bytes([SLOW]) + page1[2:]


def rest_family(request):
    peer = make_peer()
    request.addfinalizer(peer.close)
    peer.ports[0].device.parameters[(0, 0)] = slow(REST_PAGE1)
    base = V.RestIpBaseDriver(options=dict(GIVEN))
    request.addfinalizer(base.close)
    master = base.getMaster(peer.address, NO_EVENTS, connect=True)
    request.addfinalizer(lambda: master.connected() and master.disconnect(None, True))
    return base, V.RestIp(master, 0, None)


def ifm_family(request):
    model = IfmModel()
    model.params[(1, 0, 0)] = slow(model.params[(1, 0, 0)])
    peer = IfmIpMaster(model)
    request.addfinalizer(peer.close)
    base = V.IfmIpBaseDriver(options={"eventListenerPort": free_port(), **GIVEN})
    request.addfinalizer(base.close)
    master = base.getMaster(peer.address, connect=True)
    request.addfinalizer(lambda: master.connected() and master.disconnect(None, True))
    return base, V.IfmIp(master, 1, None)


def turck_family(request):
    # vendor 0x013D, device 0x000102, as the Turck model's device identifies itself
    page1 = bytes([0x00, SLOW, 0x20, 0x11, 0x11, 0x83, 0x81, 0x01, 0x3D, 0x00, 0x01, 0x02, 0, 0, 0, 0])
    request.getfixturevalue("turck_model").devices[1].params[(0, 0)] = page1
    return request.getfixturevalue("turck_base"), V.TurckIp(request.getfixturevalue("turck_master"), 1, None)


# family, the base driver's HTTP time-out after the connect (Turck's option handling reads only
# "httpTimeout", so "timeout" leaves its own as it was)
@pytest.mark.parametrize("family, raised", [
    (rest_family, pytest.approx(232 * 0.0992)),
    (ifm_family, pytest.approx(232 * 0.0992)),
    (turck_family, 10.0),
], ids=["rest", "ifm", "turck"])
def test_a_slow_device_keeps_the_host_interfaces_the_base_driver_was_given(family, raised, request, caller):
    """The device's raise of the time-out ran the family's whole option handling, which determined the
    host interfaces anew: the given 127.0.0.1/24 became the machine's own, so discovery looked
    elsewhere, and on a machine without a network the device's connect failed."""
    base, device = family(request)
    given = [{"addr": "127.0.0.1", "netmask": "255.255.255.0", "broadcast": "127.0.0.255"}]
    assert base._addresses == given and base.exist()[0] != given  # a change would show
    base.debugEventTimer = 1
    request.addfinalizer(lambda: device.connected() and device.disconnect())
    assert device.connect() is True
    assert base._addresses == given
    assert base._httpTimeout == raised
    assert base.debugEventTimer == 0  # an option refresh without "debugEventTimer" sets it back
    if isinstance(device, V.IfmIp):
        device.write(0x40, 0, b"\x00\x07")
        pools = [base._http.pools[key] for key in base._http.pools.keys()]
        assert pools and all(p.timeout.read_timeout == raised for p in pools)
