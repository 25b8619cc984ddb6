"""Data storage on a RIR master over a scripted transport: the image and its CRC in both layouts, the
upload in chunks, the download in chunks and the data-storage commands."""
import time

import pytest
from rir_scripted import frame

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

RIR = corvane.RirMasterDriver
CMD = fw.IoddMasterDriver.DataStorageCmd

PAIRS = [(0x10, 0), (0x40, 1), (0x40, 2)]
VALUES = {0x10: {0: b"ABC"}, 0x40: {1: b"\x01\x02", 2: b""}}
STANDARD = bytes.fromhex("D0881E00112233441234 0A0B0C0000 100000034142434000010201024000 0200")
V3 = bytes.fromhex("F6DA411F011100112233441234 0A0B0C000000 00100003414243004001020102004002 00")
EMPTY = (0, 0, 0, [], {}, 0)


@pytest.mark.parametrize("isV3, image", [(False, STANDARD), (True, V3)], ids=["standard", "V3"])
def test_the_worked_images(isV3, image):
    assert RIR._genDataStorageData(0x1234, 0x0A0B0C, 0x11223344, PAIRS, VALUES, "carried", isV3) == image
    expected = (0x1234, 0x0A0B0C, 0x11223344, PAIRS, VALUES, None)
    assert RIR._processDataStorageData(1, {0: image}, isV3) == expected
    # cut anywhere, the chunks join to the same set
    for cut in range(1, len(image)):
        assert RIR._processDataStorageData(3, {0: image[:cut], 1: image[cut:], 2: b"", 3: b"ignored"}, isV3) == expected


def test_the_length_counts_what_is_encoded():
    # a value the list does not name is not encoded, so not counted either
    image = RIR._genDataStorageData(1, 2, 3, [(0x10, 0)], {0x10: {0: b"ABC", 1: b"extra"}}, None)
    assert int.from_bytes(image[2:4], "little") == len(image) - 2
    assert RIR._processDataStorageData(1, {0: image})[3:5] == ([(0x10, 0)], {0x10: {0: b"ABC"}})


@pytest.mark.parametrize("field", [dict(did=0x1000000), dict(vid=0x10000), dict(chksum=1 << 32), dict(vid=-1)])
def test_fields_that_do_not_fit_are_refused(field):
    args = dict(vid=1, did=2, chksum=3) | field
    with pytest.raises(OverflowError):
        RIR._genDataStorageData(args["vid"], args["did"], args["chksum"], [], {}, None)


def test_sets_without_entries():
    standard = RIR._genDataStorageData(1, 2, 3, [], {}, None)
    assert len(standard) == 15 and RIR._processDataStorageData(1, {0: standard}) == (1, 2, 3, [], {}, None)
    v3 = RIR._genDataStorageData(1, 2, 3, [], {}, None, True)
    assert len(v3) == 19 and RIR._processDataStorageData(1, {0: v3}, True) == EMPTY


@pytest.mark.parametrize("numChunks, chunks, isV3, message", [
    (3, {0: STANDARD, 2: b""}, False, "Missing data storage chunk: 1"),
    (1, {0: b""}, False, "Wrong data storage size: -2/0"),
    (1, {0: b""}, True, "Wrong data storage size: -19/0"),
    (1, {0: STANDARD[:2] + b"\x1f" + STANDARD[3:]}, False, "Wrong data storage size: 30/31"),
    (1, {0: b"\xd1" + STANDARD[1:]}, False, "Data storage check failed. Please contact developer! V3 = False, data: D1 88"),
    (1, {0: V3[:2] + b"\x42" + V3[3:]}, True, "Data storage unknown header. Please contact developer! data: F6 DA 42"),
])
def test_images_that_fail_their_checks(numChunks, chunks, isV3, message):
    with pytest.raises(Tessaly.DriverException) as info:
        RIR._processDataStorageData(numChunks, chunks, isV3)
    assert info.value.message.startswith(message)


@pytest.mark.parametrize("chunks", [{}, {0: b"\xab\xcd"}], ids=["no chunks", "two bytes"])
def test_no_set(chunks):
    assert RIR._processDataStorageData(len(chunks), chunks) == EMPTY


def test_vendor_zero_is_no_set_even_with_a_bad_crc():
    image = bytearray(RIR._genDataStorageData(0, 2, 3, PAIRS, VALUES, None))
    image[0] ^= 0xFF
    assert RIR._processDataStorageData(1, {0: bytes(image)}) == EMPTY


def test_crc():
    assert RIR._crc16Xmodem(b"123456789") == 0x29B1
    assert RIR._crc16Xmodem(b"123456789", 0) == 0x31C3
    assert RIR._crc16Xmodem(b"", 0x1FFFF) == 0xFFFF


def test_chunk_telegram():
    assert RIR._genDataStorageChunk(1, 0x82, b"\xaa\xbb") == bytes.fromhex("0A 00 02 17 01 82 02 00 AA BB")
    with pytest.raises(OverflowError):
        RIR._genDataStorageChunk(256, 0, b"")


# ------------------------------------------------------------------ upload

def chunk(port, counter, data, announced=None):
    n = len(data) if announced is None else announced
    return frame(0x16, port, bytes([counter]) + n.to_bytes(2, "little") + data)


def test_an_upload_collects_numbered_chunks(rir):
    rir.script.add(chunk(2, 0x00, b"A" * 4), chunk(2, 0x01, b"B" * 4), chunk(2, 0x82, b"CC"))
    assert rir._readDataStorage(2) == (3, {0: b"AAAA", 1: b"BBBB", 2: b"CC"})
    assert rir.script.requests[0][:2] == ("send", bytes.fromhex("05 00 02 16 02"))
    assert [r[0] for r in rir.script.requests] == ["send", "recv", "recv", "recv"]
    assert {r[2]["stat"].port for r in rir.script.requests[1:]} == {2}


def test_the_last_chunk_may_come_first(rir):
    rir.script.add(chunk(1, 0x81, b"second"), chunk(1, 0x00, b"first"))
    assert rir._readDataStorage(1) == (2, {1: b"second", 0: b"first"})


def test_a_port_without_content(rir):
    rir.script.add(frame(0x16, 1, b"\x00"))
    assert rir._readDataStorage(1) == (0, {})
    rir.script.add(frame(0x16, 1))
    assert rir._readDataStorageChunk("st") == (b"", -1, True, 0)


@pytest.mark.parametrize("replies, result", [
    ([chunk(1, 0x00, b""), chunk(1, 0x80, b"AB")], (1, {0: b"AB"})),
    ([chunk(1, 0x00, b"AB"), chunk(1, 0x01, b""), chunk(1, 0x81, b"CD")], (2, {0: b"AB", 1: b"CD"})),
    ([chunk(1, 0x81, b""), chunk(1, 0x00, b"AB"), chunk(1, 0x01, b"CD")], (2, {0: b"AB", 1: b"CD"})),
], ids=["first", "between", "marked last"])
def test_a_chunk_of_length_0_stores_nothing_and_the_upload_goes_on(rir, replies, result):
    rir.script.add(*replies)
    assert rir._readDataStorage(1) == result
    assert [r[0] for r in rir.script.requests].count("recv") == len(replies)


@pytest.mark.parametrize("replies", [[chunk(1, 0x00, b"")], [chunk(1, 0x80, b"")]], ids=["one", "marked last"])
def test_an_upload_of_only_empty_chunks_ends_by_the_receive_time_out(rir, replies):
    rir.script.add(*replies, TimeoutError("nothing more was sent"))
    with pytest.raises(TimeoutError):
        rir._readDataStorage(1)


def test_a_chunk_keeps_only_what_it_announces(rir):
    rir.script.add(chunk(1, 0x80, bytes(range(14)), announced=12))
    assert rir._readDataStorage(1) == (1, {0: bytes(range(12))})


@pytest.mark.parametrize("reply, message", [
    (chunk(1, 0x80, bytes(10), announced=12), "10/12"),
    (frame(0x16, 1, b"\x80\x05"), "-1/5"),  # the length's first byte only: the data part is 3 bytes short
], ids=["cut data", "cut length"])
def test_a_chunk_shorter_than_announced(rir, reply, message):
    rir.script.add(reply)
    with pytest.raises(Tessaly.DriverException, match=f"^Wrong data storage length: {message} Bytes$"):
        rir._readDataStorage(1)


def test_another_answer_than_a_chunk(rir):
    rir.script.add(bytes.fromhex("07 00 02 15 01 80 11"))
    with pytest.raises(Tessaly.DriverException, match="^Failed to read data storage chunk: 15 01 80 11$"):
        rir._readDataStorage(1)


@pytest.mark.parametrize("other", [chunk(1, 0x80, b"late"), frame(0x16, 1, b"\x00")], ids=["content", "none"])
def test_a_chunk_of_another_port_is_no_part_of_the_upload(rir, other):
    """A chunk that an earlier upload of port 1 left on the line was taken as port 2's content (or, without
    content, ended port 2's upload as empty)."""
    rir.script.add(other, chunk(2, 0x80, b"own"))
    assert rir._readDataStorage(2) == (1, {0: b"own"})
    rir.script.add(chunk(1, 0x80, b"any"))  # called alone, the chunk step takes a chunk of any port
    assert rir._readDataStorageChunk("st") == (b"\x80\x03\x00any", 0, 0x80, 3)


@pytest.mark.parametrize("endless", [chunk(1, 0x00, b"x"), chunk(2, 0x80, b"x")], ids=["own port", "another port"])
def test_an_upload_that_never_ends_is_given_up(rir, endless):
    """A master that keeps sending chunks without the last one held the upload, and the master's
    lock, for as long as it sent."""
    rir.script.add(*[endless] * 600)
    with pytest.raises(Tessaly.DriverException, match="did not end"):
        rir._readDataStorage(1)


# ------------------------------------------------------------------ download

@pytest.fixture
def sleeps(monkeypatch):
    done = []
    monkeypatch.setattr(time, "sleep", done.append)
    return done


def announced(port, chunkLen):
    return frame(0x18, port, b"\x00" + chunkLen.to_bytes(2, "little"))


def chunks_sent(master):
    return [(r[1][5], r[1][8:]) for r in master.script.requests if r[0] == "chunk"]


@pytest.mark.parametrize("size, counters, lengths, pauses", [
    (300, [0, 1, 0x82], [128, 128, 44], [1, 0.01, 0.01]),
    (256, [0, 0x81], [128, 128], [1, 0.01]),
    (128, [0x80], [128], [1]),
    (1, [0x80], [1], [1]),
])
def test_a_download_in_chunks(rir, sleeps, size, counters, lengths, pauses):
    image = bytes(i % 251 for i in range(size))
    rir.script.add(announced(2, 128), *[None] * len(counters))
    assert rir._writeDataStorage(2, image, "app") is None
    announcement = rir.script.requests[0]
    assert announcement[1] == bytes.fromhex("05 00 02 18 02")
    assert (announcement[2]["noLock"], announcement[2]["retPort"], announcement[2]["iodd"]) == (True, True, "app")
    sent = chunks_sent(rir)
    assert [c for c, _ in sent] == counters and [len(d) for _, d in sent] == lengths
    assert b"".join(d for _, d in sent) == image
    assert sleeps == pauses


@pytest.mark.parametrize("failing, number", [(1, 1), (2, 2), (0, 0)], ids=["second of three", "last", "only"])
def test_a_failed_chunk_is_named(rir, sleeps, failing, number):
    size = 300 if failing else 100
    replies = [None] * failing + [TimeoutError("no answer")]
    rir.script.add(announced(1, 128), *replies)
    with pytest.raises(Tessaly.DriverException) as info:
        rir._writeDataStorage(1, bytes(size))
    assert info.value.message == f"Failed to send DS chunk nr {number} for 127.0.0.7: no answer"
    assert len(chunks_sent(rir)) == failing + 1


def test_a_chunk_length_cut_after_its_first_byte_is_that_byte(rir, sleeps):
    rir.script.add(frame(0x18, 1, b"\x00\x04"), None, None)
    rir._writeDataStorage(1, bytes(range(6)))
    assert chunks_sent(rir) == [(0, bytes(range(4))), (0x81, bytes([4, 5]))]


def test_an_announcement_for_another_port_sends_no_chunk(rir, sleeps):
    rir.script.add(announced(3, 128))
    with pytest.raises(Tessaly.DriverException, match="Invalid port data"):
        rir._writeDataStorage(1, bytes(10))
    assert chunks_sent(rir) == [] and sleeps == []


@pytest.mark.parametrize("chunkLen, size", [(0, 10), (2, 2 * 128 + 1), (None, 10)],
                         ids=["chunk length 0", "more than 128 chunks", "no chunk length"])
def test_downloads_that_cannot_be_cut_send_no_chunk(rir, sleeps, chunkLen, size):
    rir.script.add(announced(1, chunkLen) if chunkLen is not None else frame(0x18, 1, b"\x00"))
    with pytest.raises(Tessaly.DriverException):
        rir._writeDataStorage(1, bytes(size))
    assert chunks_sent(rir) == [] and sleeps == []


def test_128_chunks_are_the_most(rir, sleeps):
    rir.script.add(announced(1, 2), *[None] * 128)
    rir._writeDataStorage(1, bytes(256))
    assert [c for c, _ in chunks_sent(rir)][-2:] == [126, 0xFF]


def test_an_empty_image_sends_nothing(rir):
    """Cut as it came, an empty image went out as one chunk numbered 0x7F without the last-chunk mark,
    and the download reported success for a set the master never took."""
    with pytest.raises(Tessaly.DriverException, match="Empty data storage image"):
        rir._writeDataStorage(1, b"")
    assert rir.script.requests == []


@pytest.mark.parametrize("cmd, last", [(CMD.CLEAR, 3), (CMD.UPLOAD, 1), (CMD.DOWNLOAD, 2), (2, 2)])
def test_data_storage_commands(rir, cmd, last):
    rir.script.add(frame(0x15, 2))
    assert rir.dataStorageCommand(2, cmd, "app") is None
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("06 00 02 15 02") + bytes([last])
    assert (how["iodd"], how["noLock"], how["stat"].port) == ("app", False, 2)


def test_a_refused_command(rir):
    rir.script.add(frame(0x02, 2, b"\x01"))
    with pytest.raises(Tessaly.DriverException):
        rir.dataStorageCommand(2, CMD.CLEAR)
