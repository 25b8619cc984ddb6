"""TcpMasterDriver's connection: fields and options, connect (full and check), the failures that leave
nothing held, reopening the socket, disconnect and the abstract master's reconnect, all against the
loopback fake master."""
import errno
import socket
import threading

import pytest

from peers.tcp import FakeTcpMaster, free_port
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from tcp_family import INFO, protocol

registry = fw.IoddBaseDriver.commonDrivers


def event_timers(ended=False):
    """The names of the family's running event timers; with `ended`, after waiting for them to end."""
    timers = [t for t in threading.enumerate() if t.name.startswith("EventTimer (Loop-TCP")]
    for t in timers if ended else []:
        t.join(2)
    return [t.name for t in timers if t.is_alive()]


# --------------------------------------------------------------------------------------------- fields and options


def test_a_new_master_holds_no_socket_and_the_default_tries(make_master, loop_peer):
    m = make_master()
    assert (m.sock, m.connected(), m._connected, m.port) == (None, False, False, loop_peer.port)
    assert (m._sendRetries, m._recvRetries, m.tcpTimeout) == (10, 30, 2.0)
    assert loop_peer.connections == 0 and not registry.checkActiveMasterDriver(m.address)


@pytest.mark.parametrize("options, expected", [
    ({"sendRetries": 0}, (1, 30, 2.0)),
    ({"sendRetries": "5"}, (5, 30, 2.0)),
    ({"sendRetries": 2.9, "receiveRetries": -3}, (2, 1, 2.0)),
    ({"receiveRetries": None, "sendRetries": None, "tcpTimeout": None}, (10, 30, 2.0)),
    ({"receiveRetries": 7, "tcpTimeout": 0.25}, (10, 7, 0.25)),
    # stored as given: the socket itself judges the value when it is opened
    ({"tcpTimeout": 0}, (10, 30, 0)),
    ({"tcpTimeout": -1.5}, (10, 30, -1.5)),
    ({"tcpTimeout": "2"}, (10, 30, "2")),
])
def test_options_of_the_exchange(make_master, options, expected):
    m = make_master(options=options)
    assert (m._sendRetries, m._recvRetries, m.tcpTimeout) == expected
    m.refreshOptions(None)
    assert (m._sendRetries, m._recvRetries, m.tcpTimeout) == expected


@pytest.mark.parametrize("timeout, error", [(-1.5, ValueError), ("2", TypeError)])
def test_a_time_out_the_socket_refuses_fails_the_connect_at_once(make_master, loop_peer, timeout, error):
    m = make_master(options={"tcpTimeout": timeout})
    with pytest.raises(error):
        m.connect()
    assert m.sock is None and not m.connected() and loop_peer.connections == 0


@pytest.mark.parametrize("options, error", [
    ({"sendRetries": "many"}, ValueError),
    ({"receiveRetries": [3]}, TypeError),
])
def test_option_values_that_cannot_be_used_are_refused(make_master, options, error):
    m = make_master()
    with pytest.raises(error):
        m.refreshOptions(options)
    assert (m._sendRetries, m._recvRetries, m.tcpTimeout) == (10, 30, 2.0)


def test_a_new_time_out_reopens_the_socket_under_the_masters_lock(make_master, loop_peer):
    m = make_master()
    m.refreshOptions({"tcpTimeout": 5.0})
    assert m.tcpTimeout == 5.0 and m.sock is None and loop_peer.connections == 0
    m.connect()
    first = m.sock
    seen = []
    original = m.tcpReconnect

    def reconnect():
        seen.append(m._threadLock.locked())
        original()

    m.tcpReconnect = reconnect
    m.refreshOptions({"tcpTimeout": 5.0})
    assert seen == [True] and m.sock is not first and first.fileno() == -1
    assert m.sock.gettimeout() == 5.0 and loop_peer.wait_connections(2) == 2
    assert m._tcpWriteRead(b"x") == b"re:x"


# --------------------------------------------------------------------------------------------- connect


def test_connect_reads_the_master_sets_up_ports_registers_and_starts_the_event_check(make_master, loop_peer,
                                                                                    tcp_world, quick_sleeps):
    m = make_master(options={"eventCheckPeriod": 0.1})
    m.connect(options={"opt": 1})
    assert m.connected() and m._connected and m.numPorts == 4
    assert m.calls == ["getMasterInfo", "_getNumPorts", ("_activatePorts", None, {"opt": 1})]
    assert loop_peer.requests[:2] == [b"INFO", b"PORTS"]
    assert registry.getActiveMasterDriver(m.address) is m
    assert m.stat.masterConnectDuration.count == 1
    assert event_timers() == ["EventTimer (Loop-TCP: 127.0.0.1)"]
    assert f"DEBUG: Loop-TCP: Using TCP socket {m.sock.fileno()}" in "\n".join(tcp_world)
    loop_peer.wait_requests(4)  # the timer polls over the same connection
    m.disconnect()
    assert event_timers(ended=True) == [] and m.sock is None and not registry.checkActiveMasterDriver(m.address)


def test_check_connect_only_reads_and_registers(make_master, loop_peer):
    m = make_master(options={"eventCheckPeriod": 0.2})
    m.connect(check=True)
    assert m.connected() and m._connected and registry.getActiveMasterDriver(m.address) is m
    assert m.calls == ["getMasterInfo"] and m.numPorts == 0 and m.stat is None and event_timers() == []


@pytest.mark.parametrize("numPorts, activatePorts, calls", [
    (2, True, ["getMasterInfo", ("_activatePorts", None, None)]),
    (0, False, ["getMasterInfo", "_getNumPorts"]),
    (3, False, ["getMasterInfo"]),
])
def test_port_steps_of_connect(make_master, numPorts, activatePorts, calls):
    m = make_master()
    m.numPorts = numPorts
    m.connect(activatePorts=activatePorts)
    assert m.calls == calls


def test_a_second_connect_is_refused_before_any_io(make_master, loop_peer):
    m = make_master()
    m.connect()
    sock, sent = m.sock, len(loop_peer.requests)
    with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 already connected\.$"):
        m.connect()
    assert m.sock is sock and loop_peer.connections == 1 and len(loop_peer.requests) == sent


def held_after_a_failed_connect(m, peer):
    """The state a failed connect leaves: the socket held and open, connected() true and a new connect
    refused, but the master not connected for the registry; disconnect releases the socket."""
    sock = m.sock
    assert sock is not None and sock.fileno() != -1 and m.connected() and not m._connected
    assert not registry.checkActiveMasterDriver(m.address)
    with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 already connected\.$"):
        m.connect()
    assert m.sock is sock and peer.wait_connections(1) == 1
    m.disconnect()
    assert m.sock is None and sock.fileno() == -1 and not m.connected()


def test_a_master_without_information_keeps_its_socket_until_disconnect(make_master, tcp_peer):
    info = {}
    peer = tcp_peer(lambda req: protocol(info=info)(req))
    m = make_master(peer)
    with pytest.raises(Tessaly.DriverException, match=r"^Loop-TCP master not found at 127\.0\.0\.1$"):
        m.connect()
    held_after_a_failed_connect(m, peer)
    info.update(INFO)
    m.connect()
    assert m.connected() and m._connected and registry.getActiveMasterDriver(m.address) is m


def test_a_refused_connection_raises_the_os_error_and_a_later_connect_works(make_master, tcp_world):
    port = free_port()
    peer = FakeTcpMaster(protocol(), port=port)
    peer.close()
    m = make_master(peer)
    with pytest.raises(ConnectionRefusedError):
        m.connect()
    assert (m.sock, m.connected(), m._connected) == (None, False, False)
    with FakeTcpMaster(protocol(), port=port) as again:
        m.connect()
        assert m.connected() and again.wait_connections(1) == 1
        m.disconnect()


def test_a_failure_after_registering_takes_the_registration_back(make_master, loop_peer):
    m = make_master()

    def failing(dt):
        raise RuntimeError("statistics broken")

    m._connectStat = failing
    with pytest.raises(RuntimeError, match="statistics broken"):
        m.connect()
    held_after_a_failed_connect(m, loop_peer)
    del m._connectStat
    m.connect()
    assert m.connected() and registry.getActiveMasterDriver(m.address) is m


def test_connect_without_a_caller_object_fails_and_keeps_its_socket(make_master, loop_peer, monkeypatch):
    m = make_master()
    caller = Tessaly.CommonDriverManager.iodd
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute '_logger'$"):
        m.connect()
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", caller)
    assert loop_peer.requests == []
    held_after_a_failed_connect(m, loop_peer)


# --------------------------------------------------------------------------------------------- reopening


def test_tcp_reconnect_replaces_the_socket(make_master, loop_peer):
    m = make_master()
    m.connect()
    old = m.sock
    m.tcpReconnect()
    assert m.sock is not old and old.fileno() == -1 and loop_peer.wait_connections(2) == 2
    assert m._tcpWriteRead(b"a") == b"re:a"


class BrokenPipeOnce:
    """The master's socket with one send that fails with a broken pipe; all else goes to the socket."""

    def __init__(self, sock):
        self._sock, self.broken = sock, False

    def sendall(self, data):
        if not self.broken:
            self.broken = True
            raise BrokenPipeError(32, "Broken pipe")
        return self._sock.sendall(data)

    def __getattr__(self, name):
        return getattr(self._sock, name)


def reopen_by_the_user(m):
    m.tcpReconnect()


def reopen_by_a_new_time_out(m):
    m.refreshOptions({"tcpTimeout": 1.5})


def reopen_after_a_broken_pipe(m):
    m.sock = BrokenPipeOnce(m.sock)
    m._tcpWriteRead(b"x")


def refused():
    raise ConnectionRefusedError(111, "Connection refused")


@pytest.mark.parametrize("reopen", [reopen_by_the_user, reopen_by_a_new_time_out, reopen_after_a_broken_pipe])
def test_a_failed_reopen_keeps_the_closed_socket_until_a_reopen_succeeds(make_master, loop_peer, reopen):
    m = make_master()
    m.connect()
    m._connect = refused  # the master cannot be reached for the moment
    with pytest.raises(ConnectionRefusedError):
        reopen(m)
    held = m.sock
    assert held is not None and held.fileno() == -1 and m.connected() and not m._threadLock.locked()
    assert m._connected and registry.getActiveMasterDriver(m.address) is m
    del m._connect
    # every exchange fails with the socket's error and opens no connection; connect is refused
    sent = len(loop_peer.requests)
    with pytest.raises(OSError) as info:
        m._tcpWriteRead(b"a")
    assert info.value.errno == errno.EBADF and loop_peer.connections == 1 and len(loop_peer.requests) == sent
    with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 already connected\.$"):
        m.connect()
    m.tcpReconnect()
    assert m.sock is not held and m._tcpWriteRead(b"b") == b"re:b" and loop_peer.requests[-1] == b"b"
    m.disconnect()
    assert not registry.checkActiveMasterDriver(m.address)


def test_a_lost_master_is_torn_down_by_disconnect(make_master, tcp_world):
    peer = FakeTcpMaster(protocol())
    m = make_master(peer)
    m.connect()
    peer.close()
    with pytest.raises(ConnectionRefusedError):
        m.tcpReconnect()
    m.disconnect()
    assert (m.sock, m._connected) == (None, False) and not registry.checkActiveMasterDriver(m.address)


def test_a_time_out_closes_the_held_socket_and_the_next_send_reopens_it(make_master, tcp_world):
    """A silent master costs one time-out: the failing exchange only closes its socket, which stays
    held (the master stays connected and registered), and the next send reopens it. A reopen that
    fails there reaches that caller and leaves the socket closed and held for the next send; the
    registry still finds the master connected and removes it whole."""
    port = free_port()
    peer = FakeTcpMaster(protocol(), port=port)
    m = make_master(peer, options={"tcpTimeout": 0.05})
    m.connect()
    peer.plan("silence")
    with pytest.raises(socket.timeout):
        m._tcpWriteRead(b"lost")
    held = m.sock
    assert held.fileno() == -1 and peer.connections == 1  # no reconnect inside the failing call
    assert m.connected() and m._connected and registry.getActiveMasterDriver(m.address) is m
    peer.close()
    for request in (b"a", b"b"):  # the master cannot be reached: every send tries the reopen again
        with pytest.raises(ConnectionRefusedError):
            m._tcpWriteRead(request)
        assert m.sock is held and m.connected() and m._connected
    with FakeTcpMaster(protocol(), port=port) as again:
        assert m._tcpWriteRead(b"back") == b"re:back" and again.requests == [b"back"]
        assert m.sock is not held and m.sock.gettimeout() == 0.05
        again.plan("silence")  # a time-out again, then the registry removes the master
        with pytest.raises(socket.timeout):
            m._tcpWriteRead(b"lost")
        registry.removeMasterDriver(m.address, True)
    assert (m.sock, m._connected) == (None, False)
    assert not registry.checkActiveMasterDriver(m.address) and not registry.checkMasterDriver(m.address)


def test_a_socket_a_failed_user_reopen_left_closed_is_not_reopened_by_the_next_send(make_master, loop_peer):
    m = make_master(options={"tcpTimeout": 0.05})
    m.connect()
    loop_peer.plan("silence")
    with pytest.raises(socket.timeout):
        m._tcpWriteRead(b"lost")
    m._connect = refused
    with pytest.raises(ConnectionRefusedError):
        m.tcpReconnect()
    del m._connect
    with pytest.raises(OSError) as info:
        m._tcpWriteRead(b"a")
    assert info.value.errno == errno.EBADF and loop_peer.connections == 1


def test_tcp_reconnect_of_a_master_never_connected_opens_nothing(make_master, loop_peer):
    m = make_master()
    with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 not connected\.$"):
        m.tcpReconnect()
    assert m.sock is None and loop_peer.connections == 0


def test_the_abstract_reconnect_reopens_and_rereads_the_master(make_master, loop_peer, monkeypatch):
    class Alive:
        is_alive = True

    monkeypatch.setattr(fw.icmplib, "ping", lambda *args, **kwargs: Alive())
    m = make_master()
    m.connect()
    loop_peer.drop_connections("reset")
    m.reconnect()
    assert loop_peer.wait_connections(2) == 2 and loop_peer.requests[-1] == b"INFO" and m.connected()


def test_the_abstract_reconnect_finds_the_master_on_a_host_without_icmp(make_master, loop_peer, monkeypatch):
    def ping(address, privileged=True, **kwargs):
        raise fw.icmplib.exceptions.SocketPermissionError(privileged)

    monkeypatch.setattr(fw.icmplib, "ping", ping)
    m = make_master()
    m.connect()
    loop_peer.drop_connections("reset")
    m.reconnect()
    assert loop_peer.wait_connections(2) == 2 and loop_peer.requests[-1] == b"INFO" and m.connected()


# --------------------------------------------------------------------------------------------- disconnect


def test_disconnect_of_a_disconnected_master(make_master):
    m = make_master()
    with pytest.raises(Tessaly.DriverException, match=r"^Master 127\.0\.0\.1 already disconnected\.$"):
        m.disconnect()
    assert m.disconnect(removeDriverOrigin=True) is None and m.sock is None


class Device:
    """A device driver on a port of the master, as the registry holds it."""

    _connectediodd = None

    def __init__(self, address, port):
        self.address, self.port, self.disconnects = address, port, 0

    def connected(self):
        return self.disconnects == 0

    def disconnect(self, options=None):
        self.disconnects += 1
        registry.removePort(self.address, self.port)


def test_disconnect_refuses_while_a_device_is_connected_and_changes_nothing(make_master):
    m = make_master(options={"eventCheckPeriod": 0.2})
    m.connect()
    sock = m.sock
    device = Device(m.address, 1)
    registry.addPort(m.address, 1, device)
    with pytest.raises(Tessaly.VarnixException, match=r"^Master has active connections to devices: "):
        m.disconnect()
    assert m.sock is sock and m._connected and event_timers() and registry.checkActiveMasterDriver(m.address)
    m.disconnect(force=True)
    assert device.disconnects == 1 and sock.fileno() == -1 and event_timers(ended=True) == []
    assert not registry.checkActiveMasterDriver(m.address)


@pytest.mark.parametrize("check, modes", [(False, [(None, "INACTIVE")]), (True, [])])
def test_disconnect_sets_the_port_mode_unless_checking(make_master, check, modes):
    m = make_master()
    seen = []
    m.setPortModes = lambda ports, mode: seen.append((ports, mode.name))
    m.connect()
    m.disconnect(options={"disconnectPortMode": "INACTIVE"}, check=check)
    assert seen == modes


def test_removing_a_connected_master_from_the_registry_disconnects_it(make_master, loop_base):
    m = make_master()
    m.connect()
    sock = m.sock
    registry.removeMasterDriver(m.address, True)
    assert m.sock is None and sock.fileno() == -1 and not m._connected
