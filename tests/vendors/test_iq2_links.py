"""The IQ2 links: the IP base driver (UDP discovery, options, opening masters), the TCP exchange of one
telegram with its faults, the IP device class; the USB base driver's candidates and the serial exchange
with its faults."""
import json
import os
import select
import socket
import threading
import time

import pytest
import serial
import serial.tools.list_ports

from iq2_world import LOOPBACK_NET, QUIET, two_readers_beside_a_stream
from peers.faults import Fault
from peers.iq2 import (DISCOVERY_REQUEST, Device, Iq2Model, confirmation, discovery_answer, discovery_responder,
                       error_answer, iqi_frames, telegram)
from peers.pty import PtyPeer, port_info
from peers.udp import LoopbackNetwork
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from usb_drop import ROUNDS, read_through_a_disconnect

STATUS = bytes.fromhex("02 70 22")  # command 0x22, the status read


# ------------------------------------------------------------------ IP base driver and discovery

@pytest.fixture
def net():
    network = LoopbackNetwork()
    yield network
    network.close()


def test_base_driver_fields_and_one_per_process(iq2_ip_base):
    assert (iq2_ip_base._udpport, iq2_ip_base._udpTimeout, iq2_ip_base._discoverRetries) == (30718, 2.3, 3)
    assert iq2_ip_base._udp.getsockname()[1] == 30718
    assert iq2_ip_base.getDriverInfo() == {"name": "IQ2-IP", "version": "1.7.1", "build": "0001", "date": "2025/05/05"}
    with pytest.raises(Tessaly.DriverException, match="^IQ2-IP already active.$"):
        corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
    assert iq2_ip_base.isValid()


def test_timeout_option_is_the_device_reference_only(iq2_ip_base):
    assert getattr(iq2_ip_base, "_httpTimeout", None) is None
    iq2_ip_base.refreshOptions({"timeout": 5.0})
    assert iq2_ip_base._httpTimeout == 5.0 and iq2_ip_base._udpTimeout == 2.3 and iq2_ip_base._udp.gettimeout() == 2.3


def test_failed_construction_closes_its_socket(caller, monkeypatch):
    import psutil

    monkeypatch.setattr(psutil, "net_if_addrs", lambda: {})
    with pytest.raises(Tessaly.DriverException, match="failed to get interfaces"):
        corvane.Iq2IpBaseDriver()
    # the nothing-left-behind check fails the test on an open socket; a new driver binds the port again
    base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
    base.close()


def test_socket_of_a_failed_construction_takes_no_answer_from_the_next_driver(caller, net):
    """While a failure is handled, the half-built driver lives on (its traceback holds it): a socket it
    kept open on the discovery port took a share of the next driver's discovery answers, and masters
    went missing from that discovery."""

    class Refusing(corvane.Iq2IpBaseDriver):
        def refreshOptions(self, options):
            raise Tessaly.DriverException("refused options")

    for last in range(2, 10):
        net.add(last, discovery_responder())
    try:
        Refusing()
    except Tessaly.DriverException:
        base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
        try:
            base._udpport, base._udpTimeout, base._discoverRetries = net.port, 0.3, 1
            base.setUdpTimeout()
            assert len(base.discover()) == 8
        finally:
            base.close()


def test_blink_is_refused(iq2_ip_base):
    for target in ("127.0.0.2", fw.IoddMasterBridge(iq2_ip_base, "127.0.0.2", None, 576, 0, None, "IQ2", "p", None, None,
                                                    None)):
        with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
            iq2_ip_base.discoveryBlink(target)
    assert iq2_ip_base._checkAndStopStreaming(None) is None


@pytest.mark.parametrize("size, found", [(30, True), (29, False), (60, True)])
def test_discovery_answers(iq2_ip_base, net, size, found):
    fake = net.add(2, discovery_responder(discovery_answer(size=size)))
    iq2_ip_base._udpport = net.port
    iq2_ip_base._udpTimeout = 0.3
    iq2_ip_base.setUdpTimeout()  # the socket takes it too
    iq2_ip_base._discoverRetries = 1
    bridges = iq2_ip_base.discover()
    assert net.relay.received[0][0] == DISCOVERY_REQUEST and fake.received[0][0] == DISCOVERY_REQUEST
    if not found:
        assert bridges == []
        return
    (b,) = bridges
    assert (b.address, b.mac, b.vendorId, b.deviceId, b.vendor, b.productName, b.serial) == (
        "127.0.0.2", "02:00:00:ab:cd:ef", 576, 0, "IQ2", "zuZivuvarav", "unknown")
    one = iq2_ip_base.discover("127.0.0.2")
    assert isinstance(one, fw.IoddMasterBridge) and one.address == "127.0.0.2"


def test_discovery_hooks(iq2_ip_base):
    assert iq2_ip_base._processDiscoverRet(b"", "127.0.0.4") == (b"", False)
    data = discovery_answer()
    assert iq2_ip_base._processDiscoverData(data, "a") == iq2_ip_base._processDiscoverData(data, "b", {"x": 1})


def test_master_information_leaves_its_master_driver_registered(iq2_ip_base, iq2_peer):
    registry = fw.IoddBaseDriver.commonDrivers
    info = iq2_ip_base.getMasterInfo(iq2_peer.address, None)
    try:
        assert info["Serial Number"] == "A1234"
        m = registry.getMasterDriver(iq2_peer.address)
        assert m._masterInfo is info and not m.connected()
        assert iq2_peer.address in fw.IoddBaseDriver._masterIps["IQ2-IP"]
        refused = f'^IQ2-IP master already active for "{iq2_peer.address}"$'
        with pytest.raises(Tessaly.DriverException, match=refused):
            iq2_ip_base.getMasterInfo(iq2_peer.address, None)
        with pytest.raises(Tessaly.DriverException, match=refused):
            iq2_ip_base.getMaster(iq2_peer.address, QUIET, connect=True)
    finally:
        registry.removeMasterDriver(iq2_peer.address)


def test_opening_a_master_that_refuses_or_is_silent(iq2_ip_base, caller, tcp_peer):
    with pytest.raises(ConnectionRefusedError):
        corvane.Iq2IpMasterDriver(iq2_ip_base, "127.0.0.1", {"tcpTimeout": 0.3})  # nothing listens on 10001 here
    silent = tcp_peer(lambda request: None, port=10001)
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="timed out"):
        iq2_ip_base.getMaster(silent.address, {"general": {"tcpTimeout": 0.3}})
    assert not fw.IoddBaseDriver.commonDrivers.checkMasterDriver(silent.address)


def test_check_construction_leaves_the_master_disconnected_and_registered(iq2_ip_base, iq2_peer):
    m = iq2_ip_base.getMaster(iq2_peer.address, QUIET)
    try:
        assert not m.connected() and m.sock is None
        assert fw.IoddBaseDriver.commonDrivers.getMasterDriver(iq2_peer.address) is m
        assert m.getMinEventCheckPeriod() == 1.0 and m._recvRetries == 30 and m.tcpTimeout == 2.0
        with pytest.raises(Tessaly.DriverException, match=f'^IQ2-IP master already active for "{iq2_peer.address}"$'):
            iq2_ip_base.getMaster(iq2_peer.address, QUIET, connect=True)
    finally:
        fw.IoddBaseDriver.commonDrivers.removeMasterDriver(iq2_peer.address)


# ------------------------------------------------------------------ TCP exchange

@pytest.mark.parametrize("fault", [Fault("split", at=1), Fault("split", at=2), Fault("bytewise")])
def test_answer_is_read_whole_however_it_arrives(iq2_master, iq2_peer, fault):
    iq2_peer.plan(fault)
    answer = iq2_master._iq2sendRcvNoLock(STATUS, None)
    assert answer[0] == len(answer) - 1 and answer[2] == 0xA2


def test_time_out_then_the_late_answer_does_not_answer_the_next_request(iq2_master, iq2_peer, iq2_model, iq2_log):
    iq2_master.refreshOptions({"tcpTimeout": 0.3})
    iq2_model.params[0x05] = b"late"
    iq2_peer.plan(Fault("late", delay=0.6))
    replies = len(iq2_peer.replies)
    with pytest.raises(socket.timeout):
        iq2_master._readParam(5, None)
    assert iq2_master.hasConnectionError() is True
    iq2_model.params[0x10] = b"\x02\x03"
    iq2_peer.wait_replies(replies + 1)  # the late answer is on the line before the next request
    assert iq2_master._readParam(0x10, None) == b"\x02\x03"
    assert iq2_master.hasConnectionError() is False
    assert iq2_log().count("DEBUG: IQ2-IP %s: connection error" % iq2_master.address) == 1
    assert iq2_log().count("DEBUG: IQ2-IP %s: connection back again" % iq2_master.address) == 1


def test_answer_that_comes_after_the_next_request_went_out_is_not_its_value(iq2_master, iq2_peer, iq2_model):
    """Parameter 5's answer comes once the read of parameter 0x10 went out, on the connection parameter 5
    was asked on: it confirms the same command and was taken as 0x10's value. A connection whose receive
    timed out is renewed, so that answer is no more on the one the next request goes out on."""
    iq2_master.refreshOptions({"tcpTimeout": 0.3})
    iq2_model.params[0x10] = b"\x02\x03"
    held = Fault("held")
    iq2_peer.plan(held)
    with pytest.raises(socket.timeout):
        iq2_master._readParam(5, None)
    behind = Fault(ahead=held)
    iq2_peer.plan(behind)
    assert iq2_master._readParam(0x10, None) == b"\x02\x03"
    assert behind.written.wait(5)
    assert (iq2_master._readParam(5, None), iq2_master._readParam(0x10, None)) == (b"A1234", b"\x02\x03")


def test_duplicate_answer_does_not_answer_the_next_request(iq2_master, iq2_peer, iq2_model):
    iq2_peer.plan(Fault("duplicate"))
    assert iq2_master._readParam(5, None) == b"A1234"
    assert select.select([iq2_master.sock], [], [], 5)[0]  # the copy waits in the driver's socket
    iq2_model.params[0x10] = b"\x02\x03"
    assert iq2_master._readParam(0x10, None) == b"\x02\x03"


@pytest.mark.parametrize("next_read, result", [
    (lambda m: m._readParam(0x10, None), b"A1234"),  # the same command: nothing tells the copy apart
    (lambda m: m._getStatusEx(None), "^IQI command confirmation is absent$"),  # another: the checks refuse it
], ids=["same-command", "other-command"])
def test_copy_of_an_answer_that_comes_after_the_next_request_went_out(iq2_master, iq2_peer, iq2_model, next_read,
                                                                     result):
    """A copy of parameter 5's answer that the master sends once the next request went out is read as
    that request's answer: taken when it confirms the same command, refused by the answer checks when it
    confirms another. The request's own answer, behind it, answers no later request."""
    iq2_model.params[0x10] = b"\x02\x03"
    replies = len(iq2_peer.replies)
    iq2_peer.plan(Fault("duplicate", gap=0.1))  # the peer serves the next request once the copy is out
    assert iq2_master._readParam(5, None) == b"A1234"
    if isinstance(result, bytes):
        assert next_read(iq2_master) == result
    else:
        with pytest.raises(Tessaly.DriverException, match=result):
            next_read(iq2_master)
    iq2_peer.wait_replies(replies + 2)
    assert select.select([iq2_master.sock], [], [], 5)[0]  # the answer behind it waits in the socket
    assert (iq2_master._readParam(5, None), iq2_master._readParam(0x10, None)) == (b"A1234", b"\x02\x03")


@pytest.mark.parametrize("fault", [
    Fault("truncated"),  # the answer's last byte never comes
    Fault("bytewise", gap=0.2),  # each byte within the time-out, the whole answer far beyond it
], ids=["truncated", "trickling"])
def test_answer_that_is_not_whole_by_the_deadline_times_out(iq2_master, iq2_peer, iq2_model, fault):
    iq2_master.refreshOptions({"tcpTimeout": 0.3})
    iq2_model.params[0x05] = b"ABCDEFGH"
    iq2_peer.plan(fault)
    with pytest.raises(socket.timeout):
        iq2_master._readParam(5, None)
    iq2_model.params[0x10] = b"\x02\x03"
    assert iq2_master._readParam(0x10, None) == b"\x02\x03"


def test_confirmation_of_another_command_is_refused(iq2_master, iq2_model):
    iq2_model.raw[0x12] = confirmation(0x40, 0x22, b"\x05") + confirmation(0x40, 0x12, b"mine")
    with pytest.raises(Tessaly.DriverException, match="^IQI command confirmation is absent$"):
        iq2_master._readParam(5, None)
    assert iq2_master._readParam(0x10, None) == b"\x01\x01"  # the answer behind it went with the stale input


def test_callers_queued_for_the_master_all_get_their_answers(iq2_master, iq2_peer):
    """Ten threads read at once from a master that takes 80 ms over each answer: the last waits for
    nine exchanges, far longer than the exchange's own time-out, and still gets its answer."""
    iq2_master.refreshOptions({"tcpTimeout": 0.3})
    iq2_peer.plan(*[Fault("late", delay=0.08) for _ in range(10)])
    results, errors = [], []

    def reader():
        try:
            results.append(iq2_master._readParam(5, None))
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=reader, daemon=True) for _ in range(10)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(30)
    assert errors == [] and results == [b"A1234"] * 10


def test_end_of_stream_ends_the_tries_as_a_time_out(iq2_master, iq2_peer, iq2_log):
    iq2_master.baseDrv._hasConnErr[iq2_master.address] = True
    iq2_peer.plan(Fault("eof"))
    with pytest.raises(socket.timeout, match="^timed out$"):
        iq2_master._getStatusEx(None)
    assert iq2_master.hasConnectionError() is False
    assert iq2_log().count("DEBUG: IQ2-IP %s: connection back again" % iq2_master.address) == 1
    assert iq2_master._getStatusEx(None) == 0  # the next exchange finds the connection closed and opens one
    assert iq2_peer.connections == 2


@pytest.mark.parametrize("answer, result", [
    (b"\x01\x40", "Invalid message size"),  # a byte came, but a count of 1 is too small
    (b"\x00" * 30, "Invalid message size"),  # a count of 0 in every one of the 30 tries
    (b"\x00" + confirmation(0x40, 0x22, b"\x05"), confirmation(0x40, 0x22, b"\x05")),  # the next try's count byte
    (b"\x00" * 29, socket.timeout),  # the last try gets no count byte
], ids=["count-1", "count-0-every-try", "count-0-then-answer", "count-0-then-nothing"])
def test_count_bytes_below_two(iq2_master, iq2_model, answer, result):
    iq2_master.refreshOptions({"tcpTimeout": 0.3})
    iq2_model.raw[0x22] = answer
    if isinstance(result, bytes):
        assert iq2_master._iq2sendRcvNoLock(STATUS, None) == result
    elif isinstance(result, str):
        with pytest.raises(Tessaly.DriverException, match=f"^{result}$"):
            iq2_master._iq2sendRcvNoLock(STATUS, None)
    else:
        with pytest.raises(result):
            iq2_master._iq2sendRcvNoLock(STATUS, None)


def test_receive_statistics(iq2_master):
    stat = iq2_master._getStat(0)
    before = stat.receiveRepeats.count
    iq2_master._iq2sendRcvNoLock(STATUS, stat)
    assert stat.receiveRepeats.count == before + 1 and stat.receiveRepeats.hist[-1] == 0


def test_stream_hooks(iq2_master):
    assert iq2_master._hasData() == (0, b"")
    assert iq2_master.disableEventChecking() is None and iq2_master.enableEventChecking() is None


# ------------------------------------------------------------------ IP device

def test_device_refusals_before_connect(iq2_master, caller):
    dev = corvane.Iq2Ip(iq2_master, 0, caller)
    with pytest.raises(Tessaly.NotConnectedException):
        dev.read(0x10)
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        dev.setWriteProcessDataValid(True)
    iq2_master.disconnect(None, True)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        corvane.Iq2Ip(iq2_master, 0, caller)


def test_device_connect_read_and_print(iq2_master, iq2_model, caller):
    iq2_model.state = 5
    dev = corvane.Iq2Ip(iq2_master, 0, caller)
    try:
        assert dev.connect() is True
        assert (dev.vendorId, dev.deviceId) == (65000, 54017)
        assert dev.read(64) == (500).to_bytes(2, "big")
        shown = json.loads(repr(dev))["IoddDriver"]
        assert shown["deviceInfo"]["productName"] == "Sensor" and shown["connected"] is True
        with pytest.raises(Tessaly.DriverException):
            dev.connect()
    finally:
        dev.disconnect()
    assert dev.connected() is False


def test_update_timeout_raises_only_the_device_reference(iq2_master, caller):
    dev = corvane.Iq2Ip(iq2_master, 0, caller)
    dev._updateTimeout(2.0)  # no reference yet and not above the TCP time-out: nothing changes
    assert getattr(iq2_master.baseDrv, "_httpTimeout", None) is None
    dev._updateTimeout(3.5)
    assert iq2_master.baseDrv._httpTimeout == 3.5
    dev._updateTimeout(3.5)  # equal: nothing changes
    dev._updateTimeout(1.0)  # never lowered
    assert iq2_master.baseDrv._httpTimeout == 3.5
    # the master's own TCP time-out and its socket stay as they were
    assert iq2_master.tcpTimeout == 2.0 and iq2_master.sock.gettimeout() == 2.0


def test_a_slow_device_keeps_the_host_interfaces_the_base_driver_was_given(iq2_master, iq2_model, caller):
    """The raise of the time-out ran the base driver's whole option handling, which determined the
    host interfaces anew: the given ones became the machine's own, and on a machine without a network
    the device's connect failed "IQ2-IP: failed to get interfaces"."""
    base = iq2_master.baseDrv
    given = list(base._addresses)
    assert given != list(base.exist()[0])  # a change would show
    base.debugEventTimer = 1
    iq2_model.state = 5
    iq2_model.device.page1 = iq2_model.device.page1[:1] + b"\x4f" + iq2_model.device.page1[2:]  # 12.4 ms
    dev = corvane.Iq2Ip(iq2_master, 0, caller)
    try:
        assert dev.connect() is True
        assert base._addresses == given
        assert base._httpTimeout == pytest.approx(232 * 0.0124)  # above the master's TCP time-out of 2 s
        assert base.debugEventTimer == 0
    finally:
        dev.disconnect()


# ------------------------------------------------------------------ USB

@pytest.fixture
def usb_model():
    return Iq2Model(device=Device())


@pytest.fixture
def pty(usb_model):
    peer = PtyPeer(usb_model.handle, split=iqi_frames)
    yield peer
    peer.close()


@pytest.fixture
def listing(monkeypatch):
    ports = []
    monkeypatch.setattr(serial.tools.list_ports, "comports", lambda: ports)
    return ports


@pytest.fixture
def usb_base(caller, listing):
    base = corvane.Iq2UsbSerialBaseDriver()
    yield base
    if base.isValid():
        base.close()


@pytest.fixture
def usb_master(usb_base, pty, listing, usb_model):
    listing.append(port_info(pty.device, vid=0x1A86, pid=0x7523, serial_number="IQ2-1"))
    m = usb_base.getMaster(pty.device, QUIET["general"], connect=True)
    usb_model.requests.clear()
    pty.requests.clear()
    yield m
    if m.connected():
        m.disconnect(None, True)


def test_usb_a_first_connect_that_fails_raises_its_own_error(usb_base, pty, listing, usb_model, monkeypatch):
    """A master that does not answer: the constructor's undo for a TCP master's socket ran on the USB
    master too, which holds none, and its attribute error took the connect's own error's place."""
    listing.append(port_info(pty.device, vid=0x1A86, pid=0x7523, serial_number="IQ2-1"))
    monkeypatch.setattr(usb_model, "answer", lambda telegram: b"")
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="^Invalid message size$"):
        usb_base.getMaster(pty.device, dict(QUIET["general"], timeout=0.2), connect=True)
    assert not fw.IoddBaseDriver.commonDrivers.checkActiveMasterDriver(pty.device)


def test_usb_candidates_exclude_the_other_usb_families(usb_base, pty, listing, tmp_path):
    other = PtyPeer(lambda request: None, split=iqi_frames)  # a device that is no IQ2 master
    try:
        listing.extend([port_info(pty.device, vid=0x2843), port_info(other.device, vid=0x2630, pid=0x1060),
                        port_info(pty.device, vid=0x1A86, pid=0x7523), port_info(other.device, vid=0x0403),
                        port_info(str(tmp_path / "no-usb"), vid=None, pid=None)])
        found = usb_base.discover(options={"timeout": 0.2, "receiveRetries": 1})
        assert [(b.address, b.special["USB VID"]) for b in found] == [(pty.device, 0x1A86)]
        assert usb_base.discover("127.0.0.1") == []
    finally:
        other.close()
    assert fw.IoddBaseDriver.commonDrivers.checkMasterDriver(pty.device)
    fw.IoddBaseDriver.commonDrivers.removeMasterDriver(pty.device)


def test_usb_base_refusals(usb_base):
    with pytest.raises(Tessaly.DriverException, match="^IQ2-USB already active.$"):
        corvane.Iq2UsbSerialBaseDriver()
    with pytest.raises(Tessaly.NotSupportedError):
        usb_base.discoveryBlink("/dev/x")
    assert usb_base.getDriverInfo()["version"] == "1.7.1"
    assert corvane.Iq2UsbSerial.driverName() == "IQ2-USB"


def test_usb_stale_input_does_not_answer_the_request(usb_master, usb_model, pty):
    os.write(pty._master, telegram(0x40, b"\x92\x05"))  # a late answer of some earlier request
    assert select.select([pty._slave], [], [], 5)[0]  # it waits in the driver's input now
    usb_model.params[0x10] = b"\x07\x08"
    assert usb_master._readParam(0x10, None) == b"\x07\x08"


@pytest.mark.parametrize("exchange, command", [
    (lambda m: m._readParam(0x05, None), 0x12),
    (lambda m: m._writeParam(0x18, b"\x11", None), 0x11),  # a parameter write goes out again as well
    (lambda m: m.commands.reboot(), 0x11),
])
def test_usb_missing_answer_sends_the_telegram_again(usb_master, usb_model, pty, exchange, command):
    usb_master.refreshOptions({"timeout": 0.2})
    pty.faults[:] = [Fault("silence")]
    exchange(usb_master)
    assert [cmd for _, cmd, _ in usb_model.requests] == [command, command]
    usb_model.requests.clear()
    pty.faults[:] = [Fault("silence")] * 3
    with pytest.raises(Tessaly.DriverException, match="^Invalid message size$"):
        exchange(usb_master)
    assert [cmd for _, cmd, _ in usb_model.requests] == [command] * 3
    assert usb_master.hasConnectionError() is False


def test_usb_count_byte_without_the_rest_times_out(usb_master, pty):
    usb_master.refreshOptions({"timeout": 0.2})
    pty.faults[:] = [Fault("truncated", at=1)] * 3
    with pytest.raises(serial.SerialTimeoutException, match="^timed out$"):
        usb_master._getStatusEx(None)


def test_usb_answer_short_of_its_count_byte_is_returned_and_refused_by_its_length(usb_master, usb_model, pty):
    """Count byte 4 and two bytes: the link returns the three bytes. Cut by its last byte 00, an answer's
    checksum, channel and confirmation still hold: only its length tells it from a shorter value."""
    usb_master.refreshOptions({"timeout": 0.2})
    usb_model.raw[0x22] = b"\x04\x70\xa2"
    assert usb_master._iq2sendRcvNoLock(STATUS, None) == b"\x04\x70\xa2"
    usb_model.params[0x05] = b"AB\x00"
    pty.faults[:] = [Fault("truncated")]
    with pytest.raises(Tessaly.DriverException, match="^IQI telegram response length error: 4 of 5 Bytes$"):
        usb_master._readParam(0x05, None)
    assert usb_master._readParam(0x05, None) == b"AB\x00"


def test_usb_rest_of_a_cut_answer_is_waited_out_before_the_next_request(usb_master, usb_model, pty):
    """The rest of parameter 5's answer comes after its read gave up: the cut answer is refused, and the
    next request waits for that rest (a time-out at most) before it goes out. Sent at once, it read the
    rest's first byte as its answer's count byte."""
    usb_master.refreshOptions({"timeout": 0.3})
    usb_model.params[0x10] = b"\x07\x08"
    pty.faults[:] = [Fault("split", at=3, gap=0.4)]
    with pytest.raises(Tessaly.DriverException, match="^IQI telegram response (checksum|length) error"):
        usb_master._readParam(0x05, None)
    assert usb_master._readParam(0x10, None) == b"\x07\x08"
    assert [cmd for _, cmd, _ in usb_model.requests] == [0x12, 0x12]


def test_usb_duplicate_answer_does_not_answer_the_next_request(usb_master, usb_model, pty):
    pty.faults[:] = [Fault("duplicate")]
    assert usb_master._readParam(0x05, None) == b"A1234"
    assert select.select([pty._slave], [], [], 5)[0]  # the copy waits in the driver's input
    usb_model.params[0x10] = b"\x07\x08"
    assert usb_master._readParam(0x10, None) == b"\x07\x08"


@pytest.mark.parametrize("copy", ["duplicate", "doubled"])
def test_usb_copy_of_an_answer_and_the_next_request(usb_master, usb_model, pty, copy):
    """"duplicate": the copy comes after the next request went out (the peer answers that request only
    once the copy is written), and the answer checks refuse it as a confirmation of another command;
    "doubled": the copy is in the input before the request goes out, and is dropped with it."""
    replies = len(pty.replies)
    pty.faults[:] = [Fault(copy, gap=0.1)]
    assert usb_master._readParam(0x05, None) == b"A1234"
    usb_model.state = 2  # SIO input
    if copy == "duplicate":
        with pytest.raises(Tessaly.DriverException, match="^IQI command confirmation is absent$"):
            usb_master._getStatusEx(None)
        pty.wait_replies(replies + 2)  # the status answer behind the copy is out: no later request takes it
    else:
        assert usb_master._getStatusEx(None) == 2
    assert [cmd for _, cmd, _ in usb_model.requests] == [0x12, 0x22]  # no try went out again
    usb_model.params[0x10] = b"\x07\x08"
    assert usb_master._readParam(0x10, None) == b"\x07\x08"


class Clock:
    """The test clock that time.time and time.sleep run on, from the real time on."""

    def __init__(self):
        self.now = time.time()

    def sleep(self, seconds):
        self.now += max(0.0, seconds)

    def advance_to(self, moment):
        self.now = max(self.now, moment)


class ScriptedLine:
    """The serial port of a master on the test clock. The master takes one telegram after the other and
    answers each `delay` seconds after it took it, by the next entry of `delays`: a delay, (delay,
    answer) for another answer than the model's, or None for a telegram the master never got (0.001 s
    when none is left). A read waits on the clock for its bytes up to the port's time-out."""

    def __init__(self, clock, model):
        self.clock, self.model = clock, model
        self.timeout = 0.2
        self.delays = []
        self.arrivals = []  # [time, bytes], in time order
        self.busy_until = 0.0
        self.writes = []  # (time, telegram)

    def _arrive(self, at, data):
        self.arrivals.append([at, data])
        self.arrivals.sort(key=lambda a: a[0])

    def unasked(self, at, data):
        self._arrive(at, data)

    def write(self, data):
        self.writes.append((self.clock.now, bytes(data)))
        entry = self.delays.pop(0) if self.delays else 0.001
        if entry is None:
            return len(data)
        delay, answer = entry if isinstance(entry, tuple) else (entry, self.model.handle(bytes(data)))
        self.busy_until = max(self.clock.now, self.busy_until) + delay
        self._arrive(self.busy_until, answer)
        return len(data)

    @property
    def in_waiting(self):
        return sum(len(data) for at, data in self.arrivals if at <= self.clock.now)

    def read(self, n):
        end, out = self.clock.now + self.timeout, b""
        while len(out) < n and self.arrivals and self.arrivals[0][0] <= end:
            at, data = self.arrivals[0]
            self.clock.now = max(self.clock.now, at)
            take = data[:n - len(out)]
            out += take
            if len(take) == len(data):
                self.arrivals.pop(0)
            else:
                self.arrivals[0][1] = data[len(take):]
        if len(out) < n:
            self.clock.now = max(self.clock.now, end)
        return out

    def reset_input_buffer(self):
        self.arrivals = [a for a in self.arrivals if a[0] > self.clock.now]


@pytest.fixture
def line(usb_master, usb_model, monkeypatch):
    clock = Clock()
    monkeypatch.setattr(time, "time", lambda: clock.now)
    monkeypatch.setattr(time, "sleep", clock.sleep)
    real, usb_master.handle = usb_master.handle, ScriptedLine(clock, usb_model)
    usb_master.refreshOptions({"timeout": 0.2, "receiveRetries": 2})
    yield usb_master.handle
    usb_master.handle = real


@pytest.mark.parametrize("again", [0.15, (0.15, error_answer(0x1601))], ids=["value-again", "error"])
def test_usb_answer_owed_for_a_telegram_sent_again_answers_no_later_read(line, usb_master, usb_model, again):
    """Parameter 5's telegram is answered after the time-out, in the try that sent it again; the master
    then answers the second telegram too (with the value, or with the error of a telegram it cannot
    serve twice), after the read of parameter 0x10 went out. That answer was taken as 0x10's: its value
    was parameter 5's, or the read failed with "IQI communication error code 0x1601"."""
    usb_model.params[0x10] = b"\x07\x08"
    line.delays = [0.3, again]
    assert usb_master._readParam(0x05, None) == b"A1234"
    assert usb_master._readParam(0x10, None) == b"\x07\x08"
    assert usb_master._readParam(0x05, None) == b"A1234"
    telegrams = [telegram for _, telegram in line.writes]
    assert telegrams.count(telegrams[0]) == 3  # parameter 5: twice, then once


def test_usb_the_own_answer_of_a_telegram_refused_for_another_confirmation_answers_no_later_read(
        line, usb_master, usb_model):
    """The ISDU start's answers come 1.6 time-outs late: a status poll of the ISDU read takes the start's
    answer sent again and is refused. Its own answer comes half a time-out after that exchange; the next
    read, sent before it came, took it for its start's answer and failed alike ("IQI command
    confirmation is absent")."""
    usb_model.state = 5
    line.delays = [1.6 * line.timeout, 1.6 * line.timeout, 0.5 * line.timeout]
    with pytest.raises(Tessaly.DriverException, match="^IQI command confirmation is absent$"):
        usb_master.read(0, 64)
    assert line.delays == []  # the fault is gone
    (due, _), = line.arrivals  # the refused poll's own answer, still on its way
    line.clock.advance_to(due - line.timeout / 4)  # the next read goes a quarter time-out before it comes
    assert usb_master.read(0, 64) == usb_model.device.params[(64, 0)]
    assert usb_master.read(0, 66) == usb_model.device.params[(66, 0)]


def test_usb_a_timer_stream_beside_two_readers_fails_no_exchange(usb_master, usb_model):
    """As on the network link: with a stream lock other than the master's _threadLock, a sample and a
    reader's telegram met on the line ("IQI command confirmation is absent")."""
    usb_model.state = 5
    assert usb_master._commThreadLock is usb_master._threadLock
    two_readers_beside_a_stream(usb_master, usb_model.device)


@pytest.mark.parametrize("later, wait", [(0.0, 0.2), (100.0, 0.0)])
def test_usb_answer_after_a_lost_telegram_is_taken(line, usb_master, usb_model, later, wait):
    """The master never got parameter 5's first telegram: the answer owed for it never comes. It is
    waited for until a time-out after that exchange: a read at once waits that long before it sends,
    one 100 s later not at all (it waited a whole time-out, counted from its own start). The reads
    after it do not wait."""
    usb_model.params[0x10] = b"\x07\x08"
    line.delays = [None]
    assert usb_master._readParam(0x05, None) == b"A1234"  # in the second try
    line.clock.now += later
    start = line.clock.now
    assert usb_master._readParam(0x10, None) == b"\x07\x08"
    assert line.writes[2][0] == pytest.approx(start + wait, abs=1e-6)  # sent once the owed answer's wait ended
    start = line.clock.now
    assert usb_master._readParam(0x05, None) == b"A1234"
    assert line.writes[3][0] == pytest.approx(start, abs=1e-6)  # sent at once
    assert len(line.writes) == 4  # nothing went out again after the lost telegram


@pytest.mark.parametrize("failure", ["Invalid message size", "timed out"])
def test_usb_what_a_failed_exchange_owes_is_waited_out_from_its_end(line, usb_master, usb_model, failure):
    """Parameter 5's read fails, and what its tries owe comes after it gave up, within a time-out of its
    end: the tries' late answers ("Invalid message size"), or the rest of two answers cut after their
    count bytes ("timed out"). The next read waits for it before it sends; with no deadline kept by the
    failed exchange it sent at once and took what came for its own answer."""
    usb_model.params[0x10] = b"\x07\x08"
    line.delays = [0.5, 0.05] if failure == "Invalid message size" else [(0.001, b"\x05")] * 2
    with pytest.raises((Tessaly.DriverException, serial.SerialTimeoutException), match=f"^{failure}$"):
        usb_master._readParam(0x05, None)
    if failure == "timed out":
        line.unasked(line.clock.now + line.timeout / 2, bytes(10))
    line.delays = [0.15]
    assert usb_master._readParam(0x10, None) == b"\x07\x08"


def test_usb_split_answer_is_read_whole(usb_master, pty):
    pty.faults[:] = [Fault("split", at=2)]
    assert usb_master._readParam(0x05, None) == b"A1234"


def test_usb_write_error_marks_the_connection(usb_master, monkeypatch):
    def broken(data):
        raise serial.SerialException("device unplugged")

    monkeypatch.setattr(usb_master.handle, "write", broken)
    with pytest.raises(serial.SerialException):
        usb_master._getStatusEx(None)
    assert usb_master.hasConnectionError() is True


def test_usb_unplugged_master_fails_the_write_as_a_serial_error(usb_master, pty):
    pty.unplug()
    with pytest.raises(serial.SerialException):
        usb_master._getStatusEx(None)
    assert usb_master.hasConnectionError() is True


@pytest.mark.parametrize("call", [lambda m: m.read(0, 64), lambda m: m.getMasterInfo(), lambda m: m.readEvent()],
                         ids=["read", "getMasterInfo", "readEvent"])
def test_usb_calls_after_a_disconnect_raise_not_connected(usb_master, usb_model, call):
    usb_model.state = 4  # operate
    usb_master.disconnect(None, True)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        call(usb_master)


def test_usb_a_disconnect_while_another_thread_reads_fails_the_reads_as_not_connected(usb_master, usb_model):
    """The disconnect closes the port under the reader's exchange: the reader got pyserial's TypeError
    (in_waiting of the closed port) or "serial line failed: [Errno 9] Bad file descriptor", and that
    failed drain left hasConnectionError() true after the clean disconnect."""
    usb_model.state = 4  # operate
    usb_master.refreshOptions({"timeout": 0.2})
    for round in range(ROUNDS):
        if round:
            usb_master.connect(dict(QUIET["general"]))
        read_through_a_disconnect(usb_master, lambda: usb_master.read(0, 64))


def test_usb_lost_device_event(usb_master, usb_model):
    assert usb_master.getLostDeviceInfo(0) is False
    usb_model.event(0x1800, 0xF8)
    usb_master.readEvent()
    assert usb_master.getLostDeviceInfo(0) is True
    assert (usb_master.getDefaultEventCheckPeriod(), usb_master.getMinEventCheckPeriod()) == (0.25, 0.15)
    assert usb_master._errors[0x170E] == "ISDU is unavaliable" and len(usb_master._errors) == 34


def test_usb_device_refuses_pd_validity(usb_master, caller):
    dev = corvane.Iq2UsbSerial(usb_master, 0, caller)
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        dev.setWriteProcessDataValid(True)
