"""RirMasterDriver over a scripted transport: construction, the port-state command and the port check,
answers the master refuses, master and pin-2 events, and the detection of the port count."""
import types

import pytest
from rir_scripted import ScriptedRir, frame, logged

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

RIR = corvane.RirMasterDriver
CMD = RIR.PortCommand


@pytest.mark.parametrize("options, retries", [(None, 5), ({}, 5), ({"connectRetries": 0}, 1),
                                              ({"connectRetries": -3}, 1), ({"connectRetries": "3"}, 3)])
def test_construction_takes_the_retries_and_leaves_the_port_count_to_detection(rir_stats, options, retries):
    master = ScriptedRir(numPorts=0, options=options)
    assert master._retries == retries
    assert master._pdByteLenSupport is True
    assert (master.numPorts, master._status, master._pdStreamEnd) == (0, [], False)
    assert master.script.requests == []


def test_construction_refuses_retries_that_are_no_number(rir_stats):
    with pytest.raises(ValueError):
        ScriptedRir(options={"connectRetries": "many"})


def test_the_transport_operations_are_left_to_the_transports():
    master = object.__new__(RIR)
    for call in (lambda: master._processTMGmsg(b"", 1), lambda: master._processRIR(b"", None),
                 lambda: master._sendTMGdata(b""), lambda: master._recvRIR(None),
                 lambda: master._setDataStorageChunk(0, 0, b"", None), lambda: master.getDataStorage(0),
                 lambda: master.setDataStorage(0, 1, 2, 3, [], {}, None)):
        with pytest.raises(Tessaly.NotImplementedAbstract):
            call()


@pytest.mark.parametrize("inspectionWrong, lost, wrong", [(False, False, False), (False, True, False),
                                                          (True, False, True), (True, True, False)])
def test_a_wrong_device_fails_its_inspection_and_is_not_lost(rir, inspectionWrong, lost, wrong):
    app = types.SimpleNamespace(_checkInspectionLevelWrongDev=lambda: inspectionWrong, _checkLostDev=lambda: lost)
    assert rir.isWrongDevice(app) is wrong


def test_pin2_channels_follow_the_ports(rir):
    assert [rir._getDioPort(p) for p in (0, 3)] == [4, 7]


def test_port_check(rir):
    assert rir._checkPortRet(1, 1) is None
    with pytest.raises(Tessaly.DriverException, match="^Invalid port data. Please send report!$"):
        rir._checkPortRet(1, 2)


@pytest.mark.parametrize("fixture, first", [("rir_usb", 2), ("rir_ip", 0)], ids=["USB: the port byte", "IP: the result"])
def test_the_port_command_gives_the_first_byte_its_transport_leaves(request, fixture, first):
    master = request.getfixturevalue(fixture)
    master.script.add(frame(0x01, 2, b"\x00\x07"))
    assert master._setCommand(2, CMD.OPERATE, noLock=True) == first
    request_, = master.script.requests
    assert request_[1] == bytes.fromhex("07000201020008")
    assert request_[2]["raiseErr"] is False and request_[2]["noLock"] is True
    assert request_[2]["retPort"] is None
    assert request_[2]["stat"].port == 2


@pytest.mark.parametrize("answer, error, text", [
    (bytes.fromhex("06 00 02 02 03 05"), Tessaly.DriverException, "Unexpected master error code 127.0.0.7: 5"),
    (bytes.fromhex("06 00 02 02 04 05"), Tessaly.DriverException, "Unexpected response 127.0.0.7: 02.04.05"),
    (bytes.fromhex("05 00 02 09 03"), Tessaly.DriverException, "Unexpected response 127.0.0.7: 09.03"),
], ids=["master error number", "error number of another port", "short answer"])
def test_a_refused_port_command_raises_what_the_master_said(rir, answer, error, text):
    rir.script.add(answer)
    with pytest.raises(error) as info:
        rir._setCommand(3, CMD.RESTART)
    assert info.value.message == text


def test_an_io_link_error_answer_becomes_an_io_link_exception(rir):
    rir.script.add(bytes.fromhex("08 00 02 05 03 80 11 00"))
    with pytest.raises(Tessaly.IOLinkException) as info:
        rir._setCommand(3, CMD.RESTART)
    assert info.value.code == 0x8011


def test_a_port_command_confirmed_without_result_is_an_error_not_a_read_beyond_it(rir):
    rir.script.add(frame(0x01, 2))
    with pytest.raises(Tessaly.DriverException, match="confirmed without result"):
        rir._setCommand(2, CMD.INACTIVE)


@pytest.mark.parametrize("port, cmd", [(256, 1), (-1, 1), (1, 256)])
def test_port_command_values_that_do_not_fit_send_nothing(rir, port, cmd):
    with pytest.raises((Tessaly.DriverException, OverflowError)):
        rir._setCommand(port, cmd)
    assert rir.script.requests == []


# ------------------------------------------------------------------ events


def test_master_event_codes_are_those_of_the_rir_table():
    table = fw.CommonMasterDriver._masterEvents["RIR"]
    assert RIR.getMasterEventDef() is table and RIR.getMasterEventDef() is RIR.getMasterEventDef()
    assert RIR.isMasterEventCode(0x40) and RIR.isMasterEventCode(fw.IoddMasterDriver.Mode.FALLBACK) is False
    assert not RIR.isMasterEventCode(0x25) and not RIR.isMasterEventCode(0x1800)
    assert sorted(c for c in range(0x100) if RIR.isMasterEventCode(c)) == sorted(table)
    assert len(table) == 28


@pytest.mark.parametrize("code, mode, name", [
    (2, None, "a frame with a CRC error has been received"),
    (0x1C, None, ""),
    (16, None, "Device has been disconnected: line break / device is in operate"),
    (16, fw.Corvane.EventMode.APPEARED, "Device has been disconnected: line break"),
    (16, fw.Corvane.EventMode.SINGLE_SHOT, "Device has been disconnected: line break"),
    (16, fw.Corvane.EventMode.DISAPPEARED, "Device has been disconnected: device is in operate"),
    (2, fw.Corvane.EventMode.DISAPPEARED, "a frame with a CRC error has been received"),
])
def test_master_event_names(code, mode, name):
    assert RIR.getMasterEventName(code, mode) == name


@pytest.mark.parametrize("port, expected", [(5, (1, True)), (3, (3, False)), (0, (0, False)), (7, (3, True)),
                                            (None, (None, False)),
                                            # beyond the channels only the one subtraction is made
                                            (8, (4, True)), (9, (5, True)), (255, (251, True)), (-1, (-1, False))])
def test_pin2_events_are_given_to_their_port(rir, port, expected):
    event = object()
    real, ev, dio = rir._processDioEvent(port, event)
    assert (real, dio) == expected and ev is event


# ------------------------------------------------------------------ port count


def all_ports_answer(records):
    return frame(0x0A, 0xFF, b"".join(bytes([len(r)]) + r for r in records))


def test_the_port_count_comes_from_the_all_ports_records_and_sizes_the_caches(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    master.script.add(all_ports_answer([b"\x11\x09"] * 4 + [b"\x00\x09"] * 4))
    assert master._getNumPorts() is None
    assert master.script.sent() == [bytes.fromhex("0500020AFF")]
    assert master.script.requests[0][2]["stat"].port == -1
    assert master.numPorts == 4
    assert (master._portModes, master._dioModes, master._inspLevels) == ([None] * 4,) * 3
    assert master._portsActivated == [False] * 4
    # the first detection finds no status cache yet: nothing is stored
    assert master._status == [0] * 8
    assert logged(rir_log, "DEBUG: ", "127.0.0.7: 4 ports detected")


def test_the_same_count_again_leaves_the_caches(rir):
    rir._portModes[1] = fw.IoddMasterDriver.Mode.OPERATE
    rir.script.add(all_ports_answer([b"\x09"] * 8))
    rir._getNumPorts()
    assert rir._portModes[1] == fw.IoddMasterDriver.Mode.OPERATE


def test_a_smaller_count_replaces_the_caches(rir):
    rir._portModes[1] = fw.IoddMasterDriver.Mode.OPERATE
    rir.script.add(all_ports_answer([b"\x09"] * 5))  # an odd count: integer division
    rir._getNumPorts()
    assert (rir.numPorts, rir._portModes, rir._status) == (2, [None, None], [0] * 4)


@pytest.mark.parametrize("options", [None, {}, {"portDetectionFailure": "warning"}])
def test_no_ports_assumes_sixteen_with_a_warning(rir_stats, rir_log, options):
    master = ScriptedRir(numPorts=0)
    master._masterInfo = {"Product Name": "BNI IOL", "Firmware Version": "2.1"}
    master.script.add(all_ports_answer([]))
    master._getNumPorts(options)
    assert master.numPorts == 16 and len(master._status) == 32
    assert logged(rir_log, "WARNING: ", "please report Master: BNI IOL, fw 2.1. Setting ports to default number: 16.")


def test_no_master_information_leaves_the_description_empty(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    master.script.add(all_ports_answer([]))
    master._getNumPorts()
    assert logged(rir_log, "WARNING: ", "please report Master: . Setting ports")


def test_no_ports_can_be_a_malfunction(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    master._masterInfo = {"Product Name": "BNI", "Firmware Version": "1"}
    master.script.add(all_ports_answer([]))
    with pytest.raises(Tessaly.MasterMalfunctionException, match='^RIR-Test: master malfunction detected'):
        master._getNumPorts({"portDetectionFailure": "exception"})
    assert master.numPorts == 0 and master._portModes == []


def test_a_failed_read_leaves_the_count(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    master.script.add(TimeoutError("silent"))
    with pytest.raises(TimeoutError):
        master._getNumPorts()
    assert master.numPorts == 0


@pytest.mark.parametrize("check", [
    lambda ret, confCode: corvane.RirIpBaseDriver._processTMGmsg(ret, confCode, True),
    lambda ret, confCode: corvane.RirUsbSerialMasterDriver._processTMGmsg(None, ret, confCode),
], ids=["RIR-IP", "RIR-USB"])
def test_a_confirmation_code_of_empty_text_has_no_first_byte(check):
    with pytest.raises(IndexError, match="^Empty confirmation code$") as info:
        check(bytes.fromhex("06 00 02 09 01 FF"), "")
    assert isinstance(info.value, Tessaly.DriverException)
    assert check(bytes.fromhex("06 00 02 09 01 FF"), "09 00")[1] == 9  # the first byte of the text
