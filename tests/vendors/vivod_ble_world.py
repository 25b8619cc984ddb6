"""What the vi-Vod Bluetooth LE tests share: the fake radio world as the Bluetooth LE stack, a fake
vi-Vod master in it, the family's base driver with a short reply time-out, and running coroutines on
the shared loop."""
import asyncio

import pytest
from vivod_world import log, stats  # noqa: F401 - fixtures

from peers.fake_bleak import FakeBleak
from peers.vivod_ble import ViVodBlePeer
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

ADDRESS = "C0:FF:EE:00:00:01"
REPLY_TIMEOUT = 0.3
registry = fw.IoddBaseDriver.commonDrivers


@pytest.fixture
def bleak(monkeypatch):
    """The fake radio world as the stack the framework and the family use."""
    world = FakeBleak()
    world.install(monkeypatch, fw)
    return world


@pytest.fixture
def timeouts(monkeypatch):
    """The process-wide time-outs come back as they were."""
    monkeypatch.setattr(fw.BleBaseDriver, "_discoverTimeout", fw.BleBaseDriver._discoverTimeout)
    monkeypatch.setattr(fw.BleMasterDriver, "_minConnectTimeout", fw.BleMasterDriver._minConnectTimeout)


@pytest.fixture
def peer(bleak):
    return ViVodBlePeer(bleak, ADDRESS)


def masters_of(drv):
    return [m for m in registry._masters.values() if m.baseDrv is drv]


@pytest.fixture
def base(log, stats, bleak, timeouts):  # noqa: F811
    """The family's base driver; closed afterwards with every master it made."""
    drv = corvane.ViVodBleBaseDriver(options={"timeout": REPLY_TIMEOUT})
    yield drv
    for master in masters_of(drv):
        if master.connected():
            master.disconnect(None, True)
    if drv.isValid():
        drv.close()


@pytest.fixture
def master(base, peer):
    """A connected master of the fake peer."""
    return base.getMaster(peer.address, connect=True)


def on_loop(coro, timeout=10):
    """Runs a coroutine on the shared loop and waits for its result."""
    return asyncio.run_coroutine_threadsafe(coro, fw.IoddBaseDriver._loop).result(timeout)


def awaited(make, timeout=10):
    """Awaits what make() gives, called on the loop thread (where the family's operations are
    coroutines)."""

    async def run():
        return await make()

    return on_loop(run(), timeout)


