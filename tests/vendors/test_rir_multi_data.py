"""Multi-data on a RIR master over a scripted transport: collections of process-data and digital-I/O
requests served with one all-ports read or one combined write."""
import pytest
from rir_scripted import frame

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

F = fw.MultiDataFunc
CAPS = fw.IoddMasterDriver.MultiDataCapabilities
# four ports: PD in 11 / 22 / - / 44, pin 2: 1 0 1 0, every status 09
ALL_IN = bytes.fromhex("02 11 09 02 22 09 01 09 02 44 09  02 01 09 02 00 09 02 01 09 02 00 09")


class Device:
    """A caller's device object on port `port` of the master."""

    def __init__(self, port):
        self.port = ("master", port)
        self.selected = False
        self.calls = []

    def _readProcessData(self, data=None):
        self.calls.append(("read", data))
        return {"decoded": data}

    def getProcessDataSelection(self):
        return self.selected

    def selectProcessData(self):
        self.calls.append(("select",))
        self.selected = True

    def _parseProcessDataOut(self, value):
        self.calls.append(("encode", value))
        return b"\xee" + bytes([value])


def prepare(master, *requests):
    coll, glob = [], None
    for func, arg in requests:
        prepared, glob = master.prepareMultiData(func, glob, arg)
        coll.append((func, prepared, arg))
    return coll, glob


def test_preparing_collects_ports_in_one_global_collection(rir):
    prepared, glob = rir.prepareMultiData(F.READ_PROCESS_DATA, None, [0, 2])
    assert prepared == [] and glob == ({0, 2}, set(), set())
    _, again = rir.prepareMultiData(F.READ_DIGITAL_INPUT, glob, 1)
    assert again is glob and glob == ({0, 2}, set(), {1})
    assert rir.script.requests == []


@pytest.mark.parametrize("func", [F.MASTER, F.DEVICE, F.READ, F.DEVICE | F.READ])
def test_requests_other_than_process_data_and_digital_io_are_refused(rir, func):
    glob = (set(), set(), set())
    with pytest.raises(Tessaly.DriverException, match="^Function not supported for multi data by this master$"):
        rir.prepareMultiData(func, glob, 1)
    assert glob == (set(), set(), set())


@pytest.mark.parametrize("call, message", [
    (lambda rir: rir.prepareMultiData(F.READ_PROCESS_DATA, None), "request without port or device"),
    (lambda rir: rir.readMultiData([(F.READ_PROCESS_DATA, [])], ({0}, set(), set())), "entry without request argument"),
    (lambda rir: rir.writeMultiData([(F.WRITE_PROCESS_DATA, [])], ({0}, set(), set()), {}, 0),
     "entry without request argument"),
], ids=["prepare", "read", "write"])
def test_a_request_without_its_argument_is_an_index_error(rir, call, message):
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    with pytest.raises(IndexError, match=message) as info:  # the argument taken from its place
        call(rir)
    assert isinstance(info.value, Tessaly.DriverException)
    assert [r for r in rir.script.sent() if r[3] == 0x0B] == []


def test_one_read_serves_the_collection(rir):
    coll, glob = prepare(rir, (F.READ_PROCESS_DATA, [0, 1]))
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    assert rir.readMultiData(coll, glob) == {"processData": [bytearray(b"\x11"), bytearray(b"\x22")]}
    assert rir.script.sent() == [bytes.fromhex("05 00 02 0A FF")]
    assert rir.script.requests[0][2]["stat"].port == -1
    coll, glob = prepare(rir, (F.READ_PROCESS_DATA, [0, 1]), (F.READ_PROCESS_DATA, 3), (F.READ_DIGITAL_INPUT, [0, 1]))
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    assert rir.readMultiData(coll, glob) == {"processData": [[bytearray(b"\x11"), bytearray(b"\x22")],
                                                             [bytearray(b"\x44")]],
                                             "digitalInput": [True, False]}
    assert len(rir.script.requests) == 2


def test_device_entries_decode_unless_raw(rir):
    dev = Device(3)
    coll, glob = prepare(rir, (F.READ_PROCESS_DATA | F.DEVICE, dev), (F.READ_PROCESS_DATA | F.DEVICE | F.RAW, dev))
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    assert rir.readMultiData(coll, glob) == {"processData": [{"decoded": [bytearray(b"\x44")]}, [bytearray(b"\x44")]]}
    assert glob == ({3}, set(), set())


def test_a_write_entry_in_a_read_collection_is_refused_after_the_read(rir):
    coll, glob = prepare(rir, (F.READ_PROCESS_DATA, 0), (F.WRITE_PROCESS_DATA, 1))
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    with pytest.raises(Tessaly.NotImplementedYet):
        rir.readMultiData(coll, glob)
    assert len(rir.script.requests) == 1


def ok(result=0):
    return frame(0x0B, 0xFF, bytes([result]))


def test_one_combined_write(rir):
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, [0, 2]), (F.WRITE_DIGITAL_OUTPUT, [1]))
    rir.script.add(ok())
    assert rir.writeMultiData(coll, glob, {"processData": [b"\x01", b"\x03"], "digitalOutput": True},
                              CAPS.READ) == {"processData": 0, "digitalOutput": 0}
    assert rir.script.sent() == [bytes.fromhex("10 00 02 0B FF 01 01 00 01 03 00  00 01 01 00 00")]


def test_values_go_to_the_ports_of_their_entries_whatever_the_sets_order(rir):
    # the global set iterates 0, 2, 3; each value goes to the port of its entry
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, 3), (F.WRITE_PROCESS_DATA, 0), (F.WRITE_PROCESS_DATA, 2))
    rir.script.add(ok())
    assert rir.writeMultiData(coll, glob, {"processData": [b"\x33", b"\x00", b"\x22"]}, 0) == {"processData": [0, 0, 0]}
    assert rir.script.sent()[0][5:12] == bytes.fromhex("01 00 00 01 22 01 33")


def test_digital_outputs_go_to_the_ports_of_their_entries_whatever_the_sets_order(rir):
    """Handed on in the set's order, the values of entries naming ports 3 and 1 switched port 1 on and
    port 3 off: each output on the other's port."""
    coll, glob = prepare(rir, (F.WRITE_DIGITAL_OUTPUT, 3), (F.WRITE_DIGITAL_OUTPUT, 1))
    rir.script.add(ok())
    rir.writeMultiData(coll, glob, {"digitalOutput": [1, 0]}, 0)
    assert rir.script.sent() == [frame(0x0B, 0xFF, bytes.fromhex("00 00 00 00  00 01 00 00 01 01"))]


@pytest.mark.parametrize("given, after", [
    ([5, b"\x02"], [b"\xee\x05", b"\x02"]),  # the caller's list holds the encoded value afterwards
    ((5, b"\x02"), (5, b"\x02")),  # a tuple cannot take it: it is copied
], ids=["list", "tuple"])
def test_device_values_are_encoded_in_the_callers_list(rir, given, after):
    dev = Device(1)
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA | F.DEVICE, dev), (F.WRITE_PROCESS_DATA, 2))
    rir.script.add(ok())
    rir.writeMultiData(coll, glob, {"processData": given}, 0)
    assert given == after
    assert dev.calls == [("select",), ("encode", 5)]
    assert rir.script.sent()[0][5:] == bytes.fromhex("00 02 EE 05 01 02 00  00 00 00 00")


def test_a_single_value_is_taken_as_a_list(rir):
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, 1))
    rir.script.add(ok())
    rir.writeMultiData(coll, glob, {"processData": b"\x07"}, 0)
    assert rir.script.sent()[0][5:9] == bytes.fromhex("00 01 07 00")


def test_each_entry_reports_0_whatever_the_masters_result_byte(rir):
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, 1), (F.WRITE_PROCESS_DATA, 2), (F.WRITE_DIGITAL_OUTPUT, 0))
    rir.script.add(ok(4))
    assert rir.writeMultiData(coll, glob, {"processData": [b"\x01", b"\x02"], "digitalOutput": 1}, 1) == {
        "processData": [0, 0], "digitalOutput": 0}


def test_a_read_entry_in_a_write_collection_writes_nothing(rir):
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, 1), (F.READ_PROCESS_DATA, 2))
    with pytest.raises(Tessaly.NotImplementedYet):
        rir.writeMultiData(coll, glob, {"processData": [b"\x01"]}, 0)
    assert rir.script.requests == []


@pytest.mark.parametrize("coll_of, glob, values, records", [
    # fewer values than ports: the last value goes to the ports beyond
    (lambda r: prepare(r, (F.WRITE_PROCESS_DATA, [1, 2]))[0], ({1, 2}, set(), set()), {"processData": [b"\x01"]},
     "00 01 01 01 01 00  00 00 00 00"),
    # an empty value is written as an empty record
    (lambda r: prepare(r, (F.WRITE_PROCESS_DATA, 1))[0], ({1}, set(), set()), {"processData": b""},
     "00 00 00 00  00 00 00 00"),
    # the global collection names the ports: here only a digital output no entry names
    (lambda r: [], (set(), set(), {1}), {"digitalOutput": 1}, "00 00 00 00  00 01 01 00 00"),
    # a port of the global set that no entry names takes the value after the entries' values
    (lambda r: prepare(r, (F.WRITE_PROCESS_DATA, 2))[0], ({0, 2}, set(), set()), {"processData": [b"\x22", b"\x00"]},
     "01 00 00 01 22 00  00 00 00 00"),
], ids=["fewer values", "empty value", "global set only", "unnamed port of the set"])
def test_the_global_collection_decides_which_ports_are_written(rir, coll_of, glob, values, records):
    coll = coll_of(rir)
    rir.script.add(ok())
    rir.writeMultiData(coll, glob, values, 0)
    assert rir.script.sent() == [frame(0x0B, 0xFF, bytes.fromhex(records))]


def test_an_entry_port_outside_the_global_collection_is_not_written(rir):
    coll, _ = prepare(rir, (F.WRITE_PROCESS_DATA, 3), (F.WRITE_PROCESS_DATA, 1))
    rir.script.add(ok())
    rir.writeMultiData(coll, ({1}, set(), set()), {"processData": [b"\x33", b"\x11"]}, 0)
    assert rir.script.sent()[0][5:] == bytes.fromhex("00 01 11 00 00  00 00 00 00")


def test_a_device_entry_without_value_writes_nothing(rir):
    coll, glob = prepare(rir, (F.WRITE_PROCESS_DATA, 2), (F.WRITE_PROCESS_DATA | F.DEVICE, Device(1)))
    with pytest.raises(IndexError, match="No process data value at position 1 for the device on port 1") as info:
        rir.writeMultiData(coll, glob, {"processData": [b"\x01"]}, 0)
    assert isinstance(info.value, Tessaly.DriverException) and rir.script.requests == []


def test_capabilities():
    assert corvane.RirMasterDriver.multiDataCapabilities() == (
        CAPS.READ_PROCESSDATA, CAPS.READ_DIGITAL_INPUT, CAPS.WRITE_PROCESSDATA, CAPS.WRITE_DIGITAL_OUTPUT, CAPS.MULTI_PORT)


def test_reading_a_port_that_was_not_prepared(rir):
    _, glob = prepare(rir, (F.READ_PROCESS_DATA, [0]))
    rir.script.add(frame(0x0A, 0xFF, ALL_IN))
    with pytest.raises(IndexError, match="Port 3 was not prepared") as info:  # the tables index by port
        rir.readMultiData([(F.READ_PROCESS_DATA, [], 3)], glob)
    assert isinstance(info.value, Tessaly.DriverException)
