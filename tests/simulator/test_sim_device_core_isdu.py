"""ISDU read and write of a simulated device core over a description with simple, string, record (with
and without sub-index access) and array variables: access rights, elements, defaults, length and
value checks, block-parameter buffering, command side effects and write callbacks.

Indexes of the test description: 64 Int16 (-200..1000, default 500), 66 the process-data layout
selector, 67 a 32-bit record (items: 1 bool, 2 depth 7 bits 1..100, 3 time 16 bits, 4 read-only
count), 69 a 16-byte string, 70 an array of four Int16, 71 read-only, 72 write-only, 80 a record
without sub-index access, 81 a 16-bit record with a 3-bit item at offset 0 and a write-only item,
82 two nibbles, 83 eight bools, 84 four bytes, 85 a record with a 4-byte string item.
"""
import pytest

from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from sim_device_core_support import attach, description, device_standins, make_core  # noqa: F401


@pytest.fixture
def core(make_core):
    return make_core()


def receiveCount(core):
    return core.stat.receiveDuration.count or 0


def ioLinkError(call, name, code):
    with pytest.raises(Tessaly.IOLinkException) as info:
        call()
    assert (info.value.message, info.value.code) == (name, code)
    return info.value


INDEX_NA = ("Index not available", 0x8011)
SUBINDEX_NA = ("Subindex not available", 0x8012)
DENIED = ("Access denied", 0x8023)
OVERRUN = ("Parameter length overrun", 0x8033)
UNDERRUN = ("Parameter length underrun", 0x8034)

# --------------------------------------------------------------------------------------------- read


@pytest.mark.parametrize(
    "index, subIdx, stored, expected",
    [
        (64, 0, None, b"\x01\xf4"),  # the IODD default
        (64, 0, b"\x00\x2a", b"\x00\x2a"),
        (69, 0, None, b"lab" + bytes(13)),
        (67, 0, None, b"\x88\x00\xfa\x00"),
        (67, 2, None, b"\x08"),  # an item's default, right-aligned
        (67, 2, b"\x8a\x00\x00\x00", b"\x0a"),
        (67, 3, b"\x00\x12\x34\x00", b"\x12\x34"),
        (70, 1, None, b"\xff\x9c"),
        (81, 1, b"\x12\x34", b"\x04"),  # 3 bits of the low byte
        (82, 1, b"\xab", b"\x0a"),
        (82, 2, b"\xab", b"\x0b"),
        (83, 1, b"\x80", b"\x01"),
        (83, 2, b"\x80", b"\x00"),
        (84, 1, b"\x01\x02\x03\x04", b"\x01"),
        (84, 4, b"\x01\x02\x03\x04", b"\x04"),
    ],
)
def test_read_values_and_elements(core, index, subIdx, stored, expected):
    if stored is not None:
        core.data[index] = stored
    assert core.read(index, subIdx) == expected


def test_read_counts_a_duration_per_read(core):
    before = receiveCount(core)
    core.read(64)
    core.read(67, 3)
    assert receiveCount(core) == before + 2
    with pytest.raises(Tessaly.IOLinkException):
        core.read(300)
    assert receiveCount(core) == before + 2


@pytest.mark.parametrize(
    "index, subIdx, check, error",
    [
        (300, 0, True, INDEX_NA),
        (300, 0, False, INDEX_NA),
        (64, 1, True, SUBINDEX_NA),  # a simple variable has no sub-indexes
        (80, 1, True, SUBINDEX_NA),  # a record without sub-index access
        (72, 0, True, DENIED),  # write-only
        (81, 2, True, DENIED),  # write-only item of a read-write record
        (3, 1, True, DENIED),  # the data-storage command
        (2, 0, True, DENIED),  # the system command
    ],
)
def test_read_refusals(core, index, subIdx, check, error):
    ioLinkError(lambda: core.read(index, subIdx, simAccessRightsCheck=check), *error)


def test_read_without_access_check(core):
    core.data[72] = b"\xde\xad\xbe\xef"
    core.data[81] = b"\x12\x34"
    assert core.read(72, simAccessRightsCheck=False) == b"\xde\xad\xbe\xef"
    assert core.read(81, 2, simAccessRightsCheck=False) == b"\x12"
    assert core.read(81) == b"\x12\x34"  # the whole record stays readable


def test_read_array_sub_index_beyond_the_elements(core):
    core.data[84] = b"\x01\x02\x03\x04"
    ioLinkError(lambda: core.read(84, 5), *SUBINDEX_NA)


def test_read_of_an_empty_index_follows_the_flags(core):
    core.readDefaultIfEmpty = core.readZeroIfEmpty = False
    assert core.read(64) is None
    core.readZeroIfEmpty = True
    assert core.read(64) == b"\x01\xf4"
    core.data[64] = b"\x00\x07"
    assert core.read(64) == b"\x00\x07"


def test_read_product_name_and_id_from_the_first_variant(core):
    name, productId = core.read(18), core.read(19)
    assert name.rstrip(b"\x00") == b"QDT-100 demo sensor" and len(name) == 64
    assert productId.rstrip(b"\x00") == b"QDT-100" and len(productId) == 64


@pytest.mark.parametrize(
    "supplied, subIdx, expected",
    [
        ({84: {1: b"\x07"}}, 0, b"\x07"),  # a map holding only sub-index 1 answers sub-index 0
        ({84: {1: b"\x07", 2: b"\x08"}}, 0, bytes(4)),  # no entry 0: the default
        ({84: {1: b"\x07", 2: b"\x08"}}, 2, b"\x08"),
        ({}, 0, bytes(4)),  # not the device's own data
        (b"\x0a\x0b\x0c\x0d", 3, b"\x0c"),  # a raw value of the whole variable
    ],
)
def test_read_supplied_data(core, supplied, subIdx, expected):
    core.data[84] = b"\x01\x02\x03\x04"
    assert core.read(84, subIdx, data=supplied) == expected


def test_read_of_index_3_refreshes_the_checksum_first(core, monkeypatch):
    calls = []
    monkeypatch.setattr(M.SimCore, "_updateDSchecksum", lambda self: calls.append(self), raising=False)
    core.read(3, 0)
    core.read(3, 4)
    assert calls == [core, core]
    core.read(3, 2)
    core.read(3, 5)
    assert len(calls) == 2


@pytest.mark.parametrize("blobId, expected", [(-1, b"\xff\xff"), (5, b"\x00\x05"), (-2, b"\xff\xfe"), (0, b"\x00\x00")])
def test_read_blob_id(core, blobId, expected):
    core._blobId = blobId
    core.data[49] = b"\x12\x34"
    assert core.read(0x31) == expected


def test_read_blob_id_without_blob_profile_is_an_ordinary_read(make_core):
    core = make_core(profiles="1 32768")
    core._blobId = 5
    assert core.read(0x31) == b"\x00\x00"


# --------------------------------------------------------------------------------------------- write


@pytest.mark.parametrize(
    "index, subIdx, stored, data, result",
    [
        (64, 0, None, b"\x00\x2a", b"\x00\x2a"),
        (69, 0, None, b"lab2", b"lab2" + bytes(12)),  # a string is padded with zero bytes
        (67, 3, b"\x88\x00\xfa\x00", b"\x01\x2c", b"\x88\x01\x2c\x00"),
        (67, 1, b"\x88\x00\xfa\x00", b"\x00", b"\x08\x00\xfa\x00"),
        (67, 2, b"\x88\x00\xfa\x00", b"\x64", b"\xe4\x00\xfa\x00"),
        (82, 1, b"\xab", b"\x0c", b"\xcb"),
        (83, 8, b"\x80", b"\x01", b"\x81"),
        (84, 2, b"\x01\x02\x03\x04", b"\x09", b"\x01\x09\x03\x04"),
        (70, 4, None, b"\x00\x05", bytes(6) + b"\x00\x05"),  # an empty index starts from zero bits
        (85, 1, b"wxyz\x07", b"ab", b"ab\x00\x00\x07"),  # a string item is padded too
        (82, 0, b"\xab", b"\x12", b"\x12"),  # a whole record without read-only items is replaced
    ],
)
def test_write_stores_the_whole_variable(core, index, subIdx, stored, data, result):
    if stored is not None:
        core.data[index] = stored
    assert core.write(index, subIdx, data) == 0
    assert core.data[index] == result
    assert core.read(index) == result


@pytest.mark.parametrize("check", [True, False])
def test_whole_record_write_without_writable_item_restrictions_replaces_the_record(core, check):
    # index 67 restricts only its count item, to read-only: the given bytes are the record
    core.data[67] = b"\x88\x00\xfa\x05"
    assert core.write(67, 0, b"\x81\x00\x64\xff", simAccessRightsCheck=check) == 0
    assert core.data[67] == b"\x81\x00\x64\xff"


@pytest.mark.parametrize("check", [True, False])
def test_whole_record_write_merges_only_items_with_a_writable_restriction(core, check):
    # index 81: item 1 (3 bits at offset 0) has no restriction, item 2 (the high byte) is write-only
    core.data[81] = b"\x12\x34"
    assert core.write(81, 0, b"\xab\xcd", simAccessRightsCheck=check) == 0
    assert core.data[81] == b"\xab\x34"


@pytest.mark.parametrize("stored, zeroIfEmpty, data, error", [
    (b"\x12\x34", False, b"\xab", UNDERRUN),
    (b"\x12\x34", False, b"\xab\xcd\xef", OVERRUN),
    (None, True, b"\xab", UNDERRUN),
    # the items are merged into the stored value before the length is checked: nothing stored, nothing
    # to merge into
    (None, False, b"\xab", None),
    (None, False, b"\xab\xcd\xef", None),
])
def test_whole_record_write_of_a_wrong_length(core, stored, zeroIfEmpty, data, error):
    if stored is not None:
        core.data[81] = stored
    core.readZeroIfEmpty = zeroIfEmpty
    if error is None:
        with pytest.raises(Tessaly.DriverException, match="^Cannot write sub index of empty record or array$"):
            core.write(81, 0, data)
    else:
        ioLinkError(lambda: core.write(81, 0, data), *error)
    assert core.data.get(81) == stored


def test_whole_record_write_into_an_empty_index(core):
    core.write(81, 0, b"\xab\xcd")
    assert core.data[81] == b"\xab\x00"
    del core.data[81]
    core.readZeroIfEmpty = False
    with pytest.raises(Tessaly.DriverException, match="Cannot write sub index of empty record or array"):
        core.write(81, 0, b"\xab\xcd")
    assert 81 not in core.data
    # a record replaced whole needs nothing stored
    core.write(67, 0, b"\x81\x00\x64\xff")
    assert core.data[67] == b"\x81\x00\x64\xff"


def test_element_write_into_an_empty_index(core):
    core.write(84, 3, b"\x07")
    assert core.data[84] == b"\x00\x00\x07\x00"
    core.readZeroIfEmpty = False
    with pytest.raises(Tessaly.DriverException, match="^Cannot write sub index of empty record or array$"):
        core.write(83, 1, b"\x01")
    assert 83 not in core.data
    core.write(84, 1, b"\x05")  # a stored value is the base
    assert core.data[84] == b"\x05\x00\x07\x00"


@pytest.mark.parametrize(
    "index, subIdx, data, kwargs, error",
    [
        (300, 0, b"\x00", {"simAccessRightsCheck": False, "simWriteValueCheck": False}, INDEX_NA),
        (64, 1, b"\x00", {}, SUBINDEX_NA),
        (80, 1, b"\x00", {}, SUBINDEX_NA),  # no sub-index access
        (67, 9, b"\x00", {}, SUBINDEX_NA),
        (84, 5, b"\x00", {}, SUBINDEX_NA),
        (71, 0, b"\x00\x00\x00\x01", {}, DENIED),  # read-only
        (67, 4, b"\x01", {}, DENIED),  # read-only item
        (64, 0, b"\x01", {}, UNDERRUN),
        (64, 0, b"\x00\x01\x02", {}, OVERRUN),
        (69, 0, b"x" * 17, {}, OVERRUN),
        (67, 3, b"\x01", {}, UNDERRUN),
        (67, 3, b"\x00\x01\x02", {}, OVERRUN),
        (67, 0, b"\x00\x01\x02", {}, UNDERRUN),
        (64, 0, b"\x07\xd0", {}, ("Value 2000 not allowed", 0x8030)),  # -200..1000: the caller object refuses
        (67, 2, b"\x00", {}, ("Value 0 not allowed", 0x8030)),  # depth 1..100
    ],
)
def test_write_refusals_store_nothing(core, index, subIdx, data, kwargs, error):
    core.data[67] = b"\x88\x00\xfa\x00"
    core.data[84] = b"\x01\x02\x03\x04"
    calls = []
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    before = dict(core.data), receiveCount(core)
    ioLinkError(lambda: core.write(index, subIdx, data, **kwargs), *error)
    assert (dict(core.data), receiveCount(core)) == before
    assert calls == []


def test_array_element_beyond_the_count_when_the_description_lets_it_through(core, monkeypatch):
    real = core.iodd._getVariableEx

    def lenient(index, subIdx=0, raiseErr=False):
        var, sub, known, mode = real(index, 1, raiseErr)
        return var, sub, subIdx, mode

    monkeypatch.setattr(core.iodd, "_getVariableEx", lenient)
    core.data[84] = b"\x01\x02\x03\x04"
    ioLinkError(lambda: core.write(84, 5, b"\x00"), *SUBINDEX_NA)


def test_write_without_checks(core):
    core.write(71, 0, b"\x00\x00\x00\x09", simAccessRightsCheck=False)
    core.write(67, 4, b"\x03", simAccessRightsCheck=False)
    core.write(64, 0, b"\x07\xd0", simWriteValueCheck=False)
    assert core.data[71] == b"\x00\x00\x00\x09"
    assert core.data[67][3] == 3
    assert core.data[64] == b"\x07\xd0"
    core.write(72, 0, b"\x01\x02\x03\x04")  # write-only is writable
    assert core.data[72] == b"\x01\x02\x03\x04"


def test_write_of_a_byte_array_stores_bytes(core):
    given = bytearray(b"\x00\x2a")
    core.write(64, 0, given)
    given[1] = 0
    assert core.data[64] == b"\x00\x2a" and type(core.data[64]) is bytes
    with pytest.raises(Tessaly.DriverException, match="ISDU write data must be bytes"):
        core.write(64, 0, "ab")


def test_write_of_none(core, monkeypatch):
    commands, calls = [], []
    monkeypatch.setattr(M.SimCore, "_execSysCmd", lambda self, cmd: commands.append(cmd), raising=False)
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    core.data[64] = b"\x00\x01"
    assert core.write(64, 0, None) == 0
    assert core.write(2, 0, None) == 0
    assert core.data[64] is None and core.data[2] is None
    assert commands == []
    assert calls == [("sim-m", 1, 64, 0, None), ("sim-m", 1, 2, 0, None)]


def test_write_counts_a_duration(core):
    before = receiveCount(core)
    core.write(64, 0, b"\x00\x01")
    assert receiveCount(core) == before + 1


# --------------------------------------------------------------------------------------------- block download


def test_block_download_buffers_writes(core, monkeypatch):
    commands = []
    monkeypatch.setattr(M.SimCore, "_execSysCmd", lambda self, cmd: commands.append(cmd), raising=False)
    calls = []
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    core._blockparamState = M.SimCore.ParamState.DOWNLOAD
    core.data[67] = b"\x88\x00\xfa\x00"
    core.write(64, 0, b"\x00\x2a")
    assert 64 not in core.data and core._blockWriteData[64] == b"\x00\x2a"
    # an element merges into the buffered value before the stored one
    core._blockWriteData[67] = b"\x80\x00\x01\x00"
    core.write(67, 3, b"\x00\x02")
    assert core._blockWriteData[67] == b"\x80\x00\x02\x00" and core.data[67] == b"\x88\x00\xfa\x00"
    # the system command is stored and executed at once
    core.write(2, 0, b"\x04")
    assert core.data[2] == b"\x04" and 2 not in core._blockWriteData
    assert commands == [4]
    assert [c[2:] for c in calls] == [(64, 0, b"\x00\x2a"), (67, 3, b"\x80\x00\x02\x00"), (2, 0, b"\x04")]


# --------------------------------------------------------------------------------------------- commands


def test_system_command_runs_after_the_store(core, monkeypatch):
    seen = []
    monkeypatch.setattr(M.SimCore, "_execSysCmd", lambda self, cmd: seen.append((cmd, self.data.get(2))), raising=False)
    assert core.write(2, 0, b"\x80") == 0
    assert seen == [(0x80, b"\x80")]
    assert type(seen[0][0]) is int


@pytest.mark.parametrize("previous", [None, b"\x82"])
def test_a_refused_system_command_stays_stored(core, monkeypatch, previous):
    def refuse(self, cmd):
        raise Tessaly.IOLinkException("Function not available", self.iodd)

    monkeypatch.setattr(M.SimCore, "_execSysCmd", refuse, raising=False)
    if previous is not None:
        core.data[2] = previous
    calls = []
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    before = receiveCount(core)
    ioLinkError(lambda: core.write(2, 0, b"\x55", simWriteValueCheck=False), "Function not available", 0x8035)
    assert core.data.get(2, "absent") == b"\x55"
    assert receiveCount(core) == before and calls == []


def test_data_storage_command(core, monkeypatch):
    seen = []
    monkeypatch.setattr(M.SimCore, "_execDsCmd", lambda self, cmd: seen.append(cmd), raising=False)
    core.write(3, 1, b"\x03")
    assert seen == [3]
    assert core.read(3, 1, simAccessRightsCheck=False) == b"\x03"


def test_a_refused_data_storage_command_stays_stored(core, monkeypatch):
    def refuse(self, cmd):
        raise Tessaly.IOLinkException("Function temporarily unavailable", self.iodd)

    monkeypatch.setattr(M.SimCore, "_execDsCmd", refuse, raising=False)
    core.write(3, 0, bytes(core.iodd._getSizeBytes(3)), simWriteValueCheck=False)
    before = core.data[3]
    ioLinkError(lambda: core.write(3, 1, b"\x02"), "Function temporarily unavailable", 0x8036)
    assert core.data[3] is not before and core.read(3, 1, simAccessRightsCheck=False) == b"\x02"


def test_process_data_selector(core, recording_logger):
    attach(core)
    core.iodd._logger = recording_logger
    assert core.iodd.getProcessDataSelection() is None
    core.write(66, 0, b"\x00")
    assert core.iodd.getProcessDataSelection() == "PD_Value"
    assert core.iodd._pdInLen == 16
    core.write(66, 0, b"\x05", simWriteValueCheck=False)
    assert core.data[66] == b"\x05"
    assert core.iodd.getProcessDataSelection() == "PD_Value"
    assert any("Simulator process data selection variable set to invalid value: 5" in line
               for line in recording_logger.lines)


# --------------------------------------------------------------------------------------------- callbacks


def test_callbacks_order_and_arguments(core):
    calls = []
    for key in [(67, 3), (67, 0), (-1, 0), (64, 0)]:
        core.setWriteCallback(*key, lambda *a, key=key: calls.append((key,) + a))
    core.data[67] = b"\x88\x00\xfa\x00"
    core.write(67, 3, b"\x01\x2c")
    assert calls == [
        ((67, 3), "sim-m", 1, 67, 3, b"\x88\x01\x2c\x00"),
        ((67, 0), "sim-m", 1, 67, 3, b"\x88\x01\x2c\x00"),
        ((-1, 0), "sim-m", 1, 67, 3, b"\x88\x01\x2c\x00"),
    ]
    calls.clear()
    core.write(67, 0, b"\x88\x00\x01\x00")
    assert [c[0] for c in calls] == [(67, 0), (-1, 0)]


def test_a_raising_callback_is_logged_and_ends_the_round(core, recording_logger):
    core.iodd._logger = recording_logger
    calls = []

    def broken(*args):
        raise RuntimeError("callback broke")

    core.setWriteCallback(64, 0, broken)
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    assert core.write(64, 0, b"\x00\x01") == 0
    assert core.data[64] == b"\x00\x01"
    assert calls == []
    assert any("Simulator write callback error: callback broke" in line for line in recording_logger.lines)


def test_set_write_callback(core):
    first, second = (lambda *a: None), (lambda *a: None)
    core.setWriteCallback(64, 0, None)  # nothing registered: nothing happens
    assert core._writeCallback == {}
    core.setWriteCallback(64, 0, first)
    core.setWriteCallback(64, 0, second)
    assert core._writeCallback == {(64, 0): second}
    core.setWriteCallback(64, 0, None)
    assert core._writeCallback == {}
    check = lambda data: True  # noqa: E731
    core.setBlockParamWriteCheckDataCallback(check)
    assert core._blockParamWriteCheckDataCallback is check
    core.setBlockParamWriteCheckDataCallback(None)
    assert core._blockParamWriteCheckDataCallback is None


def test_callbacks_of_a_device_without_master(make_core, recording_logger):
    # the master's address is read inside the callbacks' guard: without a master that fails, is logged,
    # and no callback runs; the write completes
    core = make_core(master=False)
    core.iodd._logger = recording_logger
    calls = []
    core.setWriteCallback(-1, 0, lambda *a: calls.append(a))
    assert core.write(64, 0, b"\x00\x01") == 0
    assert calls == [] and core.data[64] == b"\x00\x01"
    assert any("Simulator write callback error: 'NoneType' object has no attribute 'address'" in line
               for line in recording_logger.lines)


def test_element_write_into_a_value_held_per_sub_index(core):
    core.data[84] = {1: b"\x01"}
    with pytest.raises(Tessaly.DriverException, match="held per sub-index"):
        core.write(84, 2, b"\x02")
    assert core.data[84] == {1: b"\x01"}
    assert core.read(84, 1) == b"\x01"
