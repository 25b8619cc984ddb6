"""Process data, digital and SIO inputs, status and events of a simulated device core.

The test device has 4 bytes of PD in and 2 bytes of PD out (the demo sensor's default layout) and
sits on port 1 of a scripted master."""
import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from sim_device_core_support import description, device_standins, make_core  # noqa: F401


@pytest.fixture
def core(make_core):
    core = make_core()
    assert (core.pdInByteLength, core.pdOutByteLength) == (4, 2)
    return core


S1, S2, S3 = b"\x00\x00\x00\x01", b"\x00\x00\x00\x02", b"\x00\x00\x00\x03"


def reads(core, n):
    """n PD-in reads, each followed by the status query: [(sample, invalid), ...]."""
    out = []
    for _ in range(n):
        sample = core.readProcessData()
        out.append((bytes(sample), core.getStatusPdInvalid()))
    return out


# --------------------------------------------------------------------------------------------- PD in


def test_new_device_reads_its_zero_sample(core):
    assert core.getStatusPdInvalid() is True
    sample = core.readProcessData()
    assert sample == bytearray(4) and type(sample) is bytearray
    assert core.getStatusPdInvalid() is True


@pytest.mark.parametrize("flags", [[False, True, False], (False, True, False)])
def test_samples_with_flags(core, flags):
    core.setReadProcessData([S1, S2, S3], flags)
    assert core.pdInInvalid is flags  # kept as given
    assert core.getStatusPdInvalid() is True  # nothing handed out yet
    assert reads(core, 4) == [(S1, False), (S2, True), (S3, False), (S3, False)]


def test_status_query_past_the_flags_rewinds_the_sequence(core):
    # one flag for three samples: a query made at the second sample starts the samples again
    core.setReadProcessData([S1, S2, S3])
    assert reads(core, 4) == [(S1, False), (S2, False), (S1, False), (S2, False)]
    assert core.pdIndex == -1


def test_status_query_within_the_flags_leaves_the_position(core):
    core.setReadProcessData([S1, S2, S3], [True, False, True])
    assert reads(core, 2) == [(S1, True), (S2, False)]
    assert core.pdIndex == 1 and bytes(core.readProcessData()) == S3


def test_a_function_source_counts_on_through_status_queries(core):
    """The function's flag is the status and the query leaves the position: before, the query found the
    position past a one-flag list and started the function again from 0 (0, 1, 0, 1, ...)."""
    calls = []
    core.setReadProcessData(lambda n: (calls.append(n) or bytes([0, 0, 0, n]), n == 2))
    assert core.getStatusPdInvalid() is True  # before the first read
    assert reads(core, 4) == [(bytes([0, 0, 0, n]), n == 2) for n in range(4)]
    assert calls == [0, 1, 2, 3] and core.pdIndex == 3


@pytest.mark.parametrize("given", [(S1, S2), [S1, S2], [list(S1), list(S2)]])
def test_sequence_shapes(core, given):
    core.setReadProcessData(given, True)
    assert reads(core, 3) == [(S1, True), (S2, True), (S1, True)]


def test_single_sample(core):
    core.setReadProcessData(S2)
    assert core.pdIn == [bytearray(S2)]
    assert reads(core, 2) == [(S2, False), (S2, False)]


def test_read_hands_out_a_copy(core):
    core.setReadProcessData(S1)
    core.readProcessData()[0] = 0xFF
    assert core.readProcessData() == bytearray(S1)


def test_function_source(core):
    calls = []

    def source(n):
        calls.append(n)
        return bytes([0, 0, 0, n]), n % 2 == 1

    core.setReadProcessData(source, invalid=True)
    assert core.pdInInvalid is False
    assert core.getStatusPdInvalid() is True
    assert [bytes(core.readProcessData()) for _ in range(3)] == [bytes(4), b"\x00\x00\x00\x01", b"\x00\x00\x00\x02"]
    assert calls == [0, 1, 2]
    assert core.pdInInvalid is False  # the flag the function returned last, as it returned it


@pytest.mark.parametrize("result", [(b"\x00", True, 1), (b"\x00",), 5])
def test_function_source_with_a_wrong_result(core, result):
    core.setReadProcessData(lambda n: result)
    core.pdInInvalid = ["kept"]
    with pytest.raises((ValueError, TypeError)):
        core.readProcessData()
    assert core.pdIndex == -1 and core.pdInInvalid == ["kept"]


@pytest.mark.parametrize("source, error, text", [
    (None, Tessaly.DriverException, "^No process data in values given$"),
    ([], IndexError, None),  # no first sample to look at
    ((), IndexError, None),
])
def test_missing_samples_are_refused(core, source, error, text):
    core.setReadProcessData([S1, S2])
    with pytest.raises(error, match=text):
        core.setReadProcessData(source)
    assert reads(core, 1) == [(S1, False)]


def test_a_sample_that_cannot_be_converted(core):
    with pytest.raises(ValueError, match="Invalid raw data type: <class 'int'>"):
        core.setReadProcessData(7)


def test_empty_flag_list_reports_none(core):
    core.setReadProcessData([S1], [])
    core.readProcessData()
    assert core.getStatusPdInvalid() is None


def test_device_without_pd_in(core):
    core.pdInByteLength = 0
    for call in (core.readProcessData, lambda: core.setReadProcessData(S1), lambda: core.transferProcessData(b"\x00\x01")):
        with pytest.raises(Tessaly.DriverException, match="^Process data in is not available$"):
            call()


# --------------------------------------------------------------------------------------------- PD out


@pytest.mark.parametrize("given", [bytearray(b"\x01\x02"), b"\x01\x02", memoryview(b"\x01\x02")])
def test_write_process_data_stores_bytes(core, given):
    assert core.writeProcessData(given) == 0
    stored = core.master.core.pdOut[1]
    assert stored == b"\x01\x02" and type(stored) is bytes


@pytest.mark.parametrize(
    "given, text",
    [
        ([1, 2], "^Process data out requires bytes data$"),
        ("ab", "^Process data out requires bytes data$"),
        (b"\x01\x02\x03", "^Process data out expects 16 bit, data is 24 bit$"),
        (b"\x01", "^Process data out expects 16 bit, data is 8 bit$"),
    ],
)
def test_write_process_data_refusals(core, given, text):
    before = core.master.core.pdOut[1]
    with pytest.raises(Tessaly.DriverException, match=text):
        core.writeProcessData(given)
    assert core.master.core.pdOut[1] is before


def test_device_without_pd_out(core):
    core.pdOutByteLength = 0
    for call in (lambda: core.writeProcessData(b""), core.getWriteProcessData):
        with pytest.raises(Tessaly.DriverException, match="^Process data out is not available$"):
            call()
    assert core.master.calls == []


def test_transfer_writes_then_reads(core):
    core.setReadProcessData([S1, S2])
    assert core.transferProcessData(b"\x0a\x0b") == bytearray(S1)
    assert core.master.core.pdOut[1] == b"\x0a\x0b"
    with pytest.raises(Tessaly.DriverException):
        core.transferProcessData(b"\x0a")
    assert core.pdIndex == 0  # a refused write reads nothing


def test_transfer_uses_the_core_operations(base, description):
    from quorvel.varnix import Varnix
    from sim_device_core_support import ScriptedMaster

    class Derived(M.SimCore):
        def readProcessData(self):
            return "derived read"

        def writeProcessData(self, pdOut):
            raise AssertionError("derived write")

    core = Derived(ScriptedMaster(base), 1, Varnix(description()), base)
    assert core.transferProcessData(b"\x01\x02") == bytearray(4)


def test_master_side_queries(core):
    core.master.core.pdOut[1] = b"\x05\x06"
    core.master.core.evPdOutStatus[1][0] = True
    assert core.getWriteProcessData() == b"\x05\x06"
    assert core.getStatusEventAvailable() is True
    assert core.setWriteProcessDataValid(False) == 0
    assert core.master.core.evPdOutStatus[1] == [True, False]
    assert core.master.calls == [("getWriteProcessData", 1, core.stat), ("getStatusEventAvailable", 1)]


# --------------------------------------------------------------------------------------------- DI and SIO


def test_digital_input_sources(core):
    core.setReadDigitalInput(1)
    assert [core.readDigitalInput() for _ in range(3)] == [1, 1, 1]
    core.setReadDigitalInput((0, 1))
    assert [core.readDigitalInput() for _ in range(3)] == [0, 1, 1]
    core.setReadDigitalInput(["1", 0.0])
    assert [core.readDigitalInput() for _ in range(2)] == [1, 0]
    core.setReadDigitalInput(lambda n: n * 10)
    assert [core.readDigitalInput() for _ in range(3)] == [0, 10, 20]


def test_digital_input_refusals(core):
    core.setReadDigitalInput(1)
    with pytest.raises(ValueError):
        core.setReadDigitalInput("x")
    assert core.readDigitalInput() == 1


@pytest.mark.parametrize("setter, reader", [
    ("setReadDigitalInput", "readDigitalInput"),
    ("setReadSioInput", "readSioInput"),
])
def test_an_empty_input_sequence_is_taken_and_has_nothing_to_read(core, setter, reader):
    assert getattr(core, setter)([]) is None
    for _ in range(2):
        with pytest.raises(IndexError):
            getattr(core, reader)()
    getattr(core, setter)([1])
    assert getattr(core, reader)() == 1


@pytest.mark.parametrize("pdInBytes", [1, 4])
def test_sio_input_shares_the_pd_in_samples(core, pdInBytes):
    core.pdInByteLength = pdInBytes
    core.setReadSioInput([0, 1])
    assert core.pdIn == (b"\x00", b"\x01")
    assert [core.readSioInput() for _ in range(3)] == [0, 1, 1]
    core.setReadSioInput([0, 1])
    # a PD-in read takes the first sample, one byte whatever the PD-in length; the SIO read the second
    assert core.readProcessData() == bytearray(b"\x00")
    assert core.readSioInput() == 1
    assert core.readProcessData() == bytearray(b"\x01")


@pytest.mark.parametrize("pdInBytes", [1, 4])
def test_a_single_sio_value_is_the_pd_in_sample_itself(core, pdInBytes):
    # Stepping into the one-byte sample as if it were a sequence would hand out bytearray(5), five
    # zero bytes, instead of the value.
    core.pdInByteLength = pdInBytes
    core.setReadSioInput(5)
    for _ in range(2):
        assert core.readProcessData() == bytearray(b"\x05")
    assert core.readSioInput() == 5


def test_sio_input_single_value_and_refusals(core):
    core.setReadSioInput(1)
    assert core.readSioInput() == 1
    with pytest.raises(OverflowError):
        core.setReadSioInput(256)
    assert core.readSioInput() == 1


# --------------------------------------------------------------------------------------------- events


def test_trigger_event(core):
    args = (0x1800, F.Corvane.EventType.WARNING, F.Corvane.EventMode.APPEARED, F.Corvane.EventSource.DEVICE)
    assert core.triggerEvent(*args) is None
    core.triggerEvent(*args, delay=0.5)
    assert core.master.calls == [("triggerEvent", 1) + args + (0,), ("triggerEvent", 1) + args + (0.5,)]


def test_trigger_event_needs_a_plugged_device(core, make_core):
    args = (0x1800, F.Corvane.EventType.WARNING, F.Corvane.EventMode.APPEARED, F.Corvane.EventSource.DEVICE)
    unplugged = make_core(plugged=False)
    with pytest.raises(Tessaly.SimNotPluggedinException, match="Simulation device or master not plugged in"):
        unplugged.triggerEvent(*args)
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="Simulation device is invalid"):
        core.triggerEvent(*args)
    assert core.master.calls == [] and unplugged.master.calls == []
