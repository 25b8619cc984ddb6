"""The vi-Vod Bluetooth LE master: creation, connect and disconnect over GATT, link loss and reconnection,
the command channel (replies as notifications, events among them, time-outs, late and duplicate
replies, one request at a time) and the master information, against fake masters in a fake radio
world."""
import asyncio
import concurrent.futures
import json
import threading

import pytest
from stat_doubles import Stat
from vivod_ble_world import (ADDRESS, REPLY_TIMEOUT, awaited, base, bleak, log, master, peer,  # noqa: F401
                             registry, stats, timeouts)
from vivod_world import ended
from waiting import wait_until

from peers.faults import Fault
from peers.fake_bleak import BleakError
from peers.vivod import PAGE1, reply, short_event
from peers.vivod_ble import PD_IN, RW, ViVodBlePeer
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

INFO_COMMANDS = [0x20, 0x21, 0x22, 0x23, 0x24]


def clients_up(world):
    return [c for c in world.clients if c.is_connected]


class Sleeps:
    """asyncio as a module sees it, with every sleep a hundredth as long; the asked times are kept."""

    def __init__(self):
        self.asked = []

    def __getattr__(self, name):
        return getattr(asyncio, name)

    def sleep(self, delay, result=None):
        self.asked.append(delay)
        return asyncio.sleep(delay / 100, result)


@pytest.fixture
def sleeps(monkeypatch):
    proxy = Sleeps()
    monkeypatch.setattr(fw, "asyncio", proxy)
    monkeypatch.setattr(corvane, "asyncio", proxy)
    return proxy


# ---------------------------------------------------------------- creation and connection

@pytest.mark.parametrize("stay", [False, True])
def test_create_registers_the_master_connected_or_checked_once(base, peer, bleak, stay):
    m = base.getMaster(peer.address, connect=stay)
    assert registry.getMasterDriver(peer.address) is m
    assert m.connected() is stay and registry.checkActiveMasterDriver(peer.address) is stay
    assert (0 if m.stat is None else m.stat.masterConnectDuration.count) == int(stay)
    assert [r[0] for r in peer.requests] == INFO_COMMANDS  # the information is read in order either way
    client = bleak.clients[0]
    assert client.timeout == 41.0 and len(bleak.clients) == 1
    if stay:
        assert m._client is client and client.subscribed == {RW}
    else:
        assert m._client is None and not client.is_connected and client.subscribed == set()


def test_master_information_over_gatt(master, peer):
    info = master.getMasterInfo()
    assert info == {"Address": ADDRESS, "MAC Address": None, "Vendor ID": None, "Device ID": None,
                    "Serial Number": "01a2ff", "Vendor Name": "viVod", "Product Name": "Wi-Fi Master",
                    "Product Code": None, "Firmware Version": "1.0.7", "Stack Version": "2.1",
                    "Hardware-Revision": None, "Application Tag": "Line 4 master"}
    assert master._masterInfo == info and list(info) == list(master._masterInfo)


def test_without_a_name_characteristic_the_client_name_is_the_application_tag(base, bleak):
    peer = ViVodBlePeer(bleak, ADDRESS, name="vivod-7", gatt_name=None)
    assert base.getMaster(peer.address, connect=True).getMasterInfo()["Application Tag"] == "vivod-7"


def test_a_bridge_or_scanner_record_stands_for_its_address(base, peer):
    class Record:
        address = ADDRESS

    m = corvane.ViVodBleMasterDriver(base, Record())
    assert (m.address, m._commAddr, m.numPorts, m._client, m._connected) == (ADDRESS, ADDRESS, 1, None, False)


@pytest.mark.parametrize("offers", [dict(rw=False), dict(pd_in=False)])
def test_a_device_without_the_vivod_characteristics_is_not_a_master(base, bleak, offers):
    peer = ViVodBlePeer(bleak, ADDRESS, **offers)
    m = corvane.ViVodBleMasterDriver(base, peer.address)
    with pytest.raises(Tessaly.DriverException, match=f"^viVod-BLE master not found at {ADDRESS}$"):
        m.connect()
    assert m._client is None and not clients_up(bleak) and peer.requests == []
    assert not m.connected() and not registry.checkActiveMasterDriver(ADDRESS)


def test_a_failing_characteristic_look_up_closes_the_link_and_raises(base, peer, bleak):
    peer.device.lookup_error = BleakError("services gone")
    m = corvane.ViVodBleMasterDriver(base, peer.address)
    with pytest.raises(BleakError, match="services gone"):
        m.connect()
    assert m._client is None and not clients_up(bleak)


def test_a_connect_failing_after_the_link_is_up_drops_and_forgets_the_client(base, peer, bleak):
    # left up, the failed connect's link stayed open beside the next connect's: a client leaked per try
    peer.model.errors[0x22] = 4
    m = corvane.ViVodBleMasterDriver(base, peer.address)
    with pytest.raises(Tessaly.DriverException, match="^Failed command 0x22: error 0x4$"):
        m.connect()
    assert m._client is None and not clients_up(bleak) and not m.connected()
    assert not registry.checkActiveMasterDriver(ADDRESS)
    del peer.model.errors[0x22]
    m.connect()  # a new client, and nothing left over from the failed one
    assert m.connected() and m._client is bleak.clients[-1] and len(clients_up(bleak)) == 1
    m.disconnect()


def test_an_unreachable_master_is_not_opened(base, bleak):
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="was not found"):
        base.getMaster("C0:FF:EE:00:00:09", connect=True)
    assert not registry.checkMasterDriver("C0:FF:EE:00:00:09")


def test_connect_and_disconnect_twice_are_refused(master, base, peer):
    with pytest.raises(Tessaly.DriverException, match=f"^Master {ADDRESS} already connected.$"):
        master.connect()
    client = master._client
    assert client.is_connected and master.connected()
    master.disconnect()
    assert (master._client, master.connected(), client.is_connected) == (None, False, False)
    assert not registry.checkActiveMasterDriver(ADDRESS) and registry.checkMasterDriver(ADDRESS)
    with pytest.raises(Tessaly.DriverException, match=f"^Master {ADDRESS} already disconnected.$"):
        master.disconnect()
    master.disconnect(removeDriverOrigin=True)  # runs through without a client


def test_a_client_disconnect_that_fails_is_logged_and_the_master_ends_disconnected(master, log, monkeypatch):
    async def broken():
        raise BleakError("adapter gone")

    monkeypatch.setattr(master._client, "disconnect", broken)
    master.disconnect()
    assert master._client is None and not master.connected()
    assert log.having("WARNING: Failed to disconnect BLE client: adapter gone")


def test_notifications_that_cannot_be_ended_do_not_stop_the_disconnect(master, bleak, monkeypatch):
    async def gone(char_specifier):
        raise BleakError("Not connected")

    client = master._client
    monkeypatch.setattr(client, "stop_notify", gone)
    master.disconnect()
    assert (master.connected(), master._client, client.is_connected) == (False, None, False)
    assert not registry.checkActiveMasterDriver(ADDRESS)


def test_closing_the_base_driver_ends_its_connected_masters_and_frees_the_family(base, peer, bleak, log):
    m = base.getMaster(peer.address, connect=True)
    client = m._client
    base.close()
    assert (base.isValid(), m.connected(), m._client, client.is_connected) == (False, False, None, False)
    assert not peer.device.connected_clients and not registry.checkActiveMasterDriver(ADDRESS)
    assert not registry.checkBaseDriverActive(corvane.ViVodBleBaseDriver)
    assert not log.having("Failed to disconnect")
    again = corvane.ViVodBleBaseDriver(options={"timeout": REPLY_TIMEOUT})  # the family opens again
    try:
        assert again.getMaster(peer.address, connect=True).connected()
    finally:
        again.close()
    assert not peer.device.connected_clients


# ---------------------------------------------------------------- link loss

def test_a_lost_link_is_reported_and_restored(master, peer, bleak, log):
    first = master._client
    peer.device.drop()
    wait_until(lambda: log.having("Connection back again"))
    assert log.having(f"WARNING: {ADDRESS}: Connection lost: master out of range or no power. Try reconnecting...")
    assert master._client is not first and master._client.subscribed == {RW}
    assert master.connected() and master.hasConnectionError() is False  # the information read answered
    assert master.read(0, 0x10) == b"viVod\x00"


def test_a_lost_link_while_a_stream_runs_arms_its_notifications_again(master, peer):
    assert master.streamProcessDataStartCmd(0, 250) == (0, 250)
    master._pdTimer = True  # as the framework marks its running stream
    try:
        first = master._client
        peer.device.drop()
        wait_until(lambda: master._client not in (None, first) and PD_IN in master._client.subscribed)
        peer.notify_pd(b"\x07")
        wait_until(lambda: master._hasData() == (1, b"\x07"))
    finally:
        master._pdTimer = None


def test_a_loss_during_a_reconnection_or_a_disconnect_starts_nothing(master, peer, bleak, log):
    master._reconnectRunning = True
    peer.device.drop()
    wait_until(lambda: master._client is not None and not master._client.is_connected)
    master._reconnectRunning = False
    assert not log.having("Connection lost") and master.hasConnectionError() is False
    master._connected = False
    master._devDisconnectedCb(master._client)
    assert not log.having("Connection lost") and len(bleak.clients) == 1
    master.disconnect(removeDriverOrigin=True)


def test_a_disconnect_during_a_reconnection_waits_for_it_and_ends_it(master, peer, bleak, log, sleeps):
    peer.device.drop(out_of_range=True)
    wait_until(lambda: log.having("Try reconnecting"))
    master.disconnect()
    assert log.having(f"INFO: {ADDRESS}: Disconnecting: waiting for reconnect to stop...")
    wait_until(lambda: not master._reconnectRunning)
    tries = len(bleak.clients)
    assert not master.connected() and master._client is None
    peer.device.in_range = True
    assert all(s == 1.0 for s in sleeps.asked if s != 3.0) and len(bleak.clients) == tries


def test_a_request_in_flight_when_the_link_drops_ends_with_the_reply_time_out(master, peer, log):
    # it used to end at once with MasterNotConnectedException
    peer.fault(0x21, Fault("silence"))

    async def request_then_drop():
        request = asyncio.ensure_future(master._readCmdStr(0x21, None))
        await asyncio.sleep(0.02)
        peer.device.drop()
        try:
            await request
        except TimeoutError:
            return master.hasConnectionError()

    assert awaited(request_then_drop) is True
    wait_until(lambda: log.having("Connection back again"))
    assert master.read(0, 0x10) == b"viVod\x00" and master.hasConnectionError() is False


def test_a_write_the_stack_refuses_raises_the_stacks_own_error(master, peer):
    peer.device.drop_on.add("write")
    with pytest.raises(BleakError, match="disconnected during write"):
        awaited(lambda: master._readCmdStr(0x21, None))


@pytest.mark.parametrize("call", [
    lambda m: m.read(0, 0x10),
    lambda m: m.readProcessData(0, None),
    lambda m: m.writeProcessData(0, b"\x01", None),
    lambda m: m.getMasterInfo(),
    lambda m: m.streamProcessDataStartCmd(0, 250),
])
def test_calls_while_the_link_is_lost_raise_not_connected(master, peer, sleeps, call):
    # the master's client was used unchecked: AttributeError on None, or the stack's own error
    peer.device.drop(out_of_range=True)
    wait_until(lambda: master._client is None)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        call(master)
    peer.device.in_range = True
    wait_until(lambda: master._client is not None and master._client.is_connected)


def test_a_write_never_confirmed_ends_with_the_reply_time_out(master, peer):
    peer.device.hang_on.add("write")
    assert isinstance(ended(lambda: master.read(0, 0x10)), TimeoutError)
    peer.device.hang_on.clear()
    assert master.read(0, 0x10) == b"viVod\x00"


def test_a_disconnect_whose_notifications_never_end_still_completes(master, peer):
    peer.device.hang_on.add("stop_notify")
    ended(lambda: master.disconnect())
    assert not master.connected() and master._client is None


# ---------------------------------------------------------------- the command channel

def test_a_request_without_payload_is_two_bytes_and_the_payload_comes_back(master, peer):
    assert awaited(lambda: master._writeCmd(0x20, None)) == b"\x01\xa2\xff"
    assert peer.requests[-1] == b"\x20\x02"
    assert awaited(lambda: master._readCmdStr(0x22, None)) == "viVod"


def test_an_answered_request_records_one_duration_of_each(master):
    stat = Stat()
    awaited(lambda: master._writeCmdEx(0x21, stat))
    assert (len(stat.receiveDuration.samples), len(stat.sendReceiveDuration.samples)) == (1, 1)
    assert 0 <= stat.receiveDuration.samples[0] <= stat.sendReceiveDuration.samples[0]


def test_an_error_reply_counts_as_answered(master, peer):
    peer.model.errors[0x22] = 3
    stat = Stat()
    master._hasConnErr = True
    with pytest.raises(Tessaly.DriverException, match="^Failed command 0x22: error 0x3$"):
        awaited(lambda: master._readCmdStr(0x22, stat))
    assert master.hasConnectionError() is False and len(stat.sendReceiveDuration.samples) == 1


def test_a_silent_master_times_out_and_the_flag_stays_until_the_next_answer(master, peer):
    peer.fault(0x21, Fault("silence"))
    stat = Stat()
    with pytest.raises(TimeoutError):
        awaited(lambda: master._writeCmdEx(0x21, stat))
    assert master.hasConnectionError() is True and stat.sendReceiveDuration.samples == []
    assert master.getMasterInfo()["Product Name"] == "Wi-Fi Master"
    assert master.hasConnectionError() is False


def came_back(frame):
    """A fault that sends `frame` at once, when the peer has the next request, and that request's own
    reply 50 ms later: an earlier answer (late, or a copy) meeting the request waiting."""
    held = Fault("held")
    held.kept.append(frame)
    return Fault("late", delay=0.05, ahead=held)


@pytest.mark.parametrize("cmd, call, earlier, refused", [
    # the late answer of another command: the reply check refuses it
    (0x22, lambda m: awaited(lambda: m._readCmdStr(0x22, None)), reply(0x21, b"Wi-Fi Master"),
     "^Invalid data index: 0x21. Expected 0x22$"),
    # a copy of another index's answer: the ISDU check refuses it
    (0x04, lambda m: m.read(0, 16), reply(0x04, b"\x01\x2c", index=64),
     "^Invalid data received: 04.00.00.40.00.00.00.02.01.2c. Expected read isdu 16, 0$"),
])
def test_an_earlier_answer_meeting_a_request_is_refused_and_the_next_request_gets_its_own(master, peer, cmd, call,
                                                                                         earlier, refused):
    peer.fault(cmd, came_back(earlier))
    with pytest.raises(Tessaly.InvalidDataException, match=refused):
        call(master)
    assert master.hasConnectionError() is False
    assert master.read(0, 16) == b"viVod\x00"
    assert awaited(lambda: master._readCmdStr(0x24, None)) == "1.0.7"


def test_requests_of_one_command_go_out_one_after_the_other_without_a_pause(master, peer, monkeypatch):
    # each waited 20 ms after the answer before it, in case a copy of that answer came
    pauses = []
    sleep = asyncio.sleep

    def recording(delay, *args, **kwargs):
        if delay > 0:
            pauses.append(delay)
        return sleep(delay, *args, **kwargs)

    monkeypatch.setattr(asyncio, "sleep", recording)
    peer.model.page_chunk = 1
    assert master.read(0, 0) == PAGE1 and len(peer.commands(0x01)) >= 16
    assert pauses == []


def test_a_late_reply_before_the_next_request_is_not_taken(master, peer):
    late = Fault("late", delay=REPLY_TIMEOUT + 0.1)
    peer.fault(0x21, late)
    with pytest.raises(TimeoutError):
        awaited(lambda: master._readCmdStr(0x21, None))
    wait_until(lambda: master._write_received.is_set())  # the late reply is there, no request waits
    assert awaited(lambda: master._readCmdStr(0x22, None)) == "viVod"


def test_an_event_frame_does_not_complete_a_request(master, peer):
    peer.fault(0x21, Fault("late", delay=0.1))

    async def request_with_event():
        request = asyncio.ensure_future(master._readCmdStr(0x21, None))
        await asyncio.sleep(0.02)
        peer.send(short_event(0x05))  # the master reports its device lost
        return await request

    assert awaited(request_with_event) == "Wi-Fi Master"
    assert master.getLostDeviceInfo(0) is True and master._ret[0] == 0x21


def test_an_empty_notification_changes_nothing(master):
    before = master._ret
    master._write_received.clear()
    assert master._rwHandler(None, b"") is None
    assert master._ret is before and not master._write_received.is_set()
    assert master.read(0, 0x10) == b"viVod\x00"


def test_a_broken_event_frame_raises_to_the_loop_and_the_next_frames_still_count(master, peer, log):
    loop = master._client._loop
    errors, seen = [], threading.Event()

    def handler(_loop, context):
        errors.append(context.get("exception"))
        seen.set()

    loop.set_exception_handler(handler)
    try:
        peer.send(b"\x05")  # an event frame too short to decode
        peer.send(short_event(0x05))  # then the master reports its device lost
        assert seen.wait(10)
        wait_until(lambda: master.getLostDeviceInfo(0) is True)
        assert master.getMasterInfo()["Product Name"] == "Wi-Fi Master"
    finally:
        loop.set_exception_handler(None)
    assert len(errors) == 1 and isinstance(errors[0], Exception)
    assert not log.having("not understood")


def test_requests_of_operations_running_together_take_turns(master, peer):
    peer.fault(0x21, Fault("late", delay=0.1))

    async def together():
        done = []

        async def one(cmd):
            text = await master._readCmdStr(cmd, None)
            done.append(cmd)
            return text

        return await asyncio.gather(one(0x21), one(0x22)), done

    (texts, done) = awaited(together)
    assert texts == ["Wi-Fi Master", "viVod"] and done == [0x21, 0x22]
    assert [r[0] for r in peer.requests[-2:]] == [0x21, 0x22]


def test_a_payload_too_long_for_the_frame_is_refused_before_anything_is_written(master, peer):
    sent = len(peer.requests)
    with pytest.raises(OverflowError):
        awaited(lambda: master._writeCmdEx(0x20, None, bytes(254)))
    assert len(peer.requests) == sent
    assert awaited(lambda: master._writeCmd(0x20, None)) == b"\x01\xa2\xff"  # the channel is free


def test_printable_form(master):
    assert json.loads(repr(master))["IoddMasterDriver"]["masterInfo"]["Application Tag"] == "Line 4 master"


LONG_VALUE = b"viVod sensor, long range"  # its reply is 32 bytes: a notification of 20 cuts it


@pytest.mark.parametrize("at", [None, 20])
def test_a_cut_isdu_reply_is_refused_never_read_short(master, peer, at):
    # the bytes that came used to be returned as the parameter's value
    peer.model.parameters[(16, 0)] = LONG_VALUE
    peer.fault(0x04, Fault("truncated", at=at))
    with pytest.raises(Tessaly.InvalidDataException, match=r"^Invalid data received: frame of (31|20) bytes is cut in its 24-byte payload$"):
        master.read(0, 0x10)
    assert master.read(0, 0x10) == LONG_VALUE


def test_a_text_reply_cut_at_the_notification_limit_gives_the_text_that_came(base, peer):
    # a product name reply cut at 20 bytes used to fail the connect and every information read
    peer.model.product = "Wi-Fi Master, long range"
    peer.fault(0x21, Fault("truncated", at=20), Fault("truncated", at=20))
    master = base.getMaster(peer.address, connect=True)
    assert master.connected() and master._masterInfo["Product Name"] == "Wi-Fi Master"
    assert master.getMasterInfo()["Product Name"] == "Wi-Fi Master"
    assert master.getMasterInfo()["Product Name"] == "Wi-Fi Master, long range"  # the faults are spent


def test_a_close_ends_a_call_waiting_on_a_silent_master_with_the_cancellation_error(log, stats, bleak, timeouts, peer):  # noqa: F811
    # a plain stop of the loop left the caller waiting for ever
    drv = corvane.ViVodBleBaseDriver(options={"timeout": 60.0})
    try:
        master = drv.getMaster(peer.address, connect=True)
        loop = fw.IoddBaseDriver._loop
        peer.fault(0x20, Fault("silence"))
        sent = len(peer.commands(0x20))
        outcome = []

        def call():
            try:
                outcome.append(master.getMasterInfo())
            except BaseException as e:  # noqa: BLE001 - the outcome is what the test looks at
                outcome.append(e)

        worker = threading.Thread(target=call, daemon=True)
        worker.start()
        wait_until(lambda: len(peer.commands(0x20)) > sent, what="the request to be out")
        drv.close()
        worker.join(2)
        assert not worker.is_alive(), "the call did not end with the close"
        assert isinstance(outcome[0], concurrent.futures.CancelledError)
        assert not asyncio.all_tasks(loop)
    finally:
        if drv.isValid():
            drv.close()
