"""The IQ2 master protocol against the fake master over TCP: IQI exchanges and their answer checks,
the status byte, master information and printable form, port modes and configuration, activation
hooks, ISDU, events, process data and the master commands."""
import json
import threading

import pytest

from iq2_world import MD, QUIET, commands, ip_base, log, master, model, peer, wire  # noqa: F401
from peers.iq2 import Refused, error_answer, telegram
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

Iq2 = corvane.Iq2MasterDriver
Mode = MD.Mode


# ------------------------------------------------------------------ telegram layer

def test_parameter_read_goes_out_as_documented_and_returns_the_value(master, model):
    model.params[0x05] = b"XY"
    assert master._readParam(5, None) == b"XY"
    assert model.requests == [(0x40, 0x12, b"\x05")]


@pytest.mark.parametrize("answer, message", [
    (error_answer(0x1201), "IQI communication error code 0x1201"),
    (telegram(0x00, bytes.fromhex("17 56 01 00 10 00 80 11")),
     "ISDU read index: 16, subindex: 0 cached operation failed. Error code: 0x8011"),
    (bytes.fromhex("03 40 92 05"), "IQI telegram response checksum error"),
    (telegram(0xC0, b"\x92\x05"), "Wrong IQI response communication channel"),
    (telegram(0x40, b"\x12\x05"), "IQI command confirmation is absent"),
    (telegram(0x00, b"\x12"), "IQI error response without error code"),
])
def test_bad_answers_raise_driver_exception_and_the_next_exchange_works(master, model, answer, message):
    model.raw[0x12] = answer
    with pytest.raises(Tessaly.DriverException) as info:
        master._readParam(5, None)
    assert str(info.value) == message
    assert master._readParam(5, None) == b"A1234"


def test_send_data_over_254_bytes_is_refused_before_anything_is_sent(master, model):
    master._iolCmd(0x23, bytes(253))
    with pytest.raises(Tessaly.DriverException, match="more than 254 Bytes: 255 Bytes$"):
        master._iolCmd(0x23, bytes(254))
    assert len(model.requests) == 1


def counted(master):
    """How many receives the master's own statistics and those of port 0 hold so far."""
    return master._getStat(-1).receiveDuration.count, master._getStat(0).receiveDuration.count


def test_service_mode_goes_on_its_channel_and_counts_on_the_master(master, model):
    own, port = counted(master)
    master._serviceModeCmd(1)
    assert model.requests == [(0xC0, 0x7F, b"\x01")]
    assert counted(master) == (own + 1, port)


# ------------------------------------------------------------------ status byte

def test_status_byte_fields_and_port_forms(master, model):
    model.state = 3
    model.event(0x1800, 0xF8)
    assert master._getStatus(None) == {"state": 3, "pdOutInvalid": False, "pdInInvalid": False, "event": True,
                                       "od": False, "pdOutSet": False}
    assert master.getStatusEventAvailable() == [True]
    assert master.getStatusEventAvailable(0) is True
    assert master.getStatusEventAvailable([0, 1]) == [True]
    assert master.getStatusPdInvalid(5) is False


def test_status_without_status_byte_is_refused(master, model):
    model.raw[0x22] = telegram(0x40, b"\xa2")
    with pytest.raises(Tessaly.DriverException, match="without status byte"):
        master._getStatusEx(None)


# ------------------------------------------------------------------ master information and printable form

def test_master_information(master, model):
    model.params[0x10] = b"\x0a\x03\x07"
    info = master.getMasterInfo()
    assert list(info) == ["Address", "Vendor ID", "Device ID", "Vendor Name", "Product Name", "Product Code",
                          "Firmware Version", "Serial Number", "Stack Version"]
    assert (info["Serial Number"], info["Stack Version"], info["Vendor Name"]) == ("A1234", "10.3", "unknown")
    assert master._masterInfo is info


def test_short_stack_version_is_refused_and_keeps_the_information(master, model):
    before = master._masterInfo
    model.params[0x10] = b"\x01"
    with pytest.raises(Tessaly.DriverException):
        master.getMasterInfo()
    assert master._masterInfo is before


def test_printable_form_reads_information_only_while_the_lock_is_free(master, model):
    master._masterInfo = None
    with master._threadLock:
        shown = json.loads(repr(master))["IoddMasterDriver"]
    assert shown["masterInfo"] == "undefined" and model.requests == []
    shown = json.loads(repr(master))["IoddMasterDriver"]
    assert shown["masterInfo"]["Serial Number"] == "A1234" and shown["portInfo"] == ["None"]


# ------------------------------------------------------------------ ports

@pytest.mark.parametrize("state, mode", [(0, Mode.INACTIVE), (1, Mode.SIO_OUTPUT), (2, Mode.SIO_INPUT),
                                         (3, Mode.OPERATE), (4, Mode.PREOPERATE), (5, Mode.OPERATE), (6, 6)])
def test_port_mode_from_state_code(master, model, state, mode):
    model.state = state
    got = master.getPortMode(0)
    assert got == mode and type(got) is type(mode)


def test_set_operate_polls_the_mode_then_writes_every_parameter_in_order(master, model):
    model.mode_lag = 2
    master.setPortConfig(0, Mode.OPERATE, check=False)
    assert wire(model, 0x21) == [b"\x05"]
    assert wire(model, 0x11) == [b"\x18\x11", b"\x19\x00", b"\x1a\x00\x00", b"\x1b\x00\x00\x00", b"\x3c\x01",
                                 b"\x3d\x00", b"\x3e\x00"]
    assert master._portModes == [Mode.OPERATE] and master._portsActivated == [True]


@pytest.mark.parametrize("kwargs, message", [
    ({"pinCQ": Mode.SIO_INVERTED_INPUT}, "IQ2 not supporting this port mode: SIO_INVERTED_INPUT"),
    ({"pinCQ": Mode.OPERATE, "pinDIO": MD.DioMode.DISABLED}, "IQ2 does not support DIO mode"),
    ({"pinCQ": Mode.OPERATE, "inspLevel": MD.InspectionLevel.FAMILY_COMPATIBLE},
     "IQ2 not supporting this inspection level: FAMILY_COMPATIBLE"),
    ({"pinCQ": Mode.OPERATE, "iolVer": 0x12}, "IQ2 not supporting this IO-Link revision: 18"),
])
def test_refused_settings_leave_the_master_untouched(master, model, kwargs, message):
    with pytest.raises(Tessaly.NotSupportedError) as info:
        master.setPortConfig(0, **kwargs)
    assert str(info.value) == message
    assert model.requests == []


@pytest.mark.parametrize("kwargs", [{"vid": 0x10000}, {"did": 0x1000000}])
def test_ids_that_do_not_fit_are_refused_before_any_write(master, model, kwargs):
    with pytest.raises(OverflowError):
        master.setPortConfig(0, Mode.OPERATE, **kwargs)
    assert model.requests == []


def test_mode_that_never_appears_is_a_failure(master, model, monkeypatch):
    monkeypatch.setattr(model, "MODE_STATE", {5: 4})  # asked for operate, the port stays pre-operate
    with pytest.raises(Tessaly.DriverException, match="did not reach mode OPERATE"):
        master.setPortConfig(0, Mode.OPERATE)
    assert len(wire(model, 0x22)) == 100 and wire(model, 0x11) == []
    assert master._portModes == [Mode.PREOPERATE] and master._portsActivated == [True]


def test_inactive_settles_without_status_reads_and_none_writes_nothing(master, model):
    master.setPortConfig(0, Mode.INACTIVE, dsCfg=None, iolVer=None, inspLevel=None, vid=None, did=None)
    assert commands(model) == [0x21] and wire(model) == [b"\x00"]


def test_set_port_config_with_the_lock_held_never_takes_it_again(master, model):
    done = []

    def configure():
        with master._threadLock:
            master.setPortConfig(0, Mode.PREOPERATE, dsCfg=MD.DataStorageCfg.DOWNLOAD, vid=4660, did=658188,
                                 lastPort=False, noLock=True)
        done.append(True)

    worker = threading.Thread(target=configure, daemon=True)
    worker.start()
    worker.join(10)
    assert done == [True]
    assert b"\x1a\x12\x34" in wire(model, 0x11) and b"\x1b\x0a\x0b\x0c" in wire(model, 0x11)
    cfg = master.getPortConfig(0)
    assert (cfg["DS"], cfg["vid"], cfg["did"], cfg["modeCQ"]) == (MD.DataStorageCfg.DOWNLOAD, 4660, 658188,
                                                                  Mode.PREOPERATE)


@pytest.mark.parametrize("params, expected", [
    ({0x3C: b"\x01", 0x3D: b"\x01", 0x3E: b"\x01"}, MD.DataStorageCfg.DISABLED),
    ({0x3C: b"\x02", 0x3D: b"\x00", 0x3E: b"\x00"}, MD.DataStorageCfg.ENABLED),
    ({0x3C: b"\x00", 0x3D: b"\x01", 0x3E: b"\x01"}, MD.DataStorageCfg.UPLOAD_DOWNLOAD),
])
def test_port_configuration_read_back(master, model, params, expected):
    model.params.update(params)
    model.params[0x18] = b"\x12"
    model.params[0x19] = b"\x01"
    cfg = master.getPortConfig(0)
    assert list(cfg) == ["modeCQ", "modeDIO", "iolRev", "DS", "inspLevel", "vid", "did", "inBytes", "outBytes",
                         "status"]
    assert (cfg["DS"], cfg["iolRev"], cfg["inspLevel"], cfg["status"]) == (expected, "1.0",
                                                                           MD.InspectionLevel.COMPATIBLE, "ok")


def test_empty_parameter_answer_is_refused(master, model):
    model.params[0x18] = b""
    with pytest.raises(Tessaly.DriverException, match="parameter 0x18 answered without data"):
        master.getPortConfig(0)


# ------------------------------------------------------------------ activation hooks

def test_port_count_sizes_the_lists(master):
    master._getNumPorts()
    assert (master.numPorts, master._status, master._portModes, master._portsActivated) == (1, [0, 0], [None],
                                                                                           [False])


@pytest.mark.parametrize("state, status, active", [(5, "OPERATE", True), (4, "PREOPERATE", True),
                                                   (2, "NOT_CONNECTED", False), (7, "COMM_ERROR", False)])
def test_port_status_and_activity(master, model, state, status, active):
    model.state = state
    got = master._getPortStatus(0)
    assert isinstance(got, corvane.Iq2CommDriver.PortStatus) and str(got) == status
    assert master._isPortActive(0)[0] is active and bool(master._isPortActive(0)[1]) is active


def test_cycle_time_comes_from_the_device_and_is_none_without_one(master, model):
    model.state = 5
    assert master._getMasterCycleTime(0) == pytest.approx(2.3)
    model.device = None
    assert master._getMasterCycleTime(0) is None


def test_reactivation_check_counts_attempts(master, model):
    model.state = 5
    assert master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 0
    model.state, model.pending_state, model.mode_lag = 0, 5, 1
    assert master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 1
    model.state = 0
    assert master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 0


def test_activation_on_connect_brings_the_port_up(ip_base, peer, model, caller):
    m = ip_base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    try:
        assert m.numPorts == 1 and m._portModes == [Mode.OPERATE] and m._portsActivated == [True]
        assert model.state == 5
    finally:
        m.disconnect(None, True)


# ------------------------------------------------------------------ ISDU

@pytest.fixture
def operating(master, model):
    model.state = 5
    return master


def test_isdu_read_waits_for_the_od_bit(operating, model):
    model.device.params[(0x1234, 5)] = b"AB"
    model.od_polls = 3
    assert operating.read(0, 0x1234, 5) == b"AB"
    assert commands(model) == [0x26, 0x22, 0x22, 0x22, 0x22, 0x27]
    assert wire(model, 0x26) == [b"\x12\x34\x05"]


def test_isdu_error_raises_io_link_exception(operating, model):
    with pytest.raises(Tessaly.IOLinkException) as info:
        operating.read(0, 999)
    assert info.value.code == 0x8011 and str(info.value) == "IO-Link error code 0x8011"


def test_od_bit_that_never_clears_is_bounded(operating, model):
    model.od_polls = 10 ** 6
    operating._isduTimeout = 0.2
    with pytest.raises(Tessaly.DriverException, match="ISDU of index 64 still running"):
        operating.read(0, 64)
    assert 0x27 not in commands(model)


def test_isdu_result_without_result_byte_is_refused(operating, model):
    model.raw[0x27] = telegram(0x40, b"\xa7")
    with pytest.raises(Tessaly.DriverException, match="without result byte"):
        operating.read(0, 64)


def test_isdu_write_and_its_size_limit(operating, model):
    model.device.params[(0x40, 1)] = b""
    assert operating.write(0, 0x40, 1, b"\x01\x02", None) == 0
    assert wire(model, 0x24) == [b"\x00\x40\x01\x01\x02"]
    with pytest.raises(Tessaly.DriverException, match="255 Bytes"):
        operating.write(0, 0x40, 1, bytes(251), None)
    assert len(wire(model, 0x24)) == 1


def test_concurrent_isdu_reads_each_get_their_own_result(operating, model):
    model.device.params[(100, 0)] = b"first"
    model.device.params[(101, 0)] = b"second"
    model.od_polls = 3
    results, errors = {}, []

    def reader(index):
        try:
            for _ in range(10):
                results.setdefault(index, set()).add(operating.read(0, index))
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=reader, args=(i,), daemon=True) for i in (100, 101)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(20)
    assert errors == [] and results == {100: {b"first"}, 101: {b"second"}}


def test_device_information(operating, model, caller):
    info = operating.getDeviceInfo()
    read = {k: v for k, v in info.items() if v is not None}
    assert read == {"vendorName": "Vendor", "productName": "Sensor", "serialNumber": "SN1"}
    assert info["vendorText"] is None  # index 17 fails with an ISDU error
    assert operating.getDeviceInfo([0]) == [info]
    assert operating.getDeviceInfo(identIndexes=21) == {"serialNumber": "SN1"}
    del model.device.params[(16, 0)]
    assert operating.getDeviceInfo() == {}


def test_device_information_of_an_inactive_port_reads_nothing(master, model, caller):
    assert master.getDeviceInfo() == {} and commands(model) == [0x22]


def test_data_storage_upload_is_a_system_command(operating, model):
    assert operating.dataStorageCommand(0, MD.DataStorageCmd.UPLOAD) is None
    assert wire(model, 0x24) == [b"\x00\x02\x00\x05"] and model.device.commands == [b"\x05"]


# ------------------------------------------------------------------ events

def test_no_event_is_one_status_read(master, model):
    assert master.readEvent() == (None, None, False)
    assert commands(model) == [0x22]


def test_lost_device_event_sets_the_flag_and_is_not_buffered(master, model, ip_base):
    model.event(0x1800, 0xF8)
    port, record, dio = master.readEvent(3, timeout=2.0)
    assert (port, dio) == (0, False)
    assert record[:5] == (0x1800, fw.Corvane.EventType.ERROR, fw.Corvane.EventMode.APPEARED,
                          fw.Corvane.EventSource.MASTER, 1)
    assert record[6] is None
    assert master.getLostDeviceInfo(0) is True
    assert ip_base.events.get(master.address) is None
    assert commands(model) == [0x22, 0x28]


def test_raw_event_decoding_and_counters():
    counters = {0: 5}
    record, instance, fromMaster, port = Iq2._parseRawEvent(bytes.fromhex("008C1094"), 0, "x", counters)
    assert record[:5] == (0x8C10, fw.Corvane.EventType.NOTIFICATION, fw.Corvane.EventMode.DISAPPEARED,
                          fw.Corvane.EventSource.DEVICE, 6)
    assert (instance, fromMaster, port) == (4, False, 0)
    record, *_ = Iq2._parseRawEvent(bytes.fromhex("00123400"), 1, "x", counters)
    assert record[1:4] == (0, 0, fw.Corvane.EventSource.DEVICE) and counters[1] == 1
    with pytest.raises(Tessaly.DriverException):
        Iq2._parseRawEvent(b"\x00\x18\x00", 0, "x", counters)


def test_master_event_table():
    assert Iq2.getMasterEventDef() is fw.CommonMasterDriver._masterEvents["STD"]
    assert Iq2.isMasterEventCode(0x1800) and not Iq2.isMasterEventCode(0x8C10)
    assert Iq2.getMasterEventName(0x1800) == fw.CommonMasterDriver._masterEvents["STD"][0x1800]
    assert Iq2.getMasterEventName(0x8C10) == ""


# ------------------------------------------------------------------ process data

def test_process_data_in_and_sio_input(operating, model):
    model.pd_in = b"\x11\x22\x33"
    assert operating.readProcessData(None, None) == b"\x11\x22\x33"
    assert operating.readProcessData([0, 1], None) == b"\x11\x22\x33"
    assert operating.readSioInput(0, None) == 0x11
    model.pd_in = b""
    assert operating.readProcessData(0, None) == b""
    with pytest.raises(Tessaly.DriverException, match="SIO input"):
        operating.readSioInput(0, None)


def test_process_data_out_waits_for_the_master(operating, model):
    model.pd_out_polls = 2
    assert operating.writeProcessData(0, b"\x01\x02", None) == 0
    assert model.pd_out == b"\x01\x02" and commands(model) == [0x23, 0x22, 0x22, 0x22]


def test_process_data_out_never_taken_is_a_failure(operating, model):
    model.pd_out_polls = 10 ** 6
    with pytest.raises(Tessaly.DriverException, match="process data out not taken"):
        operating.writeProcessData(0, b"\x01", None)
    assert len(wire(model, 0x22)) == 200


def test_transfer_reads_before_it_writes(operating, model):
    model.pd_in = b"\x55"
    assert operating.transferProcessData(0, b"\xaa", None) == b"\x55"
    assert commands(model)[:2] == [0x22, 0x23]


@pytest.mark.parametrize("value, sent", [(True, b"\x01"), (0, b"\x00"), (b"\x07", b"\x07")])
def test_sio_output(operating, model, value, sent):
    operating.writeSioOutput(0, value, None)
    assert wire(model, 0x23) == [sent]


def test_sio_output_that_does_not_fit_sends_nothing(operating, model):
    with pytest.raises(OverflowError):
        operating.writeSioOutput(0, 256, None)
    assert model.requests == []


@pytest.mark.parametrize("call", [
    lambda m: m.readDigitalInput(0, None), lambda m: m.getWriteProcessData(0, None),
    lambda m: m.readMultiData([], []), lambda m: m.prepareMultiData(0, [], 1, 2),
    lambda m: m.writeDigitalOutput(0, 1, None), lambda m: m.getWriteSioOutput(0, None),
    lambda m: m.getDataStorage(0), lambda m: m.parseStreamProcessDataCmd(b"", True),
    lambda m: m.streamProcessDataStopCmd(),
])
def test_refused_operations_send_nothing(master, model, call):
    with pytest.raises(Tessaly.NotSupportedError) as info:
        call(master)
    assert str(info.value) == "Not supported by this master" and model.requests == []


def test_streaming_is_timer_driven_only(master, monkeypatch):
    import platform

    assert Iq2.multiDataCapabilities() == ()
    monkeypatch.setattr(platform, "system", lambda: "Windows")
    assert master.getStreamingSpec() == (2147483647, 1, -1, 50)
    monkeypatch.setattr(platform, "system", lambda: "Linux")
    assert master.getStreamingSpec() == (2147483647, 1, -1, 1)
    assert master.streamProcessDataStartCmd(0) == (-1, 100.0)
    monkeypatch.setattr(master, "_checkStreamSetup", lambda *args: (1000, 0.1, False), raising=False)
    with pytest.raises(Tessaly.NotSupportedError, match="^IQ2: only SW streaming available$"):
        master.streamProcessDataStartCmd(0)


# ------------------------------------------------------------------ master commands

@pytest.mark.parametrize("call, wire_telegram", [
    (lambda c: c.powerControl(True), "03 40 13 01"),
    (lambda c: c.powerControl(0), "03 51 13 00"),
    (lambda c: c.setIsduCacheMode(1), "05 6E 11 5A 01 00"),
    (lambda c: c.setIsduCacheMode(7), None),
    (lambda c: c.interferenceActivateInvalidMSeq(2, 1), "05 67 11 16 02 01"),
    (lambda c: c.interferenceActivateInvalidMSeq(3), None),
    (lambda c: c.factoryReset(), "04 76 11 27 00"),
    (lambda c: c.reboot(), "04 67 11 26 00"),
])
def test_commands_send_one_telegram(master, model, call, wire_telegram):
    sent = []
    own, port = counted(master)
    original = master._iq2sendRcvNoLock
    master._iq2sendRcvNoLock = lambda data, stat: sent.append(bytes(data)) or original(data, stat)
    try:
        call(master.commands)
    finally:
        del master._iq2sendRcvNoLock
    assert len(sent) == 1
    if wire_telegram is not None:
        assert sent[0] == bytes.fromhex(wire_telegram)
    assert counted(master) == (own + 1, port)


def test_command_values_are_checked_before_sending(master, model):
    with pytest.raises(OverflowError):
        master.commands.setIsduCacheMode(256)
    with pytest.raises(TypeError):
        master.commands.interferenceActivateInvalidMSeq(1.5)
    assert model.requests == []
    master.commands.interferenceActivateInvalidMSeq(3)
    assert wire(model, 0x11) == [b"\x16\x03\x00"]


def test_command_error_answer_keeps_the_master_connected(master, model):
    model.fail[0x11] = 0x1204
    with pytest.raises(Tessaly.DriverException, match="0x1204$"):
        master.commands.reboot()
    assert master.connected() and master.commands.getNames() == (
        "discoveryBlink", "factoryReset", "interferenceActivateInvalidMSeq", "powerControl", "reboot",
        "setIsduCacheMode")
