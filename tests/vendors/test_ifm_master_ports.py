"""The ifm master's port side against the in-memory ifm master model: port mode and device status,
port configuration, port count detection, activation hooks and ISDU read and write; and a full
connect of an ifm USB master on a pseudo-terminal."""
import json
import re

import pytest
from ifm_scripted import ScriptedIfm, ifm, log, model, reply, stats  # noqa: F401

from peers.ifm_model import IfmModel
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver
Mode, DioMode, Insp, Iol, Ds = M.Mode, M.DioMode, M.InspectionLevel, M.IolVersion, M.DataStorageCfg
PS = corvane.IfmCommDriver.PortStatus


def writes(ifm):
    return [(s["adr"].rsplit("/", 2)[-2], s["data"]["newvalue"]) for s in ifm.link.sent() if s["adr"].endswith("/setdata")]


@pytest.mark.parametrize("value, mode", [(3, Mode.OPERATE), (0, Mode.INACTIVE), (2, Mode.SIO_OUTPUT), ("1", Mode.SIO_INPUT),
                                         (7, 7)])
def test_port_mode_mapping(ifm, value, mode):
    ifm.link.model.values["/iolinkmaster/port[4]/mode"] = value
    assert ifm.getPortMode(3) == mode
    assert ifm.link.calls[-1].stat.port == 3


def test_device_status(ifm):
    assert ifm._getPortStatus(0) is PS.OPERATE
    ifm.link.model.values["/iolinkmaster/port[1]/iolinkdevice/status"] = 3
    assert ifm._getPortStatus(0) is PS.COMM_ERROR
    ifm.link.model.codes["/iolinkmaster/port[1]/iolinkdevice/status/getdata"] = [503, 404]
    assert ifm._getPortStatus(0) is PS.NOT_CONNECTED
    with pytest.raises(Tessaly.RequestException):
        ifm._getPortStatus(0)


def test_port_config_of_an_io_link_port(ifm):
    values = ifm.link.model.values
    values.update({"/iolinkmaster/port[2]/validation_datastorage_mode": 3, "/iolinkmaster/port[2]/validation_vendorid": 310,
                   "/iolinkmaster/port[2]/validation_deviceid": 7, "/iolinkmaster/port[2]/pin2mode": 2})
    assert ifm.getPortConfig(1) == {"modeCQ": Mode.OPERATE, "modeDIO": DioMode.OUTPUT, "iolRev": "1.1",
                                    "DS": Ds.UPLOAD_DOWNLOAD, "inspLevel": Insp.COMPATIBLE, "vid": 310, "did": 7,
                                    "inBytes": None, "outBytes": None, "status": "ok"}
    assert ifm._portModes[1] == Mode.OPERATE and ifm._dioModes[1] == DioMode.OUTPUT and ifm._inspLevels[1] == (310, 7)


def test_port_config_of_a_digital_input_port_reads_no_device(ifm):
    ifm.link.model.values["/iolinkmaster/port[1]/mode"] = 1
    cfg = ifm.getPortConfig(0)
    assert (cfg["modeCQ"], cfg["iolRev"], cfg["DS"], cfg["inspLevel"], cfg["vid"], cfg["status"]) == (
        Mode.SIO_INPUT, None, None, None, None, "ok")
    assert not any("iolinkdevice" in s["adr"] for s in ifm.link.sent())


def test_port_config_of_a_port_without_device_reads_no_page_one(ifm):
    ifm.link.model.codes["/iolinkmaster/port[1]/iolinkdevice/status/getdata"] = 503
    cfg = ifm.getPortConfig(0)
    assert cfg["status"] == "not connected" and cfg["inspLevel"] == Insp.NO_CHECK and cfg["iolRev"] == "1.1"
    assert not any("iolreadacyclic" in s["adr"] for s in ifm.link.sent())


def test_a_master_without_pin2_mode_reads_input_and_keeps_the_cache(ifm):
    ifm.link.model.values.pop("/iolinkmaster/port[1]/pin2mode")
    ifm._dioModes[0] = "kept"
    assert ifm.getPortConfig(0)["modeDIO"] == DioMode.INPUT and ifm._dioModes[0] == "kept"
    ifm.setPortConfig(0, pinDIO=DioMode.INPUT, dsCfg=None, iolVer=None, inspLevel=None, vid=None, did=None)
    with pytest.raises(Tessaly.NotSupportedError, match="This ifm master only supports DI for DIO port"):
        ifm.setPortConfig(0, pinDIO=DioMode.OUTPUT)


@pytest.mark.parametrize("kwargs, expected", [
    (dict(pinCQ=Mode.OPERATE, inspLevel=Insp.COMPATIBLE, iolVer=Iol.IOL_11, dsCfg=Ds.UPLOAD_DOWNLOAD, vid=310, did=7),
     [("mode", 3), ("validation_vendorid", 310), ("validation_deviceid", 7), ("validation_datastorage_mode", 3)]),
    (dict(pinCQ=Mode.OPERATE, vid=310, did=7),
     [("mode", 3), ("validation_datastorage_mode", 0), ("validation_vendorid", 310), ("validation_deviceid", 7)]),
    (dict(pinCQ=Mode.SIO_INPUT), [("mode", 1)]),
    (dict(pinDIO=DioMode.OUTPUT, dsCfg=None, iolVer=None, inspLevel=None, vid=None, did=None), [("pin2mode", 2)]),
    (dict(inspLevel=Insp.COMPATIBLE, dsCfg=None, iolVer=None, vid=None, did=None), [("validation_datastorage_mode", 2)]),
])
def test_port_config_writes_in_order(ifm, kwargs, expected):
    ifm._checkDevSetPortRepeats = 0
    ifm.setPortConfig(0, **kwargs)
    assert writes(ifm) == expected


def test_an_inactive_port_skips_the_validation_settings_with_a_warning(ifm, log):
    """The pin-2 mode written is cached at once: the early return for an inactive port left the cache
    with the old mode, so the driver went on reading pin 2 as the mode the master no longer has."""
    ifm.setPortConfig(2, pinCQ=Mode.SIO_INPUT, pinDIO=DioMode.OUTPUT)
    assert "ifm 127.0.0.9 port 2 is not active: some port config settings are ignored" in log[-1]
    assert ifm._portModes[2] == Mode.SIO_INPUT and ifm._portsActivated[2] is False
    assert ifm._dioModes[2] == DioMode.OUTPUT  # pin 2 was written, so the cache says so
    assert writes(ifm) == [("pin2mode", 2), ("mode", 1)]


@pytest.mark.parametrize("kwargs, message", [
    (dict(pinCQ=Mode.SIO_INVERTED_INPUT), "ifm not supporting this port mode: SIO_INVERTED_INPUT"),
    (dict(pinDIO=DioMode.DIAGNOSTIC_INPUT), "ifm only supports DI/DO for DIO port mode"),
    (dict(pinCQ=Mode.OPERATE, inspLevel=Insp.IDENTICAL), "does not support the given combination"),
])
def test_refused_port_settings(ifm, kwargs, message):
    with pytest.raises(Tessaly.NotSupportedError, match=message):
        ifm.setPortConfig(0, **kwargs)


def test_setting_an_io_link_port_checks_the_device(ifm):
    ifm._checkDevSetPortRepeats = 2
    ifm.setPortConfig(0, pinCQ=Mode.OPERATE)
    assert ifm.link.sent()[-1]["adr"] == "/iolinkmaster/port[1]/iolinkdevice/iolreadacyclic"
    assert ifm._portsActivated[0] is True


@pytest.mark.parametrize("ports", [8, 1, 15])
def test_port_count_detection(stats, log, ports):
    master = ScriptedIfm(IfmModel(numPorts=ports), numPorts=0)
    master._portModes, master._dioModes, master._inspLevels = [], [], []
    master.link.model.values["/iolinkmaster/port[1]/mode"] = 1
    master._getNumPorts()
    assert master.numPorts == ports and len(master._portModes) == len(master._dioModes) == ports
    assert master._status == [0] * ports
    assert master._portsActivated == [False] + [True] * (ports - 1)
    assert any(f"127.0.0.9: {ports} ports detected" in line for line in log)


def test_a_master_answering_every_probe_malfunctions_until_its_count_is_known(stats, log):
    master = ScriptedIfm(IfmModel(numPorts=16), numPorts=0)
    master._portModes, master._dioModes, master._inspLevels = [], [], []
    master._masterInfo = {"Product Name": "AL1350"}
    with pytest.raises(Tessaly.MasterMalfunctionException, match="AL1350"):
        master._getNumPorts()
    assert master.numPorts == 0
    assert any("127.0.0.9: 0 ports detected" in line for line in log)
    # a driver that already counts 16 ports keeps them on a repeated probe
    master.numPorts, master._status = 16, [0] * 16
    master._getNumPorts()
    assert master.numPorts == 16 and len(master._portModes) == 16 and len(master._portsActivated) == 16
    assert any("127.0.0.9: 16 ports detected" in line for line in log)


def test_a_master_refusing_its_first_port_malfunctions(stats, log):
    master = ScriptedIfm(IfmModel(numPorts=1), numPorts=0)
    master._portModes, master._dioModes, master._inspLevels = [], [], []
    master._masterInfo = {"Product Name": "AL1350"}
    master.link.model.codes["/iolinkmaster/port[1]/mode/getdata"] = 404
    with pytest.raises(Tessaly.MasterMalfunctionException, match="AL1350"):
        master._getNumPorts()
    assert master._portModes == []


def test_activation_hooks(ifm):
    assert ifm._isPortActive(0) == (True, 0x0A0B0C, "OPERATE")
    assert ifm._getMasterCycleTime(0) == 2300
    assert ifm._checkAndReactivateIolinkMode(0, Mode.OPERATE, checkConn=True) == 0
    ifm.link.model.codes["/iolinkmaster/port[1]/iolinkdevice/status/getdata"] = [503]
    assert ifm._checkAndReactivateIolinkMode(0, Mode.OPERATE) == 1
    assert ifm._readPortModes() is None


# -- ISDU --------------------------------------------------------------------------------------------


def test_isdu_read(ifm):
    ifm.link.model.params[(3, 24, 0)] = bytes.fromhex("0A1B")
    assert ifm.read(3, 24) == b"\x0a\x1b"
    sent = ifm.link.sent()[-1]
    assert sent["adr"] == "/iolinkmaster/port[4]/iolinkdevice/iolreadacyclic"
    assert sent["data"] == {"index": 24, "subindex": 0} and ifm.link.calls[-1].stat.port == 3
    ifm.link.model.params[(0, 16, 0)] = b""
    assert ifm.read(0, 16, noLock=True) == b"" and ifm.link.calls[-1].noLock


@pytest.mark.parametrize("answer, exc, code", [(reply(531, error="8011"), Tessaly.IOLinkException, 0x8011),
                                               (reply(531), Tessaly.RequestException, 531),
                                               (reply(503), Tessaly.RequestException, 503)])
def test_isdu_read_failures(ifm, answer, exc, code):
    ifm.link.script.append(answer)
    with pytest.raises(exc) as info:
        ifm.read(0, 16)
    assert info.value.code == code


def test_isdu_read_of_a_value_that_is_not_hex(ifm):
    ifm.link.script.append(reply(200, {"value": "xyz"}))
    with pytest.raises(ValueError, match="^%s$" % re.escape("non-hexadecimal number found in fromhex() arg at position 0")):
        ifm.read(0, 16)


def test_isdu_write(ifm):
    assert ifm.write(1, 2, 0, b"\xab\x01", None) == 0
    assert ifm.link.sent()[-1]["data"] == {"index": 2, "subindex": 0, "value": "ab01"}
    assert ifm.link.model.params[(1, 2, 0)] == b"\xab\x01"
    ifm.link.script.append(reply(503))
    assert ifm.write(1, 2, 0, b"", None) == 503
    ifm.link.script.append(reply(531, error="8023"))
    with pytest.raises(Tessaly.IOLinkException):
        ifm.write(1, 2, 0, b"\x05", None)


@pytest.mark.parametrize("index, subIdx, members", [
    ("16", "0", '{"index":16,"subindex":0}'),
    (16.0, 0, '{"index":16.0,"subindex":0}'),
    (70000, 300, '{"index":70000,"subindex":300}'),  # out of range: the master refuses what it cannot serve
])
def test_isdu_index_and_sub_index_go_out_as_they_print(ifm, index, subIdx, members):
    ifm.link.script.extend([reply(200, {"value": "01"}), reply(200)])
    assert ifm.read(0, index, subIdx) == b"\x01"
    assert ifm.write(0, index, subIdx, b"\x05", None) == 0
    read, write = (c.request for c in ifm.link.calls[-2:])
    assert f'"data":{members}' in read and f'"data":{members[:-1]},"value":"05"}}' in write


def test_isdu_write_of_data_that_is_not_bytes_sends_nothing(ifm):
    with pytest.raises(AttributeError):
        ifm.write(1, 2, 0, [5], None)
    assert ifm.link.calls == []


# -- a full connect over USB --------------------------------------------------------------------------


def test_a_usb_master_connects_counts_and_activates_its_ports(monkeypatch, recording_logger, caller):
    import serial.tools.list_ports
    from peers.ifm import IfmUsbPeer

    monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", Tessaly.CommonDriverManager())
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", Tessaly.Statistics([corvane.IfmUsbSerial]))
    peer = IfmUsbPeer(IfmModel(numPorts=4))
    monkeypatch.setattr(serial.tools.list_ports, "comports", lambda *a, **k: [peer.listed()])
    base = corvane.IfmUsbSerialBaseDriver()
    try:
        master = base.connect(peer.device, {"eventCheckPeriod": 0, "activatePorts": "on"})
        try:
            assert master.connected() and master.numPorts == 4
            assert master._portModes == [Mode.OPERATE] * 4 and all(master._portsActivated)
            assert master.read(2, 0)[7:9] == b"\x01\x36"
            assert json.loads(repr(master))["IoddMasterDriver"]["portInfo"] == ["OPERATE"] * 4
        finally:
            master.disconnect(force=True)
    finally:
        base.close()
        peer.close()
