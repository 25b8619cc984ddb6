"""Corvane's static IO-Link codings and the page-1 decoder, as Python sees them."""
import pytest
from iolink_stubs import PAGE1, page1

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

C = fw.Corvane


# ------------------------------------------------------------------ process-data length


@pytest.mark.parametrize(
    "octet, isPdIn, expected, bits",
    [
        (0x00, False, {"Type": "none", "Byte Length": 0}, 0),
        (0x40, True, {"Type": "none", "Byte Length": 0, "SIO Supported": True}, 0),
        (0x10, False, {"Type": "16 bits", "Byte Length": 2}, 16),
        (0x30, True, {"Type": "16 bits", "Byte Length": 2, "SIO Supported": False}, 16),
        (0x11, False, {"Type": "17 bits", "Byte Length": 3}, 17),
        (0x80, False, {"Type": "1 octets", "Byte Length": 1}, 8),
        (0x9F, False, {"Type": "32 octets", "Byte Length": 32}, 256),
        (0xC3, True, {"Type": "4 octets", "Byte Length": 4, "SIO Supported": True}, 32),
        (0xC3, False, {"Type": "4 octets", "Byte Length": 4}, 32),
    ],
)
def test_pd_length_is_decoded_into_a_dict_and_the_bit_length(octet, isPdIn, expected, bits):
    d, b = C.parsePdLength(octet, isPdIn)
    assert (d, b) == (expected, bits)
    assert list(d) == list(expected)  # key order shows when the page is printed
    assert type(b) is int


@pytest.mark.parametrize(
    "bits, sio, octet",
    [(0, True, 0), (None, True, 0), ("", False, 0), (8, False, 0x08), (16, True, 0x50), (17, False, 0x82),
     (24, False, 0x82), (32, True, 0xC3), (256, False, 0x9F)],
)
def test_pd_length_encoding(bits, sio, octet):
    assert C.encodePdLength(bits, sio) == octet


def test_every_codable_pd_length_reads_back_as_written():
    for bits in list(range(1, 17)) + list(range(24, 257, 8)):
        for sio in (False, True):
            d, b = C.parsePdLength(C.encodePdLength(bits, sio), True)
            assert (b, d["SIO Supported"]) == (bits, sio)


@pytest.mark.parametrize("bits", [257, 1024, -8, -1, -0.5])
def test_a_pd_length_the_octet_cannot_hold_is_refused(bits):
    """A negative length has no octet: the coding's own arithmetic gave one that reads back as another
    length (-1 with SIO as 31 bits without SIO, -8 as 24 bits), a wrong page 1 for the simulated
    device. Beyond 256 bits no octet is defined."""
    with pytest.raises(Tessaly.DriverException, match="cannot be coded"):
        C.encodePdLength(bits, True)


@pytest.mark.parametrize("bits, sio, octet", [(8.0, False, 8.0), (20.0, False, 130.0), (16.5, True, 193.0),
                                              (True, False, True)])
def test_a_pd_length_of_another_number_type_is_coded_by_the_same_arithmetic(bits, sio, octet):
    got = C.encodePdLength(bits, sio)
    assert got == octet and type(got) is type(octet)


# ------------------------------------------------------------------ cycle time


@pytest.mark.parametrize(
    "octet, ms, text",
    [(0x00, None, "none"), (0x1E, 3.0, "3.0ms"), (0x3F, 6.300000000000001, "6.3ms"), (0x40, 6.4, "6.4ms"),
     (0x7F, 31.6, "31.6ms"), (0x80, 32.0, "32.0ms"), (0xBF, 132.8, "132.8ms"), (0xC0, -1, "invalid (192)"),
     (0xFF, -1, "invalid (255)")],
)
def test_cycle_time_in_ms_and_as_text(octet, ms, text):
    got = C.parseCycleTimeMs(octet)
    assert got == (ms, text)
    assert type(got[0]) is type(ms)  # float, None, or the int -1 for the invalid time base
    assert C.parseCycleTime(octet) == text


def test_every_cycle_time_is_the_double_python_computes():
    # Bit-exact, also where a fused multiply-add would round differently (0x5B, 0x8E).
    for octet in range(1, 0xC0):
        m, base = octet & 0x3F, octet >> 6
        expected = (0.1 * m, 6.4 + 0.4 * m, 32 + 1.6 * m)[base]
        assert C.parseCycleTimeMs(octet) == (expected, format(expected, ".1f") + "ms"), hex(octet)


@pytest.mark.parametrize("octet, text", [(0x11, "1.1"), (0x10, "1.0"), (0, "0.0"), (0xAF, "10.15")])
def test_revision_text(octet, text):
    assert C.parseIolRev(octet) == text


@pytest.mark.parametrize("op", [C.parsePdLength, C.parseCycleTimeMs, C.parseCycleTime, C.parseIolRev])
@pytest.mark.parametrize("value", [None, 1.0, "1"])
def test_octet_decoders_refuse_non_integers(op, value):
    with pytest.raises(TypeError):
        op(value)


WIDE = 1 << 70


@pytest.mark.parametrize("call, expected", [
    (lambda: C.parsePdLength(WIDE + 0xC3, True), ({"Type": "4 octets", "Byte Length": 4, "SIO Supported": True}, 32)),
    (lambda: C.parsePdLength(WIDE), ({"Type": "none", "Byte Length": 0}, 0)),
    (lambda: C.parseCycleTimeMs(WIDE + 0x1E), (3.0, "3.0ms")),
    (lambda: C.parseCycleTimeMs(WIDE), (0.0, "0.0ms")),  # not 0, so a time of 0 steps
    (lambda: C.parseCycleTimeMs(WIDE + 0xC0), (-1, "invalid (%d)" % (WIDE + 0xC0))),
    (lambda: C.parseCycleTime(-WIDE + 0x40), "6.4ms"),
    (lambda: C.parseIolRev(WIDE + 0x11), "%d.1" % ((WIDE + 0x11) >> 4)),
])
def test_octet_decoders_read_an_int_beyond_64_bits_by_its_masks(call, expected):
    assert call() == expected


def test_to_str():
    s = "text"
    assert C.toStr(s) is s
    assert C.toStr("Grüße".encode()) == "Grüße"
    with pytest.raises(UnicodeDecodeError):
        C.toStr(b"\xff")
    with pytest.raises(AttributeError):
        C.toStr(5)


# ------------------------------------------------------------------ page 1

FULL = {
    "Device ID": 258,
    "Vendor ID": 42,
    "IO-Link Version ID": "1.1",
    "Master Cycle Time": "3.0ms",
    "Min Cycle Time": "1.0ms",
    "Process Data Input Length": {"Type": "4 octets", "Byte Length": 4, "SIO Supported": True},
    "Process Data Output Length": {"Type": "3 octets", "Byte Length": 3},
}


def test_full_page_decodes_into_the_page1_dict_and_the_lengths():
    d, pdIn, pdOut, ms = C.parseDirectParameterPage(PAGE1)
    assert list(d) == list(FULL) + ["Frame Capability"]
    assert {k: d[k] for k in FULL} == FULL
    assert d["Frame Capability"] == Tessaly.parseMseqCapability(0x2B, 4, 3)
    assert d["Frame Capability"]["IsduSupport"] is True
    assert (pdIn, pdOut, ms) == (4, 3, 3.0)


@pytest.mark.parametrize(
    "page",
    [PAGE1, bytearray(PAGE1), list(PAGE1), tuple(PAGE1), PAGE1.decode("latin-1"), PAGE1[:12], PAGE1 + b"\xff" * 4],
    ids=["bytes", "bytearray", "list", "tuple", "str", "12 octets", "20 octets"],
)
def test_every_page_shape_decodes_alike(page):
    assert C.parseDirectParameterPage(page) == C.parseDirectParameterPage(PAGE1)


@pytest.mark.parametrize("octet, text, ms", [(0, "none", None), (0xC0, "invalid (192)", -1)])
def test_page_without_a_valid_master_cycle_time(octet, text, ms):
    d, _, _, got = C.parseDirectParameterPage(page1(o1=octet))
    assert (d["Master Cycle Time"], got) == (text, ms)


def test_page_without_process_data_decodes_the_capability_with_zero_lengths():
    d, pdIn, pdOut, _ = C.parseDirectParameterPage(page1(o5=0, o6=0))
    assert (pdIn, pdOut) == (0, 0)
    assert d["Frame Capability"] == Tessaly.parseMseqCapability(0x2B, 0, 0)


# octets 0x80 and 0x9F: 1 and 32 octets; 0x00: none; 0x02: 2 bits (one octet)
@pytest.mark.parametrize("pdIn", [0x00, 0x02, 0x81, 0x82, 0x9F])
@pytest.mark.parametrize("pdOut", [0x00, 0x01, 0x81, 0x82])
def test_the_frame_capability_is_that_of_the_lengths_for_every_capability_octet(pdIn, pdOut):
    for cap in range(256):
        d, inLen, outLen, _ = C.parseDirectParameterPage(page1(o3=cap, o5=pdIn, o6=pdOut))
        assert d["Frame Capability"] == Tessaly.parseMseqCapability(cap, inLen, outLen), (cap, inLen, outLen)


def test_decoded_dicts_are_the_callers_own():
    first = C.parseDirectParameterPage(PAGE1)[0]
    first["Frame Capability"]["Operate"]["type"] = "changed"
    first["Process Data Input Length"]["Byte Length"] = -1
    parsed, bitLen = C.parsePdLength(0xC3, True)
    parsed["Type"] = "changed"
    again = C.parseDirectParameterPage(PAGE1)[0]
    assert again["Frame Capability"] == Tessaly.parseMseqCapability(0x2B, 4, 3)
    assert again["Process Data Input Length"] == FULL["Process Data Input Length"]
    assert C.parsePdLength(0xC3, True) == ({"Type": "4 octets", "Byte Length": 4, "SIO Supported": True}, 32)


def test_a_replaced_capability_parser_is_the_one_asked(monkeypatch):
    C.parseDirectParameterPage(PAGE1)
    monkeypatch.setattr(Tessaly, "parseMseqCapability", lambda cap, pdIn, pdOut: ("mine", cap, pdIn, pdOut))
    assert C.parseDirectParameterPage(PAGE1)[0]["Frame Capability"] == ("mine", 0x2B, 4, 3)


@pytest.mark.parametrize("bits", [0, 1, 8, 16, 17, 24, 32, 100, 256])
@pytest.mark.parametrize("sio", [False, True, 0, 1, None])
def test_encoded_lengths_are_alike_for_every_argument_shape(bits, sio):
    want = 0 if not bits else (bits if bits <= 16 else 0x80 + (bits + 7) // 8 - 1) + (0x40 if sio else 0)
    assert C.encodePdLength(bits, sio) == want


def test_largest_ids():
    d = C.parseDirectParameterPage(bytes([0] * 7 + [0xFF] * 5))[0]
    assert (d["Vendor ID"], d["Device ID"]) == (65535, 16777215)


@pytest.mark.parametrize("length", [0, 5, 6])
def test_a_page_without_its_process_data_lengths_is_an_index_error(length):
    with pytest.raises(IndexError):
        C.parseDirectParameterPage(PAGE1[:length])


@pytest.mark.parametrize("length, failing", [(0, 5), (5, 5), (6, 6)])
def test_a_short_page_fails_at_the_first_process_data_octet_it_lacks(length, failing):
    read = []

    class Page(list):
        def __getitem__(self, i):
            read.append(i)
            return super().__getitem__(i)

    with pytest.raises(IndexError) as info:
        C.parseDirectParameterPage(Page(PAGE1[:length]))
    assert read[-1] == failing and type(info.value) is IndexError


@pytest.mark.parametrize(
    "length, vendor, device", [(7, 0, 0), (8, 0, 0), (9, 42, 0), (10, 42, 0), (11, 42, 1), (12, 42, 258)]
)
@pytest.mark.parametrize("form", [bytes, list, lambda b: b.decode("latin-1")])
def test_a_page_short_of_id_octets_builds_the_ids_from_the_octets_there(length, vendor, device, form):
    full = C.parseDirectParameterPage(PAGE1)
    d, pdIn, pdOut, ms = C.parseDirectParameterPage(form(PAGE1[:length]))
    assert (d["Vendor ID"], d["Device ID"]) == (vendor, device)
    assert {k: v for k, v in d.items() if "ID" not in k or k == "IO-Link Version ID"} == {
        k: v for k, v in full[0].items() if "ID" not in k or k == "IO-Link Version ID"
    }
    assert (pdIn, pdOut, ms) == full[1:]


def test_id_octets_out_of_range_are_refused():
    with pytest.raises(ValueError, match="octet 8"):
        C.parseDirectParameterPage(PAGE1[:8].decode("latin-1") + "\u0100" + PAGE1[9:].decode("latin-1"))
    with pytest.raises(ValueError, match="octet 11"):
        C.parseDirectParameterPage(list(PAGE1[:11]) + [-1])
    with pytest.raises(TypeError):
        C.parseDirectParameterPage(None)


def test_values_beyond_an_octet_before_the_ids_are_decoded_as_given():
    page = list(PAGE1)
    page[1], page[2], page[4], page[5], page[6] = 0x1C3, 0x11E, 0x1C3, 0x1C3, 0x182
    d, pdIn, pdOut, ms = C.parseDirectParameterPage(page)
    assert (d["Master Cycle Time"], ms) == ("invalid (451)", -1)
    assert d["Min Cycle Time"] == "3.0ms" and d["IO-Link Version ID"] == "28.3"
    assert d["Process Data Input Length"] == {"Type": "4 octets", "Byte Length": 4, "SIO Supported": True}
    assert (d["Process Data Output Length"], pdIn, pdOut) == ({"Type": "3 octets", "Byte Length": 3}, 4, 3)
    assert (d["Vendor ID"], d["Device ID"]) == (42, 258)
    assert d["Frame Capability"] == Tessaly.parseMseqCapability(0x2B, 4, 3)
    page[3] = 0x12B  # the capability octet goes to its parser as given as well
    assert C.parseDirectParameterPage(page)[0]["Frame Capability"] == Tessaly.parseMseqCapability(0x12B, 4, 3)


@pytest.mark.parametrize(
    "octet, subIdx, expected",
    [
        (0x1E, 2, "3.0ms"),
        (0x1E, 3, "3.0ms"),
        (0x11, 5, "1.1"),
        (0xC3, 6, {"Type": "4 octets", "Byte Length": 4, "SIO Supported": True}),
        (0xC3, 7, {"Type": "4 octets", "Byte Length": 4}),
        (0x05, 1, 5),
        (0x05, 9, 5),
        (0x05, -1, 5),
    ],
)
def test_a_single_parameter_of_page1(octet, subIdx, expected):
    assert C.parseDirectParameterPage(bytes([octet]), subIdx) == expected


def test_single_capability_octet_is_decoded_without_process_data():
    assert C.parseDirectParameterPage([0x2B], 4) == Tessaly.parseMseqCapability(0x2B, 0, 0)
    assert C.parseDirectParameterPage(chr(0x11), 5) == "1.1"


@pytest.mark.parametrize("page", [b"", [], ""])
def test_a_single_parameter_needs_its_octet(page):
    with pytest.raises(IndexError):
        C.parseDirectParameterPage(page, 2)
