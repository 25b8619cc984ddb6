"""The Turck frame operations as the base driver class offers them: request builders, the reply check
with its messages, text and dotted-number decoders, the ISDU answer decoder and the field checks."""
import pytest

from peers.turck import crc, reply_frame, request_frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as vendors

T = vendors.TurckIpBaseDriver
H = bytes.fromhex


@pytest.mark.parametrize("built, wire", [
    (lambda: T._reqTcp(0x47, H("09003C")), "AA 47 09 08 00 09 00 3C 00 00 00 01 00 31 73"),
    (lambda: T._reqTcp(0x25, b"", 7, b"\x01"), "AA 25 01 00 00 3C 2D"),
    (lambda: T._isduRead(), "AA 47 09 08 00 09 00 3C 00 00 00 01 00 31 73"),
    (lambda: T._isduRequest(0, 0x10), "AA 48 09 10 00 09 00 3C 00 00 00 08 00 08 01 FE 4A 03 00 10 00 33 29"),
    (lambda: T._isduWrite(1, 24, 0, H("0102")),
     "AA 48 09 12 00 09 00 3C 00 00 00 0A 00 08 02 FE 4A 02 00 18 00 01 02 31 99"),
    (lambda: T._pdRead(3), "AA 47 09 08 00 07 00 3C 00 03 00 01 00 F1 66"),
    (lambda: T._setName("ab"), "AA 48 09 0B 00 01 00 2D 00 00 00 03 00 61 62 00 A3 B8"),
    (lambda: T._pdWrite(1, H("1122"))[-2:], "89 B0"),
])
def test_requests_on_the_wire(built, wire):
    assert built() == H(wire.replace(" ", ""))


def test_pd_write_pads_to_twenty_data_bytes():
    frame = T._pdWrite(1, H("1122"))
    assert len(frame) == 36 and frame[13:16] == H("011122") and frame[16:34] == bytes(18)
    assert T._pdWrite(0, b"")[13:34] == b"\x01" + bytes(20)


def test_crc_and_bit_reversal():
    assert T._crc(b"123456789") == 0x6F91 == crc(b"123456789")
    assert T._crc(b"") == 0xFFFF
    assert T._reflectbitorder(16, 1) == 0x8000
    assert T._reflectbitorder(8, 0x1FF) == 0xFF
    assert T._reflectbitorder(70, 1) == 1 << 69
    assert [T.REFLECT_TABLE[i] for i in (1, 3)] == [0x80, 0xC0]


def test_reply_payload_bytes_and_text():
    assert T._decodeTcp(0x47, reply_frame(0x47, b"AB\x00CD")) == b"AB\x00CD"
    assert T._decodeTcp(0x47, reply_frame(0x47, b"AB\x00CD"), True, True) == "AB"
    assert T._decodeTcpString(0x25, reply_frame(0x25, b"xyz", b"A"), False) == "xyz"
    assert T._decodeTcp(0x47, H("AA47490000 1A4D".replace(" ", ""))) == b""
    assert T._decodeTcp(0x47, bytearray(reply_frame(0x47, b"\x01"))) == b"\x01"


def _bad_crc():
    r = bytearray(reply_frame(0x47, b"\x01\x02"))
    r[-1] ^= 0xFF
    return bytes(r)


@pytest.mark.parametrize("reply, idx, has_gom, message", [
    (H("AA474900001A"), 0x47, True, "Data length underrrun: "),
    (reply_frame(0x48, b""), 0x47, True, "Invalid data: "),
    (reply_frame(0x47, b"", b"A"), 0x47, True, "Invalid data: "),
    (reply_frame(0x25, b"", b"I"), 0x25, False, "Invalid data: "),
    (reply_frame(0x47, b"\x01") + b"\x00", 0x47, True, "Invalid data length: "),
    (_bad_crc(), 0x47, True, "Invalid checksum: "),
])
def test_malformed_replies_name_the_reply(reply, idx, has_gom, message):
    with pytest.raises(Tessaly.CommException) as err:
        T._decodeTcp(idx, reply, has_gom)
    assert str(err.value).startswith(message + repr(reply))


def test_checksum_message_names_the_expected_bytes():
    reply = _bad_crc()
    good = crc(reply[:-2]).to_bytes(2, "little")
    with pytest.raises(Tessaly.CommException) as err:
        T._decodeTcp(0x47, reply)
    assert str(err.value) == f"Invalid checksum: {reply!r} (expected {good!r})"


def test_text_and_dotted_numbers():
    assert T._decodeString(b"abc") == "abc"
    assert T._decodeString(b"\x00abc") == ""
    assert T._decodeIp(H("7F000201")) == "1.2.0.127"
    assert T._decodeIp(H("0102007F")) == "127.0.2.1"
    with pytest.raises(UnicodeDecodeError):
        T._decodeString(b"\xff\xfe")


def test_isdu_answer_decoder():
    assert T._decodeIsduRead(H("AA47490A000803FE4A0000100012341DF0")) == (H("1234"), 2, 16, 0)
    assert T._decodeIsduRead(H("AA474900001A4D")) == (b"", None, None, None)
    assert T._decodeIsduRead(reply_frame(0x47, H("0803FE4A00001005"))) == (b"", 2, 16, 5)
    short = reply_frame(0x47, H("0803FE4A0000"))
    with pytest.raises(Tessaly.CommException, match="^Content length underrrun: "):
        T._decodeIsduRead(short)
    refused = reply_frame(0x47, H("0803FE4A01001000"))
    with pytest.raises(Tessaly.CommException) as err:
        T._decodeIsduRead(refused)
    assert str(err.value) == "Invalid content: " + repr(refused)


@pytest.mark.parametrize("call", [
    lambda: T._reqTcp(256, H("09003C")),
    lambda: T._reqTcp(0x47, H("09003C"), 256),
    lambda: T._reqTcp(0x48, H("09003C"), 0, bytes(0xFFFF - 7)),
    lambda: T._isduRequest(255, 16),
    lambda: T._isduRequest(0, 0x10000),
    lambda: T._isduWrite(0, 16, 256, b""),
    lambda: T._pdRead(-1),
    lambda: T._reqHttp(H("01002D"), bytes(0xFFFF - 11)),
])
def test_values_that_do_not_fit_build_nothing(call):
    with pytest.raises(OverflowError):
        call()


def test_http_form():
    assert T._reqHttp(H("01002D"), b"ab") == H("080E00 01 000000 01002D 0000000000 0200 0000 6162".replace(" ", ""))
    assert T._reqHttp(H("01002D"), b"", False)[3] == 0


def test_request_matches_the_peer_form():
    assert T._reqTcp(0x48, H("39 10 44".replace(" ", "")), 0, b"xy") == request_frame(0x48, H("391044"), 0, b"xy")
