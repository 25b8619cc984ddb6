"""Corvane's pin, event and streaming operations: each is the master's operation for the device's port."""
import pytest
from iolink_stubs import device, global_stat  # noqa: F401

from quorvel.base import Tessaly

# (operation, arguments, whether the master's answer is returned)
PINS = [
    ("readDigitalInput", (), True),
    ("writeDigitalOutput", (1,), False),
    ("getWriteDigitalOutput", (), True),
    ("readSioInput", (), True),
    ("writeSioOutput", (True,), False),
    ("getWriteSioOutput", (), True),
]


@pytest.mark.parametrize("op, args, returned", PINS)
def test_pin_operations_add_port_and_statistics(device, op, args, returned):
    device.master.answers[op] = 7
    assert getattr(device, op)(*args) == (7 if returned else None)
    assert device.master.named(op) == [((2, *args, device.stat), {})]


@pytest.mark.parametrize("op, args, returned", PINS)
def test_pin_operations_of_a_device_not_connected_never_reach_the_master(device, op, args, returned):
    device._connected = False
    with pytest.raises(Tessaly.NotConnectedException) as e:
        getattr(device, op)(*args)
    assert e.value.message == "not connected"
    assert device.master.calls == []


def test_inputs_of_a_device_on_no_master_read_zero(device):
    device.master = None
    assert device.readDigitalInput() == 0 and device.readSioInput() == 0
    with pytest.raises(AttributeError):
        device.getWriteSioOutput()


EVENTS = [
    ("readEvent", (), (2,)),
    ("getStatusEventAvailable", (), (2,)),
    ("getStatusPdInvalid", (), (2,)),
    ("getEventCollectionSize", (), (2,)),
    ("setEventCollectionSize", (5,), (2, 5)),
    ("getEventCollection", (), (2,)),
    ("getEventCallback", (), (2,)),
    ("isStreamingActive", (), (2,)),
    ("streamProcessDataEstimatedTime", (), (2, 0, 0)),
    ("streamProcessDataEstimatedTime", (10, 2.5), (2, 10, 2.5)),
    ("streamProcessDataStop", (), (2, 0, 0)),
    ("streamProcessDataGetNumErrors", (), ()),
    ("getStreamTable", (), ()),
]


@pytest.mark.parametrize("op, args, master_args", EVENTS)
def test_event_and_stream_operations_forward_unchecked(device, op, args, master_args):
    device._connected = False  # nothing is checked before these
    device.master.answers[op] = answer = object()
    assert getattr(device, op)(*args) is answer
    assert device.master.named(op) == [(master_args, {})]


@pytest.mark.parametrize(
    "op, args, master_args",
    [("clearEventCollection", (), (2,)), ("setEventCallback", (), (2, None, None)),
     ("setEventCallback", ("cb", "iodd"), (2, "cb", "iodd"))],
)
def test_operations_that_return_none(device, op, args, master_args):
    device.master.answers[op] = "dropped"
    assert getattr(device, op)(*args) is None
    assert device.master.named(op) == [(master_args, {})]


def test_stream_start_passes_twelve_positional_arguments_and_the_extras_by_keyword(device):
    device.master.answers["streamProcessDataStart"] = "dropped"
    assert device.streamProcessDataStart() is None
    device.streamProcessDataStart("rec.txt", 10, plot=["a"], figsize=(4, 3))
    (first, none), (second, kwargs) = device.master.named("streamProcessDataStart")
    assert first == (2, None, 100, None, None, "", False, None, None, False, None, None) and none == {}
    assert second == (2, "rec.txt", 10, None, None, "", False, ["a"], None, False, None, None)
    assert kwargs == {"figsize": (4, 3)}


def test_master_failures_pass_through(device):
    device.master.answers["streamProcessDataStop"] = Tessaly.VarnixException("No stream data found")
    with pytest.raises(Tessaly.VarnixException, match="No stream data found"):
        device.streamProcessDataStop()
