"""SimData, SimCommon and the state of a simulated device core: construction, validity, plug and
connection state, and the raw conversion of process-data-in values."""
import pytest

from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from sim_device_core_support import ScriptedMaster, attach, description, device_standins, make_core  # noqa: F401


def test_new_core_state(make_core):
    core = make_core(plugged=False)
    assert core.pluggedin() is False
    assert core.connected() is False
    assert core.hasIolink() == 2 and core.hasIolink(diag=True) == 2
    assert core.isValid() is True
    assert core.checkValid() is None
    assert core.core is None and core._masterBak is None
    assert (core._blobId, core._blobState, core._blobPointer, core._maxIsduSize) == (0, 0, 0, 201)
    assert core._blobData == {} and core._maxBlobSize == {} and core._blobChunkDuration == 0.001
    assert core.readDefaultIfEmpty is True and core.readZeroIfEmpty is True
    assert core.pdInInvalid == [True] and core.diIndex == -1 and core.event == []
    assert core._writeCallback == {} and core._blockParamWriteCheckDataCallback is None
    # the device reset ran last: both transfer states are set, the identity taken from the description
    assert core._blockparamState is M.SimCore.ParamState.INACTIVE
    assert core._dsState is M.SimCore.ParamState.INACTIVE
    assert (core.vendorId, core.deviceId) == (65000, 54017)
    assert core.stat is not None


def test_a_failing_reset_fails_the_construction(base, monkeypatch):
    from quorvel.varnix import DEMO_IODD, Varnix

    def broken(self):
        raise Tessaly.DriverException("reset failed")

    monkeypatch.setattr(M.SimCore, "_reset", broken, raising=False)
    with pytest.raises(Tessaly.DriverException, match="reset failed"):
        M.SimCore(ScriptedMaster(base), 0, Varnix(DEMO_IODD), base)


def test_the_base_driver_comes_from_the_master(base):
    from quorvel.varnix import DEMO_IODD, Varnix

    master = ScriptedMaster(base)
    core = M.SimCore(master, 2, Varnix(DEMO_IODD))
    assert core.baseDrv is base and core.master is master and core.port == 2


def test_a_removed_device_is_invalid_for_good(make_core):
    core = make_core()
    core._valid = False
    assert core.isValid() is False
    for call in (core.checkValid, lambda: core.read(64), lambda: core.write(64, 0, b"\x00\x01"), core.readProcessData):
        with pytest.raises(Tessaly.DriverException, match="^Simulation device is invalid$"):
            call()


def test_a_closed_base_driver_invalidates_its_devices(make_core, base):
    core = make_core()
    base.close()
    assert core.isValid() is False
    with pytest.raises(Tessaly.DriverException, match="Simulation base and its components are invalid"):
        core.checkValid()


def test_docstrings_of_the_classes_and_operations():
    assert M.SimData.__doc__ == "Simulation data reader."
    assert M.SimCommon.__doc__ == "Simulation device common"
    assert M.SimCore.isValid.__doc__ == "Return True, iff sim master and its base driver is valid."
    assert M.SimCore.isSimDevice.__doc__ == "Driver belongs to sim device ?"
    doc = M.SimCore.getDeviceInfo.__doc__
    assert doc.startswith("Retrieve device information.") and "if not valid" in doc and "dict of indexes 16..24" in doc


# --------------------------------------------------------------------------------------------- SimCommon


def test_driver_types_and_name():
    assert M.SimCommon.getBaseDriverType() is M.SimBaseDriver
    assert M.SimCore.getMasterDriverType() is M.SimMasterDriver  # the module's class at call time
    assert M.SimCore.driverName() == "Sim"


@pytest.mark.parametrize(
    "pdIn, expected",
    [
        (b"\x01\x02", [bytearray(b"\x01\x02")]),
        ([1, 2, 3], [b"\x01\x02\x03"]),  # a flat list of numbers is one value
        ((1, 2), [b"\x01\x02"]),
        (range(3), [b"\x00\x01\x02"]),
        ([[1], [2, 3]], [b"\x01", b"\x02\x03"]),
        ([b"\x01", [2]], [bytearray(b"\x01"), b"\x02"]),
        ((b"\x05", b"\x06"), [bytearray(b"\x05"), bytearray(b"\x06")]),
        ([1.9], [b"\x01"]),
    ],
)
def test_convert_pd_in_raw(pdIn, expected):
    result = M.SimCommon.convertPdInRaw(pdIn)
    assert result == expected
    assert [type(v) for v in result] == [type(v) for v in expected]


def test_convert_pd_in_raw_converts_a_list_of_samples_in_place():
    sample = bytearray(b"\x07")
    given = [sample, b"\x08", [9]]
    result = M.SimCommon.convertPdInRaw(given)
    assert result is given
    assert given[0] is sample and given[1:] == [bytearray(b"\x08"), b"\x09"]
    assert [type(v) for v in given] == [bytearray, bytearray, bytes]


def test_convert_pd_in_raw_copies_a_tuple_of_samples():
    """A tuple cannot take the converted samples: converted in place, every tuple of samples failed with
    the interpreter's TypeError. It is copied into a new list, and stays as it was."""
    given = (b"\x05", [6])
    result = M.SimCommon.convertPdInRaw(given)
    assert result == [bytearray(b"\x05"), b"\x06"] and type(result) is list
    assert given == (b"\x05", [6])


def test_convert_pd_in_raw_keeps_the_samples_converted_before_a_refused_one():
    given = [b"\x01", [2], 7, b"\x04"]
    with pytest.raises(ValueError, match="^Invalid raw data type: <class 'int'>$"):
        M.SimCommon.convertPdInRaw(given)
    assert given == [bytearray(b"\x01"), b"\x02", 7, b"\x04"] and type(given[0]) is bytearray


@pytest.mark.parametrize(
    "pdIn, error, text",
    [
        (5, ValueError, "Invalid raw data type: <class 'int'>"),
        ("0102", ValueError, "Invalid raw data type: <class 'str'>"),
        (None, ValueError, "Invalid raw data type: <class 'NoneType'>"),
        ([b"\x01", 7], ValueError, "Invalid raw data type: <class 'int'>"),
        ([256], ValueError, "bytes must be in range"),
        ([], IndexError, ""),
    ],
)
def test_convert_pd_in_raw_refusals(pdIn, error, text):
    with pytest.raises(error) as info:
        M.SimCommon.convertPdInRaw(pdIn)
    assert text in str(info.value)


# --------------------------------------------------------------------------------------------- SimData


class RecordingCaller:
    def __init__(self):
        self.calls = []

    def _readEx(self, *args):
        self.calls.append(("_readEx",) + args)
        return "value"

    def _readRawEx(self, *args):
        self.calls.append(("_readRawEx",) + args)
        return b"raw"

    def help(self, *args):
        self.calls.append(("help",) + args)
        return "help text"


def test_sim_data_forwards_with_the_pending_data():
    class Holder:
        iodd = RecordingCaller()

    pending = {64: b"\x00\x01"}
    view = M.SimData(Holder(), pending)
    assert view._blockdata is pending and view._ioc is Holder.iodd
    assert view.read("Switch Point") == "value"
    assert view.readRaw() == b"raw"
    assert view.help() == "help text"
    assert view.help("Filter", 2, False) == "help text"
    assert Holder.iodd.calls == [
        ("_readEx", "Switch Point", 0, pending),
        ("_readRawEx", "??", 0, pending),
        ("help", "?", 0, True),
        ("help", "Filter", 2, False),
    ]
    assert all(c[3] is pending for c in Holder.iodd.calls[:2])
    assert not any(name.startswith("write") for name in dir(M.SimData))


def test_sim_data_reads_pending_values_before_the_device(make_core):
    core = make_core()
    pending = {64: b"\x00\x2a"}
    view = M.SimData(core, pending)
    attach(core)
    assert view.read("Switch Point") == 42
    assert view.readRaw(64) == b"\x00\x2a"
    # the view holds the core's dictionary itself: once it is emptied, reads reach the device
    pending.clear()
    assert view.read("Switch Point") == 500
