"""SerialBaseDriver: USB master discovery over the port listing, the records it builds, the master
information read of each port, building master drivers, and the constructor's refusal."""
import re
import threading

import pytest
import serial
from peers.faults import Fault
from peers.pty import port_info
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from usb_family import INFO, Bench, FakeMaster, LineBase


@pytest.fixture
def bench(monkeypatch):
    b = Bench(monkeypatch)
    yield b
    b.close()


class ScriptedBase(LineBase):
    """The family with its master-information read replaced: answers from `infos` by device, records
    what it was given."""

    infos = {}

    def __init__(self):
        super().__init__()
        self.reads = []

    def _getMasterInfo(self, address, options=None, noLock=False):
        self.reads.append((address, dict(options), noLock))
        got = self.infos.get(address, {})
        if isinstance(got, Exception):
            raise got
        return got, None


@pytest.fixture
def scripted(bench):
    bench._base = ScriptedBase()
    ScriptedBase.infos = {}
    return bench._base


PORTS = [
    dict(device="COM3", vid=0x2843, pid=0x0100, serial_number="S1"),
    dict(device="COM4", vid=0x2843, pid=0x0200, serial_number="S2"),
    dict(device="COM5", vid=0x1234, pid=0x0100, serial_number="S3"),
    dict(device="COM6", vid=None, pid=None, serial_number="S4"),
    dict(device="COM7", vid=0x2630, pid=0x1060, serial_number="S5"),
    dict(device="COM8", vid=0x2843, pid=None, serial_number="S6"),
]


def devices(found):
    return [r.address for r in found]


@pytest.mark.parametrize(
    "usbvid, usbpid, match, expected",
    [
        ((0x2843,), 0, None, ["COM3", "COM4"]),
        ((0, -0x2843, -0x2630), 0, None, ["COM5"]),
        ((0,), 0, None, ["COM3", "COM4", "COM5", "COM7"]),
        ((0, 0x2843, -0x2843), 0, None, ["COM5", "COM7"]),  # the exclusion wins
        ((0x2843,), 0, {"usbpid": 0x0200}, ["COM4"]),
        ((0x2630,), 0x1060, {"usbpid": 0x0100}, ["COM7"]),  # a given product ID keeps its filter
        ((0,), 0, {"serial": "S2"}, ["COM4"]),
        ((0x2843,), 0, {"serial": 0}, ["COM3", "COM4"]),
        ((0x2843,), 0x0100, {"serial": "S2"}, []),
    ],
)
def test_ports_pass_the_usb_filter(bench, scripted, usbvid, usbpid, match, expected):
    bench.listing = [port_info(**p) for p in PORTS]
    found = scripted._getSerialMasters(usbvid, usbpid, match=match)
    assert isinstance(found, list) and devices(found) == expected
    assert [r[0] for r in scripted.reads] == expected


def test_address_is_compared_without_case_and_gives_the_one_record(bench, scripted):
    bench.listing = [port_info(**p) for p in PORTS]
    found = scripted._getSerialMasters((0x2843,), 0, address="com4")
    assert isinstance(found, fw.IoddMasterBridge) and found.address == "COM4"
    assert scripted._getSerialMasters((0x2843,), 0, address="COM9") == []


def test_ip_address_gives_nothing_without_enumerating_unless_the_check_is_off(bench, scripted):
    bench.listing = [port_info(**p) for p in PORTS]
    assert scripted._getSerialMasters((0,), 0, address="127.168.0.10") == []
    assert bench.enumerations == 0
    assert scripted._getSerialMasters((0,), 0, address="127.168.0.10", options={"addrCheck": False}) == []
    assert bench.enumerations == 1


def test_record_fields_from_master_information_or_from_the_port(bench, scripted):
    bench.listing = [
        port_info("COM3", vid=0x2843, pid=0x0100, serial_number="S1", name="ttyACM0"),
        port_info("COM4", vid=0x2843, pid=0x0101, serial_number="S2", manufacturer=None),
        port_info("COM5", vid=0x2843, pid=0x0102, serial_number="S3", manufacturer="  Maker \n",
                  description="desc", product="prod"),
    ]
    no_ids = {k: v for k, v in INFO.items() if k not in ("Vendor ID", "Device ID")}
    ScriptedBase.infos = {"COM3": dict(INFO), "COM4": no_ids, "COM5": {}}
    one, two, three = scripted.discover()
    assert (one.vendorId, one.deviceId, one.name, one.vendor, one.productName, one.productCode, one.fwVersion,
            one.serial, one.mac) == (0x0378, 0x050100, "ttyACM0", "RIR", "USB Master", "BNI0001", "1.2", "S1", None)
    assert one.special == {"USB VID": 0x2843, "USB PID": 0x0100, "USB Manufacturer": "RIR GmbH"}
    assert list(one.special) == ["USB VID", "USB PID", "USB Manufacturer"]
    assert (two.vendorId, two.deviceId, two.special["USB Manufacturer"]) == (0x2843, 0x0101, "")
    assert (three.vendorId, three.deviceId, three.vendor, three.productName, three.productCode,
            three.fwVersion) == (0x2843, 0x0102, "Maker", "desc", "prod", None)
    assert one.special is not two.special


def test_each_read_gets_its_own_options_and_the_callers_stay_as_they_were(bench, scripted):
    bench.listing = [port_info(**PORTS[0]), port_info(**PORTS[1])]
    options = {"timeout": 1.5}
    scripted.discover(options=options)
    assert options == {"timeout": 1.5}
    (a, opts_a, _), (b, opts_b, _) = scripted.reads
    assert opts_a == {"timeout": 1.5, "serial": "S1",
                      "special": {"USB VID": 0x2843, "USB PID": 0x0100, "USB Manufacturer": "RIR GmbH"}}
    assert opts_b["serial"] == "S2" and opts_b["special"]["USB PID"] == 0x0200


def test_a_master_connected_with_the_options_of_a_discovery_keeps_its_own_serial_number(bench, caller):
    """Written into the caller's options, the last port's serial number and USB details stayed there
    after the discovery, and a master connected with the same options took them for its own."""
    bench.plug(serial_number="A1")
    bench.plug(pid=0x0507, serial_number="A2")
    options = {"eventCheckPeriod": 0}
    first, _ = bench.base.discover(options=options)
    master = first._master
    master.connect(options)
    try:
        assert (master._masterInfo["Serial Number"], master._masterInfo["USB PID"]) == ("A1", 0x0100)
    finally:
        master.disconnect()


def test_given_information_for_the_address_is_used_without_a_read(bench, scripted):
    bench.listing = [port_info(**PORTS[0])]
    found = scripted.discover(address="COM3", info=dict(INFO))
    assert scripted.reads == []
    assert (found.productCode, found.vendor, found._master) == ("BNI0001", "RIR", None)


def test_a_busy_port_is_left_out_unlogged_and_the_others_are_found(bench, scripted, caller, recording_logger):
    caller._logger = recording_logger
    bench.listing = [port_info(**PORTS[0]), port_info(**PORTS[1])]
    ScriptedBase.infos = {"COM3": Tessaly.CouldNotOpenMasterException("busy"), "COM4": dict(INFO)}
    assert devices(scripted.discover()) == ["COM4"]
    assert not any("COM3" in line for line in recording_logger.lines)


@pytest.mark.parametrize("failure, error, text", [
    ({k: v for k, v in INFO.items() if k != "Vendor Name"}, KeyError, "'Vendor Name'"),
    (Tessaly.DriverException("Master COM3 already connected."), Tessaly.DriverException,
     "Master COM3 already connected."),
], ids=["missing key", "driver error"])
def test_a_port_that_fails_otherwise_ends_the_discovery(bench, scripted, caller, recording_logger, failure, error,
                                                       text):
    caller._logger = recording_logger
    bench.listing = [port_info(**PORTS[0]), port_info(**PORTS[1])]
    ScriptedBase.infos = {"COM3": failure, "COM4": dict(INFO)}
    with pytest.raises(error, match=f"^{re.escape(text)}$"):
        scripted.discover()
    assert [r[0] for r in scripted.reads] == ["COM3"]
    assert not [line for line in recording_logger.lines if "WARNING" in line]
    ScriptedBase.infos = {"COM4": dict(INFO)}
    assert devices(scripted.discover()) == ["COM3", "COM4"]  # the lock was released


def test_a_port_with_no_information_is_left_out(bench, scripted, monkeypatch):
    bench.listing = [port_info(**PORTS[0]), port_info(**PORTS[1])]
    monkeypatch.setattr(ScriptedBase, "_getMasterInfo", lambda self, a, o=None, n=False: (None, None)
                        if a == "COM3" else (dict(INFO), None))
    assert devices(scripted.discover()) == ["COM4"]


def test_discovery_holds_the_base_drivers_lock(bench, scripted, monkeypatch):
    bench.listing = [port_info(**PORTS[0])]
    held = []
    monkeypatch.setattr(ScriptedBase, "_getMasterInfo",
                        lambda self, *a, **k: (held.append(self._threadLock.locked()), ({}, None))[1])
    scripted.discover()
    assert held == [True] and not scripted._threadLock.locked()


def test_durations_go_to_each_ports_statistics(bench, scripted):
    bench.listing = [port_info(**PORTS[0]), port_info(**PORTS[1])]
    scripted.discover()
    for device in ("COM3", "COM4"):
        assert scripted._getStat(device).discoveryAllDuration.count == 1


# --- with masters on pseudo-terminals -------------------------------------------------------------


def test_discovery_builds_master_drivers_once_and_reuses_them(bench):
    first_peer = bench.plug(serial_number="A1")
    bench.plug(FakeMaster(info={**INFO, "Product Code": ""}), pid=0x0507, serial_number="A2")
    base = bench.base
    first = base.discover()
    assert [r.serial for r in first] == ["A1", "A2"]
    masters = [r._master for r in first]
    assert all(isinstance(m, fw.UsbSerialMasterDriver) and not m.connected() for m in masters)
    assert [bench.registry.getMasterDriver(r.address) for r in first] == masters
    # The master's own information, completed with the port's USB details and serial number.
    assert masters[0]._masterInfo["Serial Number"] == "A1"
    assert masters[0]._masterInfo["USB Manufacturer"] == "RIR GmbH"
    assert (first[1].productName, first[1].productCode) == ("RIR IO-Link USB Master 2.0", "vid 0x2843, pid 0x0507")
    again = base.discover()
    assert [r._master for r in again] == masters
    assert all(not m.connected() for m in masters) and bench.registry._openMasters == {}
    assert first_peer.requests.count(b"INFO") == 2


def test_a_port_without_a_serial_number_is_found_without_a_second_discovery(bench):
    bench.plug(serial_number="")
    result = []
    worker = threading.Thread(target=lambda: result.append(bench.base.discover()), daemon=True)
    worker.start()
    worker.join(10)
    assert not worker.is_alive(), "discovery waits for its own lock"
    (record,) = result[0]
    assert record.serial == "" and record._master._masterInfo["Serial Number"] == ""
    assert bench.enumerations == 1


def test_a_busy_port_is_left_out_and_the_others_are_found(bench):
    bench.listing.append(port_info("/dev/pts/no-such-port", serial_number="X"))
    bench.plug(serial_number="A1")
    assert [r.serial for r in bench.base.discover()] == ["A1"]


def test_a_connected_master_answers_directly_and_stays_connected(bench, caller):
    peer = bench.plug(serial_number="A1")
    master = bench.base.connect(peer.device, {"eventCheckPeriod": 0})
    record = bench.base.discover(address=peer.device)
    assert record._master is master and master.connected()
    assert record.productCode == "BNI0001" and master._masterInfo["Serial Number"] == "A1"
    master.disconnect()


def test_master_of_another_base_driver_is_not_read(bench):
    class Other:
        @staticmethod
        def driverName():
            return "OTHER"

        @staticmethod
        def getBaseDriverType():
            return Other

        @staticmethod
        def connected():
            return False

    other = Other()
    other.baseDrv = other
    other._active = False
    bench.registry.addBaseDriver(other)
    bench.registry.addMasterDriver("COM3", other)
    assert bench.base.getMasterInfo("COM3") is None
    bench.registry.removeBaseDriver(Other, force=True)


def test_get_master_turns_driver_errors_into_could_not_open(bench, monkeypatch):
    with pytest.raises(Tessaly.CouldNotOpenMasterException) as err:
        bench.base.getMaster("/dev/pts/no-such-port")
    assert "no-such-port" in str(err.value) and err.value.code == -1
    peer = bench.plug()
    bench.base.getMaster(peer.device)
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="LINE-USB master already active for"):
        bench.base.getMaster(peer.device)
    monkeypatch.setattr(LineBase, "getMasterDriverType", staticmethod(lambda: _raises(ValueError("bad"))))
    with pytest.raises(ValueError, match="bad"):
        bench.base.getMaster("x")


def _raises(exc):
    def make(*args):
        raise exc
    return make


def test_second_base_driver_of_a_family_is_refused(bench):
    first = bench.base
    with pytest.raises(Tessaly.DriverException, match=r"^LINE-USB already active\.$"):
        LineBase()
    assert first._active and bench.registry.getBaseDriver(LineBase) is first


def test_constructor_applies_the_options(bench):
    bench._base = LineBase(options={"debugEventTimer": 1})
    assert bench._base.debugEventTimer == 1 and bench._base._version == "1.0"


def test_exist_needs_no_library():
    assert fw.SerialBaseDriver.exist() == (True, None, None, None)
    assert fw.SerialBaseDriver.exist(["/nowhere"]) == (True, None, None, None)


@pytest.mark.parametrize(
    "fault, found",
    [
        (Fault("garbage"), False),
        (Fault("truncated"), False),
        (Fault("silence"), False),
        (Fault("bytewise"), True),
        (Fault("split", at=3), True),
    ],
    ids=lambda v: v.kind if isinstance(v, Fault) else str(v),
)
def test_a_master_answering_badly_is_left_out_and_the_others_are_found(bench, fault, found):
    bad = bench.plug(fault=fault, serial_number="BAD")
    good = bench.plug(serial_number="GOOD")
    records = bench.base.discover(options={"timeout": 0.2})
    assert [r.serial for r in records] == (["BAD", "GOOD"] if found else ["GOOD"])
    assert bench.registry.checkMasterDriver(bad.device) is found and bench.registry.checkMasterDriver(good.device)
    assert bench.registry._openMasters == {}


def test_a_master_that_vanishes_while_it_is_read_ends_the_discovery(bench):
    bad = bench.plug(fault=Fault("eof"), serial_number="BAD")
    bench.plug(serial_number="GOOD")
    with pytest.raises(serial.SerialException, match="returned no data"):
        bench.base.discover(options={"timeout": 0.2})
    assert bench.registry.checkMasterDriver(bad.device) is False
    assert not bench.base._threadLock.locked() and bench.registry._openMasters == {}


def test_a_master_in_use_whose_port_dropped_is_not_probed(bench, caller, monkeypatch):
    """A master the user holds connected whose port dropped (here: a reconnect could not reopen it)
    answers from what it knows: probed, its connect and disconnect stopped its event timer and took it
    out of the active masters, so a discovery disconnected the user's master."""
    peer = bench.plug(serial_number="A1")
    master = bench.base.connect(peer.device, {"eventCheckPeriod": 0})
    real_open, listed = type(master.handle).open, list(bench.listing)

    def gone_once(port):  # the reopen fails and the search finds the port no more; then it is back
        if port.port == peer.device and bench.listing:
            bench.unlist(peer)
            raise serial.SerialException(f"could not open port {port.port}: [Errno 2] No such file")
        real_open(port)

    monkeypatch.setattr(type(master.handle), "open", gone_once)
    with pytest.raises(Tessaly.DriverException, match="^Master not found: USB Master, serial A1$"):
        master.reconnect()
    bench.listing = listed
    assert master._connected and not master.connected()
    asked = len(peer.requests)
    record = bench.base.discover(address=peer.device)
    assert record._master is master and record.productCode == "BNI0001"
    assert len(peer.requests) == asked and master._connected
    assert bench.registry.getActiveMasterDriver(peer.device) is master
    master.disconnect()


def test_a_discovery_while_a_reconnect_runs_asks_a_master_that_still_answers(bench, caller, monkeypatch):
    """Its reconnect does not keep a connected master from being asked as any connected master is:
    the reconnect here misses the port's name in its first listing, and its search finds the master
    still answering there."""
    import serial.tools.list_ports

    peer = bench.plug(serial_number="A1")
    master = bench.base.connect(peer.device, {"eventCheckPeriod": 0})
    listings = []

    def comports():
        listings.append(master._reconnectRunning)
        return [] if len(listings) == 1 else list(bench.listing)

    monkeypatch.setattr(serial.tools.list_ports, "comports", comports)
    asked = peer.requests.count(b"INFO")
    with pytest.raises(Tessaly.DriverException, match="^Failed to reconnect: USB Master, serial A1$"):
        master.reconnect()
    assert listings == [True, True]  # the search's discovery ran while the reconnect did
    assert peer.requests.count(b"INFO") == asked + 1
    master.disconnect()


def test_a_missing_statistics_object_is_an_error_not_a_failing_port(bench, scripted, monkeypatch):
    bench.listing = [port_info(**PORTS[0])]
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", None)
    with pytest.raises(AttributeError, match="Driver statistics are not set up"):
        scripted.discover()
    assert not scripted._threadLock.locked()
