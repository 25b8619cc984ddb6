"""Discovery around IoddBaseDriver: the registry of master addresses per family, the bridge record of a
discovered master, address helpers and vendor names."""
import json

import pytest

import quorvel.base._CorvaneBase as fw
from quorvel.base import Tessaly

B = fw.IoddBaseDriver
Bridge = fw.IoddMasterBridge


def family(name):
    cls = type(name.replace("-", ""), (B,), {"driverName": staticmethod(lambda: name)})
    return inactive(cls)


def inactive(cls):
    """A driver of the class as its constructor's first step leaves it: not active (dropping it reads
    `_active`)."""
    drv = cls.__new__(cls)
    drv._active = False
    return drv


@pytest.fixture(autouse=True)
def fresh_registry(monkeypatch):
    monkeypatch.setattr(B, "_masterIps", {})


def test_registration_keeps_each_address_once_per_family_in_first_order():
    rir, ifm = family("RIR-IP"), family("IFM-IP")
    for drv, address in [(rir, "127.0.0.2"), (rir, "127.0.0.1"), (rir, "127.0.0.2"), (ifm, "127.0.0.2")]:
        assert drv._registerMasterIp(address) is None
    assert B._masterIps == {"RIR-IP": ["127.0.0.2", "127.0.0.1"], "IFM-IP": ["127.0.0.2"]}


def test_registration_without_a_family_name_registers_nothing():
    with pytest.raises(Tessaly.NotImplementedAbstract):
        inactive(B)._registerMasterIp("127.0.0.1")
    assert B._masterIps == {}


@pytest.mark.parametrize("address, ignoreDriver, expected", [
    ("127.0.0.1", "RIR-IP", False),
    ("127.0.0.1", "IFM-IP", True),
    ("127.0.0.1", None, True),
    ("127.0.0.2", "RIR-IP", True),  # also registered by another family
    ("127.0.0.9", None, False),
])
def test_has_master_ip(address, ignoreDriver, expected):
    family("RIR-IP")._registerMasterIp("127.0.0.1")
    family("RIR-IP")._registerMasterIp("127.0.0.2")
    family("Turck")._registerMasterIp("127.0.0.2")
    assert B._hasMasterIp(address, ignoreDriver) is expected


def test_clear_empties_the_registry_in_place():
    registry = B._masterIps
    family("RIR-IP")._registerMasterIp("127.0.0.1")
    assert B.clearMasterIps() is None
    assert B._masterIps is registry and registry == {}
    assert B._hasMasterIp("127.0.0.1") is False
    family("RIR-IP")._registerMasterIp("127.0.0.3")
    assert registry == {"RIR-IP": ["127.0.0.3"]}


FIELDS = dict(address="127.168.1.5", mac="00:11:22:33:44:55", vendorId=888, deviceId=0x0A0B0C, name="station",
              vendor="Müller Sensorik", productName="IO-Link Master", productCode="IOLM-8", fwVersion="1.4",
              serialNumber="SN0001")


def test_generated_bridge_carries_its_base_driver_and_the_fields():
    drv = family("RIR-IP")
    bridge = drv._genMasterBridge(*FIELDS.values())
    assert type(bridge) is Bridge and bridge._base is drv and bridge._master is None
    assert [bridge.address, bridge.mac, bridge.vendorId, bridge.deviceId, bridge.name, bridge.vendor,
            bridge.productName, bridge.productCode, bridge.fwVersion, bridge.serial, bridge.special] == \
        list(FIELDS.values()) + [None]
    master = object()
    extra = drv._genMasterBridge(*FIELDS.values(), special={"port": "/dev/ttyUSB0"}, masterDrv=master)
    assert extra.special == {"port": "/dev/ttyUSB0"} and extra._master is master


def test_bridge_fields_in_constructor_order():
    base, master = object(), object()
    bridge = Bridge(base, *FIELDS.values(), "spec", master)
    assert list(vars(bridge)) == ["_base", "_address", "_mac", "_vendorId", "_deviceId", "_name", "_vendor",
                                  "_productName", "_productCode", "_fwVersion", "_serialNumber", "_special",
                                  "_master"]
    assert bridge._base is base and bridge._master is master and bridge.serial == "SN0001"


def test_bridge_properties_cannot_be_assigned():
    bridge = Bridge(None, **FIELDS)
    for name in ["address", "mac", "vendorId", "deviceId", "name", "vendor", "productName", "productCode",
                 "fwVersion", "serial", "special"]:
        with pytest.raises(AttributeError):
            setattr(bridge, name, "x")
    assert not hasattr(bridge, "serialNumber")


def test_bridge_json():
    text = repr(Bridge(object(), **FIELDS))
    assert text == json.dumps({"IoddMasterBridge": {
        "address": "127.168.1.5", "MAC address": "00:11:22:33:44:55", "vendor ID": 888, "device ID": 0x0A0B0C,
        "name": "station", "vendor": "Müller Sensorik", "product name": "IO-Link Master",
        "product code": "IOLM-8", "firmware version": "1.4", "serial number": "SN0001", "special": None}},
        indent=4, ensure_ascii=False)
    assert '"vendor": "Müller Sensorik"' in text and text.endswith("}")


def test_bridge_json_fails_for_a_field_json_cannot_write():
    with pytest.raises(TypeError):
        repr(Bridge(None, **dict(FIELDS, special=object())))


def test_target_to_address():
    bridge = Bridge(None, **FIELDS)
    sub = type("SubBridge", (Bridge,), {})(None, **dict(FIELDS, address="COM3"))
    assert B._targetToAddress(bridge) == "127.168.1.5"
    assert B._targetToAddress(sub) == "COM3"
    for target in ["127.0.0.1", None, 5]:
        assert B._targetToAddress(target) is target


@pytest.mark.parametrize("addr, expected", [
    ("127.168.0.1", True),
    ("::1", True),
    ("fe80::1:2", True),
    (3232235521, True),  # what the address parser accepts besides text
    (b"\xc0\xa8\x00\x01", True),
    ("master.local", False),
    ("", False),
    (None, False),
    ("127.168.0.1.5", False),
    ("256.1.1.1", False),
    (-1, False),
    (1.5, False),
    ([192, 168, 0, 1], False),
])
def test_is_ip_address(addr, expected):
    assert B.isIpAddress(addr) is expected


@pytest.mark.parametrize("vendors, vid, default, expected", [
    ({888: "Vendor A", 26: ""}, 888, "", "Vendor A"),
    ({888: "Vendor A", 26: ""}, 26, "", "vid 26"),  # an empty name counts as none
    ({888: "Vendor A", 26: None}, 26, "unknown", "unknown"),
    ({888: "Vendor A"}, 1, "", "vid 1"),
    ({}, 888, "", "vid 888"),
    (None, 888, "fallback", "fallback"),  # no table file was found
])
def test_vendor_names(monkeypatch, vendors, vid, default, expected):
    loads = []
    master = fw.IoddMasterDriver
    monkeypatch.setattr(master, "_readVendorList", staticmethod(lambda: loads.append(1)))
    monkeypatch.setattr(master, "_vendors", vendors, raising=False)
    assert B._vidToStr(vid, default) == expected
    assert B._vidToStr(vid, default=default) == expected
    assert loads == [1, 1]  # the table is asked to load on every call


def test_vendor_name_load_errors_propagate(monkeypatch):
    def broken():
        raise OSError("unreadable table")

    monkeypatch.setattr(fw.IoddMasterDriver, "_readVendorList", staticmethod(broken))
    with pytest.raises(OSError, match="unreadable table"):
        B._vidToStr(1)



def test_vendor_names_from_the_table_shipped_with_the_package(monkeypatch):
    master = fw.IoddMasterDriver
    monkeypatch.setattr(master, "_vendors", {})
    monkeypatch.setattr(master, "_vendorsVersion", 0)
    monkeypatch.setattr(master, "_userDir", None)
    name = B._vidToStr(888)
    assert master._vendors and name == master._vendors[888]
    assert B._vidToStr(0xFFFFFF) == "vid 16777215"
