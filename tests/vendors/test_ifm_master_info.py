"""Device identification and the multi-data read of the ifm master against the ifm master model."""
import types

import pytest
from ifm_scripted import ifm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

Mode = fw.IoddMasterDriver.Mode
F = fw.MultiDataFunc


@pytest.fixture
def named(ifm, monkeypatch):
    app = Tessaly.CommonDriverManager.iodd
    monkeypatch.setattr(app, "_getIndexVar", lambda index: {"name": f"var{index}"} if index in (16, 18, 21) else None,
                        raising=False)
    return ifm


def test_device_information(named):
    ifm = named
    params = ifm.link.model.params
    params.update({(0, 16, 0): b"ifm electronic\x00", (0, 18, 0): b"O5D150", (0, 21, 0): b"\xff"})
    info = ifm.getDeviceInfo(0)
    assert info == {"vendorName": "ifm electronic", "productName": "O5D150", "serialNumber": None}
    ifm.link.model.values["/iolinkmaster/port[2]/mode"] = 1
    assert ifm.getDeviceInfo([1]) == [{}]


def test_a_device_without_vendor_name_is_not_read_further(named, log):
    ifm = named
    ifm.link.model.params[(0, 18, 0)] = b"O5D150"
    assert ifm.getDeviceInfo(0, [16, 18]) == {}
    assert not any('"index": 18' in c.request or '"index":18' in c.request for c in ifm.link.calls)
    assert any("127.0.0.9, port 0: read device info index 16" in line for line in log)


def test_multi_data_read_in_one_request(ifm):
    ifm.link.model.values["/iolinkmaster/port[2]/pin2in"] = 1
    device = types.SimpleNamespace(port=("127.0.0.9", 0), _readProcessData=lambda data: ("decoded", bytes(data)))
    coll = [(F.READ_PROCESS_DATA, ifm.prepareMultiData(F.READ_PROCESS_DATA, None, [0, 1])[0]),
            (F.READ_DIGITAL_INPUT, ifm.prepareMultiData(F.READ_DIGITAL_INPUT, None, 1)[0]),
            (F.READ_PROCESS_DATA | F.DEVICE, ifm.prepareMultiData(F.READ_PROCESS_DATA | F.DEVICE, None, device)[0],
             device)]
    got = ifm.readMultiData(coll, None)
    assert got == {"processData": [bytearray(b"\x0a\x1b"), bytearray(b"\x0a\x1b"), ("decoded", b"\x0a\x1b")],
                   "digitalInput": 1}
    assert [s["adr"] for s in ifm.link.sent()] == ["/getdatamulti"]
    with pytest.raises(Tessaly.NotImplementedYet):
        ifm.readMultiData([(F.WRITE_PROCESS_DATA, ["/iolinkmaster/port[1]/iolinkdevice/pdin"])], None)


def test_multi_data_entries_the_reply_cannot_serve_fail_after_the_one_request(ifm):
    adrs = ifm.prepareMultiData(F.READ_PROCESS_DATA, None, 0)[0]
    ifm.link.script.append(reply(200, {}))  # the master left the address out
    with pytest.raises(KeyError):
        ifm.readMultiData([(F.READ_PROCESS_DATA, adrs)], None)
    with pytest.raises(IndexError):  # a device entry without its device
        ifm.readMultiData([(F.READ_PROCESS_DATA | F.DEVICE, adrs)], None)
    assert [s["adr"] for s in ifm.link.sent()] == ["/getdatamulti"] * 2
