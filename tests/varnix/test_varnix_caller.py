"""What the modules call on the caller object: errors, variable look-ups and coding, device access,
process data, events, state forwarding, data storage, BLOB hooks and the IODD-less mode."""
import threading

import pytest
from bitstring import BitArray
from varnix_fakes import FakeDevice, FakeMaster

from quorvel.base import Tessaly, _CorvaneBase
from quorvel.varnix import Varnix, codec


def sub_mode(name):
    return getattr(_CorvaneBase.SubAccMode, name)


# ------------------------------------------------------------------ error texts


@pytest.mark.parametrize(
    "text, code",
    [
        ("Index not available", 0x8011),
        ("Subindex not available", 0x8012),
        ("Access denied", 0x8023),
        ("Parameter length overrun", 0x8033),
        ("Parameter length underrun", 0x8034),
        ("Function not available", 0x8035),
        ("function unavailable", 0x8035),
        ("Function temporarily unavailable", 0x8036),
        ("Sensor busy", 0x8101),
    ],
)
def test_error_code_of_a_text_and_back(demo, text, code):
    assert demo._getError(text) == code
    assert demo._getError(demo._getErrorText(code)) == code


def test_unknown_error_text_raises_and_unknown_code_has_a_generic_text(demo):
    with pytest.raises(Tessaly.VarnixException):
        demo._getError("Coffee machine empty")
    assert demo._getErrorText(1) == "IO-Link error code 0x0001"
    assert demo.getError(0x8023).startswith("Access denied (")


def test_iolink_exception_takes_code_and_text_from_the_caller(demo):
    e = Tessaly.IOLinkException("Access denied", demo)
    assert e.code == 0x8023
    e = Tessaly.IOLinkException(0x8030, demo)
    assert (e.code, e.message) == (0x8030, "Parameter value out of range")


# ------------------------------------------------------------------ variables


def test_index_variable_and_names(demo):
    assert demo._getIndexVar(64)["name"] == "Switch Point"
    assert demo._getIndexVar(999) is None
    assert demo._getVar("Switch Point") is demo._getVar("V_SwitchPoint") is demo._getVar(64)
    assert demo._getVar("Calibration_Offset")["index"] == 68
    names = demo.getVariableNames()
    assert names == sorted(names) and "Switch_Point" in names and "Direct_Parameters_Page_1" in names
    assert "Switch Point" in demo.getVariableNames(sort=False, matlabNaming=False)


def test_variable_ex_shapes(demo):
    var, sub, subIdxIodd, mode = demo._getVariableEx(67, 2, True)
    assert (var["index"], sub["name"], subIdxIodd, mode) == (67, "Depth", 2, sub_mode("DIRECT"))
    assert demo._getVariableEx(67, 0, True)[1:] == (None, 0, sub_mode("NONE"))
    # access locks have no sub-index access: their items are reached through the whole record
    assert demo._getVariableEx(12, 3, True)[3] == sub_mode("INDIRECT_RECORD")
    # array elements beyond the count are left to the device's own check
    var, sub, subIdxIodd, _ = demo._getVariableEx(70, 5, True)
    assert (sub["count"], subIdxIodd) == (4, None)
    assert demo._getVariableEx(64, 1, True)[2] is None


@pytest.mark.parametrize("index, subIdx, text", [(999, 0, "Index not available"), (67, 9, "Subindex not available")])
def test_variable_ex_raises_the_device_errors(demo, index, subIdx, text):
    with pytest.raises(Tessaly.IOLinkException) as e:
        demo._getVariableEx(index, subIdx, True)
    assert e.value.message == text
    assert demo._getVariableEx(999, 0)[0] is None


def test_var_ex_resolves_record_item_names(demo):
    var, subIdx, item, _ = demo._getVarEx("Filter.Time Constant")
    assert (var["index"], subIdx, item["bitLen"]) == (67, 3, 16)
    with pytest.raises(Tessaly.VarnixException):
        demo._getVarEx("Filter.Nothing")


def test_record_names_sizes_and_values(demo):
    assert demo._getRecSubName(demo._getVar(67), 3) == "Time Constant"
    assert demo._getRecSubName(demo._getVar(64), 1) is None
    assert demo.getRecordFieldNames(67) == ["Enable", "Depth", "Time Constant", "Restarts"]
    assert demo.getRecordFieldNames(67, sort=True) == ["Depth", "Enable", "Restarts", "Time Constant"]
    fields = demo.getRecordFieldNames(0)
    assert len(fields) == 16 and fields[4] == "IO-Link Revision ID" and fields[7:12] == [
        "Vendor ID 1", "Vendor ID 2", "Device ID 1", "Device ID 2", "Device ID 3"]
    assert (demo._getSizeBytes(67), demo._getSizeBytes(67, 2), demo._getSizeBytes(69), demo._getSizeBytes(3)) == (4, 1, 16, 36)
    assert demo._getValues(65) == demo.getValues(65) == [0, 1, 2]
    assert demo.getValues(49) == [-2, 2]
    assert demo._getValues(3, 1) == [1, 2, 3, 4, 5]


def test_value_names_both_ways(demo):
    assert demo.getValueNames(2) == sorted(demo.getValueNames(2, sort=False))
    assert demo.getValue(2, "Device Reset") == 128
    assert demo.getValue(2, "Device_Reset") == 128
    assert demo.getValue(2, "teach switch point") == 160
    assert demo.getValue(2, 130) == "Restore Factory Settings"
    with pytest.raises(Tessaly.VarnixException):
        demo.getValue(2, "Self Destruct")


def test_default_values(demo):
    page1 = demo._getDefaultValue(0, 0, True, False, False)
    assert list(page1) == demo.getRecordFieldNames(0) and page1["IO-Link Revision ID"] == 0x11
    assert demo._getDefaultValue(67) == {"Enable": True, "Depth": 8, "Time Constant": 250, "Restarts": 0}
    assert demo._getDefaultValue(67, 4) is None and demo._getDefaultValue(67, 4, True) == 0
    assert demo._getDefaultValue(70, 1) == -100
    assert demo._getDefaultValue(65, 0, False, True) == "Normally open"
    assert demo._getDefaultValue(67, 0, False, False, True)["Time_Constant"] == 250
    assert demo._getDefaultValue(72) is None and demo._getDefaultValue(72, 0, True) == b"\x00" * 4
    assert demo._getDefaultValue(18, 0, True) == ""


def _var(index, datatype):
    return '<Variable id="V_%d" index="%d" accessRights="rw">%s<Name textId="T_A"/></Variable>' % (index, index, datatype)


def _uint(bits, values="", t="UIntegerT"):
    return '<SimpleDatatype xsi:type="%s" bitLength="%d">%s</SimpleDatatype>' % (t, bits, values)


def _singles(*values):
    return "".join('<SingleValue value="%s"/>' % v for v in values)


START_VALUES = [
    # (variable, sub-index, value a variable without default starts at)
    (_var(64, _uint(16, _singles(1, 2))), 0, 1),
    (_var(65, _uint(8, _singles(5, 0))), 0, 0),  # zero is kept where allowed
    (_var(66, _uint(8, _singles(24, 21))), 0, 24),  # the first one listed
    (_var(67, _uint(8, '<ValueRange lowerValue="10" upperValue="20"/>')), 0, 10),
    (_var(68, _uint(8, '<ValueRange lowerValue="-5" upperValue="5"/>', "IntegerT")), 0, 0),
    (_var(69, '<Datatype xsi:type="Float32T"><ValueRange lowerValue="1.5" upperValue="2.5"/></Datatype>'), 0, 1.5),
    (_var(70, '<Datatype xsi:type="BooleanT">%s</Datatype>' % _singles("true")), 0, True),
    (_var(71, '<Datatype xsi:type="RecordT" bitLength="16">'
              '<RecordItem subindex="1" bitOffset="8">%s<Name textId="T_A"/></RecordItem>'
              '<RecordItem subindex="2" bitOffset="0">%s<Name textId="T_A"/></RecordItem></Datatype>'
              % (_uint(8, _singles(21, 23, 24)), _uint(8))), 0, {"A_1": 21, "A_2": 0}),
    (_var(72, '<Datatype xsi:type="ArrayT" count="3">%s</Datatype>' % _uint(8, _singles(3, 4))), 0, [3, 3, 3]),
    (_var(72, '<Datatype xsi:type="ArrayT" count="3">%s</Datatype>' % _uint(8, _singles(3, 4))), 2, 3),
]


@pytest.mark.parametrize("variable, subIdx, start", START_VALUES, ids=[
    "singles-without-zero", "singles-with-zero", "singles-in-listed-order", "range-above-zero", "range-around-zero",
    "float-range", "boolean-true-only", "record-items", "array", "array-element"])
def test_a_variable_without_default_starts_at_a_value_its_description_allows(iodd_file, variable, subIdx, start):
    from test_varnix_iodd import minimal

    caller = Varnix(iodd_file(minimal(variables=variable)))
    index = int(variable.split('index="')[1].split('"')[0])
    assert caller._getDefaultValue(index, subIdx, True) == start
    assert caller._getDefaultValue(index, subIdx) is None  # no default of its own
    # and the start value is one the variable takes
    assert caller._getWriteData(index, subIdx, start, doLog=False)[0]


def test_write_data_is_a_bit_array_of_the_encoded_value(demo):
    bits, var, elem = demo._getWriteData(64, 0, 600, doLog=False)
    assert isinstance(bits, BitArray) and bits.bytes == b"\x02\x58" and var is elem is demo._getVar(64)
    assert demo._getWriteData(67, 2, 5, doLog=False)[0].bytes == b"\x05"
    assert demo._getWriteData(65, 0, "Normally closed", doLog=False)[0].bytes == b"\x02"
    assert demo._getWriteData(69, 0, "hall", doLog=False)[0].bytes == b"hall" + b"\x00" * 12


@pytest.mark.parametrize("index, subIdx, value", [(64, 0, 1001), (65, 0, 3), (67, 2, 0), (68, 0, 10.5)])
def test_write_data_refuses_values_the_description_does_not_allow(demo, index, subIdx, value):
    with pytest.raises(Tessaly.IOLinkException) as e:
        demo._getWriteData(index, subIdx, value, False, doLog=False)
    assert e.value.code == 0x8030
    assert demo._getWriteData(index, subIdx, value, True, doLog=False)[0]


def test_write_data_of_no_value_is_no_data(demo):
    # a variable without stored data and without default, read with zero-init off
    assert demo._getDefaultValue(72, 0, False) is None
    assert demo._getWriteData(72, 0, None, True, doLog=False)[0].bytes == b""


def test_write_data_does_not_limit_commands(demo):
    # unknown commands are the device's to refuse ("Function not available")
    assert demo._getWriteData(2, 0, 0x99, False, doLog=False)[0].bytes == b"\x99"
    assert demo._getWriteData(3, 1, 0x07, False, doLog=False)[0].bytes == b"\x07"


def test_write_data_logs_only_when_asked(demo, capsys):
    demo._logger._logLevel = 6
    demo._getWriteData(64, 0, 1, doLog=False)
    assert capsys.readouterr().out == ""
    demo._getWriteData(64, 0, 1)
    assert "0001" in capsys.readouterr().out


def test_parse_iodd_data_whole_direct_and_indirect(demo):
    var = demo._getVar(67)
    whole = BitArray(b"\x88\x00\xfa\x03")
    assert demo._parseIoddData(whole, var, None, 0, None, False, False) == {
        "Enable": True, "Depth": 8, "Time Constant": 250, "Restarts": 3}
    assert demo._parseIoddData(whole, var, None, 3, "Time Constant", False, False) == 250
    assert demo._parseIoddData(whole, var, sub_mode("INDIRECT_RECORD"), 2, None, False, False) == 8
    assert demo._parseIoddData(BitArray(b"\x08"), var, sub_mode("DIRECT"), 2, None, False, False) == 8
    assert demo._parseIoddData(BitArray(b"\x01"), demo._getVar(65), sub_mode("NONE"), 0, None, True, False) == "Normally open"
    assert demo._parseIoddData(b"\x00\x64", demo._getVar(70), None, 2, None, False, False) == 100


def test_help_describes_a_variable_and_lists_all(demo, capsys):
    text = demo.help("Output Mode", 0, False)
    assert "index 65" in text and "Normally closed" in text and capsys.readouterr().out == ""
    listing = demo.help()
    assert "Switch Point" in listing and listing in capsys.readouterr().out


# ------------------------------------------------------------------ device access


def test_read_decodes_what_the_device_answers(attached):
    dev = attached._dev
    dev.answers = {(64, 0): b"\x01\xf4", (67, 2): b"\x10", (12, 0): b"\x00\x04", (999, 0): b"\xaa"}
    assert attached.read("Switch Point") == 500
    assert attached.read(67, 2) == 16
    assert attached.read(12) == {"Parameter Write Access": False, "Data Storage": False,
                                 "Local Parameterization": True, "Local User Interface": False}
    # an item of a record without sub-index access is cut from the whole record
    assert attached.read(12, 3) is True
    assert attached.read(999) == b"\xaa"


def test_read_passes_device_errors_on(attached):
    attached._dev.answers[(64, 0)] = Tessaly.IOLinkException(0x8011, attached)
    with pytest.raises(Tessaly.IOLinkException):
        attached.read(64)


def test_write_returns_zero_or_the_error_code(attached):
    dev = attached._dev
    assert attached.write("Switch Point", 600) == 0
    assert attached.write(67, 3, 1000) == 0
    assert dev.writes == [(64, 0, b"\x02\x58"), (67, 3, b"\x03\xe8")]
    assert attached.write("Switch Point", 5000) == 0x8030
    dev.writeResult = Tessaly.IOLinkException("Access denied", attached)
    assert attached.write(65, 0, 1) == 0x8023
    assert len(dev.writes) == 3


def test_write_of_a_record_item_without_sub_index_access_writes_the_whole_record(attached):
    attached._dev.answers[(12, 0)] = b"\x00\x01"
    assert attached.write(12, 4, True) == 0
    assert attached._dev.writes == [(12, 0, b"\x00\x09")]


def test_partial_record_write_keeps_the_other_items(attached):
    attached._dev.answers[(67, 0)] = b"\x88\x00\xfa\x03"
    assert attached.write("Filter", {"Depth": 20}) == 0
    assert attached._dev.writes == [(67, 0, b"\x94\x00\xfa\x03")]


def test_system_command_by_name(attached):
    assert attached.sysCmd("Restore Factory Settings") == 0
    assert attached._dev.writes == [(2, 0, b"\x82")]
    with pytest.raises(Tessaly.VarnixException):
        attached.sysCmd("Self Destruct")


def test_read_ex_uses_pending_data_before_the_device(attached):
    attached._dev.answers[(65, 0)] = b"\x01"
    pending = {64: b"\x00\x07", 67: b"\x88\x00\xfa\x03"}
    assert attached._readEx("Switch Point", 0, pending) == 7
    assert attached._readEx(67, 3, pending) == 250
    assert attached._readEx(65, 0, pending) == 1
    assert attached._readRawEx(67, 2, pending) == b"\x08"
    assert attached._readRawEx(65, 0, pending) == b"\x01"
    with pytest.raises(Tessaly.VarnixException):
        attached._readRawEx()


def test_reads_without_a_device_raise_not_connected(demo):
    with pytest.raises(Tessaly.NotConnectedException):
        demo.read(64)


# ------------------------------------------------------------------ process data


def test_process_data_selection_follows_the_selector(attached):
    assert (attached._pdSelIndex, attached._pdSelSubIndex, attached._pdCondValues) == (66, 0, [0, 1])
    assert attached.getProcessDataSelection() is None
    assert (attached._pdInLen, attached._pdOutLen) == (32, 16)
    attached._dev.answers[(66, 0)] = b"\x00"
    assert attached.selectProcessData() == "PD_Value"
    assert attached.getProcessDataSelection() == "PD_Value"
    assert (attached._pdInLen, attached._pdOutLen) == (16, 8)
    assert attached._getProcessDataInfoEx(attached.getProcessDataSelection(), "in")["type"] == "IntegerT"
    assert attached._parseProcessDataIn(b"\xff\x38") == -200
    attached._dev.answers[(66, 0)] = b"\x07"
    with pytest.raises(Tessaly.VarnixException):
        attached.selectProcessData()


def test_process_data_descriptions(demo):
    info = demo._getProcessDataInfoEx(None, "in")
    assert (info["type"], info["name"], info["record"]["Status"]["type"]) == ("RecordT", "Temperature and status", "UIntegerT")
    assert demo.getProcessDataInfo(".in")["type"] == "RecordT"
    assert demo.getProcessDataInfo("PD_Value.out")["bitLen"] == 8
    fields = demo.getProcessDataFields(None, ".in")
    assert [f["name"] for f in fields.values()] == ["Temperature", "Status", "Switch"]
    assert demo._parseProcessDataIn(b"\x00\xfa\x01\x01", readNamedValues=True) == {
        "Temperature": 250, "Status": "Warning", "Switch": True}
    assert demo._parseProcessDataIn(bytearray(b"\x00\xfa\x01\x01"))["Status"] == 1
    assert demo._getIndexVar(40)["bitLen"] == 32 and demo._getIndexVar(41)["bitLen"] == 16


def test_process_data_variables_exist_where_the_description_refers_to_them(iodd_file):
    from quorvel.varnix import DEMO_IODD

    with open(DEMO_IODD, encoding="utf-8") as f:
        text = f.read().replace('<StdVariableRef id="V_ProcessDataOutput"/>', "")
    caller = Varnix(iodd_file(text))
    assert caller._getIndexVar(40)["bitLen"] == 32 and 40 in caller._variables
    assert caller._getIndexVar(41) is None and 41 not in caller._variables


def test_description_without_process_data(iodd_file):
    from test_varnix_iodd import minimal

    caller = Varnix(iodd_file(minimal()))
    assert (caller._pdInLen, caller._pdOutLen, caller._pdSelIndex) == (0, 0, None)
    assert not caller._getProcessDataInfoEx(None, "in")
    with pytest.raises(Tessaly.VarnixException):
        caller.getProcessDataInfo(".in")


# ------------------------------------------------------------------ events


def test_event_names_and_descriptions(demo):
    assert demo._getEventNameDescr(6145) == ("Probe lost", "Check the probe cable")
    assert demo._getEventNameDescr(0x8C10) == ("Process variable range overrun", "Process data uncertain")
    # a standard event the description does not list still has its standard name
    assert demo._getEventNameDescr(0x5000) == ("Device hardware fault", "Exchange device")
    assert demo._getEventNameDescr(0x1234) == ("Event 0x1234", "")


def test_parse_event_gives_a_record_to_one_parameter_callbacks_and_the_tuple_otherwise(attached):
    drvev = (6144, None, None, None, 3, 0.0, None)
    record, description = attached._parseEvent(drvev, 2, False, 1)
    assert description == "descr"
    assert isinstance(record, Tessaly.IoddEvent)
    event, _ = attached._parseEvent(drvev, 2, False, 7)
    assert event == ("name", 6144, "WARNING", "APPEARED", "DEVICE", 3, "12:00:00.000")
    assert attached._master.calls[0] == ("_parseEvent", drvev, False, attached)


# ------------------------------------------------------------------ state forwarding


def test_state_questions_go_to_the_master_of_the_port(attached):
    master = attached._master
    master.answers = {"hasIolink": 1, "hasConnectionError": False, "getLostDeviceInfo": None, "checkWrongDevice": True}
    assert attached.connected is True
    assert attached._hasIolink(diag=True) == 1
    assert attached._hasConnectionError() is False
    assert attached._checkLostDev() is False
    assert attached._checkInspectionLevelWrongDev() is True
    assert master.calls == [("hasIolink", 2), ("hasConnectionError",), ("getLostDeviceInfo", 2), ("checkWrongDevice", 2, 65000, 54017)]
    assert attached.port == ("127.0.0.5", 2)
    attached._dev.isConnected = False
    assert attached.connected is False


def test_caller_object_is_always_true_and_not_connected_without_device(demo):
    assert bool(demo) is True
    assert demo.connected is False and demo.port is None and demo._mastercore is None


def test_register_and_unregister(demo):
    before = Tessaly.CommonDriverManager.iodd
    try:
        assert demo.register() is demo and Tessaly.CommonDriverManager.iodd is demo
        demo.unregister()
        assert Tessaly.CommonDriverManager.iodd is None
    finally:
        Tessaly.CommonDriverManager.iodd = before


# ------------------------------------------------------------------ IODD facts and IODD-less mode


def test_iodd_facts(demo):
    assert demo._identity["vendorId"] == 65000 and demo._identity["deviceId"] == 54017
    assert (demo._revision, demo._msequencecap) == (1.1, 27)
    assert demo._commnetprofile["TransportLayers"]["PhysicalLayer"]["minCycleTime"] == 2300.0
    assert demo.ioddFile.endswith("demo_sensor.xml") and demo._isSimDevice is False
    assert demo.ioddVariants["QDT-100"]["productId"] == "QDT-100"
    assert 64 in demo._variables and len(demo._variables) > 2
    assert demo._dsIndexes[0] == (24, 0) and demo._simDsListIndexes == []


def test_iodd_less_device():
    caller = Varnix()
    assert not caller._identity and not caller.ioddFile and not caller._dsIndexes and not caller.ioddVariants
    assert (caller._pdInLen, caller._pdOutLen) == (0, 0)
    assert sorted(caller._variables) == [0, 2, 12] + list(range(16, 25))
    assert caller._getValues(2) == [128, 129, 130, 131]
    page1 = caller._getDefaultValue(0, 0, True, False, False)
    assert caller._getWriteData(0, 0, page1, True, doLog=False)[0].bytes[4] == 0x11
    assert caller._getWriteData(18, 0, "IODD-less Simulator", doLog=False)[0].bytes.rstrip(b"\x00") == b"IODD-less Simulator"
    caller._pdInLen = caller._pdOutLen = 16
    caller._msequencecap = 1
    assert (caller._pdInLen, caller._msequencecap) == (16, 1)


def test_profiles(demo):
    assert demo.profiles.has(49) and not demo.profiles.has(48)
    assert demo.profiles.getIDs() == [1, 49, 32768]
    assert demo.profiles._crc(b"abc") == 0x352441C2


# ------------------------------------------------------------------ BLOB hooks


class FakeSim:
    def __init__(self):
        self.blobs = {}

    def setBlobRead(self, bid, data):
        self.blobs[abs(bid)] = data

    def getBlobWritten(self, bid):
        return self.blobs.get(abs(bid), b"")


def test_blob_hooks_reach_the_simulated_device(demo):
    with pytest.raises(Tessaly.NotSimulatorException):
        demo.setBlobRead(-2, b"log")
    demo._simdrv = FakeSim()
    demo.setBlobRead(-2, b"log")
    assert demo.getBlobWritten(2) == b"log" and demo._isSimDevice is True


# ------------------------------------------------------------------ data storage


class FakeCore(FakeDevice):
    """A simulated device core as the data storage sees it."""


def test_data_storage_reads_the_set_of_the_device(demo):
    core = FakeCore()
    demo._simdrv = type("Sim", (), {"core": core, "master": None})()
    for index, _ in demo._dsIndexes:
        core.answers[(index, 0)] = bytes([index])
    core.answers[(3, 4)] = b"\x12\x34\x56\x78"
    core.answers[(3, 0)] = b"ds0"
    ds = demo.dataStorage.readDevice()
    assert (ds.vendorId, ds.deviceId, ds.checksum) == (65000, 54017, 0x12345678)
    assert ds.indexList == demo._dsIndexes and ds._ds0 == b"ds0"
    assert ds._data[64] == {0: b"\x40"} and ds.hasIodd()
    assert demo.dataStorage.checksum == 0x12345678


def test_data_storage_writes_a_generated_set_inside_a_download(demo):
    core = FakeCore()
    demo._simdrv = type("Sim", (), {"core": core, "master": None})()
    data = {64: {0: b"\x00\x01"}, 65: {0: b"\x02"}}
    ds = demo.master.dataStorage._genDs(data, demo, [(64, 0), (65, 0)], 7, 65000, 54017, 1, None, b"")
    demo.dataStorage.writeDevice(ds)
    assert core.writes == [(3, 1, b"\x03"), (64, 0, b"\x00\x01"), (65, 0, b"\x02"), (3, 1, b"\x04")]
    other = demo.master.dataStorage._genDs(data, demo, [(64, 0)], 7, 65000, 1, 1, None, b"")
    with pytest.raises(Tessaly.VarnixException):
        demo.dataStorage.writeDevice(other)
    assert len(core.writes) == 4


class RefusingCore(FakeCore):
    """Refuses the writes of the given (index, sub-index) pairs with an IO-Link error, or with `error`."""

    def __init__(self, refused, error=None):
        super().__init__()
        self.refused, self.error = refused, error

    def write(self, index, subIdx, data):
        self.writes.append((index, subIdx, bytes(data)))
        if (index, subIdx) in self.refused:
            raise self.error or Tessaly.IOLinkException("Parameter value out of range", 0x8030)
        return 0


def _download(demo, core, indexList):
    demo._simdrv = type("Sim", (), {"core": core, "master": None})()
    data = {i: {0: bytes([i])} for i, _ in indexList}
    ds = demo.master.dataStorage._genDs(data, demo, indexList, 7, 65000, 54017, 1, None, b"")
    return lambda: demo.dataStorage.writeDevice(ds)


def test_data_storage_download_writes_every_entry_ends_and_reports_the_refused(demo):
    core = RefusingCore({(64, 0), (66, 0)})
    with pytest.raises(Tessaly.VarnixException) as info:
        _download(demo, core, [(64, 0), (65, 0), (66, 0)])()
    assert core.writes == [(3, 1, b"\x03"), (64, 0, b"\x40"), (65, 0, b"\x41"), (66, 0, b"\x42"), (3, 1, b"\x04")]
    assert [(i, s, e.code) for i, s, e in info.value.refused] == [(64, 0, 0x8030), (66, 0, 0x8030)]
    assert str(info.value) == (
        "Data storage download: 2 of 3 entries refused: index 64 sub-index 0: Parameter value out of range; "
        "index 66 sub-index 0: Parameter value out of range")


def test_data_storage_download_ends_even_when_the_device_is_lost(demo):
    core = RefusingCore({(65, 0)}, Tessaly.NotConnectedException())
    with pytest.raises(Tessaly.NotConnectedException):
        _download(demo, core, [(64, 0), (65, 0), (66, 0)])()
    assert core.writes[-1] == (3, 1, b"\x04") and (66, 0, b"\x42") not in core.writes


def test_data_storage_of_a_device_without_it_refuses(iodd_file):
    from test_varnix_iodd import minimal

    with pytest.raises(Tessaly.VarnixException):
        Varnix(iodd_file(minimal())).dataStorage.readDevice()


# ------------------------------------------------------------------ connecting


class FakeDriverMaster(FakeMaster):
    def __init__(self):
        super().__init__()
        self.built = []

    def getDriverType(self):
        master = self

        class Dev(FakeDevice):
            def __init__(self, m, port, iodd):
                super().__init__(port)
                master.built.append((m, port, iodd))
                self.log = []

            def connect(self, options=None, iodd=None):
                self.log.append(("connect", options, iodd))
                return True

            def disconnect(self, options=None, iodd=None):
                self.log.append(("disconnect", options, iodd))

        return Dev


def test_connect_builds_the_masters_device_driver_and_registers(demo):
    master = FakeDriverMaster()
    manager = _CorvaneBase.IoddBaseDriver.commonDrivers
    assert demo.connect(master, 3, {"x": 1}) is True
    try:
        assert master.built == [(master, 3, demo)] and demo._master is master
        assert demo._dev.log == [("connect", {"x": 1}, demo)]
        assert manager.getConnectedDev(("127.0.0.5", 3)) is demo
    finally:
        demo.disconnect()
    assert demo._dev.log[-1] == ("disconnect", None, demo)
    assert manager.getConnectedDev(("127.0.0.5", 3)) is None


class DisconnectOnRegister:
    """The registry, with a forced master disconnect of the device coming in from another thread just as
    the connect registers the device."""

    def __init__(self, registry, device):
        self.registry, self.device, self.fired = registry, device, False

    def __getattr__(self, name):
        if name == "addConnectedDev" and not self.fired:
            self.fired = True
            in_between = threading.Thread(target=self.device.disconnect)
            in_between.start()
            in_between.join(5)
        return getattr(self.registry, name)


@pytest.mark.parametrize("when", ["while the device connects", "as it is registered"])
def test_a_forced_disconnect_that_overtakes_the_connect_leaves_no_entry(demo, monkeypatch, when):
    """A forced master disconnect disconnects the device from another thread while its connect runs:
    the device is registered under no name (None), and no entry is left behind for a device that is
    disconnected (it outlived disconnect, close and unregister)."""
    master = FakeDriverMaster()
    master.address = "127.0.0.5"
    registry = _CorvaneBase.IoddBaseDriver.commonDrivers
    device_type = master.getDriverType()

    class Overtaken(device_type):
        def connect(self, options=None, iodd=None):
            connected = super().connect(options, iodd)
            if when == "while the device connects":
                in_between = threading.Thread(target=iodd.disconnect)
                in_between.start()
                in_between.join(5)
            return connected

    master.getDriverType = lambda: Overtaken
    if when == "as it is registered":
        monkeypatch.setattr(_CorvaneBase.IoddBaseDriver, "commonDrivers", DisconnectOnRegister(registry, demo))
    demo.register()
    try:
        demo.connect(master, 3)
        monkeypatch.undo()
        assert demo._dev.log[-1] == ("disconnect", None, demo)
        assert registry.getConnectedDev(None) is None and registry.getConnectedDev(("127.0.0.5", 3)) is None
        demo.disconnect()
    finally:
        demo.unregister()
    assert demo not in registry.getConnectedDevs()


# One device, on port 0 of a four-port REST master on loopback; vendor 310, device 1234.
PAGE1 = bytes([0x00, 0x17, 0x0A, 0x01, 0x11, 0x81, 0x80, 0x01, 0x36, 0x00, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x00])


@pytest.fixture
def rest_master(caller):
    from peers.rest import Device, Port, RestMaster

    from quorvel.base import _Corvane

    peer = RestMaster(ports=4)
    peer.ports[0] = Port("IOLINK_AUTOSTART", device=Device(parameters={(0, 0): PAGE1}))
    base = _Corvane.RestIpBaseDriver()
    master = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    yield master
    if master.connected():
        master.disconnect(None, True)
    base.close()
    peer.close()


@pytest.mark.parametrize("port, message", [
    (7, "Port 7 not available: master {address} has 4 ports"),
    (1, "Device not found: "),  # a port of the master without a device
])
def test_a_failed_connect_leaves_the_caller_as_it_was(caller, rest_master, port, message):
    manager = _CorvaneBase.IoddBaseDriver.commonDrivers
    with pytest.raises(Tessaly.DriverException) as info:
        caller.connect(rest_master, port)
    assert str(info.value).startswith(message.format(address=rest_master.address))
    assert (caller._dev, caller._master, caller.connected) == (None, None, False)
    assert manager.getPorts(rest_master.address) in (None, {})
    caller.disconnect()  # nothing connected: nothing to do
    assert caller.connect(rest_master, 0) is True
    try:
        assert caller.port == (rest_master.address, 0) and caller._dev.vendorId == 310
    finally:
        caller.disconnect()
    assert not caller.connected


# ------------------------------------------------------------------ records built on the caller object


def test_records_built_on_the_caller_object_ask_it(attached):
    dev = attached._dev
    dev.answers = {(64, 0): b"\x01\xf4", (12, 0): b"\x00\x04"}
    assert attached.status.connected is True
    dev.isConnected = False
    assert attached.status.lost == "not connected"
    assert attached.accessLocks.localParameterizationLock is True
    assert attached.var.Switch_Point == 500
    attached.var.Switch_Point = 600
    assert dev.writes[-1] == (64, 0, b"\x02\x58")
    with pytest.raises(Tessaly.VarnixException) as e:
        attached.var.Switch_Point = 5000
    assert str(e.value).startswith("Error 0x8030: Parameter value out of range")
    assert "Restore_Factory_Settings" in dir(attached.cmd)
    assert attached.cmd.Restore_Factory_Settings() == 0
    assert dev.writes[-1] == (2, 0, b"\x82")


def test_shared_caller_fixture_is_registered(caller):
    assert Tessaly.CommonDriverManager.iodd is caller
    assert caller._identity["vendorId"] == 65000


def test_the_calls_of_a_device_reset_build_page1_and_index3(demo):
    page1 = demo._getDefaultValue(0, 0, True, False, False)
    fields = demo.getRecordFieldNames(0, sort=False)
    for k, value in {1: 23, 2: 23, 3: 27, 5: 0x60, 6: 0x10, 7: 0xFD, 8: 0xE8, 9: 0, 10: 0xD3, 11: 0x01}.items():
        page1[fields[k]] = value
    raw = demo._getWriteData(0, 0, page1, True, doLog=False)[0].bytes
    assert raw == bytes([0, 23, 23, 27, 0x11, 0x60, 0x10, 0xFD, 0xE8, 0, 0xD3, 0x01, 0, 0, 0, 0])
    entries = b"".join(i.to_bytes(2, "big") + bytes([s]) for i, s in demo._dsIndexes) + b"\x00\x00"
    size = sum(demo._getSizeBytes(i, s) for i, s in demo._dsIndexes)
    value = {"DS Command": 0, "State Property": 0, "Data Storage Size": size, "Parameter Checksum": 0, "Index List": entries}
    raw3 = demo._getWriteData(3, 0, value, allowUndefinedValues=True, doLog=False)[0].bytes
    assert raw3[:2] == b"\x00\x00" and int.from_bytes(raw3[2:6], "big") == size == 32 + 2 + 1 + 1 + 4 + 4 + 16 + 8
    assert raw3[6:10] == b"\x00\x00\x00\x00" and raw3[10:] == entries
    # the checksum item is found where the simulated device writes it
    var, sub, _, _ = demo._getVariableEx(3, 4, True)
    start, end = var["bitLen"] - sub["bitOffs"] - sub["bitLen"], var["bitLen"] - sub["bitOffs"]
    assert (start, end) == (48, 80)


# ------------------------------------------------------------------ identification and page 1


def test_page1_is_read_from_the_device_and_decoded_by_the_framework(attached):
    raw = bytes([0, 23, 23, 27, 0x11, 0x60, 0x10, 0xFD, 0xE8, 0, 0xD3, 0x01, 0, 0, 0, 0])
    attached._dev.answers[(0, 0)] = raw
    page1 = attached._readPage1()
    assert page1 == _CorvaneBase.Corvane.parseDirectParameterPage(raw)[0]
    assert (page1["Vendor ID"], page1["Device ID"]) == (65000, 54017)


def test_identification_comes_from_the_device(attached):
    calls = []
    attached._dev.getDeviceInfo = lambda indexes: calls.append(list(indexes)) or {"vendorName": "Quorvel Demo"}
    assert attached._readDeviceIdentification() == {"vendorName": "Quorvel Demo"}
    assert attached._readDeviceIdentification([16, 18]) == {"vendorName": "Quorvel Demo"}
    assert calls == [list(range(16, 25)), [16, 18]]


def test_a_simulated_device_is_reached_through_its_core(demo):
    core = FakeCore()
    core.getDeviceInfo = lambda indexes: {"productName": "QDT-100"}
    master = type("Master", (), {"core": "the core", "address": "sim1"})()
    demo._simdrv = demo._dev = type("Sim", (), {"core": core, "master": master, "port": 4, "connected": lambda self: False})()
    core.answers[(64, 0)] = b"\x00\x07"
    assert demo.read(64) == 7 and demo._readDeviceIdentification() == {"productName": "QDT-100"}
    assert (demo._master, demo._mastercore, demo.port, demo._isSimDevice) == (master, "the core", ("sim1", 4), True)


# ------------------------------------------------------------------ kept encodings


@pytest.fixture
def encodings(demo, monkeypatch):
    """Counts the encodings the caller object makes of integer values."""
    made = []
    real = codec.alignedNumber

    def counted(desc, value):
        made.append(value)
        return real(desc, value)

    monkeypatch.setattr(codec, "alignedNumber", counted)
    return made


def test_an_encoded_value_is_kept_while_its_variable_and_the_layout_stay(demo, encodings):
    def encode(value, allowUndefined=True):
        return demo._getWriteData(64, 0, value, allowUndefined, doLog=False)[0].bytes

    assert [encode(500), encode(500)] == [b"\x01\xf4"] * 2 and encodings == [500]
    assert encode(600) == b"\x02\x58" and encodings == [500, 600]
    # a value let through unchecked is checked when a later call asks for the check
    assert encode(1001) == b"\x03\xe9"
    with pytest.raises(Tessaly.IOLinkException):
        encode(1001, allowUndefined=False)
    # a new variable object (a changed description) and a new layout each start afresh
    demo._desc.variables[64] = dict(demo._desc.variables[64], bitLen=32)
    assert encode(500) == b"\x00\x00\x01\xf4"
    demo.selectProcessData("PD_Value")
    encodings.clear()
    assert encode(500) == b"\x00\x00\x01\xf4" and encodings == [500]


def test_kept_values_are_compared_by_content_not_by_the_callers_object(demo, encodings):
    value = {"Enable": True, "Depth": 8, "Time Constant": 250, "Restarts": 0}
    first = demo._getWriteData(67, 0, value, doLog=False)[0].bytes
    value["Depth"] = 9  # the caller changes its dict after the call
    assert demo._getWriteData(67, 0, value, doLog=False)[0].bytes != first


def test_handed_out_bits_are_never_shared_with_a_holder(demo):
    held = demo._getWriteData(64, 0, 500, doLog=False)[0]
    again = demo._getWriteData(64, 0, 500, doLog=False)[0]
    assert again is not held
    held[0] = 1
    assert held.bytes == b"\x81\xf4" and again.bytes == b"\x01\xf4"
    assert demo._getWriteData(64, 0, 500, doLog=False)[0].bytes == b"\x01\xf4"
