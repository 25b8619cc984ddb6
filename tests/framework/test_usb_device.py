"""UsbSerial, the device on a port of a USB master: connect with the port mode and the page-1 read,
its registration and roll-back, forwarding, the master's time-out and the printable form."""
import json
import threading

import pytest
from quorvel.base import Tessaly
from usb_family import NO_EVENTS, LineDevice, bench, sleeps  # noqa: F401


@pytest.fixture
def master(bench):
    peer = bench.plug(serial_number="A1")
    m = bench.base.connect(peer.device, dict(NO_EVENTS))
    m.peer = peer
    yield m
    if m.connected():
        m.disconnect(force=True)


def mode_requests(peer):
    return [r for r in peer.requests if r.startswith((b"MODE 1", b"CFG 1"))]


def test_connect_on_a_port_already_in_operate_only_asks(master, sleeps):
    device = LineDevice(master, 1, None)
    start = len(master.peer.requests)
    assert device.connect(iodd="app") is True
    assert mode_requests(master.peer)[-1:] == [b"MODE 1"] and sleeps == []
    assert master.peer.requests[start:] == [b"MODE 1", b"PAGE1 1"]
    assert device._connectediodd == "app" and device.vendorId == 0x0378 and device.pdInByteLength == 2
    assert device.stat.drvConnectDuration.count == 1
    device.disconnect()


@pytest.mark.parametrize("value", ["off", True, "ON"])
def test_port_mode_is_left_alone_unless_activation_is_on(master, value):
    device = LineDevice(master, 1, None)
    start = len(master.peer.requests)
    device.connect({"activatePorts": value})
    assert master.peer.requests[start:] == [b"PAGE1 1"]
    device.disconnect()


def test_port_mode_named_in_any_case_is_set_with_a_pause(master, sleeps):
    device = LineDevice(master, 1, None)
    device.connect({"portMode": "PreOperate"})
    assert mode_requests(master.peer)[-2:] == [b"MODE 1", b"CFG 1 6 -1 1"] and sleeps == [0.1]
    device.disconnect()


def test_connect_again_disconnects_first_with_the_same_options(master, monkeypatch):
    device = LineDevice(master, 1, None)
    device.connect({"activatePorts": "off"})
    released = []
    real = type(master)._disconnectDefault

    def recording(self, *args, **kwargs):
        released.append(args)
        return real(self, *args, **kwargs)

    monkeypatch.setattr(type(master), "_disconnectDefault", recording)
    options = {"activatePorts": "off", "disconnectPortMode": "inactive"}
    device.connect(options)
    assert released == [(1, options, False, None)]
    assert device.connected() and master.baseDrv.commonDrivers.getPorts(master.address) == {1: device}
    device.disconnect()


def test_a_forced_master_disconnect_during_the_connect_leaves_the_device_not_connected(master):
    """The disconnect removed the port, registered but not yet connected, without disconnecting the
    device; the connect then marked it connected all the same, with no port in the registry."""

    class Overtaken(LineDevice):
        def _connectReadPage1(self):
            super()._connectReadPage1()
            self.master.disconnect(force=True)  # another thread's, between registration and the end

    device = Overtaken(master, 1, None)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        device.connect({"activatePorts": "off"}, iodd="app")
    assert device._connected is False and device._connectediodd is None and not device.connected()
    assert master.baseDrv.commonDrivers.getPorts(master.address) == {}


def test_read_and_write_need_a_connection(master):
    device = LineDevice(master, 1, None)
    start = len(master.peer.requests)
    for call in (lambda: device.read(16), lambda: device.write(16, 0, b"\x01")):
        with pytest.raises(Tessaly.NotConnectedException, match="^not connected$"):
            call()
    assert master.peer.requests[start:] == []
    device.connect({"activatePorts": "off"})
    assert device.read(16, 2) == bytes([1, 16, 2]) and device.write(16, 0, b"\x01") == 0
    assert master.peer.requests[-2:] == [b"READ 1 16 2", b"WRITE 1 16 0 01"]
    device.disconnect()
    with pytest.raises(Tessaly.NotConnectedException):
        device.read(16)


def test_second_driver_of_a_port_is_refused_before_it_touches_the_master(master, sleeps):
    """Refused only at the registration, after its mode and page-1 steps, the second driver's failed
    connect switched the port the first one runs to PREOPERATE: the working device's process data
    stopped."""
    first = LineDevice(master, 1, None)
    first.connect({"activatePorts": "off"})
    master.peer.master.cycleMs = 20.0  # the page-1 read would raise the master's time-out
    start = len(master.peer.requests)
    second = LineDevice(master, 1, None)
    with pytest.raises(Tessaly.DriverException, match=f"^Master {master.address} has already active port 1\\.$"):
        second.connect({"portMode": "preoperate"})
    assert master.peer.requests[start:] == [] and master._timeout == 2.3
    assert not second.connected() and master.baseDrv.commonDrivers.getPorts(master.address) == {1: first}
    first.disconnect()


def test_failed_connect_leaves_no_registration_and_keeps_what_its_steps_changed(master, monkeypatch):
    device = LineDevice(master, 1, None)
    master.peer.master.cycleMs = 20.0

    def page1_then_fail(self):
        LineDevice.__mro__[1]._connectReadPage1(self)
        raise RuntimeError("page 1 incomplete")

    monkeypatch.setattr(LineDevice, "_connectReadPage1", page1_then_fail)
    with pytest.raises(RuntimeError, match="incomplete"):
        device.connect({"activatePorts": "off"})
    # the time-out the page-1 read raised stays raised
    assert master._timeout == pytest.approx(4.64) and master.handle.timeout == pytest.approx(4.64)
    assert master.baseDrv.commonDrivers.getPorts(master.address) == {} and not device.connected()
    with pytest.raises(ValueError, match="Mode 'bogus' not defined"):
        device.connect({"portMode": "bogus"})
    assert master.baseDrv.commonDrivers.getPorts(master.address) == {}


def test_cycle_time_raises_the_masters_timeout_but_never_lowers_it(master):
    device = LineDevice(master, 1, None)
    master.peer.master.cycleMs = 10.0
    device.connect({"activatePorts": "off"})
    assert master._timeout == pytest.approx(2.32) and master.handle.timeout == pytest.approx(2.32)
    refreshed = []
    master.refreshOptions = refreshed.append
    device._updateTimeout(master._timeout)
    device._updateTimeout(1.0)
    assert refreshed == []
    device._updateTimeout(5.0)
    assert refreshed == [{"timeout": 5.0}]
    del master.refreshOptions
    device.disconnect()


def test_device_follows_the_masters_port(master):
    device = LineDevice(master, 1, None)
    device.connect({"activatePorts": "off"})
    handle = master.handle
    master.handle = None  # between closing and reopening during a reconnect
    assert not device.connected() and device._connected
    device.disconnect()
    assert master.baseDrv.commonDrivers.getPorts(master.address) == {1: device}
    master.handle = handle
    assert device.connected()
    device.disconnect()
    assert master.baseDrv.commonDrivers.getPorts(master.address) == {} and device._connectediodd is None


def test_repr_shows_master_port_and_device(master):
    device = LineDevice(master, 1, None)
    device.connect({"activatePorts": "off"})
    text = repr(device)
    data = json.loads(text)["IoddDriver"]
    assert text.startswith('{\n    "IoddDriver": {\n        "address"')
    assert list(data) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"]
    assert data["port"] == 1 and data["mode"] == "OPERATE" and data["connected"] is True
    assert data["masterInfo"]["Vendor Name"] == "RIR" and data["deviceInfo"] == {"Vendor Name": "dev", "port": 1}
    assert data["driverInfo"]["name"] == "LINE-USB"
    device.disconnect()


def test_repr_while_the_master_is_busy_asks_it_nothing(master):
    device = LineDevice(master, 1, None)
    start = len(master.peer.requests)
    holding = threading.Event()
    release = threading.Event()

    def hold():
        with master._threadLock:
            holding.set()
            release.wait(5)

    t = threading.Thread(target=hold)
    t.start()
    holding.wait(5)
    try:
        data = json.loads(repr(device))["IoddDriver"]
    finally:
        release.set()
        t.join()
    assert data["masterInfo"] == "undefined" and data["deviceInfo"] == "undefined"
    assert data["connected"] is False and master.peer.requests[start:] == []


def test_repr_shows_a_failing_master_information_read(master, monkeypatch):
    device = LineDevice(master, 1, None)

    def fail(*a, **k):
        raise Tessaly.DriverException("read failed")

    monkeypatch.setattr(master, "getMasterInfo", fail)
    assert json.loads(repr(device))["IoddDriver"]["masterInfo"] == "read failed"


def test_repr_of_a_device_whose_family_is_closed(master, bench):
    device = LineDevice(master, 1, None)
    master.disconnect()
    bench.base.close()
    assert repr(device) == '{\n    "IoddDriver": "invalid"\n}'
