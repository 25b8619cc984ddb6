"""IoddMasterDriver: the default disconnect steps, the IP reconnect and the check that ends every reconnect."""
import ipaddress
import json
import socket
import threading

import pytest
import urllib3
from master_stubs import M, Mode, StubBase, StubMaster, register, registry, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

A = "127.0.0.1"


@pytest.fixture
def sleeps(monkeypatch):
    """time.sleep replaced by a recorder; `sleeps.hook` runs on every call."""
    record = []

    def fake(secs):
        record.append(secs)
        if fake.hook:
            fake.hook(len(record))

    fake.hook = None
    fake.record = record
    monkeypatch.setattr("time.sleep", fake)
    return fake


class Disconnecting(StubMaster):
    """Records the event-timer stop (and whether the lock is held then), stream stops and port-mode writes."""

    def __init__(self):
        super().__init__(A, numPorts=4)
        self.log = []

    def _stopEventTimer(self, disconnect=False):
        self.log.append(("stop events", disconnect, self._threadLock.locked()))

    def streamProcessDataStop(self, port=None, maxNumber=0, maxDurationSecs=0):
        self.log.append(("stop stream", port))

    def setPortModes(self, ports, pinCQ=None, *args, **kwargs):
        self.log.append(("port modes", ports, pinCQ))
        if getattr(self, "failModes", None):
            raise self.failModes


@pytest.fixture
def master(registry):
    return Disconnecting()


class App:
    def __init__(self, logger):
        self._logger = logger


def test_disconnect_of_all_ports_waits_for_a_running_event_pass_under_the_lock(master, sleeps):
    master._eventTimerCbActive = True

    def pass_ends(n):
        assert master._threadLock.locked()
        if n == 3:
            master._eventTimerCbActive = False

    sleeps.hook = pass_ends
    master._disconnectDefault(None)
    assert sleeps.record == [0.5] * 3
    assert master.log == [("stop events", True, True)]
    assert not master._threadLock.locked()


def test_disconnect_stops_event_checking_after_seven_waits(master, sleeps):
    master._eventTimerCbActive = True
    master._disconnectDefault(None)
    assert sleeps.record == [0.5] * 7 and master.log == [("stop events", True, True)]


def test_event_pass_that_needs_the_lock_cannot_end_the_wait_which_stops_after_three_and_a_half_seconds(
        master, sleeps):
    # a pass of the event timer in another thread clears its flag under the master's lock: it is held
    # for the whole wait, so the disconnect waits its seven rounds and stops the timer anyway
    master._eventTimerCbActive = True
    attempts = []

    def event_pass_tries(n):
        ended = threading.Event()

        def try_to_end():
            if master._threadLock.acquire(blocking=False):
                master._eventTimerCbActive = False
                master._threadLock.release()
            attempts.append(n)
            ended.set()

        threading.Thread(target=try_to_end).start()
        ended.wait(5)

    sleeps.hook = event_pass_tries
    master._disconnectDefault(None)
    assert attempts == list(range(1, 8)) and sleeps.record == [0.5] * 7
    assert master.log == [("stop events", True, True)] and master._eventTimerCbActive is True


def test_disconnect_releases_the_lock_when_stopping_fails(master):
    def fail(disconnect=False):
        raise Tessaly.DriverException("Application error. Please send report to support team.")

    master._stopEventTimer = fail
    with pytest.raises(Tessaly.DriverException):
        master._disconnectDefault(None)
    assert not master._threadLock.locked()


def test_disconnect_of_one_port_stops_its_stream_but_not_event_checking(master, recording_logger):
    master._pdTimer, master._pdPort = object(), 2
    master._disconnectDefault(1, iodd=App(recording_logger))
    assert master.log == []
    master._disconnectDefault(2, iodd=App(recording_logger))
    assert master.log == [("stop stream", 2)]
    assert any(line.endswith("WARNING: 127.0.0.1: Disconnecting while streaming active. Stopping it.")
               for line in recording_logger.lines)


def test_disconnect_of_all_ports_stops_any_stream(master, sleeps, recording_logger):
    master._pdTimer, master._pdPort = object(), 3
    master._disconnectDefault(None, iodd=App(recording_logger))
    assert master.log == [("stop events", True, True), ("stop stream", None)]


@pytest.mark.parametrize("options, check, defMode, expected", [
    ({"disconnectPortMode": "operate"}, False, None, Mode.OPERATE),
    ({"disconnectPortMode": "OpErAtE"}, False, None, Mode.OPERATE),
    ({"disconnectPortMode": Mode.OPERATE}, False, None, Mode.OPERATE),
    ({"timeout": 1}, False, Mode.INACTIVE, Mode.INACTIVE),
    ({"timeout": 1}, False, None, None),
    ({"disconnectPortMode": None}, False, Mode.INACTIVE, None),
    ({"disconnectPortMode": "operate"}, True, None, None),
    ({}, False, Mode.INACTIVE, None),
    (None, False, Mode.INACTIVE, None),
])
def test_disconnect_port_mode(master, options, check, defMode, expected):
    master._disconnectDefault([1, 2], options, check, defMode=defMode)
    assert master.log == ([("port modes", [1, 2], expected)] if expected is not None else [])


def test_unknown_disconnect_port_mode_is_logged_and_the_disconnect_completes(master, caller, recording_logger):
    caller._logger = recording_logger  # the application registered as the drivers' caller
    assert master._disconnectDefault(1, {"disconnectPortMode": "parked"}) is None
    assert master.log == []
    assert recording_logger.lines[-1].endswith("INFO: Mode 'parked' not defined")


def test_without_a_caller_object_the_disconnect_fails_with_the_interpreters_error(master, monkeypatch):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    master._pdTimer, master._pdPort = object(), 2
    with pytest.raises(AttributeError, match="_logger"):
        master._disconnectDefault(2, {"disconnectPortMode": "INACTIVE"})
    assert master.log == []  # the warning comes before the stream stop
    master._pdTimer = None
    master.failModes = Tessaly.DriverException("port 2: busy")
    with pytest.raises(AttributeError, match="_logger"):
        master._disconnectDefault(2, {"disconnectPortMode": "INACTIVE"})


@pytest.mark.parametrize("text, line", [
    ("port 2: 100%% busy", "port 2: 100% busy"),  # the text alone is the message
    ("port 2: 100% busy", "port 2: 100% busy"),  # a text the logger cannot format is logged as it stands
])
def test_a_port_mode_failure_is_logged_as_the_message_itself(master, recording_logger, text, line):
    master.failModes = Tessaly.DriverException(text)
    assert master._disconnectDefault(2, {"disconnectPortMode": "INACTIVE"}, iodd=App(recording_logger)) is None
    assert recording_logger.lines[-1].endswith("INFO: " + line)


# ---------------------------------------------------------------------------------------------
# _disconnectMaster


class PortDriver:
    """A device driver on a port: its disconnect removes its port from the registry."""

    def __init__(self, reg, master, port, log, app=True, staysConnected=False):
        self.reg, self.master, self.port, self.log = reg, master, port, log
        self._connected = True
        self.staysConnected = staysConnected
        self._connectediodd = self.App(self) if app else None
        reg.addPort(master.address, port, self)

    class App:
        def __init__(self, drv):
            self.drv = drv

        def disconnect(self):
            self.drv.log.append(("app disconnect", self.drv.port))
            if not self.drv.staysConnected:
                self.drv._drop()

    def _drop(self):
        self._connected = False
        self.reg.removePort(self.master.address, self.port, force=None)

    def connected(self):
        return self._connected

    def disconnect(self, options=None):
        self.log.append(("port disconnect", self.port, options))
        self._drop()


@pytest.fixture
def active(registry):
    m = StubMaster(A, numPorts=4)
    register(registry, m, active=True)
    m._connected = True
    m.log = []
    return m


def test_disconnect_master_without_devices(active, registry):
    active._disconnectMaster()
    assert active._connected is False and not registry.checkActiveMasterDriver(A)


@pytest.mark.parametrize("checkOnly", [False, True])
def test_disconnect_master_refuses_while_devices_are_connected(active, registry, checkOnly):
    PortDriver(registry, active, 1, active.log)
    with pytest.raises(Tessaly.VarnixException) as info:
        active._disconnectMaster(checkOnly=checkOnly)
    assert info.value.message == "Master has active connections to devices: 127.0.0.1. Use force to disconnect anyway."
    assert active._connected is True and registry.checkActiveMasterDriver(A) and active.log == []


def test_check_only_with_force_changes_nothing(active, registry):
    PortDriver(registry, active, 1, active.log)
    active._disconnectMaster(force=True, checkOnly=True)
    assert active._connected is True and registry.checkActiveMasterDriver(A) and active.log == []
    assert list(registry.getPorts(A)) == [1]


def test_forced_disconnect_disconnects_the_devices_first(active, registry):
    PortDriver(registry, active, 2, active.log)
    PortDriver(registry, active, 0, active.log, staysConnected=True)
    PortDriver(registry, active, 3, active.log, app=False)
    active._disconnectMaster({"o": 1}, force=True)
    assert active.log == [("app disconnect", 2), ("app disconnect", 0), ("port disconnect", 0, {"o": 1}),
                          ("port disconnect", 3, {"o": 1})]
    assert active._connected is False and not registry.checkActiveMasterDriver(A)


def test_driver_removed_by_the_registry_is_not_removed_again(active, registry):
    active._disconnectMaster(removeDriverOrigin=True)
    assert active._connected is False and registry.checkActiveMasterDriver(A)


@pytest.mark.parametrize("force", [False, True])
@pytest.mark.parametrize("checkOnly", [False, True])
def test_master_not_registered_as_active_is_left_as_it_is(registry, force, checkOnly):
    m = StubMaster(A)
    m._connected = True
    assert m._disconnectMaster(force=force, checkOnly=checkOnly) is None
    assert m._connected is True and not registry.checkActiveMasterDriver(A)


def test_registry_drops_an_active_master_through_its_disconnect(active, registry):
    # the registry calls disconnect(None, force, removeDriverOrigin=True) of a master still connected
    calls = []

    def disconnect(options=None, force=False, removeDriverOrigin=False, check=False):
        calls.append((options, force, removeDriverOrigin))
        M._disconnectMaster(active, options, force, removeDriverOrigin)

    active.disconnect = disconnect
    registry.removeActiveMasterDriver(A, True)
    assert calls == [(None, True, True)] and active._connected is False


# ---------------------------------------------------------------------------------------------
# Reconnect


@pytest.fixture
def transports():
    """The TCP master class and the UDP base-driver class that decide the number of attempts."""
    return fw.TcpMasterDriver, fw.UdpBaseDriver


class Host:
    def __init__(self, alive):
        self.is_alive = alive


@pytest.fixture
def pings(monkeypatch):
    """icmplib.ping scripted by `pings.answers` (True, False or an exception per call), recorded in `pings.calls`."""

    def ping(address, count=4, interval=1, timeout=2, id=None, source=None, family=None, privileged=True, **kw):
        ping.calls.append((address, count, timeout, privileged))
        answer = ping.answers.pop(0) if ping.answers else False
        if isinstance(answer, BaseException):
            raise answer
        return Host(answer)

    ping.calls, ping.answers = [], []
    monkeypatch.setattr(fw.icmplib, "ping", ping)
    return ping


INFO = {"Vendor Name": "Balluff", "Product Name": "BNI IOL", "Product Code": "BNI00AZ", "Serial Number": "0815",
        "MAC Address": "00:19:31:AA:BB:CC"}


def reconnecting(kind, transports, info=INFO):
    """A master of the given kind whose getMasterInfo answers `info` (or raises it)."""
    tcp, udp = transports

    class Base(StubBase, *((udp,) if kind == "udp" else ())):
        _active = False

        def __del__(self):
            pass

    bases = (StubMaster, tcp) if kind == "tcp" else (StubMaster,)
    cls = type("Reconnecting", bases, {})
    m = object.__new__(cls)
    M.__init__(m, Base(), A)
    m._masterInfo = dict(INFO)
    m.log = []
    m.answers = [info]

    def getMasterInfo():
        m.log.append("getMasterInfo")
        answer = m.answers.pop(0) if len(m.answers) > 1 else m.answers[0]
        if isinstance(answer, BaseException):
            raise answer
        m._masterInfo = answer  # concrete masters refresh their cache
        return answer

    m.getMasterInfo = getMasterInfo
    m.tcpReconnect = lambda: m.log.append("tcpReconnect")
    return m


def test_reconnect_tcp_master_that_answers_at_once(registry, transports, pings, sleeps):
    m = reconnecting("tcp", transports)
    pings.answers = [True]
    assert M.reconnect(m, {"ignored": 1}) is None
    assert pings.calls == [(A, 1, 0.5, False)]
    assert m.log == ["tcpReconnect", "getMasterInfo"] and sleeps.record == []


def test_reconnect_udp_master_that_never_answers(registry, transports, pings, sleeps):
    m = reconnecting("udp", transports)
    with pytest.raises(Tessaly.DriverException) as info:
        M.reconnect(m)
    assert info.value.message == "Master not found: 127.0.0.1 - Balluff BNI IOL (BNI00AZ)"
    assert len(pings.calls) == 5 and sleeps.record == [0.3] * 5 and m.log == []
    assert m._masterInfo == INFO


def test_reconnect_http_master_gets_one_ping(registry, transports, pings, sleeps):
    m = reconnecting("http", transports)
    with pytest.raises(Tessaly.DriverException, match="^Master not found: 127.0.0.1"):
        M.reconnect(m)
    assert len(pings.calls) == 1 and sleeps.record == [0.3]


def test_reconnect_answers_after_silence_and_comm_errors(registry, transports, pings, sleeps):
    m = reconnecting("udp", transports)
    m.answers = [Tessaly.CommException("RIR-IP: send timeout"), INFO]
    pings.answers = [False, True, True]
    M.reconnect(m)
    assert len(pings.calls) == 3 and sleeps.record == [0.3, 0.3] and m.log == ["getMasterInfo"] * 2


@pytest.mark.parametrize("error", [
    socket.timeout("timed out"), TimeoutError(), OSError("unreachable"), socket.gaierror("no name"),
    urllib3.exceptions.ConnectTimeoutError(), urllib3.exceptions.LocationValueError("bad"),
    json.decoder.JSONDecodeError("bad", "x", 0),
])
def test_reconnect_gives_up_at_the_third_transport_error(registry, transports, pings, sleeps, error):
    m = reconnecting("tcp", transports, info=error)
    pings.answers = [True] * 5
    with pytest.raises(Tessaly.DriverException, match="^Master not found: "):
        M.reconnect(m)
    assert len(pings.calls) == 3 and sleeps.record == []


def test_reconnect_passes_other_errors(registry, transports, pings, sleeps):
    m = reconnecting("tcp", transports, info=KeyError("Serial Number"))
    pings.answers = [True]
    with pytest.raises(KeyError):
        M.reconnect(m)
    pings.answers = [PermissionError("ping refused"), True]  # an OSError: a transport error, tried again
    m.answers = [INFO]
    M.reconnect(m)
    assert len(pings.calls) == 3 and sleeps.record == []


def no_unprivileged_icmp(ping_calls):
    """icmplib.ping on a host that refuses ICMP sockets to unprivileged users, as icmplib refuses them."""

    def ping(address, count=4, interval=1, timeout=2, id=None, source=None, family=None, privileged=True, **kw):
        ping_calls.append((address, count, timeout, privileged))
        if not privileged:
            raise fw.icmplib.exceptions.SocketPermissionError(privileged)
        return Host(True)  # a privileged ping would answer: it must not be tried

    return ping


# (master answers, kind, pings, master-information reads, sleeps)
NO_ICMP = [
    ([INFO], "tcp", 1, ["tcpReconnect", "getMasterInfo"], []),
    ([Tessaly.CommException("RIR-IP: send timeout"), INFO], "udp", 2, ["getMasterInfo"] * 2, [0.3]),
]


@pytest.mark.parametrize("answers, kind, pings, reads, slept", NO_ICMP)
def test_reconnect_on_a_host_without_unprivileged_icmp_lets_the_master_answer(
        registry, transports, sleeps, monkeypatch, answers, kind, pings, reads, slept):
    """Where the host refuses unprivileged ICMP, the ping cannot tell, and the master's own answer
    decides: with the ping's permission error every reconnect of that host would fail."""
    calls = []
    monkeypatch.setattr(fw.icmplib, "ping", no_unprivileged_icmp(calls))
    m = reconnecting(kind, transports)
    m.answers = list(answers)
    assert M.reconnect(m) is None
    assert calls == [(A, 1, 0.5, False)] * pings
    assert m.log == reads and sleeps.record == slept


def test_reconnect_without_unprivileged_icmp_reports_a_silent_master_as_not_found(registry, transports, sleeps,
                                                                                   monkeypatch):
    calls = []
    monkeypatch.setattr(fw.icmplib, "ping", no_unprivileged_icmp(calls))
    m = reconnecting("udp", transports, info=Tessaly.CommException("RIR-IP: send timeout"))
    with pytest.raises(Tessaly.DriverException, match="^Master not found: 127.0.0.1"):
        M.reconnect(m)
    assert m.log == ["getMasterInfo"] * 5 and sleeps.record == [0.3] * 5
    assert {call[3] for call in calls} == {False}


def ping_like_icmplib(ping_calls):
    """icmplib.ping that, like icmplib, gets no answer for a text that is no host (an address with a port)."""

    def ping(address, count=4, interval=1, timeout=2, id=None, source=None, family=None, privileged=True, **kw):
        ping_calls.append(address)
        try:
            ipaddress.ip_address(address)
        except ValueError:
            return Host(address == "localhost")
        return Host(True)

    return ping


@pytest.mark.parametrize("address, host", [
    ("127.0.0.1:33255", "127.0.0.1"),
    ("[::1]:8080", "::1"),
    ("localhost:80", "localhost"),
    ("127.0.0.1", "127.0.0.1"),
    ("::1", "::1"),
])
def test_reconnect_pings_the_host_of_an_address_with_a_port(registry, transports, sleeps, monkeypatch,
                                                            address, host):
    """An HTTP master reached at host:port answers while the text with the port can never be pinged:
    the ping goes to the host, or every reconnect of such a master reports it not found."""
    calls = []
    monkeypatch.setattr(fw.icmplib, "ping", ping_like_icmplib(calls))
    m = reconnecting("http", transports)
    m.address = address
    assert M.reconnect(m) is None
    assert calls == [host] and m.log == ["getMasterInfo"] and sleeps.record == []


@pytest.mark.parametrize("field, value", [
    ("Vendor Name", "ifm"), ("Product Code", "AL1350"), ("Serial Number", "4711"),
    ("MAC Address", "00:02:01:11:22:33"),
])
def test_reconnect_takes_a_master_that_answers_with_another_identity(registry, transports, pings, sleeps,
                                                                    field, value):
    answer = dict(INFO, **{field: value})
    m = reconnecting("tcp", transports, info=answer)
    m.mac = "00:19:31:aa:bb:cc"
    pings.answers = [True]
    assert M.reconnect(m) is None
    assert m._masterInfo is answer and m.log == ["tcpReconnect", "getMasterInfo"]


@pytest.mark.parametrize("known, mac", [(None, None), (INFO, "00:19:31:aa:bb:cc"), ({}, "00:02:01:11:22:33")])
def test_reconnect_check_of_an_answer_compares_nothing(stub, known, mac):
    stub._masterInfo, stub.mac = known, mac
    assert stub._reconnectCheck({"MAC Address": "00:02:01:99:99:99", "Vendor Name": "other"}) is None
    assert stub._masterInfo is known


@pytest.mark.parametrize("known, message", [
    (None, "Master not found: 127.0.0.1"),
    ({}, "Master not found: 127.0.0.1"),
    ({"Vendor Name": "ifm", "Product Name": "AL1350", "Product Code": ""}, "Master not found: 127.0.0.1 - ifm AL1350"),
    ({"Product Code": "X"}, "Master not found: 127.0.0.1 - None None (X)"),
])
@pytest.mark.parametrize("answer", [None, {}])
def test_reconnect_check_without_answer(stub, known, message, answer):
    stub._masterInfo = known
    with pytest.raises(Tessaly.DriverException) as info:
        stub._reconnectCheck(answer)
    assert info.value.message == message


def test_keep_alive_hook_of_the_abstract_master_leaves_the_master_as_it_was(stub):
    """A stream start calls the hook on every master: the abstract one refreshes nothing."""
    before = dict(vars(stub))
    assert stub._checkRefreshConnection() is None
    assert vars(stub).keys() == before.keys() and all(vars(stub)[k] is v for k, v in before.items())


@pytest.fixture
def rest_master(caller):
    """A connected REST master whose address carries the port of its fake peer ("127.0.0.1:<port>")."""
    from peers.rest import Device, Port, RestMaster

    from quorvel.base import _Corvane

    peer = RestMaster(ports=4)
    peer.ports[0] = Port("IOLINK_AUTOSTART", device=Device())
    base = _Corvane.RestIpBaseDriver()
    try:
        master = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
        yield master, peer
        if master.connected():
            master.disconnect(None, True)
    finally:
        base.close()
        peer.close()


def test_reconnect_of_a_rest_master_at_host_and_port_finds_it(rest_master):
    """The real ping of this host (unprivileged, or refused to this user) and the master's answer: a
    master that answers at "127.0.0.1:<port>" is found again."""
    master, peer = rest_master
    assert ":" in master.address
    asked = len(peer.requests)
    assert master.reconnect() is None
    assert len(peer.requests) > asked  # the master's information was read again
