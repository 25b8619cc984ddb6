"""The Bluetooth LE base driver: a user of the shared loop while it lives, its time-outs, the discovery of
masters by advertisement scan, and the adapter check, over the fake bleak."""
import asyncio
import inspect
import sys
import threading
import types

import bleak as real_bleak
import pytest
from ble_stubs import (INFO, SERVICE, Family, Loop, bleak, family, log, logged, master_info, on_loop, peripheral,  # noqa: F401
                       process_wide_settings)
from peers import fake_bleak
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

# ---------------------------------------------------------------------------------------------
# The fake speaks bleak's signatures


@pytest.mark.parametrize("cls, name", [
    ("BleakScanner", "__init__"), ("BleakScanner", "discover"), ("BleakScanner", "find_device_by_address"),
    ("BleakClient", "__init__"), ("BleakClient", "connect"), ("BleakClient", "disconnect"),
    ("BleakClient", "read_gatt_char"), ("BleakClient", "write_gatt_char"), ("BleakClient", "start_notify"),
    ("BleakClient", "stop_notify"),
])
def test_fake_takes_the_arguments_of_the_installed_bleak(cls, name):
    def shape(fn):
        return [(p.name, p.kind, p.default if p.default is p.empty or isinstance(p.default, (int, float, str, bool))
                 or p.default is None else type(p.default)) for p in inspect.signature(fn).parameters.values()]

    fake = getattr(fake_bleak.FakeBleak(), cls)
    assert shape(getattr(fake, name)) == shape(getattr(getattr(real_bleak, cls), name))
    assert inspect.iscoroutinefunction(getattr(fake, name)) == inspect.iscoroutinefunction(
        getattr(getattr(real_bleak, cls), name))


def test_fake_exceptions_derive_like_bleaks():
    for name in ["BleakBluetoothNotAvailableError", "BleakDeviceNotFoundError", "BleakCharacteristicNotFoundError"]:
        assert issubclass(getattr(fake_bleak, name), fake_bleak.BleakError)
        assert [c.__name__ for c in getattr(fake_bleak, name).__mro__][:3] == [
            c.__name__ for c in getattr(real_bleak.exc, name).__mro__][:3]


def test_fake_link_faults_end_waiting_operations_on_the_clients_loop(bleak):
    device = bleak.add(peripheral("C0:00:00:00:00:01", master_info("SN1")))
    device.silent.add(INFO)
    lost = []

    async def scenario():
        client = bleak.BleakClient(device.address, disconnected_callback=lambda c: lost.append(
            (c, threading.current_thread())))
        await client.connect()
        reading = asyncio.ensure_future(client.read_gatt_char(INFO))
        await asyncio.sleep(0.01)
        assert not reading.done()  # a silent characteristic never answers ...
        device.drop()  # ... until the link is gone
        with pytest.raises(fake_bleak.BleakError, match="disconnected"):
            await asyncio.wait_for(reading, 1)
        await asyncio.sleep(0)
        assert lost == [(client, threading.current_thread())] and not client.is_connected
        await client.connect()
        device.drop_on.add("read")
        with pytest.raises(fake_bleak.BleakError, match="disconnected during read"):
            await client.read_gatt_char(INFO)
        with pytest.raises(fake_bleak.BleakError, match="Not connected"):
            await client.write_gatt_char(INFO, b"x")
        device.in_range = False
        with pytest.raises(fake_bleak.BleakDeviceNotFoundError):
            await client.connect()

    asyncio.run(scenario())


# ---------------------------------------------------------------------------------------------
# Life cycle


def test_driver_keeps_the_shared_loop_running_until_close(log):
    drv = Family()
    thread = Loop._thread
    assert Loop._loop.is_running() and Loop._loop_uses == 1
    assert thread.name == "loop" and thread.daemon and thread.is_alive()
    assert drv._bleTimeout == 2.0 and drv.commonDrivers.checkBaseDriverActive(Family)
    drv.close()
    assert Loop._loop is None and not thread.is_alive()
    assert not drv.commonDrivers.checkBaseDriverActive(Family) and not drv._active


def test_a_second_close_does_not_give_back_another_users_loop(log):
    """A driver gives its loop use back once: each close giving one back, a second close took another
    user's and stopped the loop under it."""
    drv = Family()
    Loop.registerLoop()  # another user of the loop
    drv.close()
    drv.close()
    assert Loop._loop is not None and Loop._loop_uses == 1 and Loop._thread.is_alive()
    Loop.unregisterLoop()


def test_a_refused_second_driver_holds_no_loop_use(log):
    """The family refuses a second driver before it becomes a loop user: registered first, the refused
    object (never active, so never closed) kept its use, and the loop thread ran for the life of the
    process."""
    first = Family()
    with pytest.raises(Tessaly.DriverException) as refused:
        Family()
    assert str(refused.value) == "Test-BLE already active." and refused.value.code == -1
    assert Loop._loop_uses == 1
    thread = Loop._thread
    first.close()
    assert Loop._loop is None and not thread.is_alive()


def test_constructor_applies_no_options(log):
    drv = fw.BleBaseDriver(None, {"timeout": 9.0, "discoverTimeout": 1.0})
    try:
        assert drv._bleTimeout == 2.0 and fw.BleBaseDriver._discoverTimeout == 15.0
        assert drv.portNumbering == 0 and drv.debugEventTimer == 0
    finally:
        drv.close()


# options, (own _bleTimeout, _discoverTimeout, _minConnectTimeout, debugEventTimer) afterwards; before:
# 2.0, 15.0, 41.0 and a debugEventTimer of 7
@pytest.mark.parametrize("options, expected", [
    (None, (2.0, 15.0, 41.0, 7)),
    ({}, (2.0, 15.0, 41.0, 7)),  # the base class is not asked either
    ({"timeout": 3.5}, (3.5, 15.0, 41.0, 0)),  # a non-empty dictionary reaches the base class
    ({"discoverTimeout": 5.0}, (2.0, 5.0, 41.0, 0)),
    ({"connectTimeout": 60.0}, (2.0, 15.0, 60.0, 0)),
    ({"debugEventTimer": 2, "timeout": 1, "discoverTimeout": "x"}, (1, "x", 41.0, 2)),  # stored unchanged
])
def test_refresh_options(family, options, expected):
    family.debugEventTimer = 7
    other = object.__new__(Family)
    other._active, other._bleTimeout = False, 2.0
    family.refreshOptions(options)
    assert (family._bleTimeout, fw.BleBaseDriver._discoverTimeout, fw.BleMasterDriver._minConnectTimeout,
            family.debugEventTimer) == expected
    assert other._bleTimeout == 2.0 and other._discoverTimeout == expected[1]  # process-wide, not per driver


# ---------------------------------------------------------------------------------------------
# Discovery


@pytest.fixture
def three_masters(bleak):
    bleak.add(peripheral("C0:00:00:00:00:01", master_info("SN1"), rssi=-40, tx_power=3))
    bleak.add(peripheral("C0:00:00:00:00:02", master_info("SN2"), service="0000beef-0000-1000-8000-00805f9b34fb"))
    bleak.add(peripheral("C0:00:00:00:00:03", master_info("SN3", occupied=True)))
    return bleak


def fields(record):
    return dict(address=record.address, mac=record.mac, vendorId=record.vendorId, deviceId=record.deviceId,
                name=record.name, vendor=record.vendor, productName=record.productName,
                productCode=record.productCode, fwVersion=record.fwVersion, serial=record.serial,
                special=record.special, master=record._master, base=record._base)


def test_scan_reads_the_accepted_masters_one_by_one(family, three_masters, log):
    fw.BleBaseDriver._discoverTimeout = 0.2
    found = family.discover()
    assert three_masters.scans == [dict(timeout=0.2, return_adv=True)]
    # the advertisement of the foreign service was offered and rejected: its master was never read
    assert [a.rssi for a in family.offered] == [-40, -55, -55]
    assert [a for a, _ in family.read_from] == ["C0:00:00:00:00:01", "C0:00:00:00:00:03"]
    assert all(options is None for _, options in family.read_from)
    assert isinstance(found, list) and len(found) == 1  # the occupied master is left out
    assert fields(found[0]) == dict(
        address="C0:00:00:00:00:01", mac="MAC1", vendorId=1234, deviceId=0x77, name="tag SN1", vendor="Vivo",
        productName="Hub", productCode="BLE-4", fwVersion="2.1", serial="SN1", special={"rssi": -40, "txPower": 3},
        master=("master of", "C0:00:00:00:00:01"), base=family)
    assert "DEBUG: Test-BLE discover: C0:00:00:00:00:01, Vivo Hub (BLE-4), fw 2.1, rssi -40, txPower 3" in logged(log)


def test_a_scan_that_finds_nothing_gives_an_empty_list_without_logging(bleak, monkeypatch, log):
    drv = Family()
    try:
        monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)  # logging now would raise
        assert drv.discover() == []
    finally:
        monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=log))
        drv.close()


def test_given_address_is_read_without_a_scan_and_returned_as_the_record(family, three_masters, log):
    record = family.discover("C0:00:00:00:00:02")  # its service does not matter: the hook is not asked
    assert three_masters.scans == [] and family.offered == []
    assert family.read_from == [("C0:00:00:00:00:02", None)]
    assert record.address == "C0:00:00:00:00:02" and record.special is None and record.serial == "SN2"
    assert "DEBUG: Test-BLE discover: C0:00:00:00:00:02, Vivo Hub (BLE-4), fw 2.1, rssi None, txPower None" \
        in logged(log)


@pytest.mark.parametrize("address, match, read", [
    ("C0:00:00:00:00:03", None, True),  # occupied
    ("C0:00:00:00:00:01", "D0", False),  # the address does not start with the match
])
def test_given_address_that_gives_no_record_gives_an_empty_list(family, three_masters, address, match, read):
    assert family.discover(address, match=match) == []
    assert [a for a, _ in family.read_from] == ([address] if read else [])


def test_match_is_an_address_prefix(family, bleak):
    for address in ["AB:CD:00:00:00:01", "XA:BC:00:00:00:02", "AB:00:00:00:00:03"]:
        bleak.add(peripheral(address, master_info(address[-2:])))
    found = family.discover(match="AB")
    assert [r.address for r in found] == ["AB:CD:00:00:00:01", "AB:00:00:00:00:03"]
    assert [a for a, _ in family.read_from] == ["AB:CD:00:00:00:01", "AB:00:00:00:00:03"]


@pytest.mark.parametrize("code", [None, ""])
def test_log_line_without_product_code(family, bleak, log, code):
    info = master_info("SN9")
    if code is None:
        del info["Product Code"]
    else:
        info["Product Code"] = code
    bleak.add(peripheral("C0:00:00:00:00:09", info))
    (record,) = family.discover()
    assert record.productCode == code
    assert any(line.endswith("Test-BLE discover: C0:00:00:00:00:09, Vivo Hub, fw 2.1, rssi -55, txPower 4")
               for line in logged(log))


def test_other_errors_of_the_information_read_end_the_discovery(family, bleak):
    bleak.add(peripheral("C0:00:00:00:00:01", master_info("SN1", broken=True)))
    bleak.add(peripheral("C0:00:00:00:00:02", master_info("SN2")))
    with pytest.raises(ValueError, match="garbled information"):
        family.discover()
    assert [a for a, _ in family.read_from] == ["C0:00:00:00:00:01"]


def test_information_read_that_raises_before_awaiting_is_judged_alike(family, bleak, monkeypatch):
    bleak.add(peripheral("C0:00:00:00:00:01", master_info("SN1")))

    def occupied(address, options=None, noLock=False):
        raise Tessaly.CouldNotOpenMasterException("Occupied by another driver")

    monkeypatch.setattr(family, "_getMasterInfo", occupied)
    assert family.discover() == []


def test_scan_errors_reach_the_caller(family, bleak):
    bleak.adapter_error = fake_bleak.BleakError("org.bluez.Error.NotReady")
    with pytest.raises(fake_bleak.BleakError, match="NotReady"):
        family.discover()


class Bounds(types.ModuleType):
    """The framework's asyncio with bounded waits that note each asked bound and wait a hundredth of it:
    a bound of a hung stack is waited out in full, which is not what these tests measure."""

    def __init__(self):
        super().__init__("asyncio")
        self.asked = []

    def __getattr__(self, name):
        return getattr(asyncio, name)

    def wait_for(self, aw, timeout):
        self.asked.append(timeout)
        return asyncio.wait_for(aw, timeout / 100)

    def run_coroutine_threadsafe(self, coro, loop):
        return ShortResult(asyncio.run_coroutine_threadsafe(coro, loop), self.asked)


class ShortResult:
    """A future of the shared loop whose bounded wait for the result is noted and lasts a hundredth."""

    def __init__(self, future, asked):
        self._future, self._asked = future, asked

    def __getattr__(self, name):
        return getattr(self._future, name)

    def result(self, timeout=None):
        self._asked.append(timeout)
        return self._future.result(None if timeout is None else timeout / 100)


@pytest.fixture
def bounds(monkeypatch):
    proxy = Bounds()
    monkeypatch.setattr(fw, "asyncio", proxy)
    return proxy.asked


def test_a_hung_scan_ends_the_discovery_after_its_bound(family, bleak, bounds):
    fw.BleBaseDriver._discoverTimeout = 0.05
    bleak.scan_hangs = True
    with pytest.raises(TimeoutError):
        family.discover()
    assert bleak.scans == [dict(timeout=0.05, return_adv=True)]
    assert bounds == [0.05 + 5.0]  # the scan time and a grace for the stack to end the scan
    assert on_loop(asyncio.sleep(0, "loop still serves")) == "loop still serves"


# ---------------------------------------------------------------------------------------------
# Adapter check and availability


@pytest.mark.parametrize("error, expected", [
    (None, (True, None)),
    (fake_bleak.BleakBluetoothNotAvailableError("off", fake_bleak.BleakBluetoothNotAvailableReason.POWERED_OFF),
     (False, "Bluetooth is turned off or no adapter was found.")),
    (fake_bleak.BleakError("No Bluetooth adapters found."), (False, "No Bluetooth adapters found.")),
    (OSError("D-Bus socket gone"), (False, "Bluetooth: an unexpected error occurred: D-Bus socket gone")),
])
def test_adapter_check_answers(bleak, error, expected):
    bleak.adapter_error = error
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == expected
    assert fw.BleBaseDriver.exist() == (expected[0], None, None, expected[1])
    assert fw.BleBaseDriver.exist(searchPaths=["ignored"]) == (expected[0], None, None, expected[1])
    assert bleak.scans == [dict(timeout=0.1, return_adv=False)] * 3
    assert Loop._loop is None  # a thread without a loop checks in a loop of its own


def test_adapter_check_of_a_stack_without_the_not_available_class(bleak, monkeypatch):
    monkeypatch.setattr(fw, "BleakBluetoothNotAvailableError", None)
    bleak.adapter_error = fake_bleak.BleakBluetoothNotAvailableError("adapter off", None)
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (False, "('adapter off', None)")


def test_exist_without_the_stack_makes_no_probe(bleak, monkeypatch):
    monkeypatch.setattr(fw, "BleakScanner", None)
    assert fw.BleBaseDriver.exist() == (False, None, None, "Bleak not installed")
    assert bleak.scans == []


def test_exist_inside_a_running_loop_uses_the_shared_loop_and_stops_it_again(bleak, log):
    threads = []

    async def caller():
        original = bleak.BleakScanner.discover.__func__

        async def noting(cls, *args, **kwargs):
            threads.append(threading.current_thread())
            return await original(cls, *args, **kwargs)

        bleak.BleakScanner.discover = classmethod(noting)
        first = fw.BleBaseDriver.exist()
        drv = Family()
        try:
            second = fw.BleBaseDriver.exist()
            loop_kept = Loop._loop is not None and Loop._thread.is_alive()
        finally:
            drv.close()
        return first, second, loop_kept

    first, second, loop_kept = asyncio.run(caller())
    assert first == second == (True, None, None, None) and loop_kept
    assert [t.name for t in threads] == ["loop", "loop"] and threads[0] is not threads[1]
    assert not threads[0].is_alive()  # the loop started for the first check is gone again
    assert Loop._loop is None


def test_exist_on_the_shared_loops_own_thread_refuses_instead_of_blocking(family, bleak):
    async def on_shared_loop():
        return fw.BleBaseDriver.exist()

    with pytest.raises(Tessaly.DriverException, match="cannot block the shared event loop on its own thread"):
        on_loop(on_shared_loop())
    assert bleak.scans == []
    assert on_loop(asyncio.sleep(0, "alive")) == "alive"


@pytest.mark.parametrize("inside_loop", [False, True])
def test_exist_gives_up_on_a_check_that_never_ends(bleak, bounds, inside_loop):
    bleak.scan_hangs = True
    if inside_loop:
        async def caller():
            return fw.BleBaseDriver.exist()

        answer = asyncio.run(caller())
    else:
        answer = fw.BleBaseDriver.exist()
    assert answer == (False, None, None, "Bluetooth: the adapter check did not finish within 5.0 s.")
    assert bounds == [5.0]
    assert Loop._loop is None


# ---------------------------------------------------------------------------------------------
# The COM apartment on Windows


class Ole32:
    def __init__(self, first_result, fail=False):
        self.calls = []
        self._first = first_result
        self._fail = fail

    def CoInitializeEx(self, reserved, flags):
        self.calls.append(("CoInitializeEx", reserved, flags))
        if self._fail:
            raise OSError("[WinError -2147467259] Unspecified error")
        return self._first if len(self.calls) == 1 else 0

    def CoUninitialize(self):
        self.calls.append(("CoUninitialize",))


@pytest.fixture
def windows(monkeypatch, bleak):
    """platform.system() says Windows; ctypes.windll and bleak's winrt helper are fakes."""
    import ctypes
    import platform

    monkeypatch.setattr(platform, "system", lambda: "Windows")
    allowed = []
    util = types.ModuleType("bleak.backends.winrt.util")
    util.allow_sta = lambda: allowed.append("allow_sta")
    monkeypatch.setitem(sys.modules, "bleak.backends.winrt.util", util)

    def use(ole32):
        monkeypatch.setattr(ctypes, "windll", types.SimpleNamespace(ole32=ole32), raising=False)

    return types.SimpleNamespace(allowed=allowed, use=use, util=util)


@pytest.mark.parametrize("first, calls, allowed", [
    (1, [("CoInitializeEx", None, 2)], ["allow_sta"]),  # already single-threaded: tell the stack
    (0, [("CoInitializeEx", None, 2), ("CoUninitialize",), ("CoInitializeEx", None, 0)], []),
    (-2147417850, [("CoInitializeEx", None, 2)], []),  # already multithreaded
])
def test_windows_apartment_is_prepared_once(windows, log, first, calls, allowed):
    ole32 = Ole32(first)
    windows.use(ole32)
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (True, None)
    assert ole32.calls == calls and windows.allowed == allowed and fw.BleBaseDriver._checkSta is True
    assert ("DEBUG: Bleak: enabling sta" in logged(log)) == (first == 1)
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (True, None)
    assert ole32.calls == calls and windows.allowed == allowed  # not again


def test_windows_preparation_failures_are_swallowed_and_not_tried_again(windows, bleak, monkeypatch):
    failing = Ole32(1, fail=True)
    windows.use(failing)
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (True, None)
    assert fw.BleBaseDriver._checkSta is True and len(failing.calls) == 1 and bleak.scans
    fw.BleBaseDriver._checkSta = False
    monkeypatch.setitem(sys.modules, "bleak.backends.winrt.util", None)  # helper missing: skipped silently
    unused = Ole32(1)
    windows.use(unused)
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (True, None)
    assert fw.BleBaseDriver._checkSta is True and len(bleak.scans) == 2 and unused.calls == []


def test_windows_helper_import_that_fails_otherwise_reaches_the_caller(windows, monkeypatch):
    def broken(name):
        raise RuntimeError("winrt runtime broken")

    monkeypatch.setattr(windows.util, "__getattr__", broken, raising=False)
    del windows.util.allow_sta
    with pytest.raises(RuntimeError, match="winrt runtime broken"):
        fw.BleBaseDriver.exist()
    assert fw.BleBaseDriver._checkSta is True


def test_no_preparation_off_windows(bleak, monkeypatch):
    import ctypes

    monkeypatch.setattr(ctypes, "windll", None, raising=False)  # any use would fail
    assert asyncio.run(fw.BleBaseDriver.checkBluetooth()) == (True, None)
    assert fw.BleBaseDriver._checkSta is False
