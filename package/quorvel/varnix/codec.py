"""Bit-exact coding of IODD data types (IO-Link: big-endian, records placed by bit offset from the LSB).

A type is a plain dict (the simulator reads these keys): "type", "bitLen", and as the type needs
"singleValues" {value: name}, "valueRanges" [(low, high, name)], "fixedLength", "encoding",
"record" {item name: item} (items add "name", "subIdx", "bitOffs", optionally "rw"), "array"
(element type with "count"). Values travel as bitstring.BitArray; bit 0 is the MSB of the first byte.
"""
import datetime
import math
import struct

from bitstring import BitArray

from quorvel.varnix import errors

SIMPLE_TYPES = ("BooleanT", "UIntegerT", "IntegerT", "Float32T", "StringT", "OctetStringT", "TimeT", "TimeSpanT")
_NTP_EPOCH = datetime.datetime(1900, 1, 1, tzinfo=datetime.timezone.utc)


# A bit array from octets: the class method of bitstring 5, the constructor before it.
_newBits = getattr(BitArray, "from_bytes", BitArray)
# Made once per distinct content: copying a bit array costs half of making one from octets.
_bitsByOctets = {}
_BITS_KEPT = 512


def fromBytes(raw):
    """A new BitArray holding the octets `raw`."""
    kept = _bitsByOctets.get(raw)
    if kept is None:
        if len(_bitsByOctets) >= _BITS_KEPT:
            _bitsByOctets.clear()
        kept = _bitsByOctets[raw] = _newBits(raw)
    return kept.__copy__()


_newObject = object.__new__


class _BitsBytes:
    """`bytes` of an OctetBits whose bits are made: read from them. Until then the octets the bits are
    made of stand in the instance's own dict under the same name and answer first."""

    def __get__(self, bits, owner=None):
        if bits is None:
            return self
        return BitArray.bytes.fget(bits)


class OctetBits(BitArray):
    """A bit array of whole octets whose bits are made on first use. Until then `bytes` answers from
    the octets it was made of: the ISDU data a simulated read answers is taken as bytes far more often
    than it is looked at bit by bit, and making the bits is most of what such a read costs. Any use
    of the bits (and every change) goes through the bit store, which drops the octets when it is made,
    so they can never go stale."""

    _store = None  # the bit store once made
    bytes = _BitsBytes()

    @classmethod
    def of(cls, octets):
        bits = _newObject(cls)
        bits.__dict__["bytes"] = octets
        return bits

    @property
    def _bitstore(self):
        store = self._store
        if store is None:
            store = _newBits(self.__dict__.pop("bytes", b""))._bitstore
            self.__dict__["_store"] = store
        return store

    @_bitstore.setter
    def _bitstore(self, store):
        self.__dict__.pop("bytes", None)
        self.__dict__["_store"] = store

    def __setattr__(self, name, value):
        if name == "bytes":
            self._bitstore  # made first: the octets in the instance's dict go
            BitArray.bytes.fset(self, value)
            return
        BitArray.__setattr__(self, name, value)


def snapshot(value):
    """A copy of a value that a later change of the caller's object cannot reach, for comparing the
    value with a later one; None for a value of a kind not kept."""
    if value is None or isinstance(value, (bool, int, float, str, bytes, datetime.datetime, datetime.timedelta)):
        return value
    if isinstance(value, bytearray):
        return bytes(value)
    if isinstance(value, (dict, list, tuple)):
        items = value.items() if isinstance(value, dict) else enumerate(value)
        kept = {}
        for key, item in items:
            copied = snapshot(item)
            if copied is None and item is not None:
                return None
            kept[key] = copied
        return kept if isinstance(value, dict) else type(value)(kept.values())
    return None


def zeros(n):
    """n zero bits (the form works with bitstring 4 and 5)."""
    return BitArray(uint=0, length=n) if n > 0 else BitArray()


def toBits(data):
    """Bytes-like data or a bit array as a new BitArray."""
    if isinstance(data, BitArray):
        return BitArray(data)
    return BitArray(bytes(data))


def byteAligned(bits):
    """The bits right-aligned in whole bytes (zero bits in front), as IO-Link sends a short element."""
    pad = (-len(bits)) % 8
    return zeros(pad) + bits if pad else BitArray(bits)


def elementSlice(total, bitOffs, bitLen):
    """Start and end (exclusive) of an element inside a value of `total` bits."""
    return total - bitOffs - bitLen, total - bitOffs


def arrayOffset(count, bitLen, subIdx):
    """Bit offset of array element `subIdx` (1 = the leftmost element)."""
    return (count - subIdx) * bitLen


def itemBySubIdx(desc, subIdx):
    """The record item with sub-index `subIdx`, or None."""
    for item in desc["record"].values():
        if item["subIdx"] == subIdx:
            return item
    return None


def elementType(desc, subIdx):
    """(element type, bit offset) of sub-index `subIdx` of a record or array, or (None, None)."""
    if desc["type"] == "RecordT":
        item = itemBySubIdx(desc, subIdx)
        return (item, item["bitOffs"]) if item else (None, None)
    if desc["type"] == "ArrayT":
        elem = desc["array"]
        if 1 <= subIdx <= elem["count"]:
            return elem, arrayOffset(elem["count"], elem["bitLen"], subIdx)
    return None, None


# ---------------------------------------------------------------- decoding


def decode(desc, bits, named=False):
    """The value of `bits` as type `desc`; with `named`, single values are given by their name."""
    t = desc["type"]
    if t == "RecordT":
        return _decodeRecord(desc, bits, named)
    if t == "ArrayT":
        return _decodeArray(desc, bits, named)
    if t in ("StringT", "OctetStringT"):
        bits = _fitVariable(desc, bits)
    else:
        bits = _fitFixed(desc, bits)
    value = _DECODERS[t](desc, bits)
    if named:
        name = desc.get("singleValues", {}).get(value)
        if name is not None:
            return name
    return value


def _fitFixed(desc, bits):
    n = desc["bitLen"]
    if len(bits) < n:
        raise errors.varnix("%s data too short: %d bits, %d expected" % (desc["type"], len(bits), n))
    return bits[len(bits) - n :]


def _fitVariable(desc, bits):
    if len(bits) % 8:
        raise errors.varnix("%s data is not a whole number of bytes" % desc["type"])
    return bits[: desc["bitLen"]]


def _decodeRecord(desc, bits, named):
    total = desc["bitLen"]
    if len(bits) != total:
        raise errors.varnix("record data has %d bits, %d expected" % (len(bits), total))
    out = {}
    for name, item in desc["record"].items():
        start, end = elementSlice(total, item["bitOffs"], item["bitLen"])
        out[name] = decode(item, bits[start:end], named)
    return out


def _decodeArray(desc, bits, named):
    elem = desc["array"]
    n = elem["bitLen"]
    if len(bits) != desc["bitLen"]:
        raise errors.varnix("array data has %d bits, %d expected" % (len(bits), desc["bitLen"]))
    return [decode(elem, bits[i * n : (i + 1) * n], named) for i in range(elem["count"])]


def _decodeString(desc, bits):
    raw = bits.bytes.rstrip(b"\x00")
    return raw.decode("ascii" if desc.get("encoding") == "US-ASCII" else "utf-8", errors="replace")


def _decodeTime(desc, bits):
    seconds, fraction = bits[:32].uint, bits[32:].uint
    return _NTP_EPOCH + datetime.timedelta(seconds=seconds + fraction / 2**32)


def _decodeTimeSpan(desc, bits):
    return datetime.timedelta(seconds=bits.int / 2**32)


_DECODERS = {
    "BooleanT": lambda d, b: bool(b.uint),
    "UIntegerT": lambda d, b: b.uint,
    "IntegerT": lambda d, b: b.int,
    "Float32T": lambda d, b: b.float,
    "StringT": _decodeString,
    "OctetStringT": lambda d, b: b.bytes,
    "TimeT": _decodeTime,
    "TimeSpanT": _decodeTimeSpan,
}


# ---------------------------------------------------------------- encoding


def encode(desc, value):
    """`value` as the bits of type `desc` (exact length; strings and octet strings padded with zeros)."""
    t = desc["type"]
    if t == "RecordT":
        return _encodeRecord(desc, value)
    if t == "ArrayT":
        return _encodeArray(desc, value)
    if t not in _ENCODERS:
        raise errors.varnix("Unsupported data type: %s" % t)
    return _ENCODERS[t](desc, fromName(desc, value))


def fromName(desc, value):
    """The value behind a single-value name (as given, or case-insensitively); other values unchanged."""
    if isinstance(value, str) and desc["type"] not in ("StringT", "OctetStringT"):
        for v, name in desc.get("singleValues", {}).items():
            if name == value or name.lower() == value.lower():
                return v
    return value


def _encodeRecord(desc, value):
    if not isinstance(value, dict):
        raise errors.varnix("Record value must be a dict, not %s" % type(value).__name__)
    bits = zeros(desc["bitLen"])
    items = desc["record"]
    unknown = [k for k in value if recordItem(desc, k) is None]
    if unknown:
        raise errors.varnix("Unknown record item(s): %s" % ", ".join(map(str, unknown)))
    given = {recordItem(desc, k)["name"]: v for k, v in value.items()}
    for name, item in items.items():
        v = given[name] if name in given else zeroValue(item)
        start, end = elementSlice(desc["bitLen"], item["bitOffs"], item["bitLen"])
        bits[start:end] = encode(item, v)
    return bits


def recordItem(desc, key):
    """The record item named `key` (name, MATLAB-safe name or sub-index), or None."""
    items = desc["record"]
    if key in items:
        return items[key]
    if isinstance(key, int) and not isinstance(key, bool):
        return itemBySubIdx(desc, key)
    return None


def _encodeArray(desc, value):
    elem = desc["array"]
    if isinstance(value, (str, bytes, bytearray)) or not hasattr(value, "__len__"):
        raise errors.varnix("Array value must be a list of %d elements" % elem["count"])
    if len(value) != elem["count"]:
        raise errors.varnix("Array value has %d elements, %d expected" % (len(value), elem["count"]))
    bits = BitArray()
    for v in value:
        bits.append(encode(elem, v))
    return bits


def _boolOf(value):
    if isinstance(value, str):
        low = value.strip().lower()
        if low not in ("true", "false", "1", "0"):
            raise errors.varnix("Invalid boolean value: %r" % value)
        return low in ("true", "1")
    if not isinstance(value, (bool, int)):
        raise errors.varnix("Invalid boolean value: %r" % (value,))
    return bool(value)


def _encodeBool(desc, value):
    return BitArray(uint=1 if _boolOf(value) else 0, length=1)


def _toInt(value):
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        return value
    if isinstance(value, float) and value.is_integer():
        return int(value)
    if isinstance(value, str):
        try:
            return int(value.strip(), 0)
        except ValueError:
            pass
    raise errors.varnix("Invalid integer value: %r" % (value,))


def _uintOf(desc, value):
    v, n = value if type(value) is int else _toInt(value), desc["bitLen"]
    if not 0 <= v < (1 << n):
        raise errors.outOfRange("Value %d does not fit into %d bits unsigned" % (v, n))
    return v


def _intOf(desc, value):
    v, n = value if type(value) is int else _toInt(value), desc["bitLen"]
    if not -(1 << (n - 1)) <= v < (1 << (n - 1)):
        raise errors.outOfRange("Value %d does not fit into %d bits signed" % (v, n))
    return v


def _encodeUInt(desc, value):
    return BitArray(uint=_uintOf(desc, value), length=desc["bitLen"])


def _encodeInt(desc, value):
    return BitArray(int=_intOf(desc, value), length=desc["bitLen"])


def _encodeFloat(desc, value):
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise errors.varnix("Invalid float value: %r" % (value,)) from None
    if math.isfinite(v) and abs(v) > 3.4028234663852886e38:
        raise errors.outOfRange("Value %r does not fit into a 32-bit float" % (value,))
    return BitArray(struct.pack(">f", v))


def _padded(desc, raw):
    size = desc["fixedLength"]
    if len(raw) > size:
        raise errors.lengthOverrun("%s value has %d bytes, at most %d allowed" % (desc["type"], len(raw), size))
    return BitArray(bytes(raw) + b"\x00" * (size - len(raw)))


def _encodeString(desc, value):
    if isinstance(value, (bytes, bytearray)):
        raw = bytes(value)
    elif isinstance(value, str):
        raw = value.encode("ascii" if desc.get("encoding") == "US-ASCII" else "utf-8")
    else:
        raise errors.varnix("Invalid string value: %r" % (value,))
    return _padded(desc, raw)


def parseOctets(text):
    """Octet text as IODDs write it ("0x01,0x02" or "01 02"), as bytes."""
    parts = [p for p in text.replace(",", " ").split() if p]
    try:
        return bytes(int(p, 16) for p in parts)
    except ValueError:
        raise errors.varnix("Invalid octet string: %r" % text) from None


def _encodeOctets(desc, value):
    if isinstance(value, str):
        raw = parseOctets(value)
    elif isinstance(value, (bytes, bytearray, memoryview)):
        raw = bytes(value)
    elif isinstance(value, (list, tuple)):
        try:
            raw = bytes(value)
        except (TypeError, ValueError):
            raise errors.varnix("Invalid octet string value: %r" % (value,)) from None
    else:
        raise errors.varnix("Invalid octet string value: %r" % (value,))
    return _padded(desc, raw)


def _encodeTime(desc, value):
    if not isinstance(value, datetime.datetime):
        raise errors.varnix("TimeT value must be a datetime, not %s" % type(value).__name__)
    if value.tzinfo is None:
        value = value.replace(tzinfo=datetime.timezone.utc)
    ticks = round((value - _NTP_EPOCH).total_seconds() * 2**32)
    if not 0 <= ticks < 2**64:
        raise errors.outOfRange("Time %s out of range" % value)
    return BitArray(uint=ticks, length=64)


def _encodeTimeSpan(desc, value):
    if isinstance(value, datetime.timedelta):
        value = value.total_seconds()
    ticks = round(float(value) * 2**32)
    if not -(2**63) <= ticks < 2**63:
        raise errors.outOfRange("Time span %s out of range" % value)
    return BitArray(int=ticks, length=64)


def alignedNumber(desc, value):
    """(octets, value as it decodes back) of a boolean or integer type: the octets of
    byteAligned(encode(desc, value)), made without bit arrays, which cost far more than the coding
    itself (every simulated read of a default comes here). None for the other types."""
    t = desc["type"]
    if t == "BooleanT":
        v = _boolOf(fromName(desc, value) if isinstance(value, str) else value)
        return (b"\x01" if v else b"\x00"), v
    if t not in ("UIntegerT", "IntegerT") or desc["bitLen"] <= 0:
        return None
    if isinstance(value, str):
        value = fromName(desc, value)
    n = desc["bitLen"]
    if t == "UIntegerT":
        v = int(_uintOf(desc, value))
        return v.to_bytes((n + 7) // 8, "big"), v
    v = int(_intOf(desc, value))
    return (v & ((1 << n) - 1)).to_bytes((n + 7) // 8, "big"), v


_ENCODERS = {
    "BooleanT": _encodeBool,
    "UIntegerT": _encodeUInt,
    "IntegerT": _encodeInt,
    "Float32T": _encodeFloat,
    "StringT": _encodeString,
    "OctetStringT": _encodeOctets,
    "TimeT": _encodeTime,
    "TimeSpanT": _encodeTimeSpan,
}


# ---------------------------------------------------------------- values


def zeroValue(desc):
    """The all-zero value of a type."""
    t = desc["type"]
    if t == "RecordT":
        return {name: zeroValue(item) for name, item in desc["record"].items()}
    if t == "ArrayT":
        return [zeroValue(desc["array"]) for _ in range(desc["array"]["count"])]
    return decode(desc, zeros(desc["bitLen"]))


def startValue(desc):
    """The value a variable without default starts at: zero where the type allows it, else its first
    single value, else the lower bound of its first range (record items and array elements each)."""
    t = desc["type"]
    if t == "RecordT":
        return {name: startValue(item) for name, item in desc["record"].items()}
    if t == "ArrayT":
        return [startValue(desc["array"]) for _ in range(desc["array"]["count"])]
    zero = zeroValue(desc)
    if isAllowed(desc, zero):
        return zero
    singles = desc.get("singleValues") or {}
    return next(iter(singles)) if singles else desc["valueRanges"][0][0]


def parseText(desc, text):
    """A default or single value as the IODD writes it, as a Python value of the type."""
    t = desc["type"]
    if text is None:  # the attribute that holds it is missing
        raise errors.varnix("No %s value given" % t)
    try:
        if t == "BooleanT":
            low = text.strip().lower()
            if low not in ("true", "false", "1", "0"):
                raise ValueError(text)
            return low in ("true", "1")
        if t in ("UIntegerT", "IntegerT"):
            return int(text.strip(), 0)
        if t == "Float32T":
            return float(text)
        if t == "StringT":
            return text
        if t == "OctetStringT":
            return parseOctets(text)
        if t == "TimeSpanT":
            return datetime.timedelta(seconds=float(text))
    except ValueError:
        raise errors.varnix("Invalid %s value: %r" % (t, text)) from None
    raise errors.varnix("No text form for %s values" % t)


def checkAllowed(desc, value):
    """Raises the 'out of range' error when `value` is not among the type's single values and ranges."""
    t = desc["type"]
    if t == "RecordT":
        for name, v in value.items():
            checkAllowed(desc["record"][name], v)
        return
    if t == "ArrayT":
        for v in value:
            checkAllowed(desc["array"], v)
        return
    if not isAllowed(desc, value):
        raise errors.outOfRange("Value %r not allowed" % (value,))


def isAllowed(desc, value):
    """Whether a simple type allows `value`: any value without single values and ranges (and for
    commands), else one of its single values or a value inside one of its ranges."""
    singles, ranges = desc.get("singleValues") or {}, desc.get("valueRanges") or []
    if desc.get("commands") or (not singles and not ranges):
        return True
    return value in singles or any(lo <= value <= hi for lo, hi, _ in ranges)


def allowedValues(desc, maxRange=1024):
    """The listed values of a type: single values, then the values of short ranges."""
    values = list((desc.get("singleValues") or {}).keys())
    for lo, hi, _ in desc.get("valueRanges") or []:
        if isinstance(lo, int) and hi - lo < maxRange:
            values.extend(v for v in range(lo, hi + 1) if v not in values)
    return values
