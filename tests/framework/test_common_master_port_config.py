"""CommonMasterDriver._updatePortCfg: the new pin modes are recorded, and after the last port of a
configuration run the master waits for the device or for the settling time."""
import pytest
from iolink_stubs import Mode, Port, clock, core_init, log, logged, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

DIO = fw.IoddMasterDriver.DioMode


class Reads:
    """Scripted answers of the device check's reads: values are returned, exceptions raised."""

    def __init__(self, *answers):
        self.answers = list(answers)
        self.calls = []

    def __call__(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
        self.calls.append((port, index, noLock))
        answer = self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]
        if isinstance(answer, BaseException):
            raise answer
        return answer


@pytest.fixture
def master(stub):
    m = stub({1: Port(vid=42)}, options={"checkDevSetPortRepeats": 4})
    return m


@pytest.mark.parametrize(
    "mode, activated, cleared", [(Mode.OPERATE, True, []), (Mode.PREOPERATE, True, []),
                                 (Mode.OPERATE_FALLBACK, False, [(1,)]), (Mode.SIO_INPUT, False, [(1,)]),
                                 (Mode.INACTIVE, False, [(1,)])],
)
def test_a_new_pin4_mode_is_recorded_without_waiting_before_the_last_port(master, clock, mode, activated, cleared):
    master._updatePortCfg(1, mode, DIO.INPUT, False, False)
    assert (master._portModes[1], master._portsActivated[1], master._dioModes[1]) == (mode, activated, DIO.INPUT)
    # a port that no longer runs IO-Link has its lost- and wrong-device state cleared
    assert master.named("clearStatus") == cleared
    assert clock.sleeps == [] and master.named("read") == []


def test_nothing_given_changes_nothing(master, clock):
    master._portsActivated[1] = True
    master._updatePortCfg(1, None, None, False, False)
    assert (master._portModes, master._dioModes, master._portsActivated[1]) == ([None] * 4, [None] * 4, True)
    assert master.named("clearStatus") == []


@pytest.mark.parametrize("activated, reads", [(True, 1), (False, 0)])
def test_without_new_mode_the_wait_follows_the_ports_activation(master, clock, activated, reads):
    master._portsActivated[1] = activated
    master.read = Reads(b"\x00" * 16)
    master._updatePortCfg(1, None, None, True, False)
    assert len(master.read.calls) == reads


@pytest.mark.parametrize(
    "mode, check, repeats",
    [(Mode.INACTIVE, True, 4), (Mode.OPERATE, False, 4), (Mode.OPERATE, True, 0)],
    ids=["not activated", "no check", "no repeats"],
)
def test_settling_time_instead_of_the_device_check(master, clock, mode, check, repeats):
    master._checkDevSetPortRepeats = repeats
    master.read = Reads(b"\x01")
    master._updatePortCfg(1, mode, None, True, False, check)
    assert clock.sleeps == [0.7] and master.read.calls == []


def test_the_device_check_stops_at_the_first_answer(master, clock, log):
    master.read = Reads(None, b"\x00\x1e", b"never read")
    master._updatePortCfg(1, Mode.OPERATE, None, True, True)
    assert clock.sleeps == [0.333, 0.333]
    assert master.read.calls == [(1, 0, True)] * 2
    assert logged(log, "WARNING: ", "") == []


@pytest.mark.parametrize(
    "error", [Tessaly.IOLinkException("Device not answering", 0x8000), Tessaly.RequestException("timeout", 504)]
)
def test_read_errors_are_retried_and_only_the_last_one_is_logged(master, clock, log, error):
    master.read = Reads(error)
    master._updatePortCfg(1, Mode.OPERATE, None, True, False)
    assert len(master.read.calls) == 4 and clock.sleeps == [0.333] * 4
    warnings = [line for line in log if "WARNING: " in line]
    assert len(warnings) == 1
    assert warnings[0].endswith("127.1.1.1, port 1: set port mode failed reading device: %s" % error)


def test_a_device_whose_last_read_is_empty_runs_every_attempt_and_logs_nothing(master, clock, log):
    master.read = Reads(Tessaly.IOLinkException("busy", 0x8000), b"", None)
    master._updatePortCfg(1, Mode.OPERATE, None, True, False)
    assert len(master.read.calls) == 4 and clock.sleeps == [0.333] * 4
    assert [line for line in log if "WARNING: " in line] == []


def test_other_read_errors_end_the_check_at_once(master, clock):
    master.read = Reads(KeyError("boom"))
    with pytest.raises(KeyError):
        master._updatePortCfg(1, Mode.OPERATE, DIO.OUTPUT, True, False)
    # the tables were updated before the check
    assert (master._portModes[1], master._dioModes[1], len(master.read.calls)) == (Mode.OPERATE, DIO.OUTPUT, 1)
