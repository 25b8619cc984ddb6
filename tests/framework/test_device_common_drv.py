"""CommonDrv: the IO-Link mode from the master's cached port mode, and process data checked before it
goes to the master."""
import pytest
from iolink_stubs import Mode, device, global_stat  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw


@pytest.fixture
def mode_numbers(monkeypatch):
    """IoddMasterDriver._hasIolink replaced by a recorder that answers 'n(<mode>)'."""
    seen = []

    def hasIolink(mode):
        seen.append(mode)
        return "n(%s)" % mode

    monkeypatch.setattr(fw.IoddMasterDriver, "_hasIolink", staticmethod(hasIolink))
    return seen


def test_a_device_not_connected_has_no_iolink_and_asks_nothing(device, mode_numbers):
    device._connected = False
    device.master._portModes[2] = Mode.OPERATE
    assert device.hasIolink() == -1 and device.hasIolink(True) == -1
    assert (device.master.calls, mode_numbers) == ([], [])


def test_the_cached_mode_of_the_port_is_mapped_without_asking_the_master(device, mode_numbers):
    device.master._portModes[2] = Mode.PREOPERATE
    assert device.hasIolink() == "n(PREOPERATE)"
    assert device.hasIolink(diag=True) == "n(PREOPERATE)"
    assert device.master.calls == []


def test_without_a_cached_mode_the_master_is_asked_each_time_and_the_cache_stays_empty(device, mode_numbers):
    device.master.answers["getPortMode"] = Mode.OPERATE
    assert device.hasIolink() == device.hasIolink() == "n(OPERATE)"
    assert device.master.named("getPortMode") == [((2,), {})] * 2
    assert device.master._portModes[2] is None


@pytest.mark.parametrize(
    "mode, number",
    [(Mode.OPERATE, 2), (Mode.OPERATE_FALLBACK, 2), (Mode.PREOPERATE, 1), (Mode.PREOPERATE_FALLBACK, 1),
     (Mode.INACTIVE, 0), (Mode.SIO_INPUT, 0)],
)
def test_cached_modes_give_the_iolink_mode_numbers(device, mode, number):
    device.master._portModes[2] = mode
    assert device.hasIolink() == number


# ------------------------------------------------------------------ process data


@pytest.fixture
def pd_device(device):
    """The device in a given IO-Link mode with given lengths: pd_device(mode, pdIn, pdOut)."""

    def make(mode, pdIn, pdOut):
        device.hasIolink = lambda diag=False: mode
        device.pdInByteLength, device.pdOutByteLength = pdIn, pdOut
        return device

    return make


OPS = [
    ("readProcessData", (), "pdInByteLength", "Process data in is not available."),
    ("writeProcessData", (b"\x01",), "pdOutByteLength", "Process data out is not available."),
    ("getWriteProcessData", (), "pdOutByteLength", "Process data out is not available."),
]


@pytest.mark.parametrize("op, args, length, message", OPS)
@pytest.mark.parametrize("mode", [1, 2])
def test_process_data_of_zero_length_in_iolink_is_refused(pd_device, op, args, length, message, mode):
    dev = pd_device(mode, 2, 2)
    setattr(dev, length, 0)
    with pytest.raises(Tessaly.DriverException) as e:
        getattr(dev, op)(*args)
    assert e.value.message == message
    assert dev.master.calls == []


@pytest.mark.parametrize("op, args, length, message", OPS)
def test_without_iolink_the_length_is_not_looked_at(pd_device, op, args, length, message):
    dev = pd_device(0, None, None)  # a length that cannot even be compared
    dev.master.answers[op] = b"\x05"
    assert getattr(dev, op)(*args) == b"\x05"
    assert dev.master.named(op) == [((2, *args, dev.stat), {})]


@pytest.mark.parametrize("op, args, length, message", OPS)
def test_process_data_of_a_device_not_connected_asks_nothing(pd_device, op, args, length, message):
    dev = pd_device(2, 2, 2)
    dev.hasIolink = lambda diag=False: pytest.fail("mode asked")
    dev._connected = False
    with pytest.raises(Tessaly.NotConnectedException):
        getattr(dev, op)(*args)
    assert dev.master.calls == []


@pytest.mark.parametrize("mode", [0, 1, 2])
@pytest.mark.parametrize("pdIn, pdOut", [(2, 0), (0, 2), (0, 0)])
def test_transfer_needs_both_directions_in_every_mode(pd_device, mode, pdIn, pdOut):
    dev = pd_device(mode, pdIn, pdOut)
    with pytest.raises(Tessaly.DriverException, match="^Process data in/out is not available.$"):
        dev.transferProcessData(b"\x01")
    assert dev.master.calls == []


def test_transfer_with_both_directions_returns_the_masters_answer(pd_device):
    dev = pd_device(2, 2, 1)
    dev.master.answers["transferProcessData"] = b"\x12\x34"
    assert dev.transferProcessData(b"\x01") == b"\x12\x34"
    assert dev.master.named("transferProcessData") == [((2, b"\x01", dev.stat), {})]


def test_master_failures_pass_through(pd_device):
    dev = pd_device(2, 2, 2)
    dev.master.answers["readProcessData"] = Tessaly.IOLinkException("Device not answering", 0x8000)
    with pytest.raises(Tessaly.IOLinkException):
        dev.readProcessData()
