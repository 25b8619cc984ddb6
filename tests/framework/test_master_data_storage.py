"""IoddMasterDriver's data-storage content codec and getBoolValue, as callers in Python see them."""
import struct

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver

# (block, byte order of _decodeDS, index list, content)
VECTORS = [
    (b"", "big", [], {}),
    (b"\x00\x00\x10\x01\x02\xaa\xbb", "big", [], {}),
    (b"\x00\x10\x01\x02\xaa\xbb", "big", [(16, 1)], {16: {1: b"\xaa\xbb"}}),
    (b"\x00\x10\x01\x02\xaa\xbb", "little", [(4096, 1)], {4096: {1: b"\xaa\xbb"}}),
    (b"\x00\x40\x00\x00\x00\x41\x03\x01\x7f", "big", [(64, 0), (65, 3)], {64: {0: b""}, 65: {3: b"\x7f"}}),
    (b"\x00\x40\x02\x01\x01\x00\x40\x01\x01\x02\x00", "big", [(64, 2), (64, 1)], {64: {2: b"\x01", 1: b"\x02"}}),
]


@pytest.mark.parametrize("block, endian, indexList, dsdata", VECTORS)
def test_decode(block, endian, indexList, dsdata):
    got = M._decodeDS(block, endian)
    assert type(got) is tuple and got == (indexList, dsdata)
    assert all(type(pair) is tuple for pair in got[0])
    # insertion order of indexes and sub-indexes is the order of first appearance
    assert [(i, list(subs)) for i, subs in got[1].items()] == [(i, list(subs)) for i, subs in dsdata.items()]


@pytest.mark.parametrize("block, endian, indexList, dsdata", VECTORS)
def test_encode_of_the_decoded_forms_gives_the_block_up_to_its_end_mark(block, endian, indexList, dsdata):
    fmt = ">H" if endian == "big" else "<H"
    encoded = M._encodeDS(indexList, dsdata, fmt)
    assert type(encoded) is bytes and block.startswith(encoded)
    assert M._decodeDS(encoded, endian) == (indexList, dsdata)


def test_repeated_entry_keeps_both_pairs_and_the_last_data():
    block = b"\x00\x40\x01\x01\x01\x00\x40\x01\x01\x02"
    indexList, dsdata = M._decodeDS(block, "big")
    assert indexList == [(64, 1), (64, 1)] and dsdata == {64: {1: b"\x02"}}
    assert M._encodeDS([(64, 1), (64, 1)], {64: {1: b"\x09"}}, ">H") == b"\x00\x40\x01\x01\x09" * 2


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview])
def test_decoded_data_is_a_slice_of_the_input(kind):
    _, dsdata = M._decodeDS(kind(b"\x00\x10\x01\x02\xaa\xbb"), "big")
    data = dsdata[16][1]
    assert type(data) is kind and bytes(data) == b"\xaa\xbb"


@pytest.mark.parametrize("block, message, headCut", [
    (b"\x00\x10\x00\x09\x01\x02\x03\x04\x05\x06", "Data storage too short: 7/13 Bytes", False),
    # an entry head cut off by the end of the block: the index error of reading past the end, and the
    # system's own exception with it
    (b"\x00\x10\x00\x00\x07", "Data storage too short: 2/8 Bytes", True),  # a lone trailing nonzero byte
    (b"\x00\x10\x01", "Data storage too short: 0/4 Bytes", True),  # head cut off after the sub-index
])
def test_corrupt_block_is_refused(block, message, headCut):
    with pytest.raises(Tessaly.DriverException) as info:
        M._decodeDS(block, "big")
    assert info.value.message == message and info.value.code == -1
    assert isinstance(info.value, IndexError) is headCut


def test_byte_order_is_checked_only_when_there_is_a_block():
    assert M._decodeDS(b"", "middle") == ([], {})
    with pytest.raises(ValueError):
        M._decodeDS(b"\x00\x00", "middle")


def test_encode_keeps_only_the_listed_pairs_in_list_order():
    dsdata = {1: {0: b"a", 1: b"b"}, 2: {0: b"c"}}
    assert M._encodeDS(((2, 0), (1, 1)), dsdata, "<H") == b"\x02\x00\x00\x01c\x01\x00\x01\x01b"


def test_encode_length_limit():
    assert M._encodeDS([(64, 0)], {64: {0: b"\x01" * 255}}, ">H")[:4] == b"\x00\x40\x00\xff"
    with pytest.raises(struct.error):
        M._encodeDS([(64, 0)], {64: {0: b"\x01" * 256}}, ">H")


@pytest.mark.parametrize("indexList, dsdata, endian, error", [
    ([(1, 0)], {1: {0: b""}}, "big", struct.error),
    ([(1, 0)], {1: {0: b""}}, ">I", struct.error),
    ([(0x10000, 0)], {0x10000: {0: b""}}, ">H", struct.error),
    ([(1, 256)], {1: {256: b""}}, ">H", struct.error),
    ([(1, -1)], {1: {-1: b""}}, ">H", struct.error),
    ([(1, 0, 0)], {1: {0: b""}}, ">H", ValueError),
    ([(1,)], {1: {0: b""}}, ">H", ValueError),
    ([(1, 2)], {1: {0: b""}}, ">H", KeyError),
    ([(1, 0)], {1: {0: [1, 2]}}, ">H", TypeError),
    ([(1.5, 0)], {1.5: {0: b""}}, ">H", TypeError),
])
def test_encode_errors(indexList, dsdata, endian, error):
    with pytest.raises(error):
        M._encodeDS(indexList, dsdata, endian)


@pytest.mark.parametrize("value, expected", [
    (b"", False), (b"\x00\x00", False), (b"\x00\x01", True), (bytearray(b"\x80"), True),
    (0, False), (None, False), ("0", True), ("", False), (2, True),
])
def test_bool_value(value, expected):
    assert M.getBoolValue(value) is expected
