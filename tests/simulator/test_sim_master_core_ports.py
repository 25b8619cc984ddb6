"""The simulated master core's ports: configuration with the identity check, device listing,
ISDU and BLOB forwarding, event flags and data-storage sets."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.varnix import DEMO_IODD, Varnix
from sim_fakes import FakeIodd, FakeSim

pytestmark = pytest.mark.usefixtures("fake_master_driver")

MD = F.IoddMasterDriver
Mode, DioMode, DS, Rev, Level = MD.Mode, MD.DioMode, MD.DataStorageCfg, MD.IolVersion, MD.InspectionLevel

FRESH = {"modeCQ": Mode.INACTIVE, "modeDIO": DioMode.INPUT, "iolRev": "1.1", "DS": DS.DISABLED,
         "inspLevel": Level.NO_CHECK, "vid": 0, "did": 0, "inBytes": 32, "outBytes": 32, "status": "ok"}


def caches(core, port):
    return core._portModes[port], core._dioModes[port], core._inspLevels[port]


# --------------------------------------------------------------------------------------------- configuration


def test_a_port_never_configured(core):
    cfg = core.getPortConfig(1)
    assert list(cfg) == list(FRESH) and cfg == FRESH
    assert caches(core, 1) == (Mode.INACTIVE, DioMode.INPUT, Level.NO_CHECK)
    assert caches(core, 0) == (None, None, None)


def test_the_master_driver_shares_the_caches(master, core):
    core.setPortConfig(0, Mode.OPERATE, DioMode.OUTPUT, inspLevel=Level.COMPATIBLE, vid=1, did=2)
    assert (master._portModes, master._dioModes, master._inspLevels) == (
        core._portModes, core._dioModes, core._inspLevels)
    assert caches(master, 0) == (Mode.OPERATE, DioMode.OUTPUT, Level.COMPATIBLE)


@pytest.mark.parametrize("port", [2, "2", 2.0, 2.9, True + 1])
def test_port_arguments_that_int_turns_into_a_port(core, port):
    core.setPortConfig(2, Mode.SIO_OUTPUT)
    assert core.getPortConfig(port)["modeCQ"] == Mode.SIO_OUTPUT
    assert core.getPortMode(port) == Mode.SIO_OUTPUT


def test_a_port_beyond_the_master_has_an_empty_configuration(core):
    assert core.getPortConfig(4) == {} and core.getPortConfig(2 ** 70) == {}
    assert all(caches(core, p) == (None, None, None) for p in range(4))


@pytest.mark.parametrize("op", ["getPortConfig", "getPortMode", "setPortConfig", "_getDsConfig"])
@pytest.mark.parametrize("port, error", [(-1, IndexError), ("two", ValueError), (None, TypeError),
                                         (float("inf"), OverflowError), (float("nan"), ValueError)])
def test_port_arguments_that_name_no_port_are_refused(core, op, port, error):
    # the error int() or a list index would raise, and the system's own with the port in its message
    before = list(core._cfgPortMode)
    with pytest.raises(error) as info:
        getattr(core, op)(port)
    assert isinstance(info.value, Tessaly.DriverException) and str(info.value).startswith("Invalid port: ")
    assert core._cfgPortMode == before


@pytest.mark.parametrize("op", ["getPortMode", "setPortConfig", "_getDsConfig", "getStatusEventAvailable",
                                "getDataStorage"])
@pytest.mark.parametrize("port", [4, 2 ** 70])
def test_ports_at_or_above_the_count_are_index_errors(core, op, port):
    with pytest.raises(IndexError) as info:
        getattr(core, op)(port)
    assert isinstance(info.value, Tessaly.DriverException)
    assert str(info.value) == "Invalid port: %d (the master has 4 ports)" % port


def test_storing_a_data_storage_set_beyond_the_master_is_an_index_error(core):
    with pytest.raises(IndexError):
        core.setDataStorage(4, 1, 2, 3, [], {}, 0)
    assert core._dataStorage == [None] * 4


def test_set_stores_every_given_value(core):
    ret = core.setPortConfig(1, Mode.PREOPERATE, DioMode.OUTPUT, 3, 5, DS.UPLOAD, Rev.IOL_10, Level.IDENTICAL, 7, 9)
    assert ret == (None, 1, Level.IDENTICAL, 7, 9)
    assert core.getPortConfig(1) == {"modeCQ": Mode.PREOPERATE, "modeDIO": DioMode.OUTPUT, "iolRev": "1.0",
                                     "DS": DS.UPLOAD, "inspLevel": Level.IDENTICAL, "vid": 7, "did": 9,
                                     "inBytes": 3, "outBytes": 5, "status": "ok"}
    assert core._iolMode == [-1, 1, -1, -1]
    assert caches(core, 1) == (Mode.PREOPERATE, DioMode.OUTPUT, Level.IDENTICAL)


def test_naming_only_the_mode_resets_the_rest_to_the_defaults(core):
    core.setPortConfig(0, Mode.OPERATE, DioMode.OUTPUT, 3, 5, DS.UPLOAD, Rev.IOL_10, Level.IDENTICAL, 7, 9)
    core.setPortConfig(0, Mode.SIO_INPUT)
    assert core.getPortConfig(0) == dict(FRESH, modeCQ=Mode.SIO_INPUT, modeDIO=DioMode.OUTPUT)
    assert core._iolMode[0] == 0


def test_none_everywhere_changes_nothing(core):
    core.setPortConfig(3, Mode.OPERATE, None, 3, 5, DS.ENABLED, Rev.IOL_10, Level.COMPATIBLE, 7, 9)
    before = core.getPortConfig(3)
    assert core.setPortConfig(3, None, None, None, None, None, None, None, None, None) == (
        None, 3, Level.COMPATIBLE, 7, 9)
    assert core.getPortConfig(3) == before


def test_values_are_stored_as_members_of_their_enums(core):
    core.setPortConfig(2, 8, 2, dsCfg=0x81, iolVer=0x10, inspLevel=0)
    cfg = core.getPortConfig(2)
    assert cfg["modeCQ"] is Mode.OPERATE and cfg["modeDIO"] is DioMode.OUTPUT and cfg["DS"] is DS.UPLOAD
    assert core._cfgIolRev[2] is Rev.IOL_10 and core._iolMode[2] == 2


@pytest.mark.parametrize("kwargs", [{"pinCQ": 99}, {"pinCQ": Mode.OPERATE, "inspLevel": Level.COMPATIBLE, "vid": 0,
                                                    "did": 5}])
def test_refused_configurations_change_nothing(core, kwargs):
    before = core.getPortConfig(1)
    with pytest.raises(ValueError):
        core.setPortConfig(1, **kwargs)
    assert core.getPortConfig(1) == before and core._iolMode[1] == -1


def test_validation_without_ids_names_the_problem(core):
    with pytest.raises(ValueError) as info:
        core.setPortConfig(1, Mode.OPERATE, inspLevel=Level.COMPATIBLE, vid=0, did=5)
    assert str(info.value) == 'No vendor and device ID specified along with "compatible" inspection level'


def test_an_invalid_master_refuses_a_configuration(base, core):
    base.close()
    with pytest.raises(Tessaly.DriverException):
        core.setPortConfig(0, Mode.OPERATE)
    assert core._cfgPortMode[0] == Mode.INACTIVE


@pytest.mark.parametrize("mode, vid, did, event", [
    ("RIR", 11, 20, 0x43), ("STD", 11, 20, 0x1802), ("IFM", 11, 20, 0x1802),
    ("RIR", 10, 21, 0x44), ("STD", 10, 21, 0x1803), ("IFM", 10, 21, 0x1803),
    ("RIR", 11, 21, 0x43), ("STD", 10, 20, None),
])
def test_identity_check_when_the_port_gains_iolink(base, device, mode, vid, did, event):
    master = base.createSimMasterDriver("id", 4, mode)
    core = master.core
    device(master, 2, vendorId=10, deviceId=20)
    core.setPortConfig(2, Mode.INACTIVE)
    assert core.setPortConfig(2, Mode.OPERATE, inspLevel=Level.IDENTICAL, vid=vid, did=did) == (
        event, 2, Level.IDENTICAL, vid, did)
    # the port has IO-Link now: no event any more
    assert core.setPortConfig(2, Mode.OPERATE, inspLevel=Level.IDENTICAL, vid=vid, did=did)[0] is None


def test_identity_check_counts_fallback_modes_and_skips_unchecked_ports(core, master, device):
    device(master, 1, vendorId=10, deviceId=20)
    assert core.setPortConfig(1, Mode.PREOPERATE_FALLBACK, inspLevel=Level.COMPATIBLE, vid=9, did=20)[0] == 0x43
    core.setPortConfig(1, Mode.INACTIVE)
    assert core.setPortConfig(1, Mode.OPERATE, vid=9, did=8)[0] is None
    # a port without a device never reports one
    assert core.setPortConfig(0, Mode.OPERATE, inspLevel=Level.IDENTICAL, vid=9, did=8)[0] is None


def test_activated_modes_take_the_lengths_of_the_device(core, master, device):
    device(master, 1, pdIn=b"\x00" * 4, pdOutLen=1)
    core.setPortConfig(1, Mode.OPERATE, inBytes=2, outBytes=2)
    assert (core._cfgPdInBytes[1], core._cfgPdOutBytes[1]) == (4, 1)
    core.setPortConfig(1, Mode.OPERATE_FALLBACK, inBytes=2, outBytes=2)
    assert (core._cfgPdInBytes[1], core._cfgPdOutBytes[1]) == (2, 2)
    core.setPortConfig(0, Mode.OPERATE, inBytes=2, outBytes=2)
    assert (core._cfgPdInBytes[0], core._cfgPdOutBytes[0]) == (2, 2)


def test_data_storage_configuration(core):
    assert core._isDsEnabled(0) is False and core._getDsConfig(0) is DS.DISABLED
    core.setPortConfig(0, dsCfg=DS.ENABLED)
    assert core._isDsEnabled(0) is True
    assert core._isDsInvalid(DS.UPLOAD, 0) is True and core._isDsInvalid(DS.ENABLED, 0) is False
    core.setDataStorage(0, 26, 7, 99, [(64, 0)], {64: {0: b"ab"}}, 0)
    assert core._isDsInvalid(DS.UPLOAD, 0) is False and core._isDsInvalid(DS.UPLOAD_DOWNLOAD, 1) is True


# --------------------------------------------------------------------------------------------- device listing


@pytest.fixture
def two(master, device):
    return device(master, 0), device(master, 2)


def records_ports(records):
    return [r[2] for r in records]


def test_listing_activates_every_inactive_port(core, two):
    d0, d2 = two
    records = core.getDevices()
    assert core._cfgPortMode == [Mode.OPERATE] * 4
    assert records == [(core, "m", 0, "Simulator", core.productCode, ("ident", d0.serial, None), ("page1", d0.serial)),
                       (core, "m", 2, "Simulator", core.productCode, ("ident", d2.serial, None), ("page1", d2.serial))]


def test_listing_without_activation(core, two):
    core.setPortConfig(0, Mode.OPERATE)
    core.setPortConfig(2, Mode.OPERATE)
    assert records_ports(core.getDevices(options={"activatePorts": "off"})) == [0, 2]
    core.setPortConfig(2, Mode.INACTIVE)
    assert records_ports(core.getDevices(options={"activatePorts": "off"})) == [0]
    assert core._cfgPortMode[2] == Mode.INACTIVE
    assert records_ports(core.getDevices(options={"activatePorts": "off", "onlyActive": None})) == [0, 2]
    assert records_ports(core.getDevices(options={"activatePorts": "off", "onlyActive": False})) == [2]


def test_listing_options(core, two):
    d0, d2 = two
    d2.connect()
    records = core.getDevices(5, [2, 0], {"portMode": "Preoperate", "identIndexes": [16], "onlyConnected": True})
    assert records_ports(records) == [2] and records[0][5] == ("ident", d2.serial, [16])
    assert core._cfgPortMode == [Mode.PREOPERATE, Mode.INACTIVE, Mode.PREOPERATE, Mode.INACTIVE]


def test_listing_with_an_unknown_port_mode_touches_no_port(core, two):
    with pytest.raises(ValueError):
        core.getDevices(options={"portMode": "sideways"})
    assert core._cfgPortMode == [Mode.INACTIVE] * 4


def test_activation_failing_at_a_port_keeps_the_ports_before_it(core, two):
    with pytest.raises(IndexError, match="^Invalid port: 9 "):
        core.getDevices(ports=[0, 9])
    assert core._cfgPortMode == [Mode.OPERATE] + [Mode.INACTIVE] * 3


def test_an_unplugged_master_lists_nothing(core, two):
    core.unplug()
    assert core.getDevices() == [] and core._cfgPortMode == [Mode.INACTIVE] * 4


def test_a_failing_identification_ends_the_listing(core, two):
    d0, _ = two

    def fail(identIndexes):
        raise Tessaly.IOLinkException(0x8011, None)

    d0.iodd._readDeviceIdentification = fail
    with pytest.raises(Tessaly.IOLinkException):
        core.getDevices()


@pytest.mark.parametrize("ports, expected", [
    (None, 1),           # the lowest free port
    (1, 1), (3, 3),
    # any selection that is not one port holding a device is answered as given: no range check, and
    # a list (never one of the device ports) stays a list, also with devices in it
    ([0, 3], [0, 3]), ((2, 1), (2, 1)), ([2, 0], [2, 0]), (4, 4), (-1, -1),
])
def test_new_port_answers_with_the_selection_as_given(core, two, ports, expected):
    [free] = core.getDevices(ports=ports, options={"newPort": True})
    assert free == (core, "m", expected, "Simulator", core.productCode)
    assert free[2] is ports or ports is None
    assert core._cfgPortMode == [Mode.INACTIVE] * 4


def test_new_port_on_a_port_with_a_device_lists_that_device(core, two):
    assert records_ports(core.getDevices(ports=0, options={"newPort": True})) == [0]


def test_new_port_without_a_free_port_fails(core, master, device):
    for p in range(4):
        device(master, p)
    with pytest.raises(Tessaly.DriverException, match="^Maximum number of ports exceeded: 4$"):
        core.getDevices(options={"newPort": True})


def test_device_information_shapes(core, master, device):
    sim = device(master, 1)
    assert core.getDeviceInfo(3) == {}
    assert core.getDeviceInfo([3]) == [{}]
    assert core.getDeviceInfo((3,)) == {}
    assert core.getDeviceInfo(1, [16, 17]) == {"serial": sim.serial, "indexes": [16, 17]}
    assert core.getDeviceInfo() == [{}, {"serial": sim.serial, "indexes": list(range(16, 25))}, {}, {}]
    # a port the master does not have holds no device either
    assert core.getDeviceInfo(9) == {}
    assert core.getDeviceInfo([1, 9], [16]) == [{"serial": sim.serial, "indexes": [16]}, {}]


# --------------------------------------------------------------------------------------------- ISDU and BLOB


@pytest.mark.parametrize("plugged, portMode, port", [(False, Mode.OPERATE, 1), (True, Mode.INACTIVE, 1),
                                                    (True, Mode.SIO_INPUT, 1), (True, Mode.OPERATE, 9),
                                                    (True, Mode.OPERATE, 2 ** 70)])
def test_isdu_needs_a_device_with_iolink(core, master, device, plugged, portMode, port):
    # ports 9 and 2**70 lie beyond the four-port master: no device, so no IO-Link there
    sim = device(master, 1) if plugged else None
    core.setPortConfig(1, portMode)
    for call in (lambda: core.read(port, 16), lambda: core.write(port, 16, 0, b"x", None)):
        with pytest.raises(Tessaly.IOLinkException) as info:
            call()
        assert info.value.code == 1 and str(info.value) == "IO-Link error code 0x0001"
    with pytest.raises(Tessaly.IOLinkException) as info:
        core.read(port, 16, iodd=FakeIodd())
    assert str(info.value) == "device error 1"
    assert sim is None or sim.calls == []


def test_isdu_reaches_the_device(core, master, device):
    sim = device(master, 3)
    core.setPortConfig(3, Mode.PREOPERATE)
    assert core.write(3, 64, 1, b"\x05", None) == 0
    assert core.read(3, 64, 1) == b"\x05"
    with pytest.raises(Tessaly.IOLinkException) as info:
        core.read(3, 65)
    assert info.value.code == 0x8011
    assert sim.calls == [("write", 64, 1, b"\x05"), ("read", 64, 1), ("read", 65, 0)]


def test_isdu_on_an_invalid_master(base, core, master, device):
    device(master, 0)
    core.setPortConfig(0, Mode.OPERATE)
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.read(0, 16)


def test_blob_contents_through_the_caller_object(base, core, master):
    iodd = Varnix(DEMO_IODD)
    sim = FakeSim(base, iodd=iodd).plugin("m", 2)
    assert core.getBlobWritten(2, -7) == b""
    assert core.setBlobRead(2, -7, b"\x01\x02") is None
    assert sim.blobs == {7: b"\x01\x02"} and core.getBlobWritten(2, 7) == b"\x01\x02"


@pytest.mark.parametrize("op, args", [("setBlobRead", (1, b"x")), ("getBlobWritten", (1,))])
@pytest.mark.parametrize("port", [0, 9, -1, "3"])
def test_blob_without_a_device(core, op, args, port):
    # a port the master does not have holds no device either
    with pytest.raises(Tessaly.DriverException, match="^No simulation device available at port %s$" % int(port)):
        getattr(core, op)(port, *args)


# --------------------------------------------------------------------------------------------- events, data storage


@pytest.mark.parametrize("args", [(), (0, 2.0)])
def test_the_core_holds_no_events(core, args):
    with pytest.raises(Tessaly.NotSupportedBySimDeviceException) as info:
        core.readEvent(*args)
    assert str(info.value) == "Function not supported by simulation device"


def test_event_flags(core):
    assert core.getStatusEventAvailable() == [False] * 4 and core.getStatusEventAvailable(2) is False
    core.evPdOutStatus[2][0] = True
    assert core.getStatusEventAvailable() == [False, False, True, False]
    with pytest.raises(Tessaly.DriverException):
        core.getStatusEventAvailable(4)


def test_the_list_of_event_flags_asks_the_single_port_form(core):
    core.getStatusEventAvailable = lambda port=None: "flag %s" % port
    assert type(core).getStatusEventAvailable(core) == ["flag 0", "flag 1", "flag 2", "flag 3"]


def test_process_data_invalid_flag(core, master, device):
    sim = device(master, 1)
    assert core.getStatusPdInvalid(0) is True and core.getStatusPdInvalid(1) is False
    # only a port listed with a device asks it: ports beyond the master, and a port given otherwise
    # than as the device's port number, hold none, so their process data in is invalid
    for port in (4, 2 ** 70, "1", 1.5, "one"):
        assert core.getStatusPdInvalid(port) is True, port
    sim.pdInvalid = True
    assert core.getStatusPdInvalid(1) is True


def test_data_storage_sets(core):
    empty = core.getDataStorage(1)
    assert empty == (0, 0, 0, [], {}, 0)
    assert core.getDataStorage(1)[3] is not empty[3]
    indexList, dsdata = [(64, 0)], {64: {0: b"ab"}}
    assert core.setDataStorage(1, 26, 7, 99, indexList, dsdata, 0) is None
    stored = core.getDataStorage(1)
    assert stored == (26, 7, 99, [(64, 0)], {64: {0: b"ab"}}, 0)
    assert stored[3] is indexList and stored[4] is dsdata
    assert core.getDataStorage(0) == (0, 0, 0, [], {}, 0)


def test_data_storage_of_an_invalid_master_or_a_wrong_port(core):
    core.setDataStorage(1, 1, 2, 3, [], {}, b"")
    for port in (4, -1):
        with pytest.raises(Tessaly.DriverException):
            core.setDataStorage(port, 9, 9, 9, [], {}, 0)
    core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.setDataStorage(1, 9, 9, 9, [], {}, 0)
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        core.getDataStorage(1)
    assert core._dataStorage[1] == (1, 2, 3, [], {}, b"")
