"""The operations the simulated device driver hands to its core: the check each runs first, the fixed
answers of process data while the device has no master, and the setters that work in every state."""
import json

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix


@pytest.fixture
def master(new_master):
    return new_master()


@pytest.fixture
def sim(master, new_device):
    """The demo device plugged into port 1 of the connected master "m", not connected."""
    return new_device(DEMO_IODD, master, 1)


class RecordingCore:
    """A core that records the operations handed to it and answers each with its own token."""

    def __init__(self, core):
        self._core, self.calls = core, []

    def connected(self):
        return self._core.connected()

    def pluggedin(self):
        return self._core.pluggedin()

    def __getattr__(self, name):
        def operation(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            return ("answer", name)

        return operation


def cb(*args):
    return None


FORWARDED = [
    ("read", (16, 2, False, {}), (16, 2, False, {})),
    ("read", (16,), (16, 0, True, None)),
    ("write", (64, 0, b"\x01\x2c", False, False), (64, 0, b"\x01\x2c", False, False)),
    ("write", (64, 0, b"\x01\x2c"), (64, 0, b"\x01\x2c", True, True)),
    ("readProcessData", (), ()),
    ("writeProcessData", (b"\x01\x02",), (b"\x01\x02",)),
    ("getWriteProcessData", (), ()),
    ("transferProcessData", (b"\x01\x02",), (b"\x01\x02",)),
    ("setWriteProcessDataValid", (False,), (False,)),
    ("getStatusEventAvailable", (), ()),
    ("getStatusPdInvalid", (), ()),
    ("setBlockParamWriteCheckDataCallback", (cb,), (cb,)),
    ("setWriteCallback", (64, 0, cb), (64, 0, cb)),
    ("setReadProcessData", (b"\x01",), (b"\x01", False)),
    ("setReadDigitalInput", (1,), (1,)),
    ("setReadSioInput", (1,), (1,)),
    ("setBlobRead", (-5, b"x"), (-5, b"x")),
    ("getBlobWritten", (5,), (5,)),
    ("setChunkDuration", (0.5,), (0.5,)),
    ("triggerEvent", (0x1800, 4, 3, 0), (0x1800, 4, 3, 0, 0)),
    ("triggerEvent", (0x1800, 4, 3, 0, 1.5), (0x1800, 4, 3, 0, 1.5)),
]


@pytest.mark.parametrize("op, args, forwarded", FORWARDED, ids=[f[0] for f in FORWARDED])
def test_operations_reach_the_core_positionally(sim, op, args, forwarded):
    sim.connect()
    real = sim.core
    sim.core = recorder = RecordingCore(real)
    try:
        result = getattr(sim, op)(*args)
    finally:
        sim.core = real
    assert recorder.calls == [(op, forwarded, {})]
    assert result == (None if op in ("setWriteProcessDataValid", "setChunkDuration") else ("answer", op))
    sim.disconnect()


GUARDED = ["read", "write", "transferProcessData", "setWriteProcessDataValid", "getStatusEventAvailable",
           "getStatusPdInvalid", "readProcessData", "writeProcessData", "getWriteProcessData"]


def guarded_args(op):
    return next(args for name, args, _ in FORWARDED if name == op)


@pytest.mark.parametrize("op", GUARDED)
def test_nothing_reaches_the_core_of_a_device_that_is_not_connected(sim, op):
    real = sim.core
    sim.core = recorder = RecordingCore(real)
    try:
        with pytest.raises(Tessaly.NotConnectedException):
            getattr(sim, op)(*guarded_args(op))
    finally:
        sim.core = real
    assert recorder.calls == []


@pytest.mark.parametrize("op", ["read", "write"])
def test_parameters_need_iolink_at_the_port_process_data_does_not(master, sim, op):
    sim.connect()
    master.core._iolMode[1] = 0
    with pytest.raises(Tessaly.IOLinkException) as info:
        getattr(sim, op)(*guarded_args(op))
    assert info.value.code == 1
    assert sim.transferProcessData(b"\x00\x07") == bytearray(4)
    assert master.core.pdOut[1] == bytearray(b"\x00\x07")
    sim.disconnect()


def test_without_master_process_data_answers_alone(sim):
    sim.connect()
    sim.unplug(force=True)
    real = sim.core
    sim.core = recorder = RecordingCore(real)
    try:
        assert sim.readProcessData() == bytearray(1) and type(sim.readProcessData()) is bytearray
        assert sim.getWriteProcessData() == bytearray(1)
        assert sim.writeProcessData(b"\x01") == 0
        # the inputs the driver answers itself (not through its master) answer alone like process data
        assert sim.readDigitalInput() == 0 and sim.readSioInput() == 0
        with pytest.raises(Tessaly.CommunicationFailedError):
            sim.transferProcessData(b"\x01")
    finally:
        sim.core = real
    assert recorder.calls == []
    sim.disconnect()


@pytest.mark.parametrize("op", ["readDigitalInput", "readSioInput"])
def test_the_master_reads_a_ports_input_from_the_devices_core(master, sim_base, op):
    """The simulated master reads a port's input through the device driver, so the driver answers it
    from its core. Left to the device driver base, as the other device operations are, the driver asks
    the master for its port's input and the master asks the driver again, without end: such a driver
    (a subclass that takes the base's operation back) ends in RecursionError, not in a crash."""

    class Inheriting(M.Sim):
        pass

    setattr(Inheriting, op, getattr(F.Corvane, op))
    setter = "setReadDigitalInput" if op == "readDigitalInput" else "setReadSioInput"
    own, inheriting = (cls(master, p, Varnix(DEMO_IODD), sim_base) for cls, p in ((M.Sim, 1), (Inheriting, 2)))
    for sim in (own, inheriting):
        sim.connect()
        getattr(sim, setter)(1)
    assert getattr(master, op)(1, None) == 1 and getattr(own, op)() == 1
    with pytest.raises(RecursionError):
        getattr(master, op)(2, None)
    with pytest.raises(RecursionError):
        getattr(inheriting, op)()
    assert getattr(master, op)([1, 3], None) == [1, 0]
    for sim in (own, inheriting):
        sim.disconnect()


def test_setters_work_unplugged_and_unconnected(new_device):
    sim = new_device(DEMO_IODD)
    core = sim.core
    sim.setReadDigitalInput((1, 0))
    sim.setReadProcessData([b"\x00\x00\x00\x05"])
    sim.setBlobRead(-7, b"blob")
    assert sim.setChunkDuration(0.25) is None
    sim.setBlockParamWriteCheckDataCallback(cb)
    sim.setWriteCallback(64, 0, cb)
    assert core._digitalInput == (1, 0) and core.pdIn == [bytearray(b"\x00\x00\x00\x05")]
    assert (sim.getBlobWritten(7), core._blobChunkDuration) == (b"blob", 0.25)
    assert core._blockParamWriteCheckDataCallback is cb and core._writeCallback == {(64, 0): cb}
    sim.setReadSioInput(3)
    assert core.readSioInput() == 3


def test_repr_is_the_core_summary_as_driver(sim):
    text = repr(sim)
    assert text == sim.core._getInfo("SimDriver") and list(json.loads(text)) == ["SimDriver"]
