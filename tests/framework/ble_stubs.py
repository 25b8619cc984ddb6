"""A Bluetooth LE family and master in the shape of the real ones, over the fake bleak, for the tests of
the Bluetooth LE base driver and master connection."""
import asyncio
import json
import threading
import types

import pytest
from peers.fake_bleak import FakeBleak, Peripheral
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

SERVICE = "0000feed-0000-1000-8000-00805f9b34fb"
INFO = "0000fee1-0000-1000-8000-00805f9b34fb"  # read: the master information as JSON
RW = "0000fee2-0000-1000-8000-00805f9b34fb"  # write a request, the reply comes as a notification on it

Loop = fw.IoddBaseDriver


@pytest.fixture
def bleak(monkeypatch):
    """The fake radio world as the framework's Bluetooth LE stack."""
    world = FakeBleak()
    world.install(monkeypatch, fw)
    return world


@pytest.fixture(autouse=True)
def process_wide_settings(monkeypatch):
    """The process-wide time-outs, the apartment flag and the loop thread come back as they were."""
    for cls, name in [(fw.BleBaseDriver, "_discoverTimeout"), (fw.BleBaseDriver, "_checkSta"),
                      (fw.BleMasterDriver, "_minConnectTimeout")]:
        monkeypatch.setattr(cls, name, vars(cls)[name])
    assert Loop._loop is None, "a shared loop was left running before this test"
    monkeypatch.setattr(Loop, "_thread", Loop._thread)  # the finished loop thread stays until the next start
    yield
    assert Loop._loop is None and Loop._loop_uses == 0, "the shared loop was left running"


@pytest.fixture
def log(monkeypatch, recording_logger):
    """The application logger, keeping every line written."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    return recording_logger


def logged(log):
    """The lines written, without their time stamps."""
    return [line.split("] ", 1)[-1] for line in log.lines]


def master_info(serial, product_code="BLE-4", **more):
    return dict({"MAC Address": serial.replace("SN", "MAC"), "Vendor ID": 1234, "Device ID": 0x77,
                 "Application Tag": f"tag {serial}", "Vendor Name": "Vivo", "Product Name": "Hub",
                 "Product Code": product_code, "Firmware Version": "2.1", "Serial Number": serial}, **more)


def answer_requests(uuid, data):
    """A device that answers the request "info" on RW with its information."""
    return [(RW, b"reply:" + data)]


def peripheral(address, info=None, service=SERVICE, rssi=-55, tx_power=4):
    return Peripheral(address, name="hub", service_uuids=[service], rssi=rssi, tx_power=tx_power,
                      characteristics={INFO: json.dumps(info or {}).encode(), RW: b""}, respond=answer_requests)


class Family(fw.BleBaseDriver):
    """A Bluetooth LE family as the real one is built on the base driver."""

    @staticmethod
    def driverName():
        return "Test-BLE"

    def __init__(self, options=None):
        fw.BleBaseDriver.__init__(self, None, options)
        self._active = True
        self.read_from = []
        self.offered = []
        self.refreshOptions(options)
        self.commonDrivers.addBaseDriver(self)

    def discover(self, address=None, options=None, match=None):
        future = asyncio.run_coroutine_threadsafe(self._bleDiscover(address, options, match), Loop._loop)
        return future.result(30)

    def _processDiscoverAdv(self, adv):
        self.offered.append(adv)
        return SERVICE in adv.service_uuids

    async def _getMasterInfo(self, address, options=None, noLock=False):
        self.read_from.append((address, options))
        async with fw.BleakClient(address, timeout=1.0) as client:
            info = json.loads(await client.read_gatt_char(INFO))
        if info.get("occupied"):
            raise Tessaly.CouldNotOpenMasterException("Occupied by another driver")
        if info.get("broken"):
            raise ValueError("garbled information")
        return info, ("master of", address)


@pytest.fixture
def family(log):
    drv = Family()
    yield drv
    drv.close()


def on_loop(coro, timeout=10):
    """Runs a coroutine on the shared loop and waits for its result."""
    return asyncio.run_coroutine_threadsafe(coro, Loop._loop).result(timeout)


class Sleeps(types.ModuleType):
    """The framework's asyncio with a sleep that notes each asked duration and sleeps a share of it."""

    def __init__(self, share):
        super().__init__("asyncio")
        self.asked = []
        self.on_sleep = None  # called once, at the next sleep
        self._share = share
        self._lock = threading.Lock()

    def __getattr__(self, name):
        return getattr(asyncio, name)

    def sleep(self, delay, result=None):
        with self._lock:
            self.asked.append(delay)
            hook, self.on_sleep = self.on_sleep, None
        if hook is not None:
            hook()
        return asyncio.sleep(delay * self._share, result)


@pytest.fixture
def sleeps(monkeypatch):
    """Every sleep of the framework lasts a hundredth of what it asks."""
    proxy = Sleeps(0.01)
    monkeypatch.setattr(fw, "asyncio", proxy)
    return proxy
