"""The vi-Vod Bluetooth LE device driver: built on a connected master, connected by page 1, its calls
forwarded as coroutines on the shared loop, the family's reply time-out, and disconnection together
with the master, also from the loop thread."""
import json

import pytest
from vivod_ble_world import (awaited, base, bleak, log, master, on_loop, peer, registry, stats,  # noqa: F401
                             timeouts)

from peers.vivod import PAGE1
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw


@pytest.fixture
def device(master, caller):
    dev = corvane.ViVodBle(master, 0, caller)
    yield dev
    if dev.connected():
        dev.disconnect()


def page_with(**bytes_at):
    page = bytearray(PAGE1)
    for at, value in bytes_at.items():
        page[int(at[1:])] = value
    return bytes(page)


def test_a_device_needs_a_connected_master(base, peer, caller):
    m = base.getMaster(peer.address)
    with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
        corvane.ViVodBle(m, 0, caller)


def test_calls_before_connect_are_refused_without_traffic(device, peer):
    sent = len(peer.requests)
    for call in (lambda: device.read(0x10), lambda: device.write(0x10, 0, b"\x01"),
                 lambda: device.readProcessData(), lambda: device.setWriteProcessDataValid(True)):
        with pytest.raises(Tessaly.NotConnectedException, match="^not connected$"):
            call()
    assert len(peer.requests) == sent


def test_connect_reads_page_1_and_registers_the_port(device, master, peer):
    assert device.connect() is True
    assert registry.getPortDriver(master.address, 0) is device
    assert (device.vendorId, device.deviceId, device.pdInByteLength, device.pdOutByteLength) == (0x0123, 0x040506, 4, 2)
    assert device.stat.drvConnectDuration.count == 1
    assert device.read(0x10) == b"viVod\x00"
    assert device.write(64, 0, b"\x01\x2c") == 0 and peer.model.parameters[(64, 0)] == b"\x01\x2c"
    assert device.readProcessData() == peer.model.pd_in
    assert device.writeProcessData(b"\x12\x34") == 1 and peer.model.received_pd == [b"\x12\x34"]
    assert device.transferProcessData(b"\x56\x78") == peer.model.pd_in
    assert device.setWriteProcessDataValid(True) == 1 and peer.model.valid_cmds == [0x98]
    with pytest.raises(Tessaly.DriverException, match="already"):  # the port is registered already
        device.connect()
    assert device.connected() is True


def test_connect_awaited_on_the_loop(device, master):
    assert awaited(lambda: device.connect()) is True
    assert registry.getPortDriver(master.address, 0) is device


@pytest.mark.parametrize("cycle, expected, debug", [(0x49, 2.32, 0), (0x44, 2.0, 2)])  # 10 ms and 8 ms cycles
def test_the_reply_time_out_grows_to_232_cycles_through_the_option_handling(device, base, peer, cycle, expected,
                                                                            debug):
    base._bleTimeout, base.debugEventTimer = 2.0, 2
    scan, connect = fw.BleBaseDriver._discoverTimeout, fw.BleMasterDriver._minConnectTimeout
    peer.model.page1 = page_with(b1=cycle)
    device.connect()
    assert base._bleTimeout == pytest.approx(expected)
    # a widening goes through the options: a dictionary without "debugEventTimer" sets it back to 0
    assert base.debugEventTimer == debug
    assert (fw.BleBaseDriver._discoverTimeout, fw.BleMasterDriver._minConnectTimeout) == (scan, connect)


@pytest.mark.parametrize("page, call, message", [
    (dict(b5=0), lambda d: d.readProcessData(), "Process data in is not available."),
    (dict(b6=0), lambda d: d.writeProcessData(b"\x01"), "Process data out is not available."),
    (dict(b6=0), lambda d: d.transferProcessData(b"\x01"), "Process data in/out is not available."),
])
def test_process_data_the_device_does_not_have(device, peer, page, call, message):
    peer.model.page1 = page_with(**page)
    device.connect()
    sent = len(peer.requests)
    with pytest.raises(Tessaly.DriverException, match=f"^{message}$"):
        call(device)
    assert len(peer.requests) == sent


def test_events_are_not_read(device):
    with pytest.raises(Tessaly.NotImplementedYet, match="^Not implemented yet$"):
        device.readEvent()
    device.connect()
    with pytest.raises(Tessaly.NotImplementedYet, match="^Not implemented yet$"):
        device.readEvent()


def test_disconnect_ends_the_master_too(device, master):
    device.connect()
    device.disconnect()
    assert (device.connected(), device._connectediodd, master.connected()) == (False, None, False)
    assert registry.getPorts(master.address) == {}


def test_disconnect_of_a_device_never_connected_names_the_port(device, master, peer):
    with pytest.raises(Tessaly.DriverException) as info:
        device.disconnect()
    assert str(info.value) == f"Port 0 not available for {master.address}."
    assert master.connected() and device.connected() is False and peer.device.connected_clients


def test_disconnect_on_the_loop_thread_ends_the_master_too(device, master, peer):
    device.connect()
    awaited(lambda: device.disconnect())
    assert (device.connected(), master.connected(), master._client) == (False, False, None)
    assert not peer.device.connected_clients


def test_printable_form_reads_what_is_missing_except_on_the_loop(device, master, peer):
    device.connect()
    master._masterInfo = None

    async def on_the_loop():
        return repr(device)

    sent = len(peer.requests)
    shown = json.loads(on_loop(on_the_loop()))["IoddDriver"]
    assert len(peer.requests) == sent and shown["connected"] is True and shown["port"] == 0
    shown = json.loads(repr(device))["IoddDriver"]
    assert shown["masterInfo"]["Serial Number"] == "01a2ff" and shown["mode"] == "OPERATE"
    assert device._devIdent is not None and len(peer.requests) > sent
