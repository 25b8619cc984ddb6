"""The Bluetooth LE master connection: its fields, and the reconnect loop that restores a lost link, over
the fake bleak. Sleeps of the framework last a hundredth of what they ask (the `sleeps` fixture)."""
import asyncio
import concurrent.futures
import json
import threading

import pytest
from ble_stubs import (INFO, RW, Family, Loop, bleak, family, log, logged, master_info, peripheral,  # noqa: F401
                       process_wide_settings, sleeps)
from waiting import wait_until
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

ADDR = "C0:FF:EE:00:00:01"


class Master(fw.BleMasterDriver, fw.IoddMasterDriver):
    """A master class over the connection mixin, with the hooks the real one supplies."""

    def __init__(self, baseDrv, address, options=None):
        fw.IoddMasterDriver.__init__(self, baseDrv, address, options)
        fw.BleMasterDriver.__init__(self, baseDrv, address, options)
        self.lost = []
        self.cleaned = []
        self.reconnects = []
        self.received = []

    def _devDisconnectedCb(self, client):
        self.lost.append(client)
        if self._reconnectRunning or not self._connected:
            return
        self._hasConnErr = True
        self.reconnects.append(asyncio.run_coroutine_threadsafe(self.reconnect(retries=-1, delay=0.05), Loop._loop))

    async def _initAfterConnect(self, client):
        self._replies = asyncio.Queue()
        await client.start_notify(RW, self._rwHandler)

    def _rwHandler(self, characteristic, data):
        self.received.append((threading.current_thread().name, bytes(data)))
        self._replies.put_nowait(bytes(data))

    async def _cleanupBeforeDisonnect(self, client):
        self.cleaned.append(client)
        await client.stop_notify(RW)

    @fw.hybrid_method
    async def getMasterInfo(self):
        await self._client.write_gatt_char(RW, b"info")
        await asyncio.wait_for(self._replies.get(), 0.2)  # a silent master fails here
        self._hasConnErr = False
        return json.loads(await self._client.read_gatt_char(INFO))


async def connect_first(master):
    """The master class's own first connection."""
    client = fw.BleakClient(master.address, timeout=41.0, disconnected_callback=master._devDisconnectedCb)
    await client.connect()
    master._client = client
    await master._initAfterConnect(client)
    master._masterInfo = await master.getMasterInfo()
    master._connected = True
    return client


def start(master, **kwargs):
    """A reconnect started on the loop thread, where the call gives the coroutine to await."""
    async def call():
        coro = master.reconnect(**kwargs)
        assert asyncio.iscoroutine(coro)
        return await coro

    return asyncio.run_coroutine_threadsafe(call(), Loop._loop)


@pytest.fixture
def device(bleak):
    return bleak.add(peripheral(ADDR, master_info("SN1")))


@pytest.fixture
def master(family, device):
    return Master(family, ADDR)


@pytest.fixture
def connected(master, device):
    asyncio.run_coroutine_threadsafe(connect_first(master), Loop._loop).result(5)
    return master


def new_clients(bleak, before):
    return [c for c in bleak.clients if c not in before]


def test_fields_and_the_connection_error_flag(family, device):
    first, second = Master(family, ADDR), Master(family, "C0:FF:EE:00:00:02")
    assert first._client is None and first._hasConnErr is False and first.hasConnectionError() is False
    locks = {id(first._commThreadLock), id(second._commThreadLock), id(first._threadLock)}
    assert len(locks) == 3 and first._commThreadLock.acquire(blocking=False)
    first._commThreadLock.release()
    first._hasConnErr = True
    assert first.hasConnectionError() is True and second.hasConnectionError() is False


def test_a_master_that_stays_away_is_not_found_after_one_attempt(master, device, bleak, sleeps, log):
    device.in_range = False
    master._connected = True
    master._masterInfo = master_info("SN1")
    with pytest.raises(Tessaly.DriverException) as info:
        master.reconnect()  # from a plain thread: runs on the shared loop, blocks for the end
    assert str(info.value) == f"Master not found: {ADDR} - Vivo Hub (BLE-4)"
    (client,) = bleak.clients
    assert client.address == ADDR and client.timeout == 41.0 and client.connects == 1
    assert client.disconnected_callback == master._devDisconnectedCb
    assert sleeps.asked == [3.0]  # also after the last failed attempt
    assert master._reconnectRunning is False and master._client is None
    assert not any("Connection back again" in line for line in logged(log))


def test_a_master_that_answers_at_the_third_attempt(master, device, bleak, sleeps, log):
    device.connect_failures = 2
    master._connected = True
    assert master.reconnect(retries=2, delay=0.5) is None
    assert len(bleak.clients) == 3 and sleeps.asked == [0.5, 0.5]
    assert master._client is bleak.clients[2] and master._client.is_connected
    assert master._client.subscribed == {"0000fee2-0000-1000-8000-00805f9b34fb"}  # set up by the hook
    assert not bleak.clients[0].is_connected and not bleak.clients[1].is_connected
    assert f"WARNING: {ADDR}: Connection back again" in logged(log)
    assert master._reconnectRunning is False


def fail_connect(device):
    device.connect_failures = 1


def drop_during_request(device):
    device.drop_on.add("write")


def silence(device):
    device.silent.add(RW)


def empty_information(device):
    device.characteristics[INFO] = bytearray(b"{}")


def recover(device):
    device.silent.clear()
    device.characteristics[INFO] = bytearray(json.dumps(master_info("SN1")).encode())


# fault of the first attempt, whether that attempt's client got connected and was released by the loop
@pytest.mark.parametrize("fault, released", [
    (fail_connect, False),
    (drop_during_request, False),  # the link went down during the exchange: nothing left to release
    (silence, True),  # the information request is never answered
    (empty_information, True),  # connected, but no information: cleaned up and disconnected before the sleep
])
def test_a_failed_attempt_is_released_and_the_next_one_taken(master, device, bleak, sleeps, fault, released):
    fault(device)
    master._connected = True
    sleeps.on_sleep = lambda: recover(device)
    assert master.reconnect(retries=1, delay=0.2) is None
    first, second = bleak.clients
    assert sleeps.asked == [0.2] and master._client is second and second.is_connected
    assert not first.is_connected
    assert master.cleaned == ([first] if released else []) and first.disconnects == (1 if released else 0)
    assert master._reconnectRunning is False


def test_without_a_setup_hook_every_attempt_fails(family, device, bleak, sleeps):
    class KeepsAbstractHooks(fw.BleMasterDriver, fw.IoddMasterDriver):
        def __init__(self, baseDrv, address):
            fw.IoddMasterDriver.__init__(self, baseDrv, address)
            fw.BleMasterDriver.__init__(self, baseDrv, address)

        def _devDisconnectedCb(self, client):
            pass

        @fw.hybrid_method
        async def getMasterInfo(self):
            return master_info("SN1")

    bare = KeepsAbstractHooks(family, ADDR)
    bare._connected = True
    with pytest.raises(Tessaly.DriverException, match=f"^Master not found: {ADDR}$"):
        bare.reconnect(retries=1, delay=0.1)
    assert [c.connects for c in bleak.clients] == [1, 1]
    assert [c.disconnects for c in bleak.clients] == [1, 1]  # connected, so disconnected again
    assert bare._client is None and bare._reconnectRunning is False


@pytest.mark.parametrize("old_link_up", [True, False])
def test_a_master_disconnected_meanwhile_releases_the_old_link_and_makes_no_attempt(connected, bleak, old_link_up,
                                                                                    device):
    old = connected._client
    if not old_link_up:
        connected._connected = False  # no reconnect from the callback
        device.drop()
        wait_until(lambda: not old.is_connected)
    connected._connected = False
    before = list(bleak.clients)
    assert connected.reconnect() is None
    assert new_clients(bleak, before) == []
    assert connected.cleaned == ([old] if old_link_up else []) and not old.is_connected
    assert old.disconnects == (1 if old_link_up else 0)
    assert connected._client is None and connected._reconnectRunning is False


@pytest.mark.parametrize("setting, expected", [
    ({}, 41.0),
    ({"discoverTimeout": 60.0}, 60.0),  # the scan time of the base driver is the lower bound too
    ({"connectTimeout": 50.0}, 50.0),
])
def test_connect_time_out(master, family, device, bleak, sleeps, setting, expected):
    family.refreshOptions(setting or None)
    Master._minConnectTimeout = 99.0  # read on BleMasterDriver itself: a subclass's value does nothing
    try:
        device.in_range = False
        master._connected = True
        with pytest.raises(Tessaly.DriverException):
            master.reconnect()
    finally:
        del Master._minConnectTimeout
    assert [c.timeout for c in bleak.clients] == [expected]


def end_by_success(master, device):
    device.in_range = True


def end_by_disconnect(master, device):
    master._connected = False


@pytest.mark.parametrize("end_first, retries, outcome", [
    (end_by_success, 0, None),
    (end_by_disconnect, 0, "Master not found"),  # no client when the wait is over
    (end_by_disconnect, -1, None),
])
def test_a_second_call_waits_for_the_running_loop(master, device, bleak, sleeps, monkeypatch, end_first, retries,
                                                  outcome):
    monkeypatch.setattr(fw.BleMasterDriver, "_minConnectTimeout", 200.0)  # passes of 200 one-second sleeps
    device.in_range = False
    master._connected = True
    first = start(master, retries=-1, delay=0.5)
    wait_until(lambda: master._reconnectRunning and bleak.clients)
    second = start(master, retries=retries)
    wait_until(lambda: 1.0 in sleeps.asked)
    end_first(master, device)
    assert first.result(5) is None
    if outcome is None:
        assert second.result(5) is None
    else:
        with pytest.raises(Tessaly.DriverException, match=f"^{outcome}: {ADDR}$"):
            second.result(5)
    waits = [s for s in sleeps.asked if s == 1.0]
    assert 1 <= len(waits) < 200  # it ended with the first loop, not after its pass
    assert all(s in (0.5, 1.0) for s in sleeps.asked)
    assert master._reconnectRunning is False


def test_a_waiting_pass_lasts_the_connect_time_out_cut_to_seconds(master, device, bleak, sleeps, monkeypatch):
    monkeypatch.setattr(fw.BleMasterDriver, "_minConnectTimeout", 20.7)
    device.in_range = False
    master._connected = True
    first = start(master, retries=-1, delay=0.5)
    wait_until(lambda: master._reconnectRunning)
    with pytest.raises(Tessaly.DriverException, match=f"^Master not found: {ADDR}$"):
        master.reconnect(retries=0)  # one pass, and the other loop still runs
    assert [s for s in sleeps.asked if s == 1.0] == [1.0] * 20
    assert master._reconnectRunning is True
    master._connected = False
    assert first.result(5) is None and master._reconnectRunning is False


def test_a_waiting_pass_under_a_second_still_lets_the_running_loop_go_on(master, device, bleak, sleeps,
                                                                        monkeypatch):
    """A pass waits at least one one-second step: with a connect time-out below 1 s a pass of no steps
    repeated without an await, and the second call held the loop thread, so the running loop never
    went on and neither call ended."""
    monkeypatch.setattr(fw.BleMasterDriver, "_minConnectTimeout", 0.5)
    monkeypatch.setattr(fw.BleBaseDriver, "_discoverTimeout", 0.5)
    device.in_range = False
    master._connected = True
    first = start(master, retries=-1, delay=0.5)
    wait_until(lambda: master._reconnectRunning and bleak.clients)
    second = start(master, retries=-1)
    wait_until(lambda: 1.0 in sleeps.asked)
    made = len(bleak.clients)
    wait_until(lambda: len(bleak.clients) > made)  # the first loop still makes attempts
    master._connected = False
    assert first.result(5) is None and second.result(5) is None
    assert master._reconnectRunning is False


def test_cancelling_an_endless_loop_ends_it(master, device, bleak, sleeps):
    device.in_range = False
    master._connected = True
    endless = start(master, retries=-1, delay=0.5)
    wait_until(lambda: len(bleak.clients) >= 3)
    endless.cancel()
    wait_until(lambda: not master._reconnectRunning)
    with pytest.raises(concurrent.futures.CancelledError):
        endless.result(1)
    device.in_range = True
    assert master.reconnect() is None  # a new call runs attempts of its own instead of only waiting
    assert master._client is bleak.clients[-1] and master._client.is_connected


def test_an_error_making_the_client_ends_the_call_and_leaves_no_loop_running(master, device, bleak, monkeypatch):
    def broken(*args, **kwargs):
        raise TypeError("client cannot be made")

    monkeypatch.setattr(fw, "BleakClient", broken)
    master._connected = True
    with pytest.raises(TypeError, match="client cannot be made"):
        master.reconnect()
    assert master._reconnectRunning is False
    monkeypatch.setattr(fw, "BleakClient", bleak.BleakClient)
    assert master.reconnect() is None and master._client.is_connected


def test_lost_link_is_restored_by_the_disconnect_callback(connected, device, bleak, log):
    old = connected._client
    device.notify(RW, b"event")
    wait_until(lambda: (("loop", b"event") in connected.received))
    device.drop()  # in range again at once
    wait_until(lambda: connected.reconnects and connected.reconnects[0].done())
    assert connected.reconnects[0].result() is None and connected.lost[0] is old
    assert connected._client is not old and connected._client.is_connected
    assert connected.hasConnectionError() is False and connected._reconnectRunning is False
    assert f"WARNING: {ADDR}: Connection back again" in logged(log)
    device.notify(RW, b"after")
    wait_until(lambda: ("loop", b"after") in connected.received)  # notifications flow on the new link


def test_closing_the_base_driver_ends_an_endless_reconnect_and_its_thread(connected, family, device, bleak):
    device.drop(out_of_range=True)
    wait_until(lambda: connected.reconnects and connected._reconnectRunning and len(bleak.clients) >= 3)
    assert connected.hasConnectionError() is True
    thread = Loop._thread
    family.close()
    assert not thread.is_alive() and Loop._loop is None
    assert connected.reconnects[0].cancelled()
    assert connected._reconnectRunning is False


class RegisteredMaster(Master):
    """The master as a family registers it, with the coroutine disconnect of the real one."""

    @staticmethod
    def driverName():
        return "Test-BLE"

    @staticmethod
    def getBaseDriverType():
        return Family

    def connected(self):
        return self._connected and self._client is not None and self._client.is_connected

    @fw.hybrid_method
    async def disconnect(self, options=None, force=False, removeDriverOrigin=False, check=False):
        client, self._client, self._connected = self._client, None, False
        await self._cleanupBeforeDisonnect(client)
        await client.disconnect()


def test_closing_the_base_driver_disconnects_its_masters_while_the_loop_still_runs(family, device, bleak):
    """The base close runs first and the loop use is given back after it. Given back first, the loop
    stopped before the registry disconnected the connected master: its coroutine disconnect failed
    ("'NoneType' object has no attribute 'call_soon_threadsafe'") and the base driver, the master and
    its link stayed."""
    master = RegisteredMaster(family, ADDR)
    client = asyncio.run_coroutine_threadsafe(connect_first(master), Loop._loop).result(5)
    registry = family.commonDrivers
    registry.addMasterDriver(ADDR, master)
    registry.addActiveMasterDriver(ADDR, master)
    thread = Loop._thread
    family.close()
    assert master.cleaned == [client] and not client.is_connected and master._client is None
    assert not registry.checkMasterDriver(ADDR) and not registry.checkActiveMasterDriver(ADDR)
    assert not registry.checkBaseDriverActive(Family)
    assert Loop._loop is None and not thread.is_alive()


def test_a_caller_blocked_in_an_endless_reconnect_is_released_when_the_driver_closes(master, family, device,
                                                                                     bleak):
    device.in_range = False
    master._connected = True
    outcome = []

    def caller():
        try:
            outcome.append(master.reconnect(retries=-1, delay=0.05))
        except BaseException as e:  # noted for the assertion below
            outcome.append(e)

    blocked = threading.Thread(target=caller, name="caller")
    blocked.start()
    wait_until(lambda: len(bleak.clients) >= 2)
    family.close()
    blocked.join(5)
    assert not blocked.is_alive()
    # the stop cancels the call: the caller gets the future's cancellation error
    assert len(outcome) == 1 and isinstance(outcome[0], concurrent.futures.CancelledError)
    assert master._reconnectRunning is False
