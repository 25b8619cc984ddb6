"""Corvane: the device object, its connection by page 1 and its cached information."""
import types

import pytest
from iolink_stubs import PAGE1, Dev, FamilyBase, RecordingMaster, device, global_stat  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

PAGE1_DICT, PD_IN, PD_OUT, CYCLE = fw.Corvane.parseDirectParameterPage(PAGE1)


def test_a_fresh_device(global_stat):
    master = RecordingMaster()
    iodd = object()
    dev = Dev(master, 0, iodd)
    assert (dev.baseDrv, dev.master, dev.port, dev.iodd) == (master.baseDrv, master, 0, iodd)
    assert (dev.vendorId, dev.deviceId, dev.pdInByteLength, dev.pdOutByteLength) == (0, 0, None, None)
    assert (dev._connected, dev._connectediodd, dev._masterCycleTimeSec, dev.varPdStatus) == (False, None, None, None)
    assert (dev.getCachedPage1(), dev.getCachedDevIdent(), dev.hasIsduSupport()) == (None, None, None)
    assert dev.connected() is False
    # the statistics view of the family, master address and port, shared by the port's devices
    assert dev.stat is global_stat._cache[("Test-IP", "127.0.0.9", 0)]
    assert Dev(master, 0, iodd).stat is dev.stat
    assert master.calls == []


class SimFamily:
    @staticmethod
    def driverName():
        return "Sim"


class SimDev(Dev):
    @staticmethod
    def getBaseDriverType():
        return SimFamily


def test_a_device_without_master_takes_the_given_base_driver(global_stat):
    # only the simulated family has devices on no master (its statistics need no master)
    base = SimFamily()
    dev = SimDev(None, 3, None, baseDrv=base)
    assert (dev.baseDrv, dev.master) == (base, None)
    assert dev.getMasterInfo() is None


def test_construction_needs_a_base_driver_or_a_master(global_stat):
    with pytest.raises(Tessaly.DriverException, match="master or a base driver"):
        Dev(None, 0, None)


def test_construction_needs_the_global_statistics(monkeypatch):
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", None)
    with pytest.raises(AttributeError, match="statistics"):
        Dev(RecordingMaster(), 0, None)


def test_the_abstract_device_cannot_be_built(global_stat):
    with pytest.raises(Tessaly.NotImplementedAbstract):
        fw.Corvane(RecordingMaster(), 0, None)
    with pytest.raises(TypeError):
        Dev(RecordingMaster(), 0)  # iodd is required


def test_driver_name_is_the_family_name_on_class_and_instance(device):
    assert Dev.driverName() == device.driverName() == "Test-IP"


# ------------------------------------------------------------------ connection by page 1


def page1_fields(dev):
    return (dev._page1, dev.pdInByteLength, dev.pdOutByteLength, dev.vendorId, dev.deviceId, dev._isduSupport)


@pytest.mark.parametrize(
    "ms, seconds, timeout",
    [(10, 0.01, 2.32), (2.3, 0.0023, 0.0023 * 232), (132.8, 0.1328, 0.1328 * 232), (0, 0.0, 0.0)],
)
def test_given_page1_values_set_the_fields_and_the_timeout(device, ms, seconds, timeout):
    device._connectReadPage1(PAGE1_DICT, 2, 1, ms)
    assert page1_fields(device) == (PAGE1_DICT, 2, 1, 42, 258, True)
    assert device._masterCycleTimeSec == seconds
    assert device.timeouts == [timeout]
    assert device.master.calls == []


def test_no_cycle_time_leaves_the_timeout(device):
    device._masterCycleTimeSec = 0.5
    device._connectReadPage1(PAGE1_DICT, 2, 1, None)
    assert page1_fields(device) == (PAGE1_DICT, 2, 1, 42, 258, True)
    assert (device._masterCycleTimeSec, device.timeouts) == (0.5, [])


def test_an_invalid_time_base_is_taken_as_minus_one_millisecond(device):
    device._masterCycleTimeSec = 0.5
    device._connectReadPage1(PAGE1_DICT, 2, 1, -1)
    assert page1_fields(device) == (PAGE1_DICT, 2, 1, 42, 258, True)
    assert (device._masterCycleTimeSec, device.timeouts) == (-0.001, [-0.001 * 232])


def test_without_arguments_page1_is_read_from_the_master(device):
    device.master.answers["readPage1"] = (PAGE1_DICT, PD_IN, PD_OUT, CYCLE)
    assert device._connectReadPage1() is None
    assert device.master.named("readPage1") == [((2, device.iodd), {})]
    assert page1_fields(device) == (PAGE1_DICT, 4, 3, 42, 258, True)
    assert device.getCachedPage1() is PAGE1_DICT and device.hasIsduSupport() is True
    assert device.timeouts == [3.0 / 1000.0 * 232]


@pytest.mark.parametrize(
    "args, answer, error",
    [
        ((PAGE1_DICT, 2, 1), None, "not enough values to unpack"),
        ((PAGE1_DICT, 2, 1, 10, 0), None, "too many values to unpack"),
        ((), (PAGE1_DICT, 2, 1), "not enough values to unpack"),
    ],
)
def test_a_wrong_number_of_values_changes_nothing(device, args, answer, error):
    device.master.answers["readPage1"] = answer
    with pytest.raises(ValueError, match=error):
        device._connectReadPage1(*args)
    assert page1_fields(device) == (None, None, None, 0, 0, None)


def test_a_failed_page1_read_passes_through_and_changes_nothing(device):
    device.master.answers["readPage1"] = Tessaly.DriverException("Device not found: no answer")
    with pytest.raises(Tessaly.DriverException, match="Device not found"):
        device._connectReadPage1()
    assert page1_fields(device) == (None, None, None, 0, 0, None)


# ------------------------------------------------------------------ information


def test_device_info_asks_the_master_for_the_port_with_the_callers_logger(device):
    device.master.answers["getDeviceInfo"] = {"vendorName": "Acme"}
    assert device.getDeviceInfo() == {"vendorName": "Acme"}
    assert device.getDeviceInfo([16, 18], data=b"ignored") == {"vendorName": "Acme"}
    assert device.master.named("getDeviceInfo") == [((2, range(16, 25), "the logger"), {}),
                                                   ((2, [16, 18], "the logger"), {})]


def test_device_info_needs_the_callers_logger(device):
    device.iodd = None
    with pytest.raises(AttributeError):
        device.getDeviceInfo()
    assert device.master.calls == []


def test_master_information_validity_and_streaming_come_from_the_master(device):
    device.master.answers.update(getMasterInfo={"Product Name": "M"}, isValid=True, isStreamingActive=False)
    assert device.getMasterInfo() == {"Product Name": "M"}
    assert device.isValid() is True
    assert device.isStreamingActive() is False
    assert device.master.named("isStreamingActive") == [((2,), {})]


def test_a_cached_identification_is_returned_as_it_is(device):
    device._devIdent = ident = {"productName": "Probe"}
    assert device.getCachedDevIdent() is ident

