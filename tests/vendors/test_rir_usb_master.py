"""The RIR-USB family against fake masters on pseudo-terminals: the base driver and its search, opening
and probing a master, the port-configuration gates, events, master information, the printable form,
data storage, the commands object, the sensor status and the device driver."""
import json
import threading
import time

import pytest
import serial
from peers.faults import Fault
from peers.rir_usb import CQ_OPERATE, CQ_PREOPERATE, RirUsbModel, frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_usb_bench import FAST

M = fw.IoddMasterDriver
Mode, DS = M.Mode, M.DataStorageCfg
USB = corvane.RirUsbSerialMasterDriver
INFO_REQUEST = bytes.fromhex("05 00 02 67 00")


@pytest.fixture
def master(rir_usb_bench):
    model = RirUsbModel()
    model.plug(1)
    model.ports[1].mode = CQ_OPERATE
    peer = rir_usb_bench.plug(model)
    m = rir_usb_bench.connect(peer)
    model.requests.clear()
    m.model = model
    yield m
    if m.connected():
        m.disconnect(None, True)


@pytest.fixture
def no_settle(monkeypatch):
    """The 0.25 s settling of a port configuration, recorded instead of waited."""
    waits = []
    monkeypatch.setattr(time, "sleep", waits.append)
    return waits


# ------------------------------------------------------------------ base driver

def test_one_base_driver_per_process(rir_usb_bench):
    first = rir_usb_bench.base
    assert first.getDriverInfo() == {"name": "RIR-USB", "version": "1.6.13", "build": "0005", "date": "2024/11/21"}
    with pytest.raises(Tessaly.DriverException, match="^RIR-USB already active.$"):
        corvane.RirUsbSerialBaseDriver()
    first.close()
    again = corvane.RirUsbSerialBaseDriver()
    assert again._active
    again.close()


def test_family_classes_name_each_other():
    assert corvane.RirUsbSerialBaseDriver.getMasterDriverType() is USB
    assert USB.getBaseDriverType() is corvane.RirUsbSerialBaseDriver
    assert USB.getDriverType() is corvane.RirUsbSerial
    assert corvane.RirUsbSerial.getBaseDriverType() is corvane.RirUsbSerialBaseDriver
    assert corvane.RirUsbSerial.getMasterDriverType() is USB
    assert USB.driverName() == corvane.RirUsbSerialBaseDriver.driverName() == "RIR-USB"


def test_discover_finds_only_rir_vendor_ports_and_describes_them(rir_usb_bench):
    peer = rir_usb_bench.plug(serial_number="SN42", pid=0x0123)
    other = rir_usb_bench.plug(vid=0x1234)
    records = rir_usb_bench.base.discover()
    assert [r.address for r in records] == [peer.device]
    r = records[0]
    assert (r.vendorId, r.deviceId, r.serial, r.fwVersion) == (0x0378, 0x050100, "SN42", "3.2.0")
    assert r.special == {"USB VID": 0x2843, "USB PID": 0x0123, "USB Manufacturer": "RIR GmbH"}
    assert other.model.requests == []
    one = rir_usb_bench.base.discover(peer.device)
    assert isinstance(one, fw.IoddMasterBridge) and one.address == peer.device


def test_discover_without_masters_or_with_an_ip_address_lists_nothing(rir_usb_bench, monkeypatch):
    assert rir_usb_bench.base.discover() == []
    peer = rir_usb_bench.plug()
    import serial.tools.list_ports

    listed = []
    monkeypatch.setattr(serial.tools.list_ports, "comports", lambda *a, **k: listed.append(1) or [])
    assert rir_usb_bench.base.discover("127.0.0.10") == []
    assert listed == [] and peer.model.requests == []


def test_discovery_blink_is_refused_and_sends_nothing(rir_usb_bench):
    peer = rir_usb_bench.plug()
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        rir_usb_bench.base.discoveryBlink(peer.device)
    assert peer.model.requests == []


# ------------------------------------------------------------------ opening

def test_probing_master_opens_once_reads_the_information_and_stays_registered(rir_usb_bench):
    peer = rir_usb_bench.plug()
    m = rir_usb_bench.base.getMaster(peer.device, dict(FAST))
    assert peer.model.requests == [INFO_REQUEST]
    assert not m.connected() and m.handle is None and m._eventTimer is None
    assert rir_usb_bench.registry.getMasterDriver(peer.device) is m
    assert m._masterInfo["Firmware Version"] == "3.2.0"
    assert isinstance(m.commands, USB.RirUsbMasterCommands)


def test_a_probe_is_closed_with_the_masters_own_options_not_the_callers(rir_usb_bench, monkeypatch):
    calls = []
    original = USB.disconnect

    def disconnect(self, *args, **kwargs):
        calls.append((args, kwargs))
        return original(self, *args, **kwargs)

    monkeypatch.setattr(USB, "disconnect", disconnect)
    peer = rir_usb_bench.plug()
    m = rir_usb_bench.base.getMaster(peer.device, dict(FAST))
    assert calls == [((), {"check": True})] and not m.connected()


def test_connected_master_reads_port_count_and_modes(master):
    assert master.connected() and master.numPorts == 4
    assert master._portModes[1] == Mode.OPERATE and master._portModes[0] == Mode.INACTIVE
    assert fw.IoddBaseDriver.commonDrivers.getActiveMasterDriver(master.address) is master


def test_a_silent_master_cannot_be_opened_and_is_not_registered(rir_usb_bench):
    model = RirUsbModel()
    model.quiet = True
    peer = rir_usb_bench.plug(model)
    with pytest.raises(Tessaly.CouldNotOpenMasterException):
        rir_usb_bench.base.getMaster(peer.device, dict(FAST))
    assert not rir_usb_bench.registry.checkMasterDriver(peer.device)


# ------------------------------------------------------------------ port configuration

@pytest.mark.parametrize("firmware, accepted, refused", [
    (b"320", [DS.DISABLED, DS.DOWNLOAD, DS.UPLOAD_DOWNLOAD], [DS.ENABLED, DS.UPLOAD]),
    (b"3A0", [DS.DOWNLOAD], [DS.ENABLED]),
    (b"31F", [DS.DISABLED, DS.ENABLED], [DS.UPLOAD, DS.DOWNLOAD, DS.UPLOAD_DOWNLOAD]),
    (b"2FF", [DS.ENABLED], [DS.DOWNLOAD]),
    (b"3G0", [DS.ENABLED], [DS.DOWNLOAD]),
], ids=["3.2.0", "3.A.0", "3.1.F", "2.F.F", "3.G.0"])
def test_data_storage_configuration_follows_the_firmware(rir_usb_bench, no_settle, firmware, accepted, refused):
    model = RirUsbModel(firmware=firmware)
    peer = rir_usb_bench.plug(model)
    m = rir_usb_bench.connect(peer)
    for ds in refused:
        model.requests.clear()
        with pytest.raises(Tessaly.NotSupportedError) as info:
            m.setPortConfig(2, Mode.INACTIVE, dsCfg=ds)
        assert info.value.message == f'Setting data storage config "{ds.name}" not supported by this master: {m.address}'
        assert model.requests == []
    for ds in accepted:
        m.setPortConfig(2, Mode.INACTIVE, dsCfg=ds)
        assert model.ports[2].ds == int(ds)
    m.setPortConfig(2, Mode.INACTIVE, dsCfg=None)
    m.disconnect()


def test_without_master_information_only_the_old_data_storage_values_pass(master, no_settle):
    master._masterInfo = None
    master.setPortConfig(2, Mode.INACTIVE, dsCfg=DS.ENABLED)
    with pytest.raises(Tessaly.NotSupportedError):
        master.setPortConfig(2, Mode.INACTIVE, dsCfg=DS.UPLOAD_DOWNLOAD)


@pytest.mark.parametrize("mode", [Mode.FALLBACK, Mode.OPERATE_FALLBACK, Mode.PREOPERATE_FALLBACK])
@pytest.mark.parametrize("firmware", ["3.2.0", "3.1.0"])
def test_fallback_modes_are_refused_before_anything_is_sent(master, mode, firmware):
    master._masterInfo["Firmware Version"] = firmware
    with pytest.raises(Tessaly.NotSupportedError) as info:
        master.setPortConfig(2, mode)
    assert info.value.message == f'Setting mode "{mode.name}" not supported by this master: {master.address}'
    assert master.model.requests == []


def test_configuration_settles_and_reads_the_mode_back(master, no_settle):
    master.setPortConfig(2, Mode.INACTIVE)
    assert 0.25 in no_settle
    assert master.model.requests[-1] == bytes.fromhex("05 00 02 10 02")  # the read-back
    no_settle.clear()
    master.setPortConfig(2)
    assert 0.25 in no_settle
    assert master.model.requests[-1][3] == 0x0F  # no read-back without a mode


def test_a_port_that_stays_in_another_mode_is_reported(master, no_settle):
    model = master.model
    original = model.set_config

    def stays_preoperate(channel, block):
        out = original(channel, block)
        if channel == 2:
            model.ports[2].mode = CQ_PREOPERATE
        return out

    model.set_config = stays_preoperate
    with pytest.raises(Tessaly.DriverException, match="^Could not set mode PREOPERATE to SIO_OUTPUT$"):
        master.setPortConfig(2, Mode.SIO_OUTPUT)


# ------------------------------------------------------------------ events, information, printable form

def test_read_event_without_events_does_not_wait(master, monkeypatch):
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    assert master.readEvent(timeout=5) == (None, None, False)
    assert pauses == [] and master.model.requests == []  # the buffer answers: no poll, no pause
    assert master.getStatusEventAvailable() == [False] * 4
    assert master.getLostDeviceInfo(3) is False


def test_events_come_out_in_order_with_their_pin2_channel(master):
    master.model.queue_event(1, 0x1810)
    master.model.queue_event(4 + 2, 0x1811)  # pin 2 of port 2
    master._lastEventCheckTime = 0
    assert master.getStatusEventAvailable(1) is True
    port, event, dio = master.readEvent()
    assert (port, event[0], dio) == (1, 0x1810, False)
    port, event, dio = master.readEvent()
    assert (port, event[0], dio) == (2, 0x1811, True)
    assert master.readEvent() == (None, None, False)


def test_master_information_of_a_closed_master_is_none(rir_usb_bench):
    peer = rir_usb_bench.plug()
    m = rir_usb_bench.base.getMaster(peer.device, dict(FAST))
    peer.model.requests.clear()
    assert m.getMasterInfo() is None
    assert peer.model.requests == []


def test_printable_form(master):
    text = repr(master)
    data = json.loads(text)["IoddMasterDriver"]
    assert list(data) == ["address", "driverInfo", "masterInfo", "portInfo", "connected"]
    assert data["masterInfo"]["Firmware Version"] == "3.2.0" and data["connected"] is True
    assert data["portInfo"][:2] == ["INACTIVE", "OPERATE"]
    assert text == json.dumps({"IoddMasterDriver": data}, indent=4, ensure_ascii=False)


def test_printable_form_while_another_thread_holds_the_lock(master):
    held, release = threading.Event(), threading.Event()

    def hold():
        with master._threadLock:
            held.set()
            release.wait(5)

    t = threading.Thread(target=hold, daemon=True)
    t.start()
    held.wait(5)
    master.model.requests.clear()
    try:
        assert json.loads(repr(master))["IoddMasterDriver"]["masterInfo"] == "undefined"
        assert master.model.requests == []
    finally:
        release.set()
        t.join(5)


def test_printable_form_shows_a_failed_information_read_and_an_invalid_master(master):
    master.model.quiet = True
    assert json.loads(repr(master))["IoddMasterDriver"]["masterInfo"] == "timed out"
    master.model.quiet = False
    master.baseDrv._active = False
    try:
        assert repr(master) == json.dumps({"IoddMasterDriver": "invalid"}, indent=4)
    finally:
        master.baseDrv._active = True


# ------------------------------------------------------------------ data storage

IMAGE_ARGS = dict(vid=0x0378, did=0x050101, chksum=0x11223344, indexList=[(64, 0)], dsdata={64: {0: b"\x01\x2c"}}, ds0=None)


@pytest.mark.parametrize("firmware", [b"320", b"301", b"2FF", b"400"])
def test_data_storage_round_trip_in_the_layout_of_the_firmware(master, monkeypatch, firmware):
    master.model.firmware = firmware
    v3 = firmware.startswith(b"3")
    seen = []
    gen = USB._genDataStorageData
    monkeypatch.setattr(USB, "_genDataStorageData",
                        staticmethod(lambda *a: seen.append(a[-1]) or gen(*a)))
    monkeypatch.setattr(time, "sleep", lambda s: None)
    master.setDataStorage(1, **IMAGE_ARGS)
    assert seen == [v3]
    assert master.model.ports[1].dsImage == gen(*IMAGE_ARGS.values(), v3)
    vid, did, chksum, indexList, dsdata, _ = master.getDataStorage(1)
    assert (vid, did, chksum) == (0x0378, 0x050101, 0x11223344)
    assert [tuple(i) for i in indexList] == [(64, 0)] and bytes(dsdata[64][0]) == b"\x01\x2c"
    assert master._eventCheckDisabled == 0 and not master._threadLock.locked()


@pytest.mark.parametrize("size, counters", [(10, [0x80]), (64 * 2 + 5, [0, 1, 0x82])])
def test_download_chunks_and_only_the_last_is_confirmed(master, monkeypatch, size, counters):
    monkeypatch.setattr(time, "sleep", lambda s: None)
    image = bytes(range(256))[:size]
    monkeypatch.setattr(USB, "_genDataStorageData", staticmethod(lambda *a: image))
    sent = []
    real = USB._sendTMGdata
    monkeypatch.setattr(USB, "_sendTMGdata", lambda self, data, wait=0.0001: sent.append(bytes(data)) or real(self, data, wait))
    master.setDataStorage(1, **IMAGE_ARGS)
    chunks = [t for t in sent if t[3] == 0x17]
    assert [t[5] for t in chunks] == counters
    assert master.model.ports[1].dsImage == image


def test_failed_upload_restores_event_checking_and_the_lock(master, monkeypatch):
    calls = []
    monkeypatch.setattr(USB, "enableEventChecking", lambda self: calls.append("enable") or fw.UsbSerialMasterDriver.enableEventChecking(self))

    def broken(self, port, iodd=None):
        assert self._eventCheckDisabled == 1 and self._threadLock.locked()
        raise Tessaly.DriverException("upload broke")

    monkeypatch.setattr(USB, "_readDataStorage", broken)
    with pytest.raises(Tessaly.DriverException, match="upload broke"):
        master.getDataStorage(1)
    assert calls == ["enable"] and master._eventCheckDisabled == 0 and not master._threadLock.locked()


def test_an_empty_buffer_ends_the_upload_at_its_first_telegram(master):
    # the master answers with a telegram without chunk fields: no content
    assert master.getDataStorage(0) == (0, 0, 0, [], {}, 0)
    assert [r for r in master.model.requests if r[3] == 0x16] == [bytes.fromhex("0500021600")]
    assert master._eventCheckDisabled == 0 and not master._threadLock.locked()


def test_an_answer_left_on_the_line_is_no_upload_chunk(master):
    """What stood on the line when the upload's request went out (here behind the answer to the
    information read that opens every transfer) was taken for its first chunk: "Failed to read data
    storage chunk"."""
    original = master.model.answer
    master.model.answer = lambda t: original(t) + (master.model.pd_in(1) if t[3] == 0x67 else b"")
    try:
        assert master.getDataStorage(0) == (0, 0, 0, [], {}, 0)
    finally:
        master.model.answer = original
    assert master._eventCheckDisabled == 0 and not master._threadLock.locked()


def test_data_storage_of_a_closed_master_is_refused(rir_usb_bench):
    peer = rir_usb_bench.plug()
    m = rir_usb_bench.base.getMaster(peer.device, dict(FAST))
    with pytest.raises(Tessaly.MasterNotConnectedException):
        m.getDataStorage(1)


# ------------------------------------------------------------------ commands, sensor status, device

def test_commands_offer_only_the_unsupported_transparent_mode(master):
    assert master.commands.getNames() == ("setTransparentMode",) and master.commands.has("setTransparentMode")
    for kwargs in ({}, dict(tPowerDown1=1, tRecover1=2, initiateWakeup=True, tWakeup=3, transmissionFlags=0,
                            baudrate=230400, tMinWait=5, tWaitReturn=6, tPowerDown2=7, startPattern="a",
                            returnPattern="b")):
        with pytest.raises(Tessaly.DriverException, match="^Transparent-Mode yet not supported$"):
            master.commands.setTransparentMode(**kwargs)
    assert master.model.requests == [] and master.connected()


def test_sensor_status_names():
    S = USB.SensorStatus
    assert [repr(S(v)) for v in (0, 1, 2, 16, 19, 4, 8)] == [
        "connection lost", "connected", "preoperate", "wrong sensor", "unknown", "unknown", "unknown"]
    assert S(0) is S.SS_LOST


def test_device_marks_its_process_data_out_valid_or_invalid(master):
    device = corvane.RirUsbSerial(master, 1, None)
    device.setWriteProcessDataValid(False)
    assert master.model.requests == [bytes.fromhex("07 00 02 01 01 00 07")]
    assert master.model.ports[1].pdValid is False
    device.setWriteProcessDataValid(True)
    assert master.model.ports[1].pdValid is True


def test_device_timeout_update_changes_only_the_time_out(master):
    master._recvRetries = 5
    period = master._eventCheckPeriod
    device = corvane.RirUsbSerial(master, 1, None)
    device._updateTimeout(4.0)
    assert master._timeout == 4.0 and master.handle.timeout == 4.0
    assert master._recvRetries == 5 and master._eventCheckPeriod == period


def test_master_information_waits_for_a_running_transfer(master, monkeypatch):
    inside, release = threading.Event(), threading.Event()
    real = USB._readDataStorage
    master.model.ports[1].dsImage = USB._genDataStorageData(*IMAGE_ARGS.values(), True)

    def slow(self, port, iodd=None):
        inside.set()
        release.wait(5)
        return real(self, port, iodd)

    monkeypatch.setattr(USB, "_readDataStorage", slow)
    transfer = threading.Thread(target=master.getDataStorage, args=(1,), daemon=True)
    transfer.start()
    assert inside.wait(5)
    got = []
    reader = threading.Thread(target=lambda: got.append(master.getMasterInfo()), daemon=True)
    reader.start()
    reader.join(0.3)
    assert got == [] and master.model.requests[-1] == bytes.fromhex("05 00 02 67 00")  # the transfer's own read
    release.set()
    transfer.join(5)
    reader.join(5)
    assert got and got[0]["Firmware Version"] == "3.2.0"
