"""The ifm IP device: built and connected on a connected master, ISDU access through it, the port's
pushed events with connect and disconnect, the HTTP time-out it raises, and its printable form."""
import json
import socket
import threading

import pytest
from vendors.ifm_ip_world import master, masters, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from peers.tcp import free_port
from waiting import wait_until

registry = fw.IoddBaseDriver.commonDrivers


@pytest.fixture
def base(caller):
    drv = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port()})
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def device(master, caller):
    dev = corvane.IfmIp(master, 1, caller)
    yield dev
    if dev.connected():
        dev.disconnect()


def test_a_device_needs_a_connected_master(base, peer, caller):  # noqa: F811
    m = corvane.IfmIpMasterDriver(base, peer.address)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        corvane.IfmIp(m, 0, caller)


def test_read_and_write_need_a_connection_and_go_through_the_master(device, peer):  # noqa: F811
    with pytest.raises(Tessaly.NotConnectedException):
        device.read(0x10)
    assert device.connect() is True
    device.write(0x40, 0, b"\x00\x07")
    assert bytes(device.read(0x40)) == b"\x00\x07" and peer.model.params[(1, 0x40, 0)] == b"\x00\x07"
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        device.setWriteProcessDataValid(True)


def test_connect_and_disconnect_subscribe_the_ports_events_while_events_are_collected(master, device, peer):  # noqa: F811
    master._isEventCollectionEnabled = lambda: True
    device.connect()
    events = [key for key in peer.model.subscriptions if "iolinkevent" in key[0]]
    assert len(events) == 1 and "port[2]" in events[0][0] and master._hasEventListener(1) is True
    device.disconnect()
    assert master._hasEventListener(1) is False
    assert not [key for key in peer.model.subscriptions if "iolinkevent" in key[0]]


def test_without_a_listener_port_no_events_are_subscribed(base, master, device, peer):  # noqa: F811
    base._eventListenPort = 0
    master._isEventCollectionEnabled = lambda: True
    device.connect()
    device.disconnect()
    assert not [r for r in peer.http.requests if b"datachanged/subscribe" in r.body]


def test_a_larger_time_out_raises_the_pools(device, base):
    device._updateTimeout(8.0)
    assert base._httpTimeout == 10.0
    pool = base._http
    device._updateTimeout(12.0)
    assert base._httpTimeout == 12.0 and base._http is not pool
    assert base._http.connection_pool_kw["timeout"] == 12.0


def test_repr_with_the_masters_lock_held_sends_nothing(device, master, peer):  # noqa: F811
    master._masterInfo = None
    before = len(peer.http.requests)
    held = threading.Event()
    done = threading.Event()

    def hold():
        with master._threadLock:
            held.set()
            done.wait(5)

    t = threading.Thread(target=hold)
    t.start()
    held.wait(5)
    try:
        shown = json.loads(repr(device))["IoddDriver"]
    finally:
        done.set()
        t.join(5)
    assert (shown["masterInfo"], shown["deviceInfo"], shown["port"]) == ("undefined", "undefined", 1)
    assert len(peer.http.requests) == before


def test_repr_of_a_port_the_master_has_not_counted_shows_its_mode_as_undefined(base, peer, caller):  # noqa: F811
    """After a check-only connection the master has counted no ports, so its mode list is empty: the
    printable form looked the port up in it and raised IndexError instead of printing."""
    m = base.getMaster(peer.address)
    m.connect(check=True)
    try:
        assert m._portModes == []
        shown = json.loads(repr(corvane.IfmIp(m, 0, caller)))["IoddDriver"]
        assert (shown["mode"], shown["port"], shown["connected"]) == ("undefined", 0, False)
    finally:
        m.disconnect(check=True)


def test_disconnect_waits_a_bounded_time_for_a_running_event_check(master, device, peer, monkeypatch):  # noqa: F811
    import time

    master._isEventCollectionEnabled = lambda: True
    device.connect()
    naps = []
    monkeypatch.setattr(time, "sleep", naps.append)
    master._eventTimerCbActive = True  # the event check never finishes
    try:
        device.disconnect()
    finally:
        master._eventTimerCbActive = False
    assert naps == [0.5] * 7
    assert master._hasEventListener(1) is False and not peer.model.subscriptions


def test_closing_the_base_driver_with_a_device_connected_ends_its_subscription_and_tears_down(base, peer, caller):  # noqa: F811
    """The registry disconnects the device before its master: the master's event stop asks the master
    again for the port the device has already unsubscribed, which the master refuses, and must not ask
    the listener (it did, then raised "event listener not started" and left the registry half torn down)."""
    peer.model.unheldUnsubscribe = 400  # as a master refuses to end a subscription it does not hold
    m = base.getMaster(peer.address, connect=True)
    caller.connect(m, 1)
    assert m._hasEventListener(1) is True
    base.close()
    assert not peer.model.subscriptions
    assert base._eventListenerThreads == {} and not m.connected() and not caller.connected
    assert registry.getMasterAddresses() == [] and registry.getPortDrivers(None) == []
    assert not registry.checkBaseDriverActive(corvane.IfmIpBaseDriver)
    assert registry.getConnectedDevs() == [caller]  # the caller's own entry, until it disconnects
    caller.disconnect()
    assert registry.getConnectedDevs() == []
    wait_until(lambda: peer.http.open_connections() == 0, what="the connections to the master to close")


def _refusing_unsubscriptions(peer, how):
    """The master stays silent on, or answers 400 to, every unsubscription from now on."""
    from peers.faults import Fault

    if how == "silent":
        silence = Fault("silence")
        peer.http.fault = lambda request: silence if b"unsubscribe" in request.body else Fault()
    else:
        for port in range(1, 9):
            for adr in (f"/iolinkmaster/port[{port}]/iolinkdevice/iolinkevent/datachanged/unsubscribe",
                        f"iolinkmaster/port[{port}]/iolinkdevice/iolinkevent/datachanged/unsubscribe"):
                peer.model.codes[adr] = 400


def _nothing_left_of(base, m, caller, peer, timer):
    assert not m.connected() and m._eventTimer is None
    timer.join(5)  # a pass under way at the stop ends while the caller object is still there
    assert not timer.is_alive()
    assert base._eventListenerThreads == {} and not any(base._eventSubscribedPorts.values())
    assert not caller.connected
    assert peer.address not in registry.getMasterAddresses()
    assert registry.getPortDrivers(None) == []
    caller.disconnect()  # the caller's own entry, which its disconnect takes back
    assert registry.getConnectedDevs() == []


@pytest.mark.parametrize("how", ["silent", "answers 400"])
def test_closing_the_base_driver_on_a_master_refusing_the_unsubscription_tears_it_down_then_raises(
        masters, caller, how):  # noqa: F811
    """The device's disconnect raised after unregistering, the registry stopped at it: the master stayed
    connected and registered, its event timer polling a dead master, and the family half closed."""
    base = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port(), "timeout": 1.0})
    peer, other = masters(), masters()
    try:
        m = base.getMaster(peer.address, connect=True)
        healthy = base.getMaster(other.address, connect=True)
        caller.connect(m, 1)
        assert m._hasEventListener(1) is True and m._eventTimer is not None
        timer = m._eventTimer
        _refusing_unsubscriptions(peer, how)
        with pytest.raises(Tessaly.RequestException):  # the unsubscription's failure, after the teardown
            base.close()
        _nothing_left_of(base, m, caller, peer, timer)
        assert not healthy.connected() and registry.getMasterAddresses() == []
        assert not registry.checkBaseDriverActive(corvane.IfmIpBaseDriver) and not base.isValid()
    finally:
        if base.isValid():
            base.close()


@pytest.mark.parametrize("how", ["silent", "answers 400"])
def test_a_forced_master_removal_on_a_master_refusing_the_unsubscription_tears_it_down_then_raises(
        peer, caller, how):  # noqa: F811
    base = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port(), "timeout": 1.0})
    try:
        m = base.getMaster(peer.address, connect=True)
        caller.connect(m, 1)
        timer = m._eventTimer
        _refusing_unsubscriptions(peer, how)
        with pytest.raises(Tessaly.RequestException):
            registry.removeMasterDriver(peer.address, True)
        _nothing_left_of(base, m, caller, peer, timer)
        assert base.isValid()
    finally:
        if base.isValid():
            base.close()


def test_a_subscription_made_while_the_listener_cannot_bind_is_ended_at_close(caller, masters):  # noqa: F811
    """The listener's port is taken: the start logs it and the port's subscription stays at the master
    without a registration, so the master's event stop skipped the port and the master kept pushing to
    this host after the close."""
    hog = socket.socket()
    hog.bind(("127.0.0.1", 0))
    hog.listen()
    base = corvane.IfmIpBaseDriver(options={"eventListenerPort": hog.getsockname()[1]})
    peer = masters()
    try:
        m = base.getMaster(peer.address, connect=True)
        caller.connect(m, 1)
        assert [key for key in peer.model.subscriptions if "iolinkevent" in key[0]]
        assert m._hasEventListener(1) is False and base._eventListenerThreads == {}
        base.close()
        assert not peer.model.subscriptions
    finally:
        hog.close()
        if base.isValid():
            base.close()
        caller.disconnect()  # the caller's own entry
