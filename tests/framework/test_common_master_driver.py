"""CommonMasterDriver: construction, known master products, its discovery record, event qualifier decoding
and the backup-mode mapping."""
import pytest
from iolink_stubs import DS, INSP, IOL, PAGE1, StubBase, StubMaster, Port, clock, core_init, log, page1, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

CM = fw.CommonMasterDriver
EM, ET = fw.Corvane.EventMode, fw.Corvane.EventType


# ------------------------------------------------------------------ construction


def test_construction_runs_the_core_constructor_and_sizes_every_port_cache(core_init):
    base = StubBase()
    m = CM(base, "127.1.1.1", {}, False, 8)
    assert core_init == [(base, "127.1.1.1", {}, False)]
    assert m.numPorts == 8
    assert m._portsActivated == [False] * 8 and m._status == [0] * 8
    assert m._inspLevels == [None] * 8
    # the core's empty mode lists stay until the vendor master's connect makes them
    assert m._portModes == m._dioModes == []
    assert (m._pdByteLenSupport, m._pdStreamEnd, m._checkDevSetPortRepeats) == (False, False, 21)


@pytest.mark.parametrize("value, repeats", [(5, 5), ("7", 7), (-3, 0), (0, 0)])
def test_device_check_repeats_from_the_options(core_init, value, repeats):
    assert CM(None, "a", {"checkDevSetPortRepeats": value}, False, 2)._checkDevSetPortRepeats == repeats


@pytest.mark.parametrize("value, error", [("many", ValueError), (None, TypeError)])
def test_unusable_device_check_repeats_refuse_the_master(core_init, value, error):
    with pytest.raises(error):
        CM(None, "a", {"checkDevSetPortRepeats": value}, False, 2)


def test_no_ports_gives_empty_caches(core_init):
    m = CM(None, "a", {}, True, 0)
    assert m._portsActivated == m._status == m._inspLevels == m._portModes == m._dioModes == []
    assert core_init[0][3] is True


# ------------------------------------------------------------------ identity


@pytest.mark.parametrize(
    "vid, did, pair",
    [
        (1, 1, ("Pepperl+Fuchs IO-Link USB Master 2.0", "IO-Link-Master02-USB")),
        (26, 3, ("SICK SiLink 2 USB Master 2.0", "IOLA2US-01101")),
        (888, 0x515042, ("BNI PNT-502-105-Z015", "BNI004U")),
        (888, 0x515342, ("BNI PNT-508-105-Z015", "BNI005H")),
        (888, 0x515445, ("BNI PNT-509-105-Z033", "BNI007M")),
    ],
)
def test_known_master_products(vid, did, pair):
    assert CM._didToNameCode(vid, did) == pair


@pytest.mark.parametrize(
    "vid, did, pair",
    [(26, 4, ("SICK AG, did 4", "")), (888, "5328962", ("Balluff, did 5328962", "")),
     (65534, 1, ("vid 65534, did 1", ""))],
)
def test_unknown_master_products_are_named_by_vendor_and_device_id(monkeypatch, vid, did, pair):
    # the vendor-ID table is loaded into process-wide state: put it back afterwards
    for name in ("_vendors", "_vendorsVersion", "_userDir"):
        monkeypatch.setattr(fw.IoddMasterDriver, name, getattr(fw.IoddMasterDriver, name))
    # vendor names from the IO-Link vendor-ID table shipped with the package
    assert CM._didToNameCode(vid, did) == pair


def test_discovery_record_comes_from_the_base_driver_by_address_and_mac(core_init):
    m = CM(StubBase(), "127.1.1.1", {}, False, 4)
    m.mac = "00:11:22:33:44:55"
    assert m.getIoddMasterBridge() == "bridge of 127.1.1.1"
    assert m.baseDrv.discovered == [("127.1.1.1", {"mac": "00:11:22:33:44:55"}, None)]


# ------------------------------------------------------------------ event qualifiers


@pytest.mark.parametrize(
    "qualifier, mode, type_",
    [(0xC0, EM.APPEARED, 0), (0x80, EM.DISAPPEARED, 0), (0x40, EM.SINGLE_SHOT, 0), (0x3F, 0, ET.ERROR),
     (0xF4, EM.APPEARED, ET.ERROR), (0x54, EM.SINGLE_SHOT, ET.NOTIFICATION), (0xA2, EM.DISAPPEARED, ET.WARNING),
     (0x1C0, EM.APPEARED, 0)],
)
def test_qualifier_mode_and_type(qualifier, mode, type_):
    got_mode, got_type = CM._evModeFromRaw(qualifier), CM._evTypeFromRaw(qualifier)
    assert (got_mode, got_type) == (mode, type_)
    # a field of 0 is the plain integer, not a member
    for got, expected in ((got_mode, mode), (got_type, type_)):
        assert type(got) is (int if expected == 0 else type(expected))


@pytest.mark.parametrize("qualifier", [None, b"\xc0", "0xC0"])
def test_qualifier_that_is_no_integer(qualifier):
    with pytest.raises(TypeError):
        CM._evModeFromRaw(qualifier)


# ------------------------------------------------------------------ backup modes


@pytest.mark.parametrize(
    "insp, ds, iol, result",
    [
        (INSP.NO_CHECK, DS.DISABLED, None, (0, False)),
        (INSP.NO_CHECK, DS.DISABLED, IOL.IOL_10, (0, False)),
        (INSP.COMPATIBLE, DS.DISABLED, IOL.IOL_10, (1, True)),
        (INSP.COMPATIBLE, DS.DISABLED, IOL.IOL_11, (2, True)),
        (1, 0, 0x11, (2, True)),
        (INSP.COMPATIBLE, DS.UPLOAD_DOWNLOAD, IOL.IOL_11, (3, True)),
        (INSP.COMPATIBLE, DS.DOWNLOAD, IOL.IOL_11, (4, True)),
    ],
)
def test_backup_mode_of_a_port_configuration(core_init, insp, ds, iol, result):
    got = StubMaster()._cfgToBackupMode(insp, ds, iol)
    assert got == result and type(got[1]) is bool


@pytest.mark.parametrize(
    "insp, ds, iol, tail",
    [
        (INSP.COMPATIBLE, DS.UPLOAD_DOWNLOAD, IOL.IOL_10, "UPLOAD_DOWNLOAD, COMPATIBLE, IOL_10"),
        (INSP.NO_CHECK, DS.DOWNLOAD, IOL.IOL_11, "DOWNLOAD, NO_CHECK, IOL_11"),
        (INSP.IDENTICAL, DS.DISABLED, IOL.IOL_11, "DISABLED, IDENTICAL, IOL_11"),
        (INSP.COMPATIBLE, DS.ENABLED, IOL.IOL_11, "ENABLED, COMPATIBLE, IOL_11"),
        (INSP.COMPATIBLE, DS.UPLOAD, IOL.IOL_11, "UPLOAD, COMPATIBLE, IOL_11"),
        (1, 0, None, "0, 1, None"),
    ],
)
def test_combinations_without_a_backup_mode_are_not_supported(core_init, insp, ds, iol, tail):
    with pytest.raises(Tessaly.NotSupportedError) as e:
        StubMaster()._cfgToBackupMode(insp, ds, iol)
    assert e.value.message == (
        "Stub-IP does not support the given combination of DS config, inspection level and IO-Link revision: " + tail
    )


@pytest.mark.parametrize(
    "mode, result",
    [
        (1, (INSP.COMPATIBLE, IOL.IOL_10, DS.DISABLED)),
        (2, (INSP.COMPATIBLE, IOL.IOL_11, DS.DISABLED)),
        (3, (INSP.COMPATIBLE, IOL.IOL_11, DS.UPLOAD_DOWNLOAD)),
        (4, (INSP.COMPATIBLE, IOL.IOL_11, DS.DOWNLOAD)),
    ],
)
def test_port_configuration_of_a_backup_mode_and_back(stub, mode, result):
    m = stub({1: Port(vid=42)})
    got = m._parseDsMode(mode, 1, True)
    assert got == result and all(isinstance(v, fw.DrvEnum) for v in got)
    assert m._cfgToBackupMode(got[0], got[2], got[1])[0] == mode
    assert m.named("readPage1") == []  # the revision of these modes is known without the device


@pytest.mark.parametrize(
    "revision, statusOk, iol, reads",
    [(0x10, True, IOL.IOL_10, 1), (0x11, True, IOL.IOL_11, 1), (0x10, False, IOL.IOL_11, 0)],
)
def test_mode_0_learns_the_revision_from_a_working_device(stub, revision, statusOk, iol, reads):
    m = stub({1: Port(vid=42, page1=page1(o4=revision))})
    assert m._parseDsMode(0, 1, statusOk, noLock=True) == (INSP.NO_CHECK, iol, DS.DISABLED)
    assert m.named("readPage1") == [(1, False, True)] * reads


def test_a_given_revision_replaces_the_one_of_the_mode(stub):
    m = stub({1: Port(vid=42, page1=page1(o4=0x10))})
    assert m._parseDsMode(1, 1, True, iolVerIn=IOL.IOL_11) == (INSP.COMPATIBLE, IOL.IOL_11, DS.DISABLED)
    assert m._parseDsMode(0, 1, True, iolVerIn=IOL.IOL_11) == (INSP.NO_CHECK, IOL.IOL_11, DS.DISABLED)
    assert m.named("readPage1") == []


def test_mode_0_passes_on_a_failed_page1_read(stub):
    with pytest.raises(Tessaly.DriverException, match="Device not found"):
        stub()._parseDsMode(0, 1, True)


@pytest.mark.parametrize("mode", [7, -1, None, "2"])
def test_a_backup_mode_outside_0_to_4_reads_as_mode_2(stub, mode):
    m = stub()
    assert m._parseDsMode(mode, 3, True) == (INSP.COMPATIBLE, IOL.IOL_11, DS.DISABLED)
    assert m.named("readPage1") == []


# ------------------------------------------------------------------ with the master core


def test_a_vendor_master_on_the_real_master_core(clock, log):
    m = StubMaster({1: Port(vid=42)}, options={"checkDevSetPortRepeats": 3})
    # the core's own fields stay, the inspection levels are sized by this class afterwards
    assert m._threadLock is not None and m._connected is False
    assert m._inspLevels == [None] * 4
    assert fw.CommonMasterDriver(StubBase(), "127.1.1.2", {}, False, 4)._portModes == []
    assert m._checkDevSetPortRepeats == 3
    assert m._activatePortsEx(None, {"activatePorts": "once"}) == [1]
    assert m.getCachedPortMode(1) == fw.IoddMasterDriver.Mode.OPERATE
