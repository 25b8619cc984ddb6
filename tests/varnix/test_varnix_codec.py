"""Bit-exact coding of IODD data types: one vector table drives encode, decode and the round trip."""
import datetime

import pytest
from bitstring import BitArray

from quorvel.base import Tessaly
from quorvel.varnix import codec
from quorvel.varnix.iodd import finishType


def simple(t, bitLen=None, **extra):
    d = dict(type=t, **extra)
    if bitLen is not None:
        d["bitLen"] = bitLen
    return finishType(d)


def record(bitLen, *items):
    return finishType(
        dict(type="RecordT", bitLen=bitLen, items=[dict(simple(t, n), name=name, subIdx=i + 1, bitOffs=off) for i, (name, t, n, off) in enumerate(items)])
    )


def array(count, elem):
    return finishType(dict(type="ArrayT", count=count, element=elem))


UTC = datetime.timezone.utc
VECTORS = [
    (simple("BooleanT"), True, "1"),
    (simple("UIntegerT", 8), 0xAB, "ab"),
    (simple("UIntegerT", 12), 0x123, "123"),
    (simple("IntegerT", 16), -2, "fffe"),
    (simple("IntegerT", 8), -128, "80"),
    (simple("Float32T"), 1.5, "3fc00000"),
    (simple("StringT", fixedLength=4, encoding="UTF-8"), "ab", "61620000"),
    (simple("StringT", fixedLength=3, encoding="UTF-8"), "°C", "c2b043"),
    (simple("OctetStringT", fixedLength=3), b"\x01\x02\x03", "010203"),
    (simple("TimeT"), datetime.datetime(1900, 1, 1, 0, 0, 1, 500000, tzinfo=UTC), "0000000180000000"),
    (simple("TimeSpanT"), datetime.timedelta(seconds=-1), "ffffffff00000000"),
    # record items sit at their bit offset counted from the least significant bit
    (record(16, ("hi", "UIntegerT", 4, 12), ("lo", "UIntegerT", 3, 0)), {"hi": 0xA, "lo": 5}, "a005"),
    (record(8, ("flag", "BooleanT", None, 7), ("n", "UIntegerT", 7, 0)), {"flag": True, "n": 3}, "83"),
    # array element 1 is the leftmost
    (array(4, simple("UIntegerT", 8)), [1, 2, 3, 4], "01020304"),
    (array(8, simple("BooleanT")), [True] + [False] * 7, "80"),
]


@pytest.mark.parametrize("desc, value, hexdata", VECTORS)
def test_vectors_encode_decode_and_round_trip(desc, value, hexdata):
    bits = codec.encode(desc, value)
    assert (len(bits), bits.uint) == (desc["bitLen"], int(hexdata, 16))
    assert codec.decode(desc, bits) == value


def test_record_items_cut_at_their_offsets():
    desc = record(16, ("a", "UIntegerT", 3, 0), ("b", "UIntegerT", 4, 4), ("c", "UIntegerT", 8, 8))
    assert codec.decode(desc, codec.toBits(b"\x12\x34")) == {"a": 4, "b": 3, "c": 0x12}


def test_string_decoding_stops_at_padding_and_short_strings_are_padded():
    desc = simple("StringT", fixedLength=8, encoding="UTF-8")
    assert codec.encode(desc, "lab").bytes == b"lab\x00\x00\x00\x00\x00"
    assert codec.decode(desc, codec.toBits(b"lab")) == "lab"


@pytest.mark.parametrize(
    "desc, value, code",
    [
        (simple("UIntegerT", 8), 256, 0x8030),
        (simple("UIntegerT", 8), -1, 0x8030),
        (simple("IntegerT", 8), 128, 0x8030),
        (simple("StringT", fixedLength=2, encoding="UTF-8"), "abc", 0x8033),
        (simple("OctetStringT", fixedLength=1), b"\x00\x01", 0x8033),
    ],
)
def test_values_that_do_not_fit_raise_the_device_error(desc, value, code):
    with pytest.raises(Tessaly.IOLinkException) as e:
        codec.encode(desc, value)
    assert e.value.code == code


@pytest.mark.parametrize(
    "desc, value",
    [
        (simple("UIntegerT", 8), "x"),
        (simple("BooleanT"), "maybe"),
        (simple("Float32T"), "warm"),
        (record(8, ("n", "UIntegerT", 8, 0)), {"m": 1}),
        (record(8, ("n", "UIntegerT", 8, 0)), 5),
        (array(2, simple("UIntegerT", 8)), [1]),
    ],
)
def test_values_of_the_wrong_shape_raise_varnix_exception(desc, value):
    with pytest.raises(Tessaly.VarnixException):
        codec.encode(desc, value)


def test_single_value_names_encode_and_decode():
    desc = simple("UIntegerT", 8, singleValues={0: "Off", 1: "On"})
    assert codec.encode(desc, "on").uint == 1
    assert codec.decode(desc, codec.encode(desc, 1), named=True) == "On"
    assert codec.decode(desc, codec.encode(desc, 7), named=True) == 7


def test_allowed_values_are_single_values_and_ranges():
    desc = simple("IntegerT", 16, singleValues={999: "special"}, valueRanges=[(-5, 5, None)])
    codec.checkAllowed(desc, -5)
    codec.checkAllowed(desc, 999)
    with pytest.raises(Tessaly.IOLinkException):
        codec.checkAllowed(desc, 6)
    assert codec.allowedValues(desc) == [999, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5]


def test_element_in_whole_bytes_is_right_aligned():
    assert codec.byteAligned(codec.encode(simple("UIntegerT", 3), 5)).bytes == b"\x05"


def test_decoding_too_short_data_raises():
    with pytest.raises(Tessaly.VarnixException):
        codec.decode(simple("UIntegerT", 16), codec.toBits(b"\x01"))


def _outcome(f):
    """What a call gives: ("ok", result) or ("raised", exception type, message, IO-Link code)."""
    try:
        return ("ok", f())
    except Exception as e:  # noqa: BLE001 (the exception itself is compared)
        return ("raised", type(e), str(e), getattr(e, "code", None))


NUMBER_CASES = [
    (simple("BooleanT"), value) for value in (True, False, 0, 1, 7, "true", " FALSE ", "1", "maybe", 1.0, None)
] + [
    (simple("UIntegerT", bitLen), value)
    for bitLen in (1, 3, 8, 12, 16, 32, 64)
    for value in (0, 1, 5, 255, 256, 4095, 4096, 2**32 - 1, 2**64 - 1, -1, True, 3.0, 2.5, "0x10", " 12 ", "x", None)
] + [
    (simple("IntegerT", bitLen), value)
    for bitLen in (2, 4, 8, 12, 16, 32, 64)
    for value in (0, 1, -1, -2, 7, -8, 127, -128, 2047, -2048, 2**31 - 1, -(2**31), -(2**63), 2**63, False, "-3", "y")
] + [
    (simple("UIntegerT", 8, singleValues={0: "Off", 200: "On"}), value) for value in ("On", "off", "Other", 200)
]


@pytest.mark.parametrize("desc, value", NUMBER_CASES)
def test_numbers_in_whole_octets_match_the_bit_array_coding(desc, value):
    def viaBits():
        bits = codec.encode(desc, value)
        return codec.byteAligned(bits).bytes, codec.decode(desc, bits)

    fast, slow = _outcome(lambda: codec.alignedNumber(desc, value)), _outcome(viaBits)
    assert fast == slow
    if fast[0] == "ok":
        assert type(fast[1][1]) is type(slow[1][1])


@pytest.mark.parametrize(
    "desc",
    [simple("Float32T"), simple("StringT", fixedLength=2, encoding="UTF-8"), simple("OctetStringT", fixedLength=1),
     record(8, ("n", "UIntegerT", 8, 0)), array(2, simple("UIntegerT", 8))],
)
def test_other_types_are_left_to_the_bit_array_coding(desc):
    assert codec.alignedNumber(desc, 1) is None


def test_bit_arrays_from_octets_are_new_objects_each_time():
    first = codec.fromBytes(b"\x01\xf4")
    assert isinstance(first, codec.BitArray) and first.bytes == b"\x01\xf4"
    first.append(codec.zeros(8))
    first.set(1, 0)
    again = codec.fromBytes(b"\x01\xf4")
    assert again is not first and again.bytes == b"\x01\xf4"
    # many different contents: every answer still holds its own octets
    raws = [n.to_bytes(2, "big") for n in range(2000)]
    assert [codec.fromBytes(r).bytes for r in raws] == raws
    assert codec.fromBytes(b"").bytes == b""


def test_octet_bits_answer_bytes_until_their_bits_are_used_and_then_follow_them():
    bits = codec.OctetBits.of(b"\x01\xf4")
    assert isinstance(bits, BitArray) and bits.bytes == b"\x01\xf4"
    assert (len(bits), bits.hex, bits.uint, bits == BitArray(b"\x01\xf4")) == (16, "01f4", 500, True)
    bits.append("0x00")
    assert bits.bytes == b"\x01\xf4\x00" and bits.hex == "01f400"
    copy = BitArray(bits)
    bits[0] = 1
    assert copy.bytes == b"\x01\xf4\x00" and bits.bytes == b"\x81\xf4\x00"
    other = codec.OctetBits.of(b"\xff")
    other.bytes = b"\x00\x01"
    assert other.bytes == b"\x00\x01" and other.uint == 1
