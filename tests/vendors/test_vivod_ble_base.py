"""The vi-Vod Bluetooth LE base driver: one per process, its options, and the advertisements its
discovery keeps."""
import threading
import types

import pytest

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

SERVICE = "82d3bd6c-e61e-4c82-f343-77126cdcf903"


@pytest.fixture
def timeouts(monkeypatch):
    """The process-wide time-outs come back as they were."""
    monkeypatch.setattr(fw.BleBaseDriver, "_discoverTimeout", fw.BleBaseDriver._discoverTimeout)
    monkeypatch.setattr(fw.BleMasterDriver, "_minConnectTimeout", fw.BleMasterDriver._minConnectTimeout)


@pytest.fixture
def made(caller, timeouts):
    drivers = []
    yield drivers
    for drv in drivers:
        if drv.isValid():
            drv.close()


def loop_users():
    return fw.IoddBaseDriver._loop is not None and any(t.name == "loop" for t in threading.enumerate())


def test_one_driver_per_process_and_a_refused_one_holds_no_loop(made):
    first = corvane.ViVodBleBaseDriver()
    made.append(first)
    assert (first.isValid(), first._bleTimeout, first.getDriverInfo()["date"]) == (True, 2.0, "2026/02/01")
    assert corvane.ViVodBleBaseDriver.isAsync() is True and first.driverName() == "viVod-BLE"
    with pytest.raises(Tessaly.DriverException, match="^viVod-BLE already active.$"):
        corvane.ViVodBleBaseDriver()
    first.close()
    assert not loop_users()  # the refused driver took no share of the loop
    second = corvane.ViVodBleBaseDriver()
    made.append(second)
    assert second.isValid()


def test_options(made):
    drv = corvane.ViVodBleBaseDriver(options={"timeout": 1.5, "discoverTimeout": 3.0, "connectTimeout": 9.0})
    made.append(drv)
    assert drv._bleTimeout == 1.5
    assert (fw.BleBaseDriver._discoverTimeout, fw.BleMasterDriver._minConnectTimeout) == (3.0, 9.0)
    drv.debugEventTimer = 2
    drv.refreshOptions(None)
    assert (drv._bleTimeout, drv.debugEventTimer) == (1.5, 2)
    drv.refreshOptions({"timeout": 4.0})
    assert (drv._bleTimeout, drv.debugEventTimer) == (4.0, 0)
    assert drv._checkAndStopStreaming(None) is None


@pytest.mark.parametrize("uuids, kept", [
    ([SERVICE], True), (["0000180f-0000-1000-8000-00805f9b34fb", SERVICE], True), ([SERVICE.upper()], False),
    ([], False), (None, False),
])
def test_discovery_keeps_only_vivod_advertisements(made, uuids, kept):
    drv = corvane.ViVodBleBaseDriver()
    made.append(drv)
    assert drv._processDiscoverAdv(types.SimpleNamespace(service_uuids=uuids)) is kept
