"""A REST IP master against the fake JSON REST master: opening and connecting, the commands flavour,
the path scheme, parameters, port configuration, device identification and the printable forms."""
import json
import threading

import pytest
import urllib3
from peers.faults import Fault
from rest_world import NO_EVENTS, PAGE1, base, make_peer, master, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw

RM = V.RestMasterDriver
MD = fw.IoddMasterDriver
registry = fw.IoddBaseDriver.commonDrivers


# ------------------------------------------------------------------------ paths

@pytest.mark.parametrize("call, path", [
    (lambda: RM._getBaseAdr(), "/iolink/v1/"), (lambda: RM._getBaseAdr("iolink/v2"), "/iolink/v2/"),
    (lambda: RM._getBaseAdr("/"), "/"), (lambda: RM._getBaseAdr(""), "/"),
    (lambda: RM._getMasterAdr(1), "/iolink/v1/masters/1/"), (lambda: RM._getPortAdr(0), "/iolink/v1/masters/1/ports/1/"),
    (lambda: RM._getPortAdr(3, 2), "/iolink/v1/masters/2/ports/4/"),
    (lambda: RM._getPortAdr("X1"), "/iolink/v1/masters/1/ports/X1/"),
    (lambda: RM._getPortAdr("{portNumber}", "{masterNumber}"), "/iolink/v1/masters/{masterNumber}/ports/{portNumber}/"),
    (lambda: RM._getDevAdr(0), "/iolink/v1/devices/master1port1/"),
    (lambda: RM._getDevAdr((2, 0)), "/iolink/v1/devices/master2port1/"),
    (lambda: RM._getDevAdr("sensor_1"), "/iolink/v1/devices/sensor_1/"),
    (lambda: RM._getParamAdr(16), "parameters/16/value"), (lambda: RM._getParamAdr(16, 0), "parameters/16/value"),
    (lambda: RM._getParamAdr(16, 3), "parameters/16/subindices/3/value"),
    (lambda: RM._getDsAdr(1), "/iolink/v1/masters/1/ports/2/datastorage"),
    (lambda: RM._getBlockAdr(1), "/iolink/v1/devices/master1port2/blockparameterization"),
    (lambda: RM._getIolEventAdr(1), "/iolink/v1/devices/master1port2/events"),
    (lambda: RM._getGatewayEventAdr(), "/iolink/v1/gateway/events"), (lambda: RM._getMastersAdr(), "/iolink/v1/masters"),
])
def test_paths(call, path):
    assert call() == path


@pytest.mark.parametrize("call, path", [
    (lambda: RM._getDevAdr("../gateway/reset?x=1#"), "/iolink/v1/devices/..%2Fgateway%2Freset%3Fx%3D1%23/"),
    (lambda: RM._getDevAdr("x/../../gateway/reset"), "/iolink/v1/devices/x%2F..%2F..%2Fgateway%2Freset/"),
    (lambda: RM._getDevAdr("a?b"), "/iolink/v1/devices/a%3Fb/"),
    (lambda: RM._getPortAdr("1/../../x"), "/iolink/v1/masters/1/ports/1%2F..%2F..%2Fx/"),
    (lambda: RM._getDevAdr(".."), "/iolink/v1/devices/%2E%2E/"),
    (lambda: RM._getDevAdr("."), "/iolink/v1/devices/%2E/"),
    (lambda: RM._getPortAdr("{portNumber}"), "/iolink/v1/masters/1/ports/{portNumber}/"),
])
def test_text_segments_cannot_leave_their_place_in_the_path(call, path):
    """A device alias or port given as text is one path segment: every byte outside the URL's
    unreserved set (braces of a placeholder kept) and a dot segment are escaped. As they were, a text
    such as x/../../gateway/reset or a?b sent the request to another resource or gave it a query."""
    assert call() == path


@pytest.mark.parametrize("alias, path", [
    ("x/../../gateway", "/iolink/v1/devices/x%2F..%2F..%2Fgateway/identification"),
    ("a?b", "/iolink/v1/devices/a%3Fb/identification"),
])
def test_a_text_alias_reaches_no_other_resource(master, peer, alias, path):
    """Put into the path as it was, x/../../gateway read the gateway's identification in place of a
    device's, and a?b sent a device path with the rest of it as a query."""
    with pytest.raises(Tessaly.RequestException, match=r"\(301\)$"):
        master.commands.getValue("identification", device=alias)
    assert peer.paths()[-1] == path


@pytest.mark.parametrize("alias, message", [
    ((1, 2, 3), r"^too many values to unpack \(expected 2\)$"),
    ((1,), r"^not enough values to unpack \(expected 2, got 1\)$"),
])
def test_an_alias_tuple_that_is_no_pair_is_the_unpacking_error(alias, message):
    with pytest.raises(ValueError, match=message):
        RM._getDevAdr(alias)


# ------------------------------------------------------------------------ base driver and connect

def test_a_second_base_driver_is_refused(base):
    with pytest.raises(Tessaly.DriverException, match="^REST-IP already active.$"):
        V.RestIpBaseDriver()


def test_options_shape_the_pool_and_refresh_changes_only_what_it_names(caller):
    drv = V.RestIpBaseDriver(options={"timeout": 3, "maxConnections": "4", "eventReadLatest": "2"})
    try:
        assert (drv._httpTimeout, drv._maxConnections, drv._eventReadLastest) == (3, 4, 2)
        drv.refreshOptions({"maxConnections": 2})
        assert (drv._httpTimeout, drv._maxConnections, drv._eventReadLastest) == (3, 2, 2)
        with pytest.raises(Tessaly.NotSupportedError, match="Not supported by this master"):
            drv.discoveryBlink("x")
    finally:
        drv.close()


def test_master_information_lists_the_address_once(base, peer):
    for _ in range(2):
        assert base.getMasterInfo(peer.address, None)["Mac Address"] == peer.gateway["macAddress"]
    assert fw.IoddBaseDriver._masterIps["REST-IP"].count(peer.address) == 1


def test_a_pool_size_that_is_no_number_fails_the_construction(caller):
    with pytest.raises(ValueError):
        V.RestIpBaseDriver(options={"maxConnections": "many"})
    drv = V.RestIpBaseDriver()  # nothing of the failed one stays registered
    drv.close()


def test_connect_reads_ports_and_modes_and_registers(master, peer, base):
    assert master.connected() and master.numPorts == 4
    assert master._portModes == [MD.Mode.OPERATE, MD.Mode.INACTIVE, MD.Mode.SIO_INPUT, MD.Mode.OPERATE]
    assert master._portsActivated == [True, False, False, True]
    assert registry.getActiveMasterDriver(peer.address) is master and base.isConnected(peer.address)
    assert master._masterInfo["Mac Address"] == peer.gateway["macAddress"]
    assert type(master.commands) is RM.RestMasterCommands
    rows = master._cqIqInStates
    rows[0][1] = "x"
    assert rows[1][1] is None and rows[2][1] is None
    # Without an event timer the connect read the newest gateway event once, as the marker.
    assert any(p.startswith("/iolink/v1/gateway/events?bottom=1") for p in peer.paths("GET"))


def test_a_second_connect_and_disconnect_are_refused(master, peer):
    with pytest.raises(Tessaly.DriverException, match=f"^Master {peer.address} already connected.$"):
        master.connect()
    master.disconnect()
    assert not master.connected() and not registry.checkActiveMasterDriver(peer.address)
    with pytest.raises(Tessaly.DriverException, match="already disconnected"):
        master.disconnect()
    master.connect()
    assert master.connected()


def test_built_without_connect_the_master_is_registered_but_not_connected(base, peer):
    m = base.getMaster(peer.address, NO_EVENTS)
    assert not m.connected() and m.numPorts == 0
    assert registry.getMasterDriver(peer.address) is m and not registry.checkActiveMasterDriver(peer.address)
    assert not base.isConnected(peer.address)


def test_a_registered_master_is_not_opened_twice(base, peer):
    m = base.getMaster(peer.address, NO_EVENTS, connect=True)
    m.disconnect()
    with pytest.raises(Tessaly.DriverException, match=f'^REST-IP master already active for "{peer.address}"$'):
        base.getMaster(peer.address, NO_EVENTS, connect=True)
    assert registry.getMasterDriver(peer.address) is m and not m.connected()
    # The registered driver is the one to connect again.
    m.connect()
    assert m.connected()
    m.disconnect()


@pytest.mark.parametrize("mac, flavour", [("00:19:31:aa:bb:cc", "BalluffRestMasterCommands"),
                                          ("00:06:77:aa:bb:cc", "SickRestMasterCommands"),
                                          ("00:19:32:aa:bb:cc", "RestMasterCommands")])
def test_the_commands_flavour_follows_the_mac_address(base, mac, flavour):
    peer = make_peer(mac=mac)
    try:
        m = base.getMaster(peer.address, NO_EVENTS)
        assert type(m.commands) is getattr(RM, flavour)
    finally:
        peer.close()


def test_a_failed_connect_leaves_no_active_registration(base, peer):
    peer.errors[("GET", "/iolink/v1/masters/1/ports/2/configuration")] = (500, json.dumps({"code": 101, "message": "m"}))
    with pytest.raises(Tessaly.RequestException):
        base.getMaster(peer.address, NO_EVENTS, connect=True)
    assert not registry.checkActiveMasterDriver(peer.address) and not registry.checkMasterDriver(peer.address)
    assert not base.isConnected(peer.address)


@pytest.mark.parametrize("first", [True, False], ids=["first connect of a construction", "a later connect"])
def test_a_connect_that_fails_after_registering_leaves_nothing_behind(base, peer, first):
    """A failure after the master registered as active (here its first gateway-event read) left the
    registration and the base driver's listing: built with connect, no object held them, and the
    address could not be opened again in this process ("Active master already registered")."""
    if not first:
        m = base.getMaster(peer.address, NO_EVENTS, connect=True)
        m.disconnect()
    peer.errors[("GET", "/iolink/v1/gateway/events")] = (500, json.dumps({"code": 101, "message": "m"}))
    with pytest.raises(Tessaly.RequestException, match=r"m \(101\)"):
        base.getMaster(peer.address, NO_EVENTS, connect=True) if first else m.connect()
    assert not registry.checkActiveMasterDriver(peer.address) and not base.isConnected(peer.address)
    del peer.errors[("GET", "/iolink/v1/gateway/events")]
    m = base.getMaster(peer.address, NO_EVENTS, connect=True) if first else m
    if not first:
        assert not m.connected()
        m.connect()
    assert m.connected() and registry.getActiveMasterDriver(peer.address) is m
    m.disconnect()


def test_a_failed_connect_stops_the_event_timer_it_started(base, peer, monkeypatch):
    m = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 1.0}})
    started = []

    def fail_after_start():
        started.append(m._eventTimer)
        raise Tessaly.DriverException("callback refused")

    monkeypatch.setattr(m, "_startEventCallback", fail_after_start)
    with pytest.raises(Tessaly.DriverException, match="^callback refused$"):
        m.connect()
    assert started[0] is not None and m._eventTimer is None
    started[0].join(10)  # cancelled, the timer thread ends
    assert not started[0].is_alive()
    assert not m.connected() and not registry.checkActiveMasterDriver(peer.address)


def test_disconnect_by_the_registry_of_a_master_not_listed_is_the_internal_error(base, peer):
    m = base.getMaster(peer.address, NO_EVENTS)
    with pytest.raises(Tessaly.DriverException, match="^Internal error. Please contact support$"):
        m.disconnect(None, removeDriverOrigin=True)


def test_a_master_that_does_not_answer_cannot_be_opened(base):
    peer = make_peer(fault=Fault("silence"))
    try:
        base.refreshOptions({"discoverTimeout": 0.3})
        with pytest.raises(Tessaly.CouldNotOpenMasterException):
            base.getMaster(peer.address, NO_EVENTS)
    finally:
        base.refreshOptions({"discoverTimeout": 5.0})
        peer.close()


def test_an_address_that_is_no_host_cannot_be_opened(base):
    with pytest.raises(Tessaly.CouldNotOpenMasterException):
        base.getMaster("", NO_EVENTS)


def test_a_failed_port_count_keeps_every_table(master, peer):
    """The modes are read before any table takes the new count. Resized first, a failed mode read left
    numPorts and the port tables at six ports beside the modes of four: the event check of every port
    then failed with IndexError, and a reconnect, finding a port count, never read the modes again."""
    before = (master.numPorts, list(master._portModes), master._status)
    peer.errors[("GET", "/iolink/v1/masters/1/ports/4/configuration")] = (500, json.dumps({"code": 101, "message": "m"}))
    peer.ports.append(peer.ports[1])  # the master now reports five ports
    peer.ports.append(peer.ports[1])
    with pytest.raises(Tessaly.RequestException):
        master._getNumPorts()
    assert (master.numPorts, master._portModes, master._status) == before


@pytest.mark.parametrize("answer, error", [
    ({"numberOfPorts": 0}, Tessaly.MasterMalfunctionException),
    ({"ports": 4}, KeyError),
    ([4], TypeError),
    # a count that is no positive whole number would size every port table wrongly
    ({"numberOfPorts": -2}, Tessaly.MasterMalfunctionException),
    ({"numberOfPorts": "4"}, Tessaly.MasterMalfunctionException),
])
def test_a_port_count_that_cannot_be_used_changes_nothing(master, peer, answer, error):
    peer.errors[("GET", "/iolink/v1/masters/1/capabilities")] = (200, json.dumps(answer))
    with pytest.raises(error):
        master._getNumPorts()
    assert master.numPorts == 4


# ------------------------------------------------------------------------ parameters

def test_read_and_write_a_parameter(master, peer):
    assert master.read(0, 64) == b"\x01\x2c"
    assert peer.paths("GET")[-1] == "/iolink/v1/devices/master1port1/parameters/64/value?format=byteArray"
    assert master.write(0, 64, 0, b"\x02\xbc", None) == 0
    assert peer.requests[-1].body == b"[2,188]"
    assert peer.ports[0].device.parameters[(64, 0)] == b"\x02\xbc"
    master.write(0, 64, 2, [1, 2], None)
    assert peer.paths("POST")[-1] == "/iolink/v1/devices/master1port1/parameters/64/subindices/2/value"


def test_a_parameter_the_device_refuses_raises_for_read_and_write(master):
    with pytest.raises(Tessaly.IOLinkException) as info:
        master.read(0, 999)
    assert info.value.code == 0x8011


@pytest.mark.parametrize("answer, result", [((403, '{"code":150,"message":"Permission denied"}'), 150),
                                            ((200, "no json"), 0)])
def test_a_write_the_master_refuses_returns_a_code(master, peer, answer, result):
    peer.errors[("POST", "/iolink/v1/devices/master1port1/parameters/64/value")] = answer
    assert master.write(0, 64, 0, b"\x01", None) == result


@pytest.mark.parametrize("answer", ['{"value":[1]}', "3", '"01"'])
def test_a_read_answer_that_is_no_byte_array_is_the_type_error(master, peer, answer):
    """A number alone is no byte array either: as the conversion takes it, 3 read as three zero bytes."""
    peer.errors[("GET", "/iolink/v1/devices/master1port1/parameters/64/value")] = (200, answer)
    with pytest.raises(TypeError, match="no byte array"):
        master.read(0, 64)


# ------------------------------------------------------------------------ port configuration

def test_port_configuration_is_read(master):
    cfg = master.getPortConfig(0)
    assert (cfg["modeCQ"], cfg["iolRev"], cfg["DS"], cfg["inspLevel"], cfg["status"]) == (
        MD.Mode.OPERATE, "1.1", MD.DataStorageCfg.DISABLED, MD.InspectionLevel.NO_CHECK, "ok")
    assert master.getPortConfig(1)["status"] == "ok" and master.getPortConfig(1)["modeCQ"] == MD.Mode.INACTIVE
    assert master.getPortConfig(3)["status"] == "not connected"
    assert master.getPortConfig(2)["modeDIO"] == MD.DioMode.OUTPUT


@pytest.mark.parametrize("kwargs, body", [
    (dict(pinCQ=MD.Mode.OPERATE), {"mode": "IOLINK_AUTOSTART"}),
    (dict(pinCQ=MD.Mode.OPERATE, inspLevel=MD.InspectionLevel.COMPATIBLE, vid=310, did=1234),
     {"mode": "IOLINK_MANUAL", "validationAndBackup": "TYPE_COMPATIBLE_DEVICE_V1.1", "vendorId": 310, "deviceId": 1234}),
    (dict(pinCQ=MD.Mode.OPERATE, inspLevel=MD.InspectionLevel.COMPATIBLE, vid=310, did=1234,
          dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD),
     {"mode": "IOLINK_MANUAL", "validationAndBackup": "TYPE_COMPATIBLE_DEVICE_V1.1_BACKUP_AND_RESTORE",
      "vendorId": 310, "deviceId": 1234}),
    (dict(pinCQ=MD.Mode.OPERATE, iolVer=MD.IolVersion.IOL_10), {"mode": "IOLINK_MANUAL", "validationAndBackup": "NO_DEVICE_CHECK"}),
    (dict(pinCQ=MD.Mode.INACTIVE), {"mode": "DEACTIVATED"}),
    (dict(pinCQ=MD.Mode.SIO_OUTPUT, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD), {"mode": "DIGITAL_OUTPUT"}),
    (dict(pinCQ=None, pinDIO=MD.DioMode.OUTPUT, iolVer=None, dsCfg=None, inspLevel=None, vid=None, did=None),
     {"iqConfiguration": "DIGITAL_OUTPUT"}),
])
def test_port_configuration_is_written(master, peer, kwargs, body):
    master.setPortConfig(1, lastPort=False, **kwargs)
    posted, = [r for r in peer.requests if r.method == "POST"]
    assert json.loads(posted.body) == body and posted.path == "/iolink/v1/masters/1/ports/2/configuration"


@pytest.mark.parametrize("kwargs, name", [(dict(pinCQ=MD.Mode.PREOPERATE), "CQ mode PREOPERATE"),
                                          (dict(pinCQ=MD.Mode.INACTIVE, pinDIO=MD.DioMode.DISABLED), "DIO mode DISABLED")])
def test_modes_without_a_rest_form_are_refused_before_sending(master, peer, kwargs, name):
    sent = len(peer.paths("POST"))
    with pytest.raises(Tessaly.NotSupportedError, match=f'^"{name}" is not supported'):
        master.setPortConfig(1, **kwargs)
    assert len(peer.paths("POST")) == sent


def test_an_inapplicable_configuration(master, peer):
    peer.errors[("POST", "/iolink/v1/masters/1/ports/2/configuration")] = (400, '{"code":702,"message":"m"}')
    with pytest.raises(Tessaly.NotSupportedError, match="^One or more settings are not appliccable$"):
        master.setPortConfig(1, MD.Mode.OPERATE)
    peer.errors[("POST", "/iolink/v1/masters/1/ports/2/configuration")] = (403, '{"code":150,"message":"m"}')
    with pytest.raises(Tessaly.PermissionDeniedException):
        master.setPortConfig(1, MD.Mode.OPERATE)


# ------------------------------------------------------------------------ identification, printable forms

def test_device_information(master):
    assert master.getDeviceInfo(0)["deviceId"] == 1234
    assert master.getDeviceInfo([1]) == [{}]
    assert [bool(i) for i in master.getDeviceInfo()] == [True, False, False, False]


def test_printable_forms(master, base):
    shown = json.loads(repr(master))["IoddMasterDriver"]
    assert list(shown) == ["address", "driverInfo", "masterInfo", "portInfo", "connected"]
    assert shown["portInfo"] == ["OPERATE", "INACTIVE", "SIO_INPUT", "OPERATE"] and shown["connected"] is True


def test_no_credential_reaches_the_printable_form_or_an_error(master, peer):
    master._auth = "Bearer secret-session"
    peer.errors[("POST", "/iolink/v1/devices/master1port1/parameters/64/value")] = (400, '{"code":101,"message":"m"}')
    with pytest.raises(Tessaly.RequestException) as info:
        master._getTlg("/iolink/v1/devices/master1port1/parameters/64/value", None, [1])
    assert "secret" not in str(info.value) and "secret" not in repr(master)
    assert peer.requests[-1].headers.get("Authorization") == "Bearer secret-session"
    master.read(0, 64)
    assert "Authorization" not in peer.requests[-1].headers


# ------------------------------------------------------------------------ streaming, misc

def test_streaming_is_timer_read(master):
    assert master.getStreamingSpec() == (2147483647, 1, -1, 3)
    assert master.streamProcessDataStartCmd(0) == (-1, 100.0)
    assert master.streamProcessDataStartCmd(3, 33.3) == (-1, 33.2)
    assert master.streamProcessDataStartCmd(1, 3) == (-1, 3.0)
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        master.streamProcessDataStopCmd()
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        master.parseStreamProcessDataCmd(b"\x00", True)


@pytest.mark.parametrize("system, args, error, message", [
    ("Linux", (0, 100, False), Tessaly.NotSupportedError, "Hardware streaming not available: {a}"),
    ("Linux", (0, 1), Tessaly.NotSupportedError, "Hardware streaming not available: {a}"),
    ("Linux", (0, 1, True), Tessaly.DriverException, "Too low sample time (min. is 3.0 ms, hw=False): {a}"),
    ("Linux", (0, 70000), Tessaly.DriverException, "Too high sample time (max. is 60000.0 ms, hw=False): {a}"),
    ("Windows", (0, 3), Tessaly.NotSupportedError, "Hardware streaming not available: {a}"),
    ("Windows", (0, 3, True), Tessaly.DriverException, "Too low sample time (min. is 50.0 ms, hw=False): {a}"),
])
def test_sample_times_outside_the_timer_limits_are_refused(master, monkeypatch, system, args, error, message):
    import platform
    monkeypatch.setattr(platform, "system", lambda: system)
    with pytest.raises(error) as info:
        master.streamProcessDataStartCmd(*args)
    assert str(info.value) == message.format(a=master.address)


def test_the_windows_timer_samples_from_50_ms(master, monkeypatch):
    import platform
    monkeypatch.setattr(platform, "system", lambda: "Windows")
    assert master.getStreamingSpec() == (2147483647, 1, -1, 50)
    assert master.streamProcessDataStartCmd(0, 50) == (-1, 50.0)


def test_master_events_and_unsupported_hooks(master):
    assert master.isMasterEventCode(0x1800) and not master.isMasterEventCode(0x1801)
    assert master.getMasterEventName(0x1801) == ""
    assert RM.getMasterEventDef() is RM.getMasterEventDef()
    assert master._checkAndReactivateIolinkMode(0, MD.Mode.OPERATE) == 0
    with pytest.raises(NotImplementedError):
        master._getMasterCycleTime(0)
    assert RM.multiDataCapabilities() == (MD.MultiDataCapabilities.READ, MD.MultiDataCapabilities.WRITE)


def test_requests_to_one_master_from_threads(master):
    errors = []

    def work():
        try:
            for _ in range(10):
                assert master.read(0, 64) == b"\x01\x2c"
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, daemon=True) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10)
    assert errors == []


# ------------------------------------------------------------------------ broken answers

CAPS = "/iolink/v1/masters/1/capabilities"


@pytest.mark.parametrize("fault", [Fault("garbage", garbage=b"nonsense\r\n\r\n"), Fault("truncated"),
                                   Fault("reset"), Fault("eof"), Fault("silence")],
                         ids=["garbage", "truncated", "reset", "eof", "silence"])
def test_a_broken_answer_fails_its_request_and_the_next_one_succeeds(master, peer, fault):
    peer.http.fault = fault
    with pytest.raises((Tessaly.DriverException, urllib3.exceptions.HTTPError)):
        master._getTlg(CAPS, None, timeout=0.5)
    peer.http.fault = Fault()
    assert master._getTlg(CAPS, None, timeout=2)["numberOfPorts"] == 4
    assert not master.hasConnectionError()


def test_a_late_answer_within_the_time_out_is_taken(master, peer):
    peer.http.fault = Fault("late", delay=0.2)
    assert master._getTlg(CAPS, None, timeout=2)["numberOfPorts"] == 4


def test_a_silent_master_is_flagged_until_it_answers_again(master, peer):
    peer.http.fault = Fault("silence")
    with pytest.raises(urllib3.exceptions.HTTPError):
        master._getTlg(CAPS, None, timeout=0.3)
    assert master.hasConnectionError()
    peer.http.fault = Fault()
    master._getTlg(CAPS, None, timeout=2)
    assert not master.hasConnectionError()
