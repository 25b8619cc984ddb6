"""The Turck device class, the master commands and the operations a Turck master does not offer."""
import json

import pytest
from turck_world import B

from peers.turck import ISDU, NAME
from quorvel.base import Tessaly
from quorvel.base import _Corvane as vendors

TurckIp = vendors.TurckIp
H = bytes.fromhex
PAGE1 = bytes([0x00, 0x20, 0x20, 0x11, 0x11, 0x83, 0x81, 0x01, 0x3D, 0x00, 0x01, 0x02, 0, 0, 0, 0])


@pytest.fixture
def device(turck_master, turck_model, caller):
    turck_model.devices[1].params[(0, 0)] = PAGE1
    dev = TurckIp(turck_master, 1, caller)
    yield dev
    if dev.connected():
        dev.disconnect()


def test_device_needs_a_connected_master(turck_make_master, caller):
    probe = turck_make_master(connect=False)
    with pytest.raises(Tessaly.MasterNotConnectedException):
        TurckIp(probe, 1, caller)


def test_read_before_connect_sends_nothing(device, turck_model):
    n = len(turck_model.writes)
    with pytest.raises(Tessaly.NotConnectedException):
        device.read(0x10)
    assert len(turck_model.writes) == n


def test_connect_read_write(device, turck_model, turck_master):
    assert device.connect() is True
    assert B.commonDrivers.getPortDriver(turck_master.address, 1) is device
    assert device.read(64) == b"\x01\x2c"
    assert device.write(64, 0, b"\x00\x07") == 0
    assert turck_model.devices[1].params[(64, 0)] == b"\x00\x07"
    with pytest.raises(Tessaly.DriverException):
        device.connect()  # the port is registered already
    assert device.connected()
    device.disconnect()
    assert not device.connected() and device._connectediodd is None


def test_has_iolink_asks_the_data_link_state(device, turck_model):
    assert device.hasIolink() == -1
    device.connect()
    turck_model.statistics[1] = bytes(64) + b"\x03" + bytes(4)
    assert device.hasIolink(diag=True) == 1


def test_no_pd_valid_flag(device):
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        device.setWriteProcessDataValid(True)


def test_timeout_follows_the_cycle_time(device, turck_base):
    """Only a time-out above the HTTP one goes through the option handling, which sets
    "debugEventTimer" back; "timeout" is no key of the family's own, so its HTTP time-out stays."""
    turck_base.debugEventTimer = 1
    device._updateTimeout(0.464)
    assert turck_base.debugEventTimer == 1
    device._updateTimeout(12.0)
    assert turck_base.debugEventTimer == 0 and turck_base._httpTimeout == 10.0


def test_printable_form(device, turck_base, turck_master):
    content = json.loads(repr(device))["IoddDriver"]
    assert (content["address"], content["port"], content["connected"]) == (turck_master.address, 1, False)
    assert content["mode"] == "OPERATE" and content["masterInfo"]["Vendor Name"] == "Turck"


def test_printable_form_while_the_master_is_busy(device, turck_master, turck_model):
    turck_master._masterInfo = None
    n = len(turck_model.reads)
    with turck_master._threadLock:
        content = json.loads(repr(device))["IoddDriver"]
    assert content["masterInfo"] == "undefined" and content["deviceInfo"] == "undefined"
    assert len(turck_model.reads) == n


# ---------------------------------------------------------------------------------- master commands

def test_names(turck_master, turck_model):
    assert turck_master.commands.configNames() == {"Name": "my tag"}
    turck_master.commands.configNames("new tag")
    assert turck_model.writes[-1] == (NAME, 0, b"new tag\x00")
    turck_master.commands.configNames({"NAME": "x"})
    assert turck_model.writes[-1] == (NAME, 0, b"x\x00")
    n = len(turck_model.writes)
    assert turck_master.commands.configNames("") == {"Name": "x"}
    with pytest.raises(KeyError):
        turck_master.commands.configNames({"other": 1})
    assert len(turck_model.writes) == n


@pytest.mark.parametrize("name", [b"raw", 42, {"name": b"raw"}])
def test_a_name_that_is_no_text_is_not_written(turck_master, turck_model, name):
    # Written as its printed form, bytes became the name "b'raw'" on the master.
    n = len(turck_model.writes)
    with pytest.raises(AttributeError, match="encode"):
        turck_master.commands.configNames(name)
    assert len(turck_model.writes) == n


def test_statistics(turck_master, turck_model):
    turck_model.statistics[2] = H("0a010000") + bytes(60) + b"\x04\x00\x00\x00\x0a"
    stats = turck_master.commands.getStatistics(2)
    assert len(stats) == 13 and stats["Number of sent frames"] == 266
    assert stats["Status DataLink"] == "operate (0x04)"
    assert stats["Status DataStorage"] == "unknown (0x0A)"
    assert len(turck_master.commands.getStatistics()) == 4


def test_diagnostics(turck_master, turck_model):
    turck_model.diag[0] = H("4821")
    assert turck_master.commands.getDiagnostics(0) == {"No device": True, "Invalid PD in": True, "Error DS": True,
                                                 "Wrong cycle time": True, "Wrong device": False}


# ---------------------------------------------------------------------------------- unsupported, streaming

@pytest.mark.parametrize("call", [
    lambda m: m.getStatusPdInvalid(99),
    lambda m: m.getDataStorage(1),
    lambda m: m.setDataStorage(1, 2, 3, 4, 5, 6, 7),
    lambda m: m.dataStorageCommand(1, "x"),
    lambda m: m.parseStreamProcessDataCmd(b"", True),
    lambda m: m.streamProcessDataStopCmd(),
])
def test_refused_operations(turck_master, turck_model, call):
    n = len(turck_model.reads) + len(turck_model.writes)
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        call(turck_master)
    assert len(turck_model.reads) + len(turck_model.writes) == n


@pytest.mark.parametrize("system, limits", [("Windows", (2147483647, 1, -1, 50)), ("Linux", (2147483647, 1, -1, 1))])
def test_streaming_limits(turck_master, monkeypatch, system, limits):
    import platform

    monkeypatch.setattr(platform, "system", lambda: system)
    assert turck_master.getStreamingSpec() == limits


def test_stream_start_uses_the_timer(turck_master):
    assert turck_master.streamProcessDataStartCmd(1) == (-1, 100.0)
    assert turck_master.streamProcessDataStartCmd(1, 12.34, True) == (-1, pytest.approx(12.3))
    with pytest.raises(Tessaly.DriverException):
        turck_master.streamProcessDataStartCmd(1, 70000, True)
    # below the timer's minimum the sample-time check finds no hardware streaming (maxDt -1)
    with pytest.raises(Tessaly.NotSupportedError, match=f"^Hardware streaming not available: {turck_master.address}$"):
        turck_master.streamProcessDataStartCmd(1, 0.5)
