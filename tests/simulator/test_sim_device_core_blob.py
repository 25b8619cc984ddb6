"""The BLOB channel of a simulated device core over ISDU index 0x32: whole read and write transfers
with segment counters, resend, abort and check-value mismatch, the BLOB ID at 0x31, the profiles
that switch the channel on, and malformed requests answered with IO-Link error codes."""
import zlib

import pytest

from quorvel.base import Tessaly
from sim_device_core_support import description, device_standins, make_core  # noqa: F401

CHANNEL = 0x32


@pytest.fixture
def core(make_core):
    core = make_core()
    core.setChunkDuration(0)
    return core


def channelError(call, code):
    with pytest.raises(Tessaly.IOLinkException) as info:
        call()
    assert info.value.code == code
    return info.value


def pattern(n, seed=0):
    return bytes((seed + 7 * i) & 0xFF for i in range(n))


def crc(data):
    return (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "big")


@pytest.mark.parametrize("profiles", ["1 48 32768", "1 49 32768"])
def test_either_blob_profile_opens_the_channel(make_core, profiles):
    core = make_core(profiles=profiles)
    error = channelError(lambda: core.read(CHANNEL), 0x8020)
    assert error.message == "Service temporarily not available"
    # another sub-index of index 50 is no channel access
    channelError(lambda: core.read(CHANNEL, 1), 0x8012)


def test_without_blob_profile_index_50_is_a_parameter(make_core):
    core = make_core(profiles="1 32768")
    assert core._hasBlobCh() is False and core._isBlobCh(CHANNEL, 0) is False
    assert core.write(CHANNEL, 0, b"\xf1\xff\xfe" + bytes(198)) == 0
    assert core.read(CHANNEL) == b"\xf1\xff\xfe" + bytes(198)
    assert core._blobId == 0


def test_host_reads_a_blob(core):
    content = pattern(450)
    core.setBlobRead(2, content)
    counted = core.stat.receiveDuration.count
    assert core.write(CHANNEL, 0, b"\xf1\xff\xfe") == 0
    assert core.read(0x31) == b"\xff\xfe"
    assert core.read(CHANNEL) == b"\x10" + (450).to_bytes(4, "big")
    first, second, last = core.read(CHANNEL), core.read(CHANNEL), core.read(CHANNEL)
    assert (first[0], second[0], last[0]) == (0x20, 0x21, 0x30)
    assert first[1:] + second[1:] + last[1:] == content
    assert core.read(CHANNEL) == b"\x40" + crc(content)
    assert core.read(CHANNEL) == b"\x40" + crc(content)
    assert core.write(CHANNEL, 0, b"\xf2") == 0
    assert (core._blobId, core._blobState) == (0, 0)
    # channel transfers add no statistics; the BLOB ID read does
    assert core.stat.receiveDuration.count == counted + 1


def test_host_writes_a_blob(core):
    assert core.write(CHANNEL, 0, b"\xf1\x00\x02") == 0
    assert core.read(CHANNEL) == b"\x11" + (100000).to_bytes(4, "big") + b"\xc9"
    segments = [pattern(200, i) for i in range(18)]
    for i, payload in enumerate(segments):
        assert core.write(CHANNEL, 0, bytes([0x20 + i % 16]) + payload) == 0
    # the segment just accepted, sent again: its new payload replaces the first one
    segments[-1] = pattern(200, 99)
    core.write(CHANNEL, 0, bytes([0x21]) + segments[-1])
    channelError(lambda: core.write(CHANNEL, 0, bytes([0x20]) + pattern(200)), 0x8030)  # two behind
    rest = pattern(33, 5)
    core.write(CHANNEL, 0, b"\x30" + rest)
    content = b"".join(segments) + rest
    channelError(lambda: core.read(CHANNEL), 0x8020)  # the check value is due
    channelError(lambda: core.write(CHANNEL, 0, b"\xf2"), 0x8030)
    wrong = (int.from_bytes(crc(content), "big") ^ 1).to_bytes(4, "big")
    channelError(lambda: core.write(CHANNEL, 0, b"\x40" + wrong), 0x8040)
    assert core._blobState == 19
    core.write(CHANNEL, 0, b"\x40" + crc(content))
    core.write(CHANNEL, 0, b"\xf2")
    written = core.getBlobWritten(2)
    assert written == content and type(written) is bytes
    assert core.getBlobWritten(-2) == content
    assert core._getBlobWritten(2) == content


def test_counter_15_before_any_segment_is_no_resend(core):
    # At the start of a written BLOB nothing was accepted yet that a segment 15 could repeat; taking
    # it as a resend would put its payload into the content ahead of segment 0.
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    core.read(CHANNEL)
    channelError(lambda: core.write(CHANNEL, 0, b"\x2f" + pattern(200)), 0x8030)
    assert core.getBlobWritten(2) == b"" and core._blobState == 2
    assert core.write(CHANNEL, 0, b"\x20" + pattern(200, 1)) == 0
    assert core.getBlobWritten(2) == pattern(200, 1)


def test_a_written_blob_is_kept_as_bytes(core):
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    core.read(CHANNEL)
    core.write(CHANNEL, 0, b"\x20" + pattern(200))
    held = core.getBlobWritten(2)
    core.write(CHANNEL, 0, b"\x20" + pattern(200, 9))  # segment 0 sent again: its payload replaces
    core.write(CHANNEL, 0, b"\x21" + pattern(200, 1))
    core.write(CHANNEL, 0, b"\x30" + b"tail")
    content = pattern(200, 9) + pattern(200, 1) + b"tail"
    assert type(core._blobData[2]) is bytes and core._blobData[2] == content
    assert type(core._getBlobWritten(-2)) is bytes and core.getBlobWritten(2) == content
    assert held == pattern(200)  # what the caller took before does not change


@pytest.mark.parametrize("state, request_", [
    (2, b"\xf0"),  # abort
    (2, b"\x20" + pattern(200)),  # data segment
    (2, b"\x30\x01"),  # last segment
    (19, b"\x40" + crc(b"")),  # check value
])
def test_writes_that_go_on_with_a_transfer_ask_the_core_first(core, monkeypatch, state, request_):
    asked = []

    def refuse():
        asked.append((core._blobId, core._blobState))
        raise RuntimeError("no transfer here")

    monkeypatch.setattr(core, "_checkBlobStarted", refuse)
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    core._blobState = state
    with pytest.raises(RuntimeError, match="^no transfer here$"):
        core.write(CHANNEL, 0, request_)
    assert asked == [(2, state)]
    assert (core._blobId, core._blobState, core.getBlobWritten(2)) == (2, state, b"")


def test_read_and_write_directions_share_one_content(core):
    core.setBlobRead(-3, b"abc")
    assert core.getBlobWritten(3) == b"abc" and core._getBlobRead(-3) == b"abc"
    core.setBlobRead(3, b"xyz")
    assert core.getBlobWritten(-3) == b"xyz"
    assert core.getBlobWritten(7) == b""


def test_blob_id_1_with_profile_49(core):
    assert 1 not in core.iodd.getValues(49)
    core.write(CHANNEL, 0, b"\xf1\x00\x01")
    assert core.read(CHANNEL) == b"\x11" + (4000000).to_bytes(4, "big") + b"\xc9"


def test_blob_id_1_needs_profile_49(make_core):
    core = make_core(profiles="1 48 32768")
    channelError(lambda: core.write(CHANNEL, 0, b"\xf1\x00\x01"), 0x8030)
    assert core._blobId == 0


def test_user_set_maximum_size_is_reported_not_enforced(core):
    core._maxBlobSize[2] = 300
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    assert core.read(CHANNEL)[1:5] == (300).to_bytes(4, "big")
    written = pattern(200) + pattern(200, 1) + pattern(101, 2)
    assert core.write(CHANNEL, 0, b"\x20" + written[:200]) == 0
    assert core.write(CHANNEL, 0, b"\x21" + written[200:400]) == 0
    assert core.write(CHANNEL, 0, b"\x30" + written[400:]) == 0
    assert core.write(CHANNEL, 0, b"\x40" + crc(written)) == 0
    assert core.write(CHANNEL, 0, b"\xf2") == 0
    assert core.getBlobWritten(2) == written


def test_start_refusals(core):
    channelError(lambda: core.write(CHANNEL, 0, b"\xf1\x00\x03"), 0x8030)  # not offered
    channelError(lambda: core.write(CHANNEL, 0, b"\xf1\x00\x00"), 0x8030)
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    channelError(lambda: core.write(CHANNEL, 0, b"\xf1\xff\xfe"), 0x8022)
    assert core._blobId == 2


def test_start_with_id_0_is_taken_when_the_description_lists_it(core, monkeypatch):
    monkeypatch.setattr(core.iodd, "getValues", lambda index: [0, 2, -2])
    assert core.write(CHANNEL, 0, b"\xf1\x00\x00") == 0
    assert (core._blobId, core._blobState) == (0, 1)
    # ID 0 reads as no BLOB selected: nothing to read or abort, and a new start is taken
    channelError(lambda: core.read(CHANNEL), 0x8020)
    channelError(lambda: core.write(CHANNEL, 0, b"\xf0"), 0x8030)
    assert core.write(CHANNEL, 0, b"\xf1\x00\x02") == 0
    assert core.read(CHANNEL)[:1] == b"\x11"


def test_a_description_without_blob_id_variable_offers_no_id(core, monkeypatch):
    """The look-up's VarnixException went to the host as the answer to its start: an ISDU write that
    failed with no IO-Link error code. A device that lists no BLOB ID offers none: 0x8030."""
    def no_variable(index):
        raise Tessaly.VarnixException("Variable %s not found" % index)

    monkeypatch.setattr(core.iodd, "getValues", no_variable)
    channelError(lambda: core.write(CHANNEL, 0, b"\xf1\x00\x02"), 0x8030)
    assert core._blobId == 0
    assert core.write(CHANNEL, 0, b"\xf1\x00\x01") == 0  # the profile's own BLOB needs no list


def test_abort_keeps_the_content(core):
    core.setBlobRead(2, pattern(500))
    channelError(lambda: core.write(CHANNEL, 0, b"\xf0"), 0x8030)  # nothing to abort
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)
    core.read(CHANNEL)
    assert core.write(CHANNEL, 0, b"\xf0") == 0
    assert (core._blobId, core._blobState) == (0, 0)
    assert core.getBlobWritten(2) == pattern(500)


@pytest.mark.parametrize(
    "request_, code",
    [
        ("F1", 0x8040),
        (b"", 0x8040),  # an empty write
        (b"\x20" + bytes(200), 0x8040),  # data for a BLOB the host reads
        (b"\x30\x01", 0x8040),
        (b"\x40" + bytes(4), 0x8040),  # no check value is due
        (b"\x25" + bytes(10), 0x8040),  # a segment of the wrong size
    ],
)
def test_malformed_requests_get_io_link_codes(core, request_, code):
    core.setBlobRead(2, pattern(300))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)
    state = (core._blobId, core._blobState, core._blobPointer)
    channelError(lambda: core.write(CHANNEL, 0, request_), code)
    assert (core._blobId, core._blobState, core._blobPointer) == state
    assert core.getBlobWritten(2) == pattern(300)


def test_a_write_without_a_length_is_the_interpreters_type_error(core):
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    with pytest.raises(TypeError, match="has no len"):
        core.write(CHANNEL, 0, 5)
    assert (core._blobId, core._blobState) == (2, 1)


def test_segment_reads_of_a_written_blob_are_refused(core):
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    core.read(CHANNEL)
    channelError(lambda: core.read(CHANNEL), 0x8020)


def test_each_data_segment_waits_a_chunk_duration(core, monkeypatch):
    import time

    slept = []
    monkeypatch.setattr(time, "sleep", slept.append)
    core.setChunkDuration(0.25)
    core.setBlobRead(2, pattern(250))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)  # start reply: no wait
    core.read(CHANNEL)
    core.read(CHANNEL)
    assert slept == [0.25, 0.25]


def test_a_transfer_size_beyond_a_byte_fails_only_the_start_reply_that_carries_it(core):
    core._maxIsduSize = 300
    core.setBlobRead(2, pattern(450))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    assert core.read(CHANNEL) == b"\x10" + (450).to_bytes(4, "big")
    assert core.read(CHANNEL) == b"\x20" + pattern(450)[:299]
    core.write(CHANNEL, 0, b"\xf0")
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    with pytest.raises(OverflowError, match="transfer size does not fit in one byte: 300") as info:
        core.read(CHANNEL)
    assert isinstance(info.value, Tessaly.DriverException) and core._blobState == 1


def test_a_transfer_size_of_one_byte_moves_segments_without_payload(core):
    core._maxIsduSize = 1
    core.setBlobRead(2, pattern(10))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    assert core.read(CHANNEL) == b"\x10" + (10).to_bytes(4, "big")
    assert [core.read(CHANNEL) for _ in range(3)] == [b"\x20", b"\x21", b"\x22"]
    assert (core._blobState, core._blobPointer) == (5, 0)
    core.write(CHANNEL, 0, b"\xf0")
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    assert core.read(CHANNEL) == b"\x11" + (100000).to_bytes(4, "big") + b"\x01"
    assert core.write(CHANNEL, 0, b"\x20") == 0 and core._blobState == 3
    assert core.write(CHANNEL, 0, b"\x30") == 0 and core._blobState == 19
    assert core.getBlobWritten(2) == b""


def test_a_transfer_size_below_one_byte_slices_back_from_the_pointer(core):
    """The segment ends before its pointer; the content is sliced as the interpreter slices it (a
    negative bound counts from the end) and the pointer steps back."""
    content = pattern(10)
    core.setBlobRead(2, content)
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)
    steps = [  # transfer size, reply, pointer after it
        (0, b"\x20" + content[:9], -1),
        (-5, b"\x21", -7),
        (4, b"\x22" + content[3:6], -4),
        (5, b"\x23", 0),
        (0, b"\x24" + content[:9], -1),
        (100, b"\x30" + content[9:], -1),
    ]
    for size, reply, pointer in steps:
        core._maxIsduSize = size
        assert (core.read(CHANNEL), core._blobPointer) == (reply, pointer)
    assert core._blobState == 18


@pytest.mark.parametrize("size", [0, -5])
def test_a_transfer_size_below_one_byte_fits_no_segment_write(core, size):
    core._maxIsduSize = size
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    if size == 0:
        assert core.read(CHANNEL) == b"\x11" + (100000).to_bytes(4, "big") + b"\x00"
    else:
        with pytest.raises(OverflowError, match="does not fit in one byte: -5"):
            core.read(CHANNEL)
        core._blobState = 2
    # no write is short enough for a segment
    channelError(lambda: core.write(CHANNEL, 0, b"\x30"), 0x8040)
    assert core._blobState == 2


def test_a_transfer_size_beyond_64_bits_moves_each_blob_in_one_segment(core):
    core._maxIsduSize = 2 ** 70
    core.setBlobRead(2, pattern(450))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)
    assert core.read(CHANNEL) == b"\x30" + pattern(450)
    core.write(CHANNEL, 0, b"\xf2")
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    with pytest.raises(OverflowError, match=f"does not fit in one byte: {2 ** 70}"):
        core.read(CHANNEL)
    core._blobState = 2
    assert core.write(CHANNEL, 0, b"\x30" + pattern(5000)) == 0
    core.write(CHANNEL, 0, b"\x40" + crc(pattern(5000)))
    assert core.getBlobWritten(2) == pattern(5000)


def test_a_maximum_size_beyond_four_bytes_fails_the_start_reply(core):
    core._maxBlobSize[2] = -1
    core.write(CHANNEL, 0, b"\xf1\x00\x02")
    with pytest.raises(OverflowError, match="does not fit in 32 bits") as info:
        core.read(CHANNEL)
    assert isinstance(info.value, Tessaly.DriverException) and core._blobState == 1


def test_smaller_transfer_size(core):
    core._maxIsduSize = 11
    core.setBlobRead(2, pattern(25))
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core.read(CHANNEL)
    replies = [core.read(CHANNEL) for _ in range(3)]
    assert [r[0] for r in replies] == [0x20, 0x21, 0x30]
    assert b"".join(r[1:] for r in replies) == pattern(25)


def test_device_reset_leaves_the_blob_state(core):
    core.setBlobRead(2, b"kept")
    core.write(CHANNEL, 0, b"\xf1\xff\xfe")
    core._reset()
    assert (core._blobId, core._blobState, core._blobData) == (-2, 1, {2: b"kept"})
