"""The vi-Vod Bluetooth LE master's device access: direct parameter page and ISDU parameters through the
command channel, process data in from its characteristic, process data out and output validity,
hardware streaming by notifications, and the event-check switches."""
import asyncio
import threading

import pytest
from stat_doubles import Stat
from vivod_ble_world import REPLY_TIMEOUT, awaited, base, bleak, log, master, peer, stats, timeouts  # noqa: F401
from vivod_world import ended
from waiting import wait_until

from peers.faults import Fault
from peers.vivod import PAGE1, reply
from peers.vivod_ble import NAME_HANDLE, PD_IN
from quorvel.base import Tessaly


def isdu_requests(peer):
    return [r[2:] for r in peer.commands(0x04)]


# ---------------------------------------------------------------- direct parameter page

@pytest.mark.parametrize("chunk, subIdx, addresses, expected", [
    (1, 0, list(range(16)), PAGE1),  # one byte a reply: the whole page, address by address
    (3, 0, [0, 3, 6, 9, 12, 15], PAGE1),  # several bytes a reply: the next address follows them, cut to 16
    (16, 5, [5], PAGE1[5:6]),  # one page byte
])
def test_page_reads(master, peer, chunk, subIdx, addresses, expected):
    peer.model.page_chunk = chunk
    sent = len(peer.requests)
    stat = Stat()
    assert master.read(0, 0, subIdx, stat) == expected
    assert peer.requests[sent:] == [bytes([0x01, 0x03, a]) for a in addresses]
    assert len(stat.sendReceiveDuration.samples) == 1 and stat.receiveDuration.samples == []


def test_a_page_read_answered_without_bytes_gives_up(master, peer):
    peer.model.page_chunk = 0
    with pytest.raises(Tessaly.DriverException, match="direct parameter page read at address 0 gives no data"):
        master.read(0, 0)
    assert len(peer.commands(0x01)) == 3


def test_page_1_is_parsed_or_reported_missing(master, peer):
    page, pdIn, pdOut, cycleMs = master.readPage1(0)
    assert (page["Vendor ID"], page["Device ID"], pdIn, pdOut, cycleMs) == (0x0123, 0x040506, 4, 2, 10.0)
    peer.fault(0x01, Fault("silence"))
    with pytest.raises(Tessaly.DriverException, match="^Device not found: "):
        master.readPage1(0)
    peer.fault(0x01, Fault("silence"))
    assert master.readPage1(0, noneIfException=True) == (None, None, None, None)


def test_page_replies_cut_at_the_notification_limit_give_the_whole_page(master, peer):
    # a reply cut at 20 bytes used to fail the read (and a device's connect with "Device not found")
    peer.model.page_chunk = 16
    peer.fault(0x01, *[Fault("truncated", at=20) for _ in range(4)])
    sent = len(peer.requests)
    assert master.read(0, 0) == PAGE1
    assert [r[2] for r in peer.requests[sent:]] == [0, 12]  # 12 bytes came, the read goes on from there
    page, pdIn, pdOut, cycleMs = master.readPage1(0)
    assert (page["Vendor ID"], page["Device ID"], pdIn, pdOut, cycleMs) == (0x0123, 0x040506, 4, 2, 10.0)


# ---------------------------------------------------------------- ISDU

def test_isdu_read_and_write(master, peer):
    assert master.read(0, 16) == b"viVod\x00"
    assert master.write(0, 64, 0, b"\x02\x58", None) == 0
    assert master.read(0, 64) == b"\x02\x58"
    assert master.write(0, 64, 0, b"", None) == 0
    assert isdu_requests(peer) == [b"\x10\x00\x00\x01\x00\x00", b"\x40\x00\x00\x00\x00\x02\x02\x58",
                                   b"\x40\x00\x00\x01\x00\x00", b"\x40\x00\x00\x00\x00\x00"]
    # the port's statistics when the caller gives none
    assert master._getStat(0).sendReceiveDuration.count == 4


def test_a_write_answered_with_data_gives_1(master, peer, monkeypatch):
    monkeypatch.setattr(peer.model, "isdu", lambda payload: reply(0x04, b"\x01", 0, 64, 0))
    assert master.write(0, 64, 0, b"\x01", None) == 1


@pytest.mark.parametrize("answer, error, message", [
    (reply(0x04, b"\x80\x11", 1, 999, 0), Tessaly.IOLinkException, None),
    (reply(0x04, b"\x80", 1, 999, 0), Tessaly.RequestException, "^Failed read or write ISDU 999, 0$"),
    # the answer of another index or sub-index is not this read's: the read waits for its own, and when
    # none comes it fails on that answer
    (reply(0x04, b"ok", 0, 998, 0), Tessaly.InvalidDataException,
     r"^Invalid data received: 04\.00\.00\.e6\.03\.00\.00\.02\.6f\.6b\. Expected read isdu 999, 0$"),
    (reply(0x04, b"ok", 0, 999, 1), Tessaly.InvalidDataException, "Expected read isdu 999, 0$"),
])
def test_isdu_failures(master, peer, monkeypatch, answer, error, message):
    monkeypatch.setattr(peer.model, "isdu", lambda payload: answer)
    with pytest.raises(error, match=message) as raised:
        master.read(0, 999)
    if error is Tessaly.IOLinkException:
        assert raised.value.code == 0x8011


@pytest.mark.parametrize("index, subIdx, data", [
    (65536, 0, b""), (-1, 0, b""), (16, 256, b""), (16, 0, bytes(256)),  # fields
    (16, 0, bytes(248)),  # the frame's length byte
])
def test_values_that_do_not_fit_are_refused_before_anything_is_sent(master, peer, index, subIdx, data):
    sent = len(peer.requests)
    with pytest.raises(OverflowError):
        if data:
            master.write(0, index, subIdx, data, None)
        else:
            master.read(0, index, subIdx)
    assert len(peer.requests) == sent
    assert master.write(0, 64, 0, bytes(247), None) == 0  # the largest write goes through


# ---------------------------------------------------------------- process data

@pytest.mark.parametrize("value", [b"\x00\x10\x00\x01", b"", bytes(range(32))])
def test_process_data_in_is_the_characteristic_value(master, peer, value):
    peer.set_pd_in(value)
    assert master.readProcessData(0, None) == value
    stat = Stat()
    master.readProcessData(0, stat)
    assert len(stat.sendReceiveDuration.samples) == 1 and peer.commands(0x30) == []


@pytest.mark.parametrize("silent, read", [
    (PD_IN, lambda m: m.readProcessData(0, None)),
    (PD_IN, lambda m: m.transferProcessData(0, b"\x01", None)),
    (NAME_HANDLE, lambda m: m.getMasterInfo()),
])
def test_a_gatt_read_that_is_never_answered_ends_with_the_reply_time_out(master, peer, silent, read):
    peer.device.silent.add(silent)
    info = master._masterInfo

    async def bounded():  # the link stays up: without a bound the read would never end
        task = asyncio.ensure_future(read(master))
        done, _ = await asyncio.wait({task}, timeout=REPLY_TIMEOUT + 10)
        if not done:
            task.cancel()
            raise AssertionError("the read did not end")
        return task.exception()

    assert isinstance(awaited(bounded, timeout=REPLY_TIMEOUT + 20), TimeoutError)
    assert peer.model.received_pd == [] and master._masterInfo is info and master.connected()
    peer.device.silent.discard(silent)
    assert master.readProcessData(0, None) == peer.model.pd_in  # the link still answers
    assert master.getMasterInfo()["Application Tag"] == "Line 4 master"
    peer.device.silent.add(silent)
    with pytest.raises(TimeoutError):  # from a plain thread through the bridge as well
        read(master)


@pytest.mark.parametrize("pdOut, frame", [
    (b"\x0a\x0b", b"\x06\x06\x00\x02\x0a\x0b"),
    (b"", b"\x06\x04\x00\x00"),
    (bytes(251), b"\x06\xff\x00\xfb" + bytes(251)),
])
def test_process_data_out_frames(master, peer, pdOut, frame):
    assert master.writeProcessData(0, pdOut, None) == 1
    assert peer.commands(0x06)[-1] == frame and peer.model.received_pd[-1] == pdOut


@pytest.mark.parametrize("size", [252, 255, 256])
def test_process_data_out_too_long_is_refused(master, peer, size):
    with pytest.raises(OverflowError):
        master.writeProcessData(0, bytes(size), None)
    assert peer.commands(0x06) == []


def test_an_empty_confirmation_gives_0(master, peer, monkeypatch):
    answer = peer.model.answer
    monkeypatch.setattr(peer.model, "answer", lambda data: reply(data[0]) if data[0] in (6, 8) else answer(data))
    assert (master.writeProcessData(0, b"\x01", None), master.setWriteProcessDataValid(0, True)) == (0, 0)


@pytest.mark.parametrize("valid, byte", [(True, 0x98), (1, 0x98), (False, 0x99), (None, 0x99)])
def test_output_valid(master, peer, valid, byte):
    assert master.setWriteProcessDataValid(0, valid) == 1
    assert peer.commands(0x08)[-1] == bytes([0x08, 0x03, byte])


def test_transfer_reads_before_it_writes_and_writes_nothing_when_the_read_fails(master, peer, log):  # noqa: F811
    peer.set_pd_in(b"\x05")
    assert master.transferProcessData(0, b"\x09", None) == b"\x05"
    assert peer.model.received_pd == [b"\x09"]
    peer.device.drop_on.add("read")
    with pytest.raises(Tessaly.MasterNotConnectedException):  # the link went with the read
        master.transferProcessData(0, b"\x0a", None)
    assert peer.model.received_pd == [b"\x09"]
    # the master reconnects to the device, still in range: a disconnect meanwhile would wait for it
    wait_until(lambda: log.having("Connection back again"))


# ---------------------------------------------------------------- streaming

def collect(master, count):
    samples = []
    wait_until(lambda: samples.append(master._hasData()[1]) or len([s for s in samples if s]) >= count)
    return [bytes(s) for s in samples if s]


@pytest.mark.parametrize("sampleTimeMs, dtMs, kept", [
    (250, 250, [1, 2, 3]),
    (300, 250, [1, 2, 3]),
    (1000, 1000, [1, 5, 9]),
])
def test_a_hardware_stream_keeps_one_notification_per_sample_time(master, peer, sampleTimeMs, dtMs, kept):
    assert master.streamProcessDataStartCmd(0, sampleTimeMs) == (0, dtMs)
    assert PD_IN in master._client.subscribed
    for n in range(1, 10):
        peer.notify_pd(bytes([n]))
    assert collect(master, 3) == [bytes([n]) for n in kept]
    master.streamProcessDataStopCmd()
    assert PD_IN not in master._client.subscribed


def test_timer_reading_subscribes_nothing(master):
    assert master.streamProcessDataStartCmd(0) == (-1, 100.0)
    assert PD_IN not in master._client.subscribed and master._pdStreamBuffer is None


def test_a_new_start_empties_the_buffer_and_samples_stay_after_the_stop(master, peer):
    master.streamProcessDataStartCmd(0, 250)
    peer.notify_pd(b"\x01")
    wait_until(lambda: not master._pdStreamBuffer.empty())
    master.streamProcessDataStartCmd(0, 500)
    for n in (2, 3, 4):
        peer.notify_pd(bytes([n]))
    wait_until(lambda: master._pdStreamBuffer.qsize() == 2)
    master.streamProcessDataStopCmd()
    assert [master._hasData() for _ in range(3)] == [(1, b"\x02"), (1, b"\x04"), (0, b"")]


@pytest.mark.parametrize("operation, call", [
    ("start_notify", lambda m: m.streamProcessDataStartCmd(0, 250)),
    ("stop_notify", lambda m: m.streamProcessDataStopCmd()),
])
def test_a_subscription_never_confirmed_ends_with_the_reply_time_out(master, peer, operation, call):
    peer.device.hang_on.add(operation)
    assert isinstance(ended(lambda: call(master)), TimeoutError)
    peer.device.hang_on.clear()
    assert master.connected() and master.read(0, 0x10) == b"viVod\x00"


def test_event_checking_is_off(master):
    assert master.getMinEventCheckPeriod() == 0
    master.eventCheckPeriod = 0
    with pytest.raises(Tessaly.NotSupportedError, match="^Events not supported by this master$"):
        master.eventCheckPeriod = 0.5
    master.disableEventChecking()
    master.enableEventChecking()
    master.enableEventChecking()
    assert master.eventCheckPeriod == 0


def test_a_stream_keeps_its_samples_while_eight_threads_read_the_master(master, peer):
    sent = [n.to_bytes(2, "big") for n in range(1, 41)]
    stop, wrong = threading.Event(), []

    def reader():
        while not stop.is_set():
            got = master.read(0, 0x10)
            if bytes(got) != b"viVod\x00":
                wrong.append(got)

    readers = [threading.Thread(target=reader, daemon=True) for _ in range(8)]
    assert master.streamProcessDataStartCmd(0, 250) == (0, 250)
    try:
        for r in readers:
            r.start()
        for sample in sent:
            peer.notify_pd(sample)
            stop.wait(0.005)
        kept = collect(master, len(sent))
    finally:
        stop.set()
        for r in readers:
            r.join(10)
        master.streamProcessDataStopCmd()
    assert kept == sent and not wrong
