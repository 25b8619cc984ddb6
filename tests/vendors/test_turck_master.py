"""The Turck master driver against a fake Turck master on loopback TCP: connect and master
information, the object exchange under split, late, duplicate, garbage, truncated, reset and closed
replies, ISDU access through the one ISDU object, port configuration and the connection keep-alive."""
import socket
import struct
import threading
import time

import pytest
from turck_world import B, MD, Master

from peers.faults import Fault, splits
from peers.turck import DIAG, ISDU, NAME, PORT_DATA, REFRESH, TurckModel, reply_frame
from quorvel.base import Tessaly
from waiting import wait_until

H = bytes.fromhex


# ---------------------------------------------------------------------------------- connection

def test_connect_reads_master_and_ports(turck_master, turck_model):
    info = turck_master.getMasterInfo()
    assert list(info) == ["Address", "MAC Address", "Vendor ID", "Device ID", "Serial Number", "Vendor Name",
                          "Product Name", "Product Code", "Firmware Version", "Stack Version", "Hardware-Revision",
                          "Bootloader-Revision", "Application Tag"]
    assert info["MAC Address"] == "00:07:46:01:02:03"
    assert (info["Product Name"], info["Product Code"], info["Firmware Version"]) == ("TBEN-S2-4IOL", 6814024, "1.2.3.4")
    assert (info["Stack Version"], info["Hardware-Revision"], info["Bootloader-Revision"]) == (7, 2, "1.0")
    assert info["Application Tag"] == "my tag" and info["Vendor Name"] == "Turck"
    assert turck_master.numPorts == 4
    assert turck_master._masterCycleTimes == [0] * 4 and turck_master.pdInLen == [None] * 4
    assert turck_master._refreshConnTimer is not None
    assert turck_master._commThreadLock is turck_master.baseDrv._threadLock
    turck_master.disconnect()
    assert turck_master._refreshConnTimer is None and not turck_master.connected()


def test_probe_then_connect(turck_make_master, turck_peer, turck_base):
    probe = turck_make_master(connect=False)
    assert not probe.connected() and probe._masterInfo["Product Name"] == "TBEN-S2-4IOL"
    assert turck_peer.connections == 1
    assert probe._refreshConnTimer is None and probe._masterCycleTimes == []


def test_master_information_of_the_base_leaves_no_master_behind(turck_base, turck_peer):
    """The master driver that read the information is not left registered: it made every later
    getMaster of the address (the HTTP scan reads each candidate this way) fail "already active"."""
    info = turck_base.getMasterInfo(turck_peer.address, None)
    assert info["Firmware Version"] == "1.2.3.4"
    assert not B.commonDrivers.checkMasterDriver(turck_peer.address)
    master = turck_base.getMaster(turck_peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    try:
        assert master.connected()
    finally:
        master.disconnect(None, True, True)


def test_unreachable_master(turck_base):
    with pytest.raises(Tessaly.CouldNotOpenMasterException):
        turck_base.getMaster("127.0.0.254")


@pytest.mark.parametrize("value, expected", [(0, 1), (-4, 1), ("7", 7), (None, 15)])
def test_read_retries_option(turck_make_master, value, expected):
    master = turck_make_master({"readRetries": value} if value is not None else None)
    assert master._readRetries == expected


# ---------------------------------------------------------------------------------- object exchange

def name_reply():
    return reply_frame(0x47, b"my tag\x00")


@pytest.mark.parametrize("fault", [*splits(name_reply()), Fault("bytewise"), Fault("late", delay=0.3)],
                         ids=lambda f: f"{f.kind}{'' if f.at is None else f.at}")
def test_reply_read_whole_across_segments(turck_master, turck_peer, fault):
    turck_peer.plan(fault)
    assert turck_master._readGomString(NAME) == "my tag"
    assert turck_master._readGomString(NAME) == "my tag"


def test_large_reply_in_segments(turck_master, turck_peer, turck_model):
    turck_model.objects[b"\x55\x00\x01"] = bytes(range(256)) * 8
    turck_peer.plan(Fault("split", at=1030))
    assert turck_master._readGom(b"\x55\x00\x01") == bytes(range(256)) * 8


def test_duplicate_reply_does_not_answer_the_next_request(turck_master, turck_peer):
    copy = Fault("duplicate")
    turck_peer.plan(copy)
    assert turck_master._readGomString(NAME) == "my tag"
    # Once the peer has sent the copy it is in the driver's socket (or came with the reply and went with
    # it): one receive took it for the next request's reply.
    assert copy.written.wait(5)
    assert turck_master._readGom(PORT_DATA)[:6] == bytes(6)


def test_reply_that_comes_after_the_next_request_went_out_is_not_its_value(turck_make_master, turck_peer):
    """The name's reply comes once the read of the product name went out, on the connection the name was
    asked on: it names the same command and was taken as the product name. A connection whose receive
    timed out is renewed, so that reply is no more on the one the next request goes out on."""
    master = turck_make_master({"tcpTimeout": 0.3})
    held = Fault("held")
    turck_peer.plan(held)
    with pytest.raises(socket.timeout):
        master._readGomString(NAME)
    behind = Fault(ahead=held)
    turck_peer.plan(behind)
    assert master._readGomString(b"\x03\x00\x06") == "TBEN-S2-4IOL"
    assert behind.written.wait(5)
    assert (master._readGomString(NAME), master._readGomString(b"\x03\x00\x06")) == ("my tag", "TBEN-S2-4IOL")


def test_reply_followed_by_a_repeat_in_the_same_segment(turck_master, turck_peer):
    turck_peer.plan(Fault("garbage", garbage=name_reply() * 2))  # one write: both frames in one segment
    assert turck_master._readGomString(NAME) == "my tag"
    assert turck_master._readGom(PORT_DATA)[:6] == bytes(6)


@pytest.mark.parametrize("garbage, message", [(b"\xde\xad\xbe\xef", "Data length underrrun: "),
                                              (b"\x55" * 12, "Invalid data: ")])
def test_garbage_reply(turck_master, turck_peer, garbage, message):
    turck_peer.plan(Fault("garbage", garbage=garbage))
    with pytest.raises(Tessaly.CommException) as err:
        turck_master._readGom(NAME)
    assert str(err.value) == message + repr(garbage)
    assert turck_master._readGomString(NAME) == "my tag"


def test_truncated_reply_times_out_then_recovers(turck_make_master, turck_peer):
    turck_master = turck_make_master({"tcpTimeout": 0.2})
    turck_peer.plan(Fault("truncated"))
    with pytest.raises(socket.timeout):
        turck_master._readGom(NAME)
    assert turck_master._readGomString(NAME) == "my tag"


def test_reply_to_another_command_is_refused(turck_master, turck_peer, turck_model):
    other = reply_frame(0x48, b"")
    turck_peer.plan(Fault("garbage", garbage=other))
    with pytest.raises(Tessaly.CommException, match="^Invalid data: ") as err:
        turck_master._readGomString(NAME)
    assert str(err.value) == "Invalid data: " + repr(other)
    assert turck_master._readGomString(NAME) == "my tag"


def test_the_locks_are_the_frameworks_plain_locks(turck_master, turck_base):
    """The master's lock and the base driver's, which every master holds for an ISDU transfer, are the
    framework's plain locks (queueing for them is tested in test_queued_callers.py)."""
    plain = type(B.getThreadingLock())
    assert type(turck_master._threadLock) is plain and type(turck_base._threadLock) is plain
    assert turck_master._commThreadLock is turck_base._threadLock


@pytest.mark.parametrize("kind", ["reset", "eof"])
def test_lost_connection_is_reopened(turck_master, turck_peer, kind):
    turck_peer.plan(Fault(kind))
    if kind == "eof":  # the reply went with the connection: this read fails, the next one reopens
        with pytest.raises(ConnectionResetError):
            turck_master._readGomString(NAME)
    assert turck_master._readGomString(NAME) == "my tag"
    assert turck_peer.connections >= 2


def test_connection_closed_in_the_middle_of_a_reply(turck_master, turck_peer, turck_model):
    turck_peer.plan(Fault("truncated", at=6), )
    original = turck_peer._answer

    def then_close(conn, request):
        ok = original(conn, request)
        conn.shutdown(socket.SHUT_RDWR)
        return False

    turck_peer._answer = then_close
    with pytest.raises(ConnectionResetError):
        turck_master._readGom(NAME)
    turck_peer._answer = original
    assert turck_master._readGomString(NAME) == "my tag"


def test_exchange_statistics_and_time(turck_master, monkeypatch):
    stat = turck_master._getStat(-1)
    before = stat.sendReceiveDuration.count if hasattr(stat.sendReceiveDuration, "count") else None
    t = turck_master.lastConnTime
    monkeypatch.setattr(time, "time", lambda: t + 1.0)  # a clock that moved on since the connection
    turck_master._readGom(NAME, stat)
    assert turck_master.lastConnTime == t + 1.0
    if before is not None:
        assert stat.sendReceiveDuration.count == before + 1


@pytest.mark.parametrize("payload, method, expected", [
    (b"\x01\x02", "_readGomInt", 513),
    (b"", "_readGomInt", 0),
    (H("04030201"), "_readGomRevision", "1.2.3.4"),
    (b"AB\x00CD", "_readGomString", "AB"),
])
def test_typed_reads(turck_master, turck_model, payload, method, expected):
    turck_model.objects[b"\x66\x00\x01"] = payload
    assert getattr(turck_master, method)(b"\x66\x00\x01") == expected


def test_master_objects(turck_master, turck_model):
    assert turck_master._readMasterTagName() == "my tag"  # the statistics object is optional
    assert turck_master._readNetCfg() == {"address": "127.0.1.10", "mask": "255.255.255.0", "gateway": "127.0.1.1"}
    turck_model.diag[2] = H("00C1")
    turck_model.statistics[3] = bytes(64) + b"\x03" + bytes(4)
    assert turck_master._readDiagWrongDev(2) is True and turck_master._readDiagWrongDev(1) is False
    assert turck_master._readStatisticsStatusPreop(3) is True and turck_master._readStatisticsStatusPreop(0) is False


# ---------------------------------------------------------------------------------- ISDU

def isdu_writes(model):
    return [w for w in model.writes if w[0] == ISDU]


def test_isdu_read_after_polls(turck_master, turck_model):
    turck_model.isdu_polls = 3
    assert turck_master.read(1, 64) == b"\x01\x2c"
    assert isdu_writes(turck_model)[-1] == (ISDU, 0, H("0802FE4A03004000"))


@pytest.mark.parametrize("code", [b"\x03", bytearray(b"\x03")])
def test_isdu_request_header_takes_the_code_as_its_byte(code):
    assert Master._rwIdent(0, 16, 0, code) == H("0801FE4A03001000")
    assert Master._rwIdent(3, 0x1234, 5, b"\x02") == H("0804FE4A02123405")


def test_isdu_request_code_that_is_no_byte_string_is_a_type_error():
    with pytest.raises(TypeError, match="can't concat int to bytes"):
        Master._rwIdent(0, 16, 0, 0x03)


def test_isdu_error_from_device(turck_master, turck_model):
    with pytest.raises(Tessaly.IOLinkException) as err:
        turck_master.read(1, 999)
    assert err.value.code == 0x8011


def test_index_0_reads_identification_and_records_cycle_time(turck_master, turck_model):
    turck_model.devices[1].params[(0, 0)] = bytes(16)
    assert turck_master.read(1, 0) == bytes(16)
    assert turck_master._masterCycleTimes[1] == pytest.approx(3.2)


def test_a_failed_read_leaves_the_cycle_time_from_before_the_call(turck_master, turck_model):
    turck_model.refuse_isdu_request = True
    with pytest.raises(Tessaly.DriverException, match="^Unknown error, please contact support$"):
        turck_master.read(1, 0)
    assert turck_master._masterCycleTimes[1] == 0
    turck_model.refuse_isdu_request = False
    turck_model.devices[1].params[(0, 0)] = bytes(16)
    assert turck_master.read(1, 0) == bytes(16) and turck_master._masterCycleTimes[1] == pytest.approx(3.2)


def test_index_0_on_an_empty_port(turck_master, turck_model):
    n = len(isdu_writes(turck_model))
    with pytest.raises(Tessaly.IOLinkException) as err:
        turck_master.read(2, 0)
    assert err.value.code == 0x1000
    assert len(isdu_writes(turck_model)) == n and turck_master._masterCycleTimes[2] == 0


def test_isdu_write_then_read(turck_master, turck_model):
    assert turck_master.write(1, 64, 0, b"\x02\xbc", None) == 0
    assert turck_master.read(1, 64) == b"\x02\xbc"


@pytest.mark.parametrize("call, code", [(lambda m: m.read(1, 64), -1), (lambda m: m.write(1, 64, 0, b"\x00", None), 0)],
                         ids=["read", "write"])
def test_isdu_request_refused(turck_master, turck_model, call, code):
    """A read's request refused by its write (_setRead) has the exception's default code; a write's own
    refusal has the code 0."""
    turck_model.refuse_isdu_request = True
    polls = len(turck_model.reads)
    with pytest.raises(Tessaly.DriverException, match="^Unknown error, please contact support$") as err:
        call(turck_master)
    assert err.value.code == code
    assert not turck_master._commThreadLock.locked()
    assert not [r for r in turck_model.reads[polls:] if r[0] == b"\x09\x00\x3c"], "the answer was polled"


def test_isdu_no_answer_within_retries(turck_make_master, turck_model):
    master = turck_make_master({"readRetries": 2})
    turck_model.isdu_polls = 5
    with pytest.raises(Tessaly.DriverException, match=r"^Failed to read ISDU port 1, index 64, subIdx 0: returned b''"):
        master.read(1, 64)


@pytest.mark.parametrize("args", [(255, 64), (1, 0x10000), (1, 64, 256), (-1, 64)])
def test_isdu_arguments_that_do_not_fit(turck_master, turck_model, args):
    n = len(turck_model.writes)
    with pytest.raises(OverflowError):
        turck_master.read(*args)
    assert len(turck_model.writes) == n


@pytest.mark.parametrize("cycle, pause", [(2.3, 0.023), (0, 0), (None, 0), (-1, 0)],
                         ids=["known", "unknown", "none", "invalid time base"])
def test_isdu_polls_are_ten_master_cycles_apart(turck_make_master, turck_model, monkeypatch, cycle, pause):
    master = turck_make_master()
    master._masterCycleTimes[1] = cycle
    turck_model.isdu_polls = 2
    pauses = []
    real_sleep = time.sleep
    monkeypatch.setattr(time, "sleep", lambda s: (pauses.append(s), real_sleep(s)))
    assert master.read(1, 64) == b"\x01\x2c"
    polls = [p for p in pauses if p != 0.01]  # the TCP channel's own pauses around each exchange
    assert polls == [pytest.approx(pause)] * 2


def test_read_page1_keeps_pd_in_length(turck_master, turck_model):
    page1 = bytes([0, 0x20, 0x11, 0x83, 0x03, 0x01, 0x3D, 0x00, 0x01, 0x02, 0x00, 0, 0, 0, 0, 0])
    turck_model.devices[1].params[(0, 0)] = page1
    page = turck_master.readPage1(1)
    assert page[1] is not None and turck_master.pdInLen[1] == page[1]
    assert turck_master.readPage1(2, None, True) == (None, None, None, None) and turck_master.pdInLen[2] is None


# ---------------------------------------------------------------------------------- port configuration

def test_port_configs(turck_master, turck_model):
    turck_model.port_data[6 + 16 * 2] = 0x34
    turck_model.port_data[4] = 0x02
    cfgs = turck_master.getPortConfigs()
    assert len(cfgs) == 4
    assert cfgs[2]["modeCQ"] == MD.Mode.SIO_INPUT and cfgs[2]["DS"] == MD.DataStorageCfg.DISABLED
    assert cfgs[0]["modeDIO"] == MD.DioMode.OUTPUT and cfgs[1]["modeDIO"] == MD.DioMode.INPUT
    assert turck_master.getPortMode(2) == MD.Mode.SIO_INPUT and turck_master._portModes[2] == MD.Mode.SIO_INPUT


def test_port_data_cut_inside_a_record_is_refused(turck_master, turck_model):
    """A record cut short was decoded from the bytes there were: the missing device ID read as 0."""
    turck_master.getPortConfigs()
    turck_model.port_data = turck_model.port_data[:6 + 16 * 3 + 11]
    with pytest.raises(Tessaly.DriverException, match="fewer than 4 ports"):
        turck_master.getPortConfigs()
    with pytest.raises(Tessaly.DriverException, match="Port record of 11 bytes"):
        Master._decodePortConfig(0, 0, bytes(11))


def test_set_port_config_patches_and_writes(turck_master, turck_model, monkeypatch):
    turck_master.getPortConfigs()
    writes = len(turck_model.writes)
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    turck_master.setPortConfig(1, None, MD.DioMode.OUTPUT, lastPort=False, check=False)
    assert len(turck_model.writes) == writes and 0.7 not in pauses
    turck_master.setPortConfig(3, MD.Mode.SIO_INPUT, lastPort=True, check=False)
    assert pauses.count(0.7) == 1  # the last port's write settles
    gom, port, data = turck_model.writes[-1]
    assert (gom, len(turck_model.writes)) == (PORT_DATA, writes + 1)
    assert data[4] == 0x08 and data[6 + 48] & 0x0F == 4
    assert turck_master._portCache == bytearray(data)


def test_a_failed_write_is_not_written_back_with_the_next_port(turck_master, turck_model, turck_peer, monkeypatch):
    """The patch of a port whose write failed is not kept for the next write: that write, for another
    port, would set the port the caller was told had failed."""
    turck_master.getPortConfigs()
    before = bytes(turck_master._portCache)
    write = turck_model.write
    monkeypatch.setattr(turck_model, "write", lambda gom, port, data: b"" if gom == PORT_DATA else write(gom, port, data))
    turck_peer.plan(Fault("garbage"))  # the master did not take it and its reply is broken
    with pytest.raises(Tessaly.CommException):
        turck_master.setPortConfig(1, MD.Mode.SIO_INPUT, check=False)
    monkeypatch.setattr(turck_model, "write", write)
    turck_master.setPortConfig(2, MD.Mode.SIO_INPUT, check=False)
    assert turck_model.port_data[6 + 16:6 + 32] == before[6 + 16:6 + 32]  # port 1 as it was
    assert turck_master.getPortMode(1) != MD.Mode.SIO_INPUT and turck_master.getPortMode(2) == MD.Mode.SIO_INPUT


@pytest.mark.parametrize("kwargs, message", [
    ({"pinCQ": MD.Mode.INACTIVE}, "pin 4 mode"),
    ({"dsCfg": MD.DataStorageCfg.ENABLED}, "ENABLED data storage"),
    ({"pinCQ": MD.Mode.SIO_INPUT, "pinDIO": MD.DioMode.DIAGNOSTIC_INPUT}, "DI/DO"),
])
def test_refused_patch_leaves_the_cache(turck_master, turck_model, kwargs, message):
    turck_master.getPortConfigs()
    before = bytes(turck_master._portCache)
    writes = len(turck_model.writes)
    with pytest.raises(Tessaly.NotSupportedError, match=message):
        turck_master.setPortConfig(1, check=False, **kwargs)
    assert bytes(turck_master._portCache) == before and len(turck_model.writes) == writes


@pytest.mark.parametrize("turck_model", [TurckModel(ports=8)])
def test_refused_pin_2_output_of_port_4_and_up_leaves_the_cache(turck_master, turck_model, monkeypatch):
    """Pin 2 of ports 4 and up has no direction bit: the refused call leaves the cache as it was. Kept in
    the cache, its mode went out with the next write of another port, set as the caller was told it had
    not been."""
    monkeypatch.setattr(time, "sleep", lambda s: None)
    turck_master.getPortConfigs()
    before = bytes(turck_master._portCache)
    with pytest.raises(Tessaly.NotSupportedError, match="pin 2 of port 5"):
        turck_master.setPortConfig(5, MD.Mode.SIO_INPUT, MD.DioMode.OUTPUT, check=False)
    assert bytes(turck_master._portCache) == before
    turck_master.setPortConfig(0, MD.Mode.SIO_INPUT, check=False)
    assert turck_model.port_data[6 + 16 * 5:6 + 16 * 6] == before[6 + 16 * 5:6 + 16 * 6]


def test_set_port_config_of_a_missing_port(turck_master):
    turck_master.getPortConfigs()
    with pytest.raises(Tessaly.DriverException, match="Port 4 does not exist"):
        turck_master.setPortConfig(4, MD.Mode.SIO_INPUT, check=False)


class PortOf:
    """The caller's device object as the wrong-device test reads it: only its port."""

    def __init__(self, port):
        self.port = ("127.0.0.1", port)


@pytest.mark.parametrize("diagnosis, wrong", [
    (H("0000"), False),
    (H("0040"), True),
    (H("00ff"), True),
    (H("ffbf"), False),  # every bit but 6 of byte 1
    (H("4000"), False),  # bit 6 of byte 0 is another flag
    (H("00400000"), True),
])
def test_wrong_device_is_bit_6_of_the_diagnosis_byte_1(turck_master, turck_model, diagnosis, wrong):
    turck_model.diag[2] = diagnosis
    assert turck_master.isWrongDevice(PortOf(2)) is wrong
    assert turck_model.reads[-1] == (DIAG, 2)


def test_wrong_device_of_a_diagnosis_cut_short_is_no_answer(turck_master, turck_model):
    turck_model.diag[2] = H("00")
    with pytest.raises(IndexError):
        turck_master.isWrongDevice(PortOf(2))


# ---------------------------------------------------------------------------------- keep-alive

def test_refresh_after_idle_time(turck_master, turck_model):
    turck_master.lastConnTime = time.time() - 34.0
    turck_master._checkRefreshConnection()
    assert (REFRESH, 0) not in turck_model.reads
    turck_master.lastConnTime = time.time() - 35.5
    turck_master._checkRefreshConnection()
    assert turck_model.reads[-1] == (REFRESH, 0)


def test_failing_refresh_ends_the_timer_thread(turck_master, monkeypatch):
    calls, ended = [], []

    def failing(*args, **kwargs):
        calls.append(args)
        raise ConnectionResetError("gone")

    monkeypatch.setattr(threading, "excepthook", lambda args: ended.append(args.exc_type))
    turck_master._readGom = failing
    turck_master.lastConnTime = 0
    before = time.time()
    with pytest.raises(ConnectionResetError):
        turck_master._checkRefreshConnection()
    assert turck_master.lastConnTime >= before  # the start of the failed read
    timer = Tessaly.RepeatTimer("refresh test", 0.02, lambda: (setattr(turck_master, "lastConnTime", 0),
                                                               turck_master._checkRefreshConnection()), None)
    timer.start()
    timer.join(5)
    del turck_master._readGom
    assert not timer.is_alive() and len(calls) == 2  # one direct call, one by the timer: then it ended
    assert ended == [ConnectionResetError]


def test_event_hooks_switch_the_refresh_timer(turck_master):
    turck_master._startEventCallback()
    assert turck_master._refreshConnTimer is None
    turck_master._stopEventCallback(True)
    assert turck_master._refreshConnTimer is None
    turck_master._stopEventCallback()
    assert turck_master._refreshConnTimer is not None


def test_a_registered_master_is_refused_connected_or_not(turck_make_master, turck_base, turck_peer):
    first = turck_make_master()
    refused = f'^Turck-IP master already active for "{turck_peer.address}"$'
    with pytest.raises(Tessaly.DriverException, match=refused):
        turck_base.getMaster(turck_peer.address)
    first.disconnect()
    connections = turck_peer.connections
    with pytest.raises(Tessaly.DriverException, match=refused):
        turck_base.getMaster(turck_peer.address, connect=True)
    assert turck_peer.connections == connections  # refused before any connection
    first.connect()  # the registered one is taken again
    assert first.connected() and B.commonDrivers.getMasterDriver(turck_peer.address) is first
