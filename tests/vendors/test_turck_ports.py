"""The Turck port record codec as the master class offers it, and the activation hooks that configure all
ports with one write of the port-data object."""
import time

import pytest
from turck_world import MD, Master

from peers.turck import PORT_DATA
from quorvel.base import Tessaly

H = bytes.fromhex
M = MD.Mode


def test_decode_record_with_options():
    cfg = Master._decodePortConfig(2, 2, H("7B00B50000000000" "34120C0B0A000000"))
    assert list(cfg) == ["modeCQ", "modeDIO", "iolRev", "DS", "inspLevel", "vid", "did", "inBytes", "outBytes",
                         "special", "status"]
    assert (cfg["modeCQ"], cfg["modeDIO"], cfg["iolRev"], cfg["DS"]) == (M.OPERATE, MD.DioMode.OUTPUT, "1.0",
                                                                         MD.DataStorageCfg.DISABLED)
    assert (cfg["inspLevel"], cfg["vid"], cfg["did"], cfg["status"]) == (MD.InspectionLevel.IDENTICAL, 4660, 658188, "ok")
    assert cfg["special"] == {"manual output reset on overcurrent": True, "quickStartup": True,
                              "diag on PDin invalid": True, "diag deactivate": "information",
                              "data mapping PDin": "rotate all", "data mapping PDout": "rotate 32 bit"}


def test_encode_record():
    record = bytearray(16)
    data, oe = Master._encodePortConfig(record, M.OPERATE, MD.DioMode.OUTPUT, MD.DataStorageCfg.UPLOAD,
                                        MD.IolVersion.IOL_11, MD.InspectionLevel.IDENTICAL, None, None)
    assert data is record and (data[0], oe) == (0x23, 2)
    record = bytearray(16)
    record[2] = 0xF2
    data, oe = Master._encodePortConfig(record, None, None, None, MD.IolVersion.IOL_10, None, 4660, 658188)
    assert (data[2], bytes(data[8:13]), oe) == (0xF3, H("34120C0B0A"), None)
    unchanged = bytearray(range(16))
    assert Master._encodePortConfig(bytearray(unchanged), None, None, None, None, None, None, None) == (unchanged, None)
    with pytest.raises(OverflowError):
        Master._encodePortConfig(bytearray(16), None, None, None, None, None, 0x10000, None)


def test_refused_pin_2_mode_comes_after_byte_0():
    record = bytearray(16)
    with pytest.raises(Tessaly.NotSupportedError, match="DI/DO"):
        Master._encodePortConfig(record, M.SIO_INPUT, MD.DioMode.DIAGNOSTIC_INPUT, None, None, None, None, None)
    assert record[0] == 0x04


def port_data_writes(model):
    return [w for w in model.writes if w[0] == PORT_DATA]


@pytest.fixture
def pauses(monkeypatch):
    """The pauses the driver asks for, recorded instead of waited."""
    asked = []
    monkeypatch.setattr(time, "sleep", asked.append)
    return asked


def test_configuring_all_ports_is_one_write(turck_master, turck_model, turck_world, pauses):
    writes = len(port_data_writes(turck_model))
    turck_master._activateSetPortConfigs([0, 2], M.OPERATE, MD.DataStorageCfg.DISABLED, None, False)
    assert len(port_data_writes(turck_model)) == writes + 1
    assert not any("repeat port mode setting" in line for line in turck_world)
    assert pauses.count(0.7) == 1  # the settling after the one write


def test_a_port_that_keeps_its_mode_is_retried_once_and_reported(turck_master, turck_model, turck_world, pauses):
    original = turck_model.write

    def stuck(gom, port, data):
        result = original(gom, port, data)
        if gom == PORT_DATA:
            turck_model.port_data[6 + 16 * 2] = 0x34  # port 2 stays a digital input
        return result

    turck_model.write = stuck
    writes = len(port_data_writes(turck_model))
    turck_master._activateSetPortConfigs([0, 2], M.OPERATE, MD.DataStorageCfg.DISABLED, None, False)
    assert len(port_data_writes(turck_model)) == writes + 2
    assert any("port 2: repeat port mode setting" in line for line in turck_world)
    assert any("port 2: failed setting port mode" in line for line in turck_world)
    assert pauses.count(0.7) == 2  # each write settles


def test_deactivating_ports_is_one_write(turck_master, turck_model, pauses):
    writes = len(port_data_writes(turck_model))
    turck_master._activateDeactivatePorts([1, 3], False)
    written = port_data_writes(turck_model)[writes:]
    assert len(written) == 1
    data = written[0][2]
    assert data[6 + 16] & 0x0F == 4 and data[6 + 48] & 0x0F == 4 and data[6 + 32] & 0x0F == 0
    assert pauses.count(0.7) == 1


def test_port_activity_from_identification(turck_master, turck_model):
    assert turck_master._isPortActive(1) == (True, turck_model.devices[1].did, "OK")
    assert turck_master._isPortActive(2) == (False, 0, "not connected")
    assert turck_master._checkAndReactivateIolinkMode(2, M.OPERATE) == 0
