"""The IQ2 master protocol against the fake master over TCP: IQI exchanges and their answer checks,
the status byte, master information and printable form, port modes and configuration, activation
hooks, ISDU, events, process data and the master commands."""
import json
import threading
import time

import pytest

from iq2_world import MD, commands, two_readers_beside_a_stream, wire
from peers.iq2 import Iq2Model, Refused, error_answer, telegram
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

Iq2 = corvane.Iq2MasterDriver
Mode = MD.Mode


# ------------------------------------------------------------------ telegram layer

def test_parameter_read_goes_out_as_documented_and_returns_the_value(iq2_master, iq2_model):
    iq2_model.params[0x05] = b"XY"
    assert iq2_master._readParam(5, None) == b"XY"
    assert iq2_model.requests == [(0x40, 0x12, b"\x05")]


@pytest.mark.parametrize("answer, message", [
    (error_answer(0x1201), "IQI communication error code 0x1201"),
    (telegram(0x00, bytes.fromhex("17 56 01 00 10 00 80 11")),
     "ISDU read index: 16, subindex: 0 cached operation failed. Error code: 0x8011"),
    (bytes.fromhex("03 40 92 05"), "IQI telegram response checksum error"),
    (telegram(0xC0, b"\x92\x05"), "Wrong IQI response communication channel"),
    (telegram(0x40, b"\x12\x05"), "IQI command confirmation is absent"),
    (telegram(0x00, b"\x12"), "IQI error response without error code"),
])
def test_bad_answers_raise_driver_exception_and_the_next_exchange_works(iq2_master, iq2_model, answer, message):
    iq2_model.raw[0x12] = answer
    with pytest.raises(Tessaly.DriverException) as info:
        iq2_master._readParam(5, None)
    assert str(info.value) == message
    assert iq2_master._readParam(5, None) == b"A1234"


def test_send_data_over_254_bytes_is_refused_before_anything_is_sent(iq2_master, iq2_model):
    iq2_master._iolCmd(0x23, bytes(253))
    with pytest.raises(Tessaly.DriverException, match="more than 254 Bytes: 255 Bytes$"):
        iq2_master._iolCmd(0x23, bytes(254))
    assert len(iq2_model.requests) == 1


def counted(master):
    """How many receives the master's own statistics and those of port 0 hold so far."""
    return master._getStat(-1).receiveDuration.count, master._getStat(0).receiveDuration.count


def test_service_mode_goes_on_its_channel_and_counts_on_the_master(iq2_master, iq2_model):
    own, port = counted(iq2_master)
    iq2_master._serviceModeCmd(1)
    assert iq2_model.requests == [(0xC0, 0x7F, b"\x01")]
    assert counted(iq2_master) == (own + 1, port)


# ------------------------------------------------------------------ status byte

def test_status_byte_fields_and_port_forms(iq2_master, iq2_model):
    iq2_model.state = 3
    iq2_model.event(0x1800, 0xF8)
    assert iq2_master._getStatus(None) == {"state": 3, "pdOutInvalid": False, "pdInInvalid": False, "event": True,
                                       "od": False, "pdOutSet": False}
    assert iq2_master.getStatusEventAvailable() == [True]
    assert iq2_master.getStatusEventAvailable(0) is True
    assert iq2_master.getStatusEventAvailable([0, 1]) == [True]
    assert iq2_master.getStatusPdInvalid(5) is False


def test_status_without_status_byte_is_refused(iq2_master, iq2_model):
    iq2_model.raw[0x22] = telegram(0x40, b"\xa2")
    with pytest.raises(Tessaly.DriverException, match="without status byte"):
        iq2_master._getStatusEx(None)


# ------------------------------------------------------------------ master information and printable form

def test_master_information(iq2_master, iq2_model):
    iq2_model.params[0x10] = b"\x0a\x03\x07"
    info = iq2_master.getMasterInfo()
    assert list(info) == ["Address", "Vendor ID", "Device ID", "Vendor Name", "Product Name", "Product Code",
                          "Firmware Version", "Serial Number", "Stack Version"]
    assert (info["Serial Number"], info["Stack Version"], info["Vendor Name"]) == ("A1234", "10.3", "unknown")
    assert iq2_master._masterInfo is info


def test_short_stack_version_is_refused_and_keeps_the_information(iq2_master, iq2_model):
    before = iq2_master._masterInfo
    iq2_model.params[0x10] = b"\x01"
    with pytest.raises(Tessaly.DriverException):
        iq2_master.getMasterInfo()
    assert iq2_master._masterInfo is before


def test_printable_form_reads_information_only_while_the_lock_is_free(iq2_master, iq2_model):
    iq2_master._masterInfo = None
    with iq2_master._threadLock:
        shown = json.loads(repr(iq2_master))["IoddMasterDriver"]
    assert shown["masterInfo"] == "undefined" and iq2_model.requests == []
    shown = json.loads(repr(iq2_master))["IoddMasterDriver"]
    assert shown["masterInfo"]["Serial Number"] == "A1234" and shown["portInfo"] == ["None"]


# ------------------------------------------------------------------ ports

@pytest.mark.parametrize("state, mode", [(0, Mode.INACTIVE), (1, Mode.SIO_OUTPUT), (2, Mode.SIO_INPUT),
                                         (3, Mode.OPERATE), (4, Mode.PREOPERATE), (5, Mode.OPERATE), (6, 6)])
def test_port_mode_from_state_code(iq2_master, iq2_model, state, mode):
    iq2_model.state = state
    got = iq2_master.getPortMode(0)
    assert got == mode and type(got) is type(mode)


def test_set_operate_polls_the_mode_then_writes_every_parameter_in_order(iq2_master, iq2_model, monkeypatch):
    iq2_model.mode_lag = 2
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    iq2_master.setPortConfig(0, Mode.OPERATE, check=False)
    assert pauses.count(0.05) == 2  # a pause after each status that still shows the old mode
    assert wire(iq2_model, 0x21) == [b"\x05"]
    assert wire(iq2_model, 0x11) == [b"\x18\x11", b"\x19\x00", b"\x1a\x00\x00", b"\x1b\x00\x00\x00", b"\x3c\x01",
                                 b"\x3d\x00", b"\x3e\x00"]
    assert iq2_master._portModes == [Mode.OPERATE] and iq2_master._portsActivated == [True]


@pytest.mark.parametrize("kwargs, message", [
    ({"pinCQ": Mode.SIO_INVERTED_INPUT}, "IQ2 not supporting this port mode: SIO_INVERTED_INPUT"),
    ({"pinCQ": Mode.OPERATE, "pinDIO": MD.DioMode.DISABLED}, "IQ2 does not support DIO mode"),
])
def test_refused_mode_leaves_the_master_untouched(iq2_master, iq2_model, kwargs, message):
    with pytest.raises(Tessaly.NotSupportedError) as info:
        iq2_master.setPortConfig(0, **kwargs)
    assert str(info.value) == message
    assert iq2_model.requests == []


@pytest.mark.parametrize("kwargs, error, written", [
    # the mode command and the revision write come first and stay made
    ({"inspLevel": MD.InspectionLevel.FAMILY_COMPATIBLE}, Tessaly.NotSupportedError, [b"\x18\x11"]),
    ({"vid": 0x10000}, OverflowError, [b"\x18\x11", b"\x19\x00"]),
    ({"did": 0x1000000}, OverflowError, [b"\x18\x11", b"\x19\x00", b"\x1a\x00\x00"]),
    ({"iolVer": 0x100}, OverflowError, []),
])
def test_a_setting_is_refused_at_its_own_step(iq2_master, iq2_model, kwargs, error, written):
    with pytest.raises(error) as info:
        iq2_master.setPortConfig(0, Mode.OPERATE, **kwargs)
    if error is Tessaly.NotSupportedError:
        assert str(info.value) == "IQ2 not supporting this inspection level: FAMILY_COMPATIBLE"
    assert wire(iq2_model, 0x21) == [b"\x05"] and wire(iq2_model, 0x11) == written


@pytest.mark.parametrize("revision", [0x10, 0x11, 0x12, 0x00, 0xFF])
def test_any_revision_byte_is_written(iq2_master, iq2_model, revision):
    iq2_master.setPortConfig(0, None, iolVer=revision, inspLevel=None, vid=None, did=None, dsCfg=None)
    assert wire(iq2_model, 0x11) == [bytes([0x18, revision])]


def test_mode_that_never_appears_is_not_reported(iq2_master, iq2_model, monkeypatch):
    monkeypatch.setattr(iq2_model, "MODE_STATE", {5: 4})  # asked for operate, the port stays pre-operate
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)  # the 100 polls' pauses are asked for, not waited
    iq2_master.setPortConfig(0, Mode.OPERATE)
    sent = commands(iq2_model)
    assert sent[:102] == [0x21] + [0x22] * 100 + [0x11] and pauses.count(0.05) == 100
    # the configuration goes on after the last poll: every parameter is written
    assert wire(iq2_model, 0x11) == [b"\x18\x11", b"\x19\x00", b"\x1a\x00\x00", b"\x1b\x00\x00\x00", b"\x3c\x01",
                                 b"\x3d\x00", b"\x3e\x00"]
    assert iq2_master._portModes == [Mode.OPERATE] and iq2_master._portsActivated == [True]


def test_inactive_settles_without_status_reads_and_none_writes_nothing(iq2_master, iq2_model, monkeypatch):
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    iq2_master.setPortConfig(0, Mode.INACTIVE, dsCfg=None, iolVer=None, inspLevel=None, vid=None, did=None)
    assert commands(iq2_model) == [0x21] and wire(iq2_model) == [b"\x00"]
    assert pauses.count(0.5) == 1  # the settling time in place of status reads


def test_set_port_config_with_the_lock_held_never_takes_it_again(iq2_master, iq2_model):
    done = []

    def configure():
        with iq2_master._threadLock:
            iq2_master.setPortConfig(0, Mode.PREOPERATE, dsCfg=MD.DataStorageCfg.DOWNLOAD, vid=4660, did=658188,
                                 lastPort=False, noLock=True)
        done.append(True)

    worker = threading.Thread(target=configure, daemon=True)
    worker.start()
    worker.join(10)
    assert done == [True]
    assert b"\x1a\x12\x34" in wire(iq2_model, 0x11) and b"\x1b\x0a\x0b\x0c" in wire(iq2_model, 0x11)
    cfg = iq2_master.getPortConfig(0)
    assert (cfg["DS"], cfg["vid"], cfg["did"], cfg["modeCQ"]) == (MD.DataStorageCfg.DOWNLOAD, 4660, 658188,
                                                                  Mode.PREOPERATE)


@pytest.mark.parametrize("params, expected", [
    ({0x3C: b"\x01", 0x3D: b"\x01", 0x3E: b"\x01"}, MD.DataStorageCfg.DISABLED),
    ({0x3C: b"\x02", 0x3D: b"\x00", 0x3E: b"\x00"}, MD.DataStorageCfg.ENABLED),
    ({0x3C: b"\x00", 0x3D: b"\x01", 0x3E: b"\x01"}, MD.DataStorageCfg.UPLOAD_DOWNLOAD),
])
def test_port_configuration_read_back(iq2_master, iq2_model, params, expected):
    iq2_model.params.update(params)
    iq2_model.params[0x18] = b"\x12"
    iq2_model.params[0x19] = b"\x01"
    cfg = iq2_master.getPortConfig(0)
    assert list(cfg) == ["modeCQ", "modeDIO", "iolRev", "DS", "inspLevel", "vid", "did", "inBytes", "outBytes",
                         "status"]
    assert (cfg["DS"], cfg["iolRev"], cfg["inspLevel"], cfg["status"]) == (expected, "1.0",
                                                                           MD.InspectionLevel.COMPATIBLE, "ok")


def test_empty_parameter_answer_is_refused(iq2_master, iq2_model):
    iq2_model.params[0x18] = b""
    with pytest.raises(Tessaly.DriverException, match="parameter 0x18 answered without data"):
        iq2_master.getPortConfig(0)


# ------------------------------------------------------------------ activation hooks

def test_port_count_sizes_the_lists(iq2_master):
    iq2_master._getNumPorts()
    assert (iq2_master.numPorts, iq2_master._status, iq2_master._portModes, iq2_master._portsActivated) == (1, [0, 0], [None],
                                                                                           [False])


@pytest.mark.parametrize("state, status, active", [(5, "OPERATE", True), (4, "PREOPERATE", True),
                                                   (2, "NOT_CONNECTED", False), (7, "COMM_ERROR", False)])
def test_port_status_and_activity(iq2_master, iq2_model, state, status, active):
    iq2_model.state = state
    got = iq2_master._getPortStatus(0)
    assert isinstance(got, corvane.Iq2CommDriver.PortStatus) and str(got) == status
    assert iq2_master._isPortActive(0)[0] is active and bool(iq2_master._isPortActive(0)[1]) is active


def test_cycle_time_comes_from_the_device_and_is_none_without_one(iq2_master, iq2_model):
    iq2_model.state = 5
    assert iq2_master._getMasterCycleTime(0) == pytest.approx(2.3)
    iq2_model.device = None
    assert iq2_master._getMasterCycleTime(0) is None


def test_reactivation_check_counts_attempts(iq2_master, iq2_model):
    iq2_model.state = 5
    assert iq2_master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 0
    iq2_model.state, iq2_model.pending_state, iq2_model.mode_lag = 0, 5, 1
    assert iq2_master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 1
    iq2_model.state = 0
    assert iq2_master._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 0


class DeviceAnswers:
    """The caller's device object as the wrong-device test asks it: its two answers, and what was asked."""

    def __init__(self, wrong, lost):
        self.answers = {"_checkInspectionLevelWrongDev": wrong, "_checkLostDev": lost}
        self.asked = []

    def __getattr__(self, name):
        if name not in self.answers:
            raise AttributeError(name)
        return lambda: self.asked.append(name) or self.answers[name]


@pytest.mark.parametrize("wrong, lost, result, asked", [
    (True, False, True, 2),
    (True, True, False, 2),
    (1, 0, True, 2),
    ("wrong", "lost", False, 2),
    (False, True, False, 1),
    (False, False, False, 1),
    (0, False, 0, 1),  # a falsy validation answer is returned as it is
    (None, True, None, 1),
])
def test_wrong_device_is_a_failed_validation_of_a_device_not_lost(iq2_master, iq2_model, wrong, lost, result, asked):
    device = DeviceAnswers(wrong, lost)
    sent = len(iq2_model.requests)
    got = iq2_master.isWrongDevice(device)
    assert got == result and type(got) is type(result)
    assert device.asked == ["_checkInspectionLevelWrongDev", "_checkLostDev"][:asked]
    assert len(iq2_model.requests) == sent  # nothing is read from the master


@pytest.mark.parametrize("shown", [5, 4], ids=["operate", "stays pre-operate"])
def test_activation_on_connect_brings_the_port_up(iq2_ip_base, iq2_peer, iq2_model, caller, monkeypatch, shown):
    # a master that answers operate with pre-operate is connected all the same: its port is active
    monkeypatch.setattr(iq2_model, "MODE_STATE", {**Iq2Model.MODE_STATE, 5: shown})
    # the protocol's pauses are kept, not waited out: a port that never shows its mode costs 100 of them
    real_sleep, pauses = time.sleep, []
    monkeypatch.setattr(time, "sleep", lambda seconds: (pauses.append(seconds), real_sleep(min(seconds, 0.002))))
    m = iq2_ip_base.getMaster(iq2_peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    try:
        assert m.connected() and m.numPorts == 1
        assert m._portModes == [Mode.OPERATE] and m._portsActivated == [True]
        assert iq2_model.state == shown
        assert (pauses.count(0.05) >= 100) == (shown != 5)
    finally:
        m.disconnect(None, True)


# ------------------------------------------------------------------ ISDU

@pytest.fixture
def operating(iq2_master, iq2_model):
    iq2_model.state = 5
    return iq2_master


def test_isdu_read_waits_for_the_od_bit(operating, iq2_model):
    iq2_model.device.params[(0x1234, 5)] = b"AB"
    iq2_model.od_polls = 3
    assert operating.read(0, 0x1234, 5) == b"AB"
    assert commands(iq2_model) == [0x26, 0x22, 0x22, 0x22, 0x22, 0x27]
    assert wire(iq2_model, 0x26) == [b"\x12\x34\x05"]


def test_isdu_error_raises_io_link_exception(operating, iq2_model):
    with pytest.raises(Tessaly.IOLinkException) as info:
        operating.read(0, 999)
    assert info.value.code == 0x8011 and str(info.value) == "IO-Link error code 0x8011"


def test_od_bit_that_never_clears_is_bounded(operating, iq2_model):
    iq2_model.od_polls = 10 ** 6
    operating._isduTimeout = 0.2
    with pytest.raises(Tessaly.DriverException, match="ISDU of index 64 still running"):
        operating.read(0, 64)
    assert 0x27 not in commands(iq2_model)


def test_isdu_result_without_result_byte_is_refused(operating, iq2_model):
    iq2_model.raw[0x27] = telegram(0x40, b"\xa7")
    with pytest.raises(Tessaly.DriverException, match="without result byte"):
        operating.read(0, 64)


def test_isdu_write_and_its_size_limit(operating, iq2_model):
    iq2_model.device.params[(0x40, 1)] = b""
    assert operating.write(0, 0x40, 1, b"\x01\x02", None) == 0
    assert wire(iq2_model, 0x24) == [b"\x00\x40\x01\x01\x02"]
    with pytest.raises(Tessaly.DriverException, match="255 Bytes"):
        operating.write(0, 0x40, 1, bytes(251), None)
    assert len(wire(iq2_model, 0x24)) == 1


def test_concurrent_isdu_reads_each_get_their_own_result(operating, iq2_model):
    iq2_model.device.params[(100, 0)] = b"first"
    iq2_model.device.params[(101, 0)] = b"second"
    iq2_model.od_polls = 3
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


def test_a_timer_stream_beside_two_readers_fails_no_exchange(operating, iq2_model):
    """The stream samples under _commThreadLock with noLock; with a lock of its own there (not the
    master's _threadLock, which every other exchange takes), a sample and a reader's telegram met on
    the link and one took the other's answer: "IQI command confirmation is absent"."""
    assert operating._commThreadLock is operating._threadLock
    two_readers_beside_a_stream(operating, iq2_model.device)


class Call(threading.Thread):
    """A call on its own thread: its result or its error once it has ended."""

    def __init__(self, call):
        super().__init__(daemon=True)
        self.call, self.result, self.error = call, None, None

    def run(self):
        try:
            self.result = self.call()
        except Exception as error:  # noqa: BLE001 - the test looks at it
            self.error = error


@pytest.fixture
def slow_isdu(operating, iq2_model):
    """An ISDU read of index 64 on its own thread that the device holds (od bit set) until released."""
    release = threading.Event()
    iq2_model.od_hold[64] = release
    isdu = Call(lambda: operating.read(0, 64))
    isdu.start()
    wait_until(lambda: commands(iq2_model).count(0x22) >= 2, what="the ISDU's status polls")
    yield isdu
    release.set()
    isdu.join(10)
    assert not isdu.is_alive()


def test_a_process_data_read_goes_between_the_steps_of_a_slow_isdu(operating, iq2_model, slow_isdu):
    iq2_model.pd_in = b"\x01\x02\x03\x04"
    assert operating.readProcessData(0, None) == b"\x01\x02\x03\x04"
    assert 0x27 not in commands(iq2_model) and slow_isdu.is_alive()  # the ISDU still runs
    iq2_model.od_hold[64].set()
    slow_isdu.join(10)
    assert (slow_isdu.error, slow_isdu.result) == (None, (500).to_bytes(2, "big"))


def test_a_read_under_the_master_lock_ends_while_another_threads_isdu_runs(operating, iq2_model, slow_isdu):
    """The caller holds the master lock and reads with noLock: it takes no ISDU lock, so it does not
    wait for the other thread's ISDU (which holds that one), and its own telegrams keep the others out."""
    def held_read():
        with operating._threadLock:
            return operating.read(0, 66, noLock=True)

    locked = Call(held_read)
    locked.start()
    locked.join(10)
    assert not locked.is_alive() and (locked.error, locked.result) == (None, b"\x01")


def test_device_information(operating, iq2_model, caller):
    info = operating.getDeviceInfo()
    read = {k: v for k, v in info.items() if v is not None}
    assert read == {"vendorName": "Vendor", "productName": "Sensor", "serialNumber": "SN1"}
    assert info["vendorText"] is None  # index 17 fails with an ISDU error
    assert operating.getDeviceInfo([0]) == [info]
    assert operating.getDeviceInfo(identIndexes=21) == {"serialNumber": "SN1"}
    del iq2_model.device.params[(16, 0)]
    assert operating.getDeviceInfo() == {}


def test_device_information_of_an_inactive_port_reads_nothing(iq2_master, iq2_model, caller):
    assert iq2_master.getDeviceInfo() == {} and commands(iq2_model) == [0x22]


def test_data_storage_upload_is_a_system_command(operating, iq2_model):
    assert operating.dataStorageCommand(0, MD.DataStorageCmd.UPLOAD) is None
    assert wire(iq2_model, 0x24) == [b"\x00\x02\x00\x05"] and iq2_model.device.commands == [b"\x05"]


# ------------------------------------------------------------------ events

def test_no_event_is_one_status_read(iq2_master, iq2_model):
    assert iq2_master.readEvent() == (None, None, False)
    assert commands(iq2_model) == [0x22]


def test_lost_device_event_sets_the_flag_and_is_not_buffered(iq2_master, iq2_model, iq2_ip_base):
    iq2_model.event(0x1800, 0xF8)
    port, record, dio = iq2_master.readEvent(3, timeout=2.0)
    assert (port, dio) == (0, False)
    assert record[:5] == (0x1800, fw.Corvane.EventType.ERROR, fw.Corvane.EventMode.APPEARED,
                          fw.Corvane.EventSource.MASTER, 1)
    assert record[6] is None
    assert iq2_master.getLostDeviceInfo(0) is True
    assert iq2_ip_base.events.get(iq2_master.address) is None
    assert commands(iq2_model) == [0x22, 0x28]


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

def test_process_data_in_and_sio_input(operating, iq2_model):
    iq2_model.pd_in = b"\x11\x22\x33"
    assert operating.readProcessData(None, None) == b"\x11\x22\x33"
    assert operating.readProcessData([0, 1], None) == b"\x11\x22\x33"
    assert operating.readSioInput(0, None) == 0x11
    iq2_model.pd_in = b""
    assert operating.readProcessData(0, None) == b""
    with pytest.raises(Tessaly.DriverException, match="SIO input"):
        operating.readSioInput(0, None)


def test_process_data_out_waits_for_the_master(operating, iq2_model):
    iq2_model.pd_out_polls = 2
    assert operating.writeProcessData(0, b"\x01\x02", None) == 0
    assert iq2_model.pd_out == b"\x01\x02" and commands(iq2_model) == [0x23, 0x22, 0x22, 0x22]


def test_process_data_out_never_taken_still_answers_0(operating, iq2_model, monkeypatch):
    iq2_model.pd_out_polls = 10 ** 6
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)  # the 200 polls' pauses are asked for, not waited
    assert operating.writeProcessData(0, b"\x01", None) == 0
    assert wire(iq2_model, 0x23) == [b"\x01"] and len(wire(iq2_model, 0x22)) == 200
    assert pauses.count(0.001) == 200


def test_transfer_reads_before_it_writes(operating, iq2_model):
    iq2_model.pd_in = b"\x55"
    assert operating.transferProcessData(0, b"\xaa", None) == b"\x55"
    assert commands(iq2_model)[:2] == [0x22, 0x23]


@pytest.mark.parametrize("value, sent", [(True, b"\x01"), (0, b"\x00"), (b"\x07", b"\x07")])
def test_sio_output(operating, iq2_model, value, sent):
    operating.writeSioOutput(0, value, None)
    assert wire(iq2_model, 0x23) == [sent]


def test_sio_output_that_does_not_fit_sends_nothing(operating, iq2_model):
    with pytest.raises(OverflowError):
        operating.writeSioOutput(0, 256, None)
    assert iq2_model.requests == []


@pytest.mark.parametrize("call", [
    lambda m: m.readDigitalInput(0, None), lambda m: m.getWriteProcessData(0, None),
    lambda m: m.readMultiData([], []), lambda m: m.prepareMultiData(0, [], 1, 2),
    lambda m: m.writeDigitalOutput(0, 1, None), lambda m: m.getWriteSioOutput(0, None),
    lambda m: m.getDataStorage(0), lambda m: m.parseStreamProcessDataCmd(b"", True),
    lambda m: m.streamProcessDataStopCmd(),
])
def test_refused_operations_send_nothing(iq2_master, iq2_model, call):
    with pytest.raises(Tessaly.NotSupportedError) as info:
        call(iq2_master)
    assert str(info.value) == "Not supported by this master" and iq2_model.requests == []


def test_streaming_is_timer_driven_only(iq2_master, monkeypatch):
    import platform

    assert Iq2.multiDataCapabilities() == ()
    monkeypatch.setattr(platform, "system", lambda: "Windows")
    assert iq2_master.getStreamingSpec() == (2147483647, 1, -1, 50)
    monkeypatch.setattr(platform, "system", lambda: "Linux")
    assert iq2_master.getStreamingSpec() == (2147483647, 1, -1, 1)
    assert iq2_master.streamProcessDataStartCmd(0) == (-1, 100.0)
    monkeypatch.setattr(iq2_master, "_checkStreamSetup", lambda *args: (1000, 0.1, False), raising=False)
    with pytest.raises(Tessaly.NotSupportedError, match="^IQ2: only SW streaming available$"):
        iq2_master.streamProcessDataStartCmd(0)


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
def test_commands_send_one_telegram(iq2_master, iq2_model, call, wire_telegram):
    sent = []
    own, port = counted(iq2_master)
    original = iq2_master._iq2sendRcvNoLock
    iq2_master._iq2sendRcvNoLock = lambda data, stat: sent.append(bytes(data)) or original(data, stat)
    try:
        call(iq2_master.commands)
    finally:
        del iq2_master._iq2sendRcvNoLock
    assert len(sent) == 1
    if wire_telegram is not None:
        assert sent[0] == bytes.fromhex(wire_telegram)
    assert counted(iq2_master) == (own + 1, port)


def test_command_values_are_checked_before_sending(iq2_master, iq2_model):
    with pytest.raises(OverflowError):
        iq2_master.commands.setIsduCacheMode(256)
    with pytest.raises(TypeError):
        iq2_master.commands.interferenceActivateInvalidMSeq(1.5)
    assert iq2_model.requests == []
    iq2_master.commands.interferenceActivateInvalidMSeq(3)
    assert wire(iq2_model, 0x11) == [b"\x16\x03\x00"]


def test_command_error_answer_keeps_the_master_connected(iq2_master, iq2_model):
    iq2_model.fail[0x11] = 0x1204
    with pytest.raises(Tessaly.DriverException, match="0x1204$"):
        iq2_master.commands.reboot()
    assert iq2_master.connected() and iq2_master.commands.getNames() == (
        "discoveryBlink", "factoryReset", "interferenceActivateInvalidMSeq", "powerControl", "reboot",
        "setIsduCacheMode")
