"""BaseMaster: a master without function that refuses its life cycle and the event service."""
import json

import pytest
from iolink_stubs import core_init  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

REFUSED = [
    ("connect", (), {}),
    ("disconnect", (), {"force": True}),
    ("getEventCallback", (), {}),
    ("setEventCallback", (1, print, None), {}),
    ("getEventCollectionSize", (), {}),
    ("setEventCollectionSize", (0, 5), {}),
    ("getEventCollection", (2,), {}),
    ("clearEventCollection", (), {}),
    ("registerWaitEvent", (0,), {"args": (1,), "kwargs": {"a": 1}}),
    ("getWaitEvent", ([0],), {}),
    ("popWaitEvent", ([0],), {}),
    ("getWaitEventRet", ([0],), {}),
    ("execWaitEventCommand", ([0],), {}),
]


@pytest.fixture
def base_master(core_init):
    return fw.BaseMaster()


def test_built_on_nothing_with_the_empty_command_set(base_master, core_init):
    assert core_init == [(None, None, None, False)]
    assert base_master.commands is fw.IoddMasterDriver._emptyCommands


@pytest.mark.parametrize("op, args, kwargs", REFUSED)
def test_life_cycle_and_event_operations_are_refused(base_master, op, args, kwargs):
    before = dict(vars(base_master))
    with pytest.raises(Tessaly.NotSupportedError) as e:
        getattr(base_master, op)(*args, **kwargs)
    assert e.value.message == "Not supported by this master"
    assert vars(base_master) == before


def test_the_event_check_period_is_refused_both_ways(base_master):
    with pytest.raises(Tessaly.NotSupportedError):
        base_master.eventCheckPeriod
    with pytest.raises(Tessaly.NotSupportedError):
        base_master.eventCheckPeriod = 0.5


def test_missing_arguments_fail_before_the_refusal(base_master):
    with pytest.raises(TypeError):
        base_master.setEventCollectionSize(0)
    with pytest.raises(TypeError):
        base_master.connect(speed=1)


def test_name_and_capabilities_on_the_class():
    assert fw.BaseMaster.driverName() == "Base"
    assert fw.BaseMaster.multiDataCapabilities() == ()


def test_printable_form(base_master):
    text = repr(base_master)
    assert text == '{\n    "BaseMasterDriver": "base master without function"\n}'
    assert json.loads(text) == {"BaseMasterDriver": "base master without function"}


def test_its_discovery_record_names_nothing(base_master):
    record = base_master.getIoddMasterBridge()
    assert isinstance(record, fw.IoddMasterBridge)
    assert (record.address, record.mac, record.vendorId, record.deviceId, record.productName) == (None,) * 5
    assert record is not base_master.getIoddMasterBridge()


def test_the_process_keeps_one_base_master_on_the_real_master_core(monkeypatch):
    monkeypatch.setattr(fw.IoddBaseDriver, "_basemaster", None)
    first = fw.IoddBaseDriver.getBaseMaster()
    assert isinstance(first, fw.BaseMaster) and fw.IoddBaseDriver.getBaseMaster() is first
    assert (first.baseDrv, first.address, first.numPorts) == (None, None, 0)
    with pytest.raises(Tessaly.NotSupportedError):
        first.connect()
