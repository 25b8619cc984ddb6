"""IoddMasterDriver: the default disconnect steps, the IP reconnect and the check that ends every reconnect."""
import json
import socket
import threading

import pytest
import urllib3
from master_stubs import M, Mode, StubBase, StubMaster, register, registry, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

A = "10.0.0.1"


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


def test_disconnect_of_all_ports_waits_for_a_running_event_pass_without_the_lock(master, sleeps):
    master._eventTimerCbActive = True

    def pass_ends(n):
        # the running pass needs the master's lock to finish: it must be free while the disconnect waits
        assert not master._threadLock.locked()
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


def test_event_pass_can_take_the_lock_while_the_disconnect_waits(master, sleeps):
    # a real event pass in another thread needs the lock to finish while the disconnect waits for it
    master._eventTimerCbActive = True
    waiting, done, blocked = threading.Event(), threading.Event(), []

    def event_pass():
        waiting.wait(5)
        if master._threadLock.acquire(timeout=1):
            master._eventTimerCbActive = False
            master._threadLock.release()
        else:
            blocked.append(True)
        done.set()

    def sleep_until_the_pass_ran(n):
        waiting.set()
        done.wait(5)

    sleeps.hook = sleep_until_the_pass_ran
    seen = []
    master._stopEventTimer = lambda disconnect=False: seen.append(master._eventTimerCbActive)
    worker = threading.Thread(target=event_pass)
    worker.start()
    master._disconnectDefault(None)
    worker.join(5)
    assert blocked == [] and seen == [False] and sleeps.record == [0.5]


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
    assert any(line.endswith("WARNING: 10.0.0.1: Disconnecting while streaming active. Stopping it.")
               for line in recording_logger.lines)


def test_disconnect_of_all_ports_stops_any_stream(master, sleeps):
    master._pdTimer, master._pdPort = object(), 3
    master._disconnectDefault(None)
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


def test_failing_port_mode_write_is_logged(master, recording_logger):
    master.failModes = Tessaly.DriverException("port 2: 100% busy")
    master._disconnectDefault(2, {"disconnectPortMode": "INACTIVE"}, iodd=App(recording_logger))
    assert master.log == [("port modes", 2, Mode.INACTIVE)]
    assert recording_logger.lines[-1].endswith("INFO: port 2: 100% busy")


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
    assert info.value.message == "Master has active connections to devices: 10.0.0.1. Use force to disconnect anyway."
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
def test_master_not_registered_as_active_is_marked_disconnected(registry, force):
    m = StubMaster(A)
    m._connected = True
    m._disconnectMaster(force=force)
    assert m._connected is False
    m._connected = True
    m._disconnectMaster(force=force, checkOnly=True)  # only a check
    assert m._connected is True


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
    assert info.value.message == "Master not found: 10.0.0.1 - Balluff BNI IOL (BNI00AZ)"
    assert len(pings.calls) == 5 and sleeps.record == [0.3] * 5 and m.log == []
    assert m._masterInfo == INFO


def test_reconnect_http_master_gets_one_ping(registry, transports, pings, sleeps):
    m = reconnecting("http", transports)
    with pytest.raises(Tessaly.DriverException, match="^Master not found: 10.0.0.1"):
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


def no_icmp_for(*denied):
    """icmplib.ping on a host whose ICMP sockets of the kinds in `denied` ("unprivileged", "privileged")
    are refused, as icmplib refuses them; the allowed kind answers from `ping.answers`."""

    def ping(address, count=4, interval=1, timeout=2, id=None, source=None, family=None, privileged=True, **kw):
        ping.calls.append((address, count, timeout, privileged))
        if ("privileged" if privileged else "unprivileged") in denied:
            raise fw.icmplib.exceptions.SocketPermissionError(privileged)
        return Host(ping.answers.pop(0) if ping.answers else False)

    ping.calls, ping.answers = [], []
    return ping


# (ICMP kinds refused, privileged ping answers, master answers, kind, pings, master-information reads, sleeps)
NO_ICMP = [
    # a privileged ping where it is allowed decides as the unprivileged one would
    (["unprivileged"], [True], [INFO], "tcp", [False, True], ["tcpReconnect", "getMasterInfo"], []),
    (["unprivileged"], [False, True], [INFO], "udp", [False, True] * 2, ["getMasterInfo"], [0.3]),
    # no ping at all: the master's own answer decides
    (["unprivileged", "privileged"], [], [INFO], "tcp", [False, True], ["tcpReconnect", "getMasterInfo"], []),
    (["unprivileged", "privileged"], [], [Tessaly.CommException("RIR-IP: send timeout"), INFO], "udp",
     [False, True] * 2, ["getMasterInfo"] * 2, [0.3]),
]


@pytest.mark.parametrize("denied, privileged, answers, kind, pings, reads, slept", NO_ICMP)
def test_reconnect_on_a_host_without_unprivileged_icmp_finds_the_master_that_answers(
        registry, transports, sleeps, monkeypatch, denied, privileged, answers, kind, pings, reads, slept):
    ping = no_icmp_for(*denied)
    ping.answers = list(privileged)
    monkeypatch.setattr(fw.icmplib, "ping", ping)
    m = reconnecting(kind, transports)
    m.answers = list(answers)
    assert M.reconnect(m) is None
    assert [call[3] for call in ping.calls] == pings and all(call[1:3] == (1, 0.5) for call in ping.calls)
    assert m.log == reads and sleeps.record == slept


def test_reconnect_without_any_icmp_reports_a_silent_master_as_not_found(registry, transports, sleeps,
                                                                          monkeypatch):
    monkeypatch.setattr(fw.icmplib, "ping", no_icmp_for("unprivileged", "privileged"))
    m = reconnecting("udp", transports, info=Tessaly.CommException("RIR-IP: send timeout"))
    with pytest.raises(Tessaly.DriverException, match="^Master not found: 10.0.0.1"):
        M.reconnect(m)
    assert m.log == ["getMasterInfo"] * 5 and sleeps.record == [0.3] * 5


@pytest.mark.parametrize("field, value", [
    ("Vendor Name", "ifm"), ("Product Code", "AL1350"), ("Serial Number", "4711"),
    ("MAC Address", "00:02:01:11:22:33"),
])
def test_reconnect_refuses_a_different_master_at_the_address(registry, transports, pings, sleeps,
                                                              field, value):
    m = reconnecting("tcp", transports, info=dict(INFO, **{field: value}))
    pings.answers = [True]
    with pytest.raises(Tessaly.DriverException) as info:
        M.reconnect(m)
    assert info.value.message.startswith("Different master found at 10.0.0.1: ")
    assert m._masterInfo == INFO  # the identity of the master connected before stays


def test_reconnect_accepts_the_same_master_reporting_differently(registry, transports, pings, sleeps):
    # unknown fields are not compared; MAC addresses are compared by their digits
    same = {"Vendor Name": "Balluff", "Serial Number": "0815", "Mac Address": "00-19-31-aa-bb-cc", "Uptime": 5}
    m = reconnecting("tcp", transports, info=same)
    pings.answers = [True]
    M.reconnect(m)
    assert m._masterInfo is same


def test_reconnect_compares_with_the_known_info_even_when_refreshed_in_place(registry, transports,
                                                                             pings, sleeps):
    m = reconnecting("tcp", transports)
    other = dict(INFO, **{"Serial Number": "9999"})

    def getMasterInfo():
        m._masterInfo.update(other)
        return dict(other)

    m.getMasterInfo = getMasterInfo
    pings.answers = [True]
    with pytest.raises(Tessaly.DriverException, match="Serial Number 9999 instead of 0815"):
        M.reconnect(m)


@pytest.mark.parametrize("known, mac, info, ok", [
    (None, None, {"Serial Number": "1"}, True),
    ({}, None, {"Serial Number": "1"}, True),
    (None, "00:19:31:aa:bb:cc", {"MAC Address": "00:19:31:AA:BB:CC"}, True),
    (None, "00:19:31:aa:bb:cc", {"MAC Address": "00:19:31:aa:bb:cd"}, False),
    ({"Serial Number": "1"}, None, {"Serial Number": 1}, True),
    ({"Serial Number": "1"}, None, {"Serial Number": ""}, True),
])
def test_reconnect_check_of_an_answer(stub, known, mac, info, ok):
    stub._masterInfo, stub.mac = known, mac
    if ok:
        assert stub._reconnectCheck(info) is None
    else:
        with pytest.raises(Tessaly.DriverException, match="^Different master found at 10.0.0.1: MAC address"):
            stub._reconnectCheck(info)


@pytest.mark.parametrize("known, message", [
    (None, "Master not found: 10.0.0.1"),
    ({}, "Master not found: 10.0.0.1"),
    ({"Vendor Name": "ifm", "Product Name": "AL1350", "Product Code": ""}, "Master not found: 10.0.0.1 - ifm AL1350"),
    ({"Product Code": "X"}, "Master not found: 10.0.0.1 - None None (X)"),
])
@pytest.mark.parametrize("answer", [None, {}])
def test_reconnect_check_without_answer(stub, known, message, answer):
    stub._masterInfo = known
    with pytest.raises(Tessaly.DriverException) as info:
        stub._reconnectCheck(answer)
    assert info.value.message == message


def test_keep_alive_hook_does_nothing(stub):
    assert stub._checkRefreshConnection() is None
