"""The simulated master driver's multi-data: collections of process data, digital I/O and variables of
ports and of the caller's device objects, read and written entry by entry, in both error modes."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F

MDF = F.MultiDataFunc
WRITE_MODE = F.IoddMasterDriver.MultiDataWriteMode
DEV = MDF.DEVICE


class DeviceObject:
    """The caller's object of one device: answers the multi-data device calls and records writes."""

    def __init__(self, failing=()):
        self.written, self.failing = [], failing

    def readProcessData(self):
        return "pd"

    def readProcessDataRaw(self):
        return b"raw"

    def readDigitalInput(self):
        return 1

    def read(self, var, subIdx):
        if var in self.failing:
            raise Tessaly.IOLinkException(0x8011, None)
        return ("value", var, subIdx)

    def writeProcessData(self, value):
        self.written.append(("pd", value))
        return 0

    def writeProcessDataRaw(self, value):
        self.written.append(("raw", value))
        return 0

    def writeDigitalOutput(self, value):
        self.written.append(("do", value))
        return 0

    def write(self, var, subIdx, value):
        self.written.append((var, subIdx, value))
        return 0x8033 if var in self.failing else 0


@pytest.fixture
def mdrv(drv, plug):
    """The connected master with devices at ports 0 and 1 holding index 16 (sub-indexes 0 and 2)."""
    for port, pdIn in ((0, b"\x00\x01"), (1, b"\x01\x01")):
        dev = plug(drv, port, pdIn=pdIn)
        dev.di = port + 5
        dev.core.data.update({(16, 0): b"p%d" % port, (16, 2): b"s%d" % port})
    return drv


def port_dev(master, port):
    return master.core._simDeviceDrivers[port]


def test_nothing_is_prepared(drv):
    glob = ["g"]
    first = drv.prepareMultiData(MDF.READ, glob, 0, 16, 0)
    second = drv.prepareMultiData(99, glob)
    assert first == ([], glob) and first[1] is glob and first[0] is not second[0]


# --------------------------------------------------------------------------------------------- read


def test_one_result_stands_alone_several_form_a_list(mdrv):
    assert mdrv.readMultiData([(MDF.READ_PROCESS_DATA, None, 0)], None) == {"processData": b"\x00\x01"}
    coll = [(MDF.READ_PROCESS_DATA, None, 1), (MDF.READ_PROCESS_DATA, None, 0)]
    assert mdrv.readMultiData(coll, None) == {"processData": [b"\x01\x01", b"\x00\x01"]}


def test_every_read_kind_of_one_target(mdrv):
    coll = [(MDF.READ_PROCESS_DATA, None, 1), (MDF.READ_DIGITAL_INPUT, None, 1), (MDF.READ, None, 1, 16, 0),
            (MDF.READ, None, 1, 16, 2), (MDF.READ_DIGITAL_INPUT, None, [0, 1]), (MDF.READ, None, 1, 16, 0)]
    assert mdrv.readMultiData(coll, None) == {"processData": b"\x01\x01", "digitalInput": [6, [5, 6]],
                                              "variable": {16: b"p1", (16, 2): b"s1"}}


def test_every_read_kind_of_the_device_object(mdrv):
    dev = DeviceObject()
    coll = [(MDF.READ_PROCESS_DATA | DEV, None, dev), (MDF.READ_PROCESS_DATA | DEV | MDF.RAW, None, dev),
            (MDF.READ_DIGITAL_INPUT | DEV, None, dev), (MDF.READ | DEV, None, dev, "Name", 0),
            (MDF.READ | DEV, None, dev, "Name", 3)]
    assert mdrv.readMultiData(coll, None) == {"processData": ["pd", b"raw"], "digitalInput": 1,
                                              "variable": {"Name": ("value", "Name", 0),
                                                           ("Name", 3): ("value", "Name", 3)}}


def test_variables_of_several_targets_are_kept_per_port(mdrv):
    dev = DeviceObject()
    coll = [(MDF.READ, None, 0, 16, 0), (MDF.READ, None, 1, 16, 2), (MDF.READ | DEV, None, dev, "Name", 0)]
    assert mdrv.readMultiData(coll, None) == {"variable": {"port 0": {16: b"p0"}, "port 1": {(16, 2): b"s1"},
                                                           "device": {"Name": ("value", "Name", 0)}}}
    coll = [(MDF.READ, None, 0, 16, 0), (MDF.READ_PROCESS_DATA, None, 1)]
    assert mdrv.readMultiData(coll, None) == {"variable": {16: b"p0"}, "processData": b"\x01\x01"}


def test_an_iolink_error_is_the_entry_result_and_the_batch_goes_on(mdrv):
    result = mdrv.readMultiData([(MDF.READ, None, 0, 17, 0), (MDF.READ, None, 0, 16, 0)], None)
    error = result["variable"][17]
    assert isinstance(error, Tessaly.IOLinkException) and error.code == 0x8011
    assert result["variable"][16] == b"p0"


@pytest.mark.parametrize("coll, error", [
    ([(MDF.READ_PROCESS_DATA,)], ValueError),
    ([(MDF.READ, None, 0, 16)], IndexError),
    ([(MDF.WRITE, None, 0, 16, 0)], NotImplementedError),
    ([(MDF.PROCESS_DATA, None, 0)], NotImplementedError),
])
def test_malformed_read_entries(mdrv, coll, error):
    with pytest.raises(error):
        mdrv.readMultiData(coll, None)


def test_a_failure_other_than_iolink_ends_the_batch(mdrv):
    mdrv.unplug(force=True)
    with pytest.raises(Tessaly.CommunicationFailedError):
        mdrv.readMultiData([(MDF.READ, None, 0, 16, 0)], None)
    mdrv.plugin()


# --------------------------------------------------------------------------------------------- write


@pytest.mark.parametrize("given, written", [([b"\x0a", b"\x0b"], [b"\x0a", b"\x0b"]), (b"\x0c", [b"\x0c"] * 2)])
def test_process_data_values_one_per_entry_or_one_for_all(mdrv, given, written):
    coll = [(MDF.WRITE_PROCESS_DATA, None, 0), (MDF.WRITE_PROCESS_DATA, None, 1)]
    assert mdrv.writeMultiData(coll, None, {"processData": given}, WRITE_MODE.MDW_ERR_RETURN) == {
        "processData": [0, 0]}
    assert mdrv.core.pdOut[0:2] == written


def test_every_write_kind_with_positions_of_their_own(mdrv):
    dev = DeviceObject()
    coll = [(MDF.WRITE_DIGITAL_OUTPUT, None, 1), (MDF.WRITE_PROCESS_DATA, None, 0),
            (MDF.WRITE_PROCESS_DATA | DEV | MDF.RAW, None, dev), (MDF.WRITE_DIGITAL_OUTPUT | DEV, None, dev),
            (MDF.WRITE_PROCESS_DATA | DEV, None, dev), (MDF.WRITE, None, 1, 16, 0), (MDF.WRITE, None, 1, 16, 2)]
    values = {"processData": (b"\x01", b"\x02", b"\x03"), "digitalOutput": [1, 0],
              "variable": {16: b"v0", "index_16_2": b"v2"}}
    result = mdrv.writeMultiData(coll, None, values, WRITE_MODE.MDW_ERR_FAIL)
    assert result == {"digitalOutput": [0, 0], "processData": [0, 0, 0], "variable": {16: 0, "index_16_2": 0}}
    assert mdrv.core._digitalOutput[1] == 1 and mdrv.core.pdOut[0] == b"\x01"
    assert dev.written == [("raw", b"\x02"), ("do", 0), ("pd", b"\x03")]
    assert port_dev(mdrv, 1).core.data[(16, 0)] == b"v0" and port_dev(mdrv, 1).core.data[(16, 2)] == b"v2"


def test_an_alternative_key_is_used_only_without_the_variable_key(mdrv):
    values = {"variable": {16: b"main", "index_16": b"alt"}}
    result = mdrv.writeMultiData([(MDF.WRITE, None, 0, 16, 0)], None, values, WRITE_MODE.MDW_ERR_RETURN)
    assert result == {"variable": {16: 0}} and port_dev(mdrv, 0).core.data[(16, 0)] == b"main"
    with pytest.raises(KeyError):
        mdrv.writeMultiData([(MDF.WRITE, None, 0, 16, 0)], None, {"variable": {17: b"x"}}, WRITE_MODE.MDW_ERR_RETURN)


def test_variables_of_several_targets_take_their_values_per_port(mdrv):
    dev = DeviceObject()
    coll = [(MDF.WRITE, None, 0, 16, 0), (MDF.WRITE, None, 1, 16, 0), (MDF.WRITE | DEV, None, dev, "Name", 0)]
    values = {"variable": {"port 0": {16: b"a"}, "port_1": {"index_16": b"b"}, "port 1": {16: b"c"},
                           "device": {"Name": 7}}}
    result = mdrv.writeMultiData(coll, None, values, WRITE_MODE.MDW_ERR_RETURN)
    assert result == {"variable": {"port 0": {16: 0}, "port 1": {16: 0}, "device": {"Name": 0}}}
    assert port_dev(mdrv, 1).core.data[(16, 0)] == b"c" and dev.written == [("Name", 0, 7)]
    del values["variable"]["port 1"]
    result = mdrv.writeMultiData(coll[0:2], None, values, WRITE_MODE.MDW_ERR_RETURN)
    assert result == {"variable": {"port 0": {16: 0}, "port 1": {"index_16": 0}}}
    assert port_dev(mdrv, 1).core.data[(16, 0)] == b"b"


def test_a_failing_write_is_returned_or_ends_the_batch(mdrv):
    coll = [(MDF.WRITE, None, 0, 16, 0), (MDF.WRITE, None, 0, 99, 2), (MDF.WRITE, None, 0, 24, 0)]
    values = {"variable": {16: b"a", (99, 2): b"bad", 24: b"c"}}
    result = mdrv.writeMultiData(coll, None, values, WRITE_MODE.MDW_ERR_RETURN)
    error = result["variable"][(99, 2)]
    assert isinstance(error, Tessaly.IOLinkException) and error.code == 0x8023 and result["variable"][24] == 0
    core = port_dev(mdrv, 0).core
    core.data.pop((24, 0))
    with pytest.raises(Tessaly.DriverException) as info:
        mdrv.writeMultiData(coll, None, values, WRITE_MODE.MDW_ERR_FAIL)
    assert str(info.value) == "Failed writing variable at port 0 (99, 2): b'bad'"
    assert core.data[(16, 0)] == b"a" and (24, 0) not in core.data


def test_a_device_write_result_other_than_0_fails_the_batch(mdrv):
    dev = DeviceObject(failing=("Name",))
    coll = [(MDF.WRITE | DEV, None, dev, "Name", 0), (MDF.WRITE_DIGITAL_OUTPUT | DEV, None, dev)]
    values = {"variable": {"Name": 3}, "digitalOutput": 1}
    assert mdrv.writeMultiData(coll, None, values, 0) == {"variable": {"Name": 0x8033}, "digitalOutput": 0}
    with pytest.raises(Tessaly.DriverException, match="^Failed writing variable at device Name: 3$"):
        mdrv.writeMultiData(coll, None, values, WRITE_MODE.MDW_ERR_FAIL)
    assert dev.written == [("Name", 0, 3), ("do", 1), ("Name", 0, 3)]


def test_malformed_write_entries(mdrv):
    with pytest.raises(NotImplementedError):
        mdrv.writeMultiData([(MDF.READ, None, 0, 16, 0)], None, {}, 0)
    with pytest.raises(AttributeError):
        mdrv.writeMultiData([(MDF.WRITE, None, 0, 16, 0)], None, None, 0)
