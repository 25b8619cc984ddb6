"""CommonMasterDriver.getDevices: the ports are activated, then page 1 and the identification of each
device found are read into records."""
import pytest
from iolink_stubs import PAGE1, Mode, Port, StubMaster, clock, core_init, log, logged, page1, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

PAGE1_DICT = fw.Corvane.parseDirectParameterPage(PAGE1)[0]


def operating(**kw):
    return Port(vid=42, mode=Mode.OPERATE, **kw)


def test_devices_found_on_the_activated_ports(stub, log):
    m = stub({0: operating(), 2: operating(ident={"vendorName": "Acme", "productName": "Probe",
                                                   "firmwareRevision": "V1"})})
    devices = m.getDevices()
    assert devices == [
        (m, "127.1.1.1", 0, "Stub Master 4", "Stub Master 4", {"vendorName": "Acme", "productName": "Probe"},
         PAGE1_DICT),
        (m, "127.1.1.1", 2, "Stub Master 4", "Stub Master 4",
         {"vendorName": "Acme", "productName": "Probe", "firmwareRevision": "V1"}, PAGE1_DICT),
    ]
    assert all(type(d) is tuple for d in devices)
    assert m.named("readPage1") == [(0, True, False), (2, True, False)]
    assert m.named("getDeviceInfo") == [(0, range(16, 25)), (2, range(16, 25))]
    assert len(logged(log, "DEBUG: ", "127.1.1.1: read device infos")) == 1
    assert len(logged(log, "DEBUG: ", "127.1.1.1 port 0: device found: Acme Probe (None)")) == 1
    assert len(logged(log, "DEBUG: ", "127.1.1.1 port 2: device found: Acme Probe (V1)")) == 1


def test_ports_whose_page1_fails_are_skipped_with_a_warning(stub, log):
    m = stub({0: operating(), 2: operating()})
    m._activatePorts = lambda ports=None, options=None, noLock=False: [0, 1, 2, 3]
    assert [d[2] for d in m.getDevices()] == [0, 2]
    for port in (1, 3):
        assert len(logged(log, "WARNING: ", "127.1.1.1 port %d: failed to read device." % port)) == 1


def test_a_device_without_isdu_has_an_empty_identification(stub, log):
    m = stub({1: operating(page1=page1(o3=0x2A))})
    [device] = m.getDevices()
    assert device[5] == {} and m.named("getDeviceInfo") == []
    assert len(logged(log, "DEBUG: ", "127.1.1.1 port 1: device found: 42 258 (None)")) == 1


@pytest.mark.parametrize("ident", [{}, None])
def test_a_failed_identification_keeps_the_device(stub, log, ident):
    m = stub({1: operating(ident=ident)})
    [device] = m.getDevices()
    assert device[5] == ident
    assert len(logged(log, "WARNING: ", "127.1.1.1 port 1: failed to read device identification information")) == 1
    assert len(logged(log, "DEBUG: ", "127.1.1.1 port 1: device found: 42 258 (None)")) == 1


def test_options_reach_the_activation_and_the_identification(stub):
    m = stub({0: Port(vid=42), 1: Port(vid=42)})
    calls = []
    m._activatePorts = lambda ports=None, options=None, noLock=False: calls.append((ports, options)) or [1]
    options = {"activatePorts": "on", "identIndexes": [16, 18]}
    assert [d[2] for d in m.getDevices(maxNum=1, ports=[0, 1], options=options)] == [1]
    assert calls == [([0, 1], options)]
    assert m.named("getDeviceInfo") == [(1, [16, 18])]
    m.getDevices()
    assert calls[-1] == (None, {})


def test_an_activation_that_finds_nothing_gives_no_devices(stub, log):
    m = stub()
    m._activatePorts = lambda ports=None, options=None, noLock=False: []
    assert m.getDevices() == []
    assert [line.split("DEBUG: ")[1] for line in log] == ["127.1.1.1: read device infos"]


def test_a_malfunction_of_the_activation_passes_through(stub):
    with pytest.raises(Tessaly.MasterMalfunctionException):
        stub().getDevices(options={"activatePorts": "on"})


class RirMaster(StubMaster):
    name = "RIR-Stub"


def test_rir_masters_name_themselves_from_their_vendor_and_device_id(core_init, clock, log):
    m = RirMaster({0: operating()})
    [device] = m.getDevices()
    assert device[3:5] == ("BNI PNT-502-105-Z015", "BNI004U")
