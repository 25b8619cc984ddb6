"""The vi-Vod protocol core: frame helpers and their messages, event decoding and the lost-device state,
the fixed one-port model, the streaming record, refusals, device information and the printable form."""
import json

import pytest
from vivod_world import base, log, net, stats  # noqa: F401 - fixtures

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

VM = corvane.ViVodMasterDriver
MD = fw.IoddMasterDriver
Ev = fw.Corvane


# ------------------------------------------------------------------ frames

@pytest.mark.parametrize("args, frame", [
    ((0x01, b"\x05"), "010305"),
    ((0x20,), "2002"),
    ((0x08, b"\x98"), "080398"),
    ((0x04, bytes(253)), "04ff" + "00" * 253),
])
def test_gen_cmd(args, frame):
    assert VM._genCmd(*args) == bytes.fromhex(frame)


@pytest.mark.parametrize("args", [(0x04, bytes(254)), (256,), (-1,)])
def test_gen_cmd_refuses_what_does_not_fit(args):
    with pytest.raises(OverflowError):
        VM._genCmd(*args)


def test_gen_isdu_cmd():
    assert VM._genIsduCmd(16, 0) == bytes.fromhex("0408100000010000")
    assert VM._genIsduCmd(0x1234, 1, b"\xaa\xbb") == bytes.fromhex("040a3412010000 02aabb".replace(" ", ""))


def test_check_cmd_ret():
    assert VM._checkCmdRet(b"\x20\x02", 0x20) is None
    with pytest.raises(Tessaly.InvalidDataException, match=r"^Invalid data index: 0x21\. Expected 0x20$"):
        VM._checkCmdRet(b"\x21\x02", 0x20)
    with pytest.raises(Tessaly.InvalidDataException):
        VM._checkCmdRet(b"", 0x20)


REPLY = bytes.fromhex("200a000000000002 1234".replace(" ", ""))


@pytest.mark.parametrize("frame, payload", [
    (REPLY, b"\x12\x34"),
    (REPLY[:7] + b"\x00" + REPLY[8:], b""),
    (REPLY + b"\x56", b"\x12\x34"),  # bytes behind the payload are ignored
])
def test_process_cmd_ret(frame, payload):
    assert VM._processCmdRet(frame, 0x20) == payload


@pytest.mark.parametrize("frame, there", [(REPLY[:7] + b"\x05" + REPLY[8:], b"\x12\x34"), (REPLY[:-1], b"\x12")])
def test_a_cut_payload_is_the_bytes_there_and_a_cut_isdu_value_is_refused(frame, there):
    assert VM._processCmdRet(frame, 0x20) == there
    # an ISDU value cut short used to come back as the device's data
    with pytest.raises(Tessaly.InvalidDataException, match=r"^Invalid data received: frame of (9|10) bytes is cut in its [25]-byte payload$"):
        VM._processIsduRet(ISDU[:7] + frame[7:], 16, 0, None)


def test_process_cmd_ret_errors():
    with pytest.raises(Tessaly.DriverException, match=r"^Failed command 0x20: error 0x3$"):
        VM._processCmdRet(REPLY[:2] + b"\x03" + REPLY[3:], 0x20)
    for cut in range(8):  # no payload length: the frame is refused, nothing read past its end
        with pytest.raises(Tessaly.DriverException):
            VM._processCmdRet(REPLY[:cut], 0x20)


ISDU = bytes.fromhex("040a001000000002 1234".replace(" ", ""))


def test_process_isdu_ret():
    assert VM._processIsduRet(ISDU, 16, 0, None) == b"\x12\x34"
    with pytest.raises(Tessaly.IOLinkException) as info:
        VM._processIsduRet(ISDU[:2] + b"\x01" + ISDU[3:], 16, 0, None)
    assert info.value.code == 0x1234
    with pytest.raises(Tessaly.RequestException, match=r"^Failed read or write ISDU 16, 0$") as info:
        VM._processIsduRet(bytes.fromhex("040a221000000001 22".replace(" ", "")), 16, 0, None)
    assert info.value.code == 0x22
    wrong = bytes.fromhex("040a001100000000")
    for err in (0, 1):
        with pytest.raises(Tessaly.InvalidDataException,
                           match=r"^Invalid data received: 04\.0a\.0[01]\.11\.00\.00\.00\.00\. Expected read isdu 16, 0$"):
            VM._processIsduRet(wrong[:2] + bytes([err]) + wrong[3:], 16, 0, None)
    with pytest.raises(Tessaly.InvalidDataException):
        VM._processIsduRet(ISDU[:5], 16, 0, None)


def test_isdu_error_table():
    assert sorted(VM.isduErrorsDef) == [0x1000, 0x1100, 0x5600, 0x5700, 0x7E00, 0x7F00, 0x7F01]
    assert len(fw.CommonMasterDriver._isduErrors["STD"]) == 4


# ------------------------------------------------------------------ events

def test_events_decode_and_keep_the_lost_device_state():
    counters, lost, wrong = {}, {}, {}

    def take(hexframe):
        record, instance, flag, port = VM._parseViVodRawEvent(bytes.fromhex(hexframe), 0, "a", counters)
        if flag:
            VM._processMasterViVodEventsState(record[2], record[0], instance, "a", port, wrong, lost)
        return record, instance, flag, port

    record, instance, flag, port = take("05000000020500")
    assert record[:5] == (5, Ev.EventType.NOTIFICATION, Ev.EventMode.SINGLE_SHOT, Ev.EventSource.MASTER, 1)
    assert (instance, flag, port, lost) == (0, True, 0, {0: True})
    record, *_ = take("07000000060003030040 00".replace(" ", ""))
    assert record[:5] == (0x4000, Ev.EventType.ERROR, Ev.EventMode.APPEARED, Ev.EventSource.DEVICE, 2)
    assert lost == {0: True}  # a device event does not touch it
    record, instance, flag, _ = take("0700000006020101101801")
    assert (record[0], record[3], instance, flag) == (0x1810, Ev.EventSource.MASTER, 2, 1)
    take("05000000029900")
    assert lost == {0: False} and wrong == {}
    record, *_ = take("0700000006000500010002")
    assert (record[1], record[2]) == (Ev.EventType.NOTIFICATION, 0)


@pytest.mark.parametrize("data, code", [("", 0), ("9a", 0x9A), ("01" * 9, 0x010101010101010101),
                                        ("ff" * 12, 2 ** 96 - 1)])
def test_a_short_event_code_is_all_its_data_bytes_little_endian(data, code):
    frame = bytes.fromhex("05000000") + bytes([len(data) // 2]) + bytes.fromhex(data)
    record, instance, flag, port = VM._parseViVodRawEvent(frame, 0, "a", {})
    assert (record[0], record[3], instance, flag, port) == (code, Ev.EventSource.MASTER, 0, True, 0)


@pytest.mark.parametrize("frame", ["", "05", "070000000600030300", "0700000002000303"])
def test_short_event_frames_are_refused_and_not_counted(frame):
    counters = {}
    with pytest.raises(Tessaly.DriverException):
        VM._parseViVodRawEvent(bytes.fromhex(frame), 0, "a", counters)
    assert counters == {}


def test_master_event_table():
    assert VM.getMasterEventDef() is fw.CommonMasterDriver._masterEvents["viVod"]
    assert [VM.isMasterEventCode(c) for c in (5, 0x99, 0x9A, 6)] == [True, True, True, False]
    assert VM.getMasterEventName(0x99) == "Device ready"


# ------------------------------------------------------------------ a master of the family

@pytest.fixture
def master(base, net):  # noqa: F811 - fixtures
    peer = net.master(2)
    drv = base()
    m = drv.getMaster(peer.address, connect=True)
    m.peer = peer
    return m


def test_one_port_model(master):
    assert master.numPorts == 1
    assert master._portModes == [MD.Mode.OPERATE] and master._status == [0, 0]
    assert master.getPortMode(3) == MD.Mode.OPERATE
    config = master.getPortConfig(0)
    assert list(config) == ["modeCQ", "modeDIO", "iolRev", "DS", "inspLevel", "vid", "did", "inBytes",
                            "outBytes", "status"]
    assert (config["iolRev"], config["inBytes"], config["status"]) == ("1.1", None, "ok")


@pytest.mark.parametrize("args, kwargs", [
    ((0,), {}), ((0, MD.Mode.OPERATE), {}), ((0, 8), {}), ((0,), {"pinDIO": None}),
    ((0,), {"inBytes": 2, "outBytes": 0}), ((0,), {"vid": None, "did": None}), ((0,), {"iolVer": 0x11}),
])
def test_set_port_config_accepts_the_fixed_configuration(master, args, kwargs):
    sent = len(master.peer.requests)
    assert master.setPortConfig(*args, **kwargs) is None
    assert len(master.peer.requests) == sent


@pytest.mark.parametrize("args, kwargs", [
    ((0, MD.Mode.INACTIVE), {}), ((0, None, MD.DioMode.INPUT), {}), ((0,), {"iolVer": MD.IolVersion.IOL_10}),
    ((0,), {"dsCfg": MD.DataStorageCfg.UPLOAD_DOWNLOAD}), ((0,), {"inspLevel": MD.InspectionLevel.COMPATIBLE}),
    ((0,), {"vid": 1}), ((0,), {"did": 2}), ((0, "OPERATE"), {}),
])
def test_set_port_config_refuses_anything_else(master, args, kwargs):
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        master.setPortConfig(*args, **kwargs)


@pytest.mark.parametrize("call", [
    lambda m: m.readDigitalInput([0], None), lambda m: m.writeDigitalOutput([0], True, None),
    lambda m: m.readSioInput([7], None), lambda m: m.getWriteProcessData([0], None),
    lambda m: m.dataStorageCommand(0, 1), lambda m: m.getDataStorage(0), lambda m: m.getStatusEventAvailable(),
    lambda m: m.isWrongDevice(None), lambda m: m.prepareMultiData(None, {}), lambda m: m.readMultiData([], {}),
    lambda m: m.baseDrv.discoveryBlink("x"),
])
def test_refusals_send_nothing(master, call):
    sent = len(master.peer.requests)
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        call(master)
    assert len(master.peer.requests) == sent


def test_read_event_is_not_implemented(master):
    for args in ((), (0, None, 2.0)):
        with pytest.raises(Tessaly.NotImplementedYet, match="^Not implemented yet$") as info:
            master.readEvent(*args)
        assert isinstance(info.value, NotImplementedError) and not isinstance(info.value, Tessaly.NotSupportedError)
    with pytest.raises(TypeError):
        master.readSioInput([0])


def test_activation_streaming_record_and_multi_data(master, monkeypatch):
    assert master._activatePorts(ports=[1, 2], options={"activatePorts": "off"}) == [0]
    assert master._checkAndReactivateIolinkMode(5, MD.Mode.INACTIVE) == 0
    assert VM.multiDataCapabilities() == ()
    assert master.getStreamingSpec() == (1, 250, 1000, 10)
    monkeypatch.setattr("platform.system", lambda: "Windows")
    assert master.getStreamingSpec() == (1, 250, 1000, 50)
    assert master.parseStreamProcessDataCmd(b"\x01\x02", True) == b"\x01\x02"
    assert master.parseStreamProcessDataCmd(b"", False) is None


def test_device_info(master, caller, log):  # noqa: F811
    peer = master.peer
    peer.model.parameters.update({(17, 0): b"", (20, 0): b"Te\x00xt"})
    info = master.getDeviceInfo()
    assert isinstance(info, dict) and master.getDeviceInfo([0]) == [info]
    assert info["vendorName"] == "viVod" and info["productName"] == "Sensor"
    # index 17 answers nothing, others are missing: only those the description defines are read
    defined = [i for i in range(16, 25) if caller._getIndexVar(i)]
    assert list(info) == [fw.IoddMasterDriver.getIdentName(i, caller._getIndexVar(i)) for i in defined]
    missing = [k for i, k in zip(range(16, 25), fw.IoddMasterDriver._identNames) if (i, 0) not in peer.model.parameters]
    assert all(info.get(k) is None for k in missing)
    assert not log.having("read device info index 19")  # 0x8011 of an optional index is not logged


def test_device_info_stops_at_a_mandatory_index(master, log):  # noqa: F811
    del master.peer.model.parameters[(16, 0)]
    master.peer.requests.clear()
    assert master.getDeviceInfo(0) == {}
    assert log.having("port 0: read device info index 16: ")
    assert [r[2] for r in master.peer.commands(0x04)] == [16]  # nothing read after it


def test_printable_form(master, base):  # noqa: F811
    text = repr(master)
    data = json.loads(text)["IoddMasterDriver"]
    assert (data["address"], data["portInfo"], data["connected"]) == (master.address, "OPERATE", True)
    assert data["masterInfo"]["Product Name"] == "Wi-Fi Master"
    master.baseDrv.close()
    assert repr(master) == '{\n    "IoddMasterDriver": "invalid"\n}'


def test_printable_form_reads_the_information_once_and_not_while_locked(master):
    master._masterInfo = None
    with master._threadLock:
        assert json.loads(repr(master))["IoddMasterDriver"]["masterInfo"] == "undefined"
    sent = len(master.peer.commands(0x20))
    repr(master)
    repr(master)
    assert len(master.peer.commands(0x20)) == sent + 1
    master.peer.model.product = "Messgerät"
    master._masterInfo = None
    assert "Messgerät" in repr(master)

