"""TcpListenerBaseDriver: listeners started with the first subscription of a local address and stopped
with the last one by the stop byte sent to their own address, shared listeners, bind failures, ended listener threads, and the callback
address; masters are played by the loopback TCP client."""
import socket
import threading
import time
import types

import pytest

from peers.tcp import TcpClient, free_port
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until


class Listeners(fw.TcpListenerBaseDriver):
    """A base driver that keeps the caller's containers the way the ifm driver does."""

    @staticmethod
    def driverName():
        return "Loop-IP"

    def __init__(self):
        self._active = False  # a family's constructor's first step
        fw.TcpListenerBaseDriver.__init__(self)
        self.threads, self.ports, self.subscribed, self.dtMs = {}, {}, {}, {}

    def start(self, netAddr, portAdr, listener, address="127.0.0.9", port=1, **kwargs):
        kwargs.setdefault("subscribedPorts", self.subscribed)
        before = self.threads.get(netAddr)
        self._startListener(address, port, netAddr, "event", self.threads, portAdr, self.ports,
                            listener=listener, **kwargs)
        thread = self.threads.get(netAddr)
        if isinstance(listener, Listener) and thread is not None and thread is not before:
            # A stop before the listener's own listen call waits out its whole join time: only the
            # test of a late listener is about that.
            wait_until(lambda: listener.listening.is_set() or not thread.is_alive(),
                       what="the listener to listen or end")

    def stop(self, netAddr, portAdr, address="127.0.0.9", port=1, **kwargs):
        kwargs.setdefault("subscribedPorts", self.subscribed)
        self._stopListener(address, port, netAddr, "event", self.threads, portAdr, self.ports, **kwargs)


class Listener:
    """A listener function: takes connections and keeps what they bring and where from; returns on a
    line ";" from its own address (the stop), or when its socket is shut down (its accept fails)."""

    def __init__(self):
        self.received, self.peers, self.accepted, self.calls = [], [], 0, []
        self.listening = threading.Event()

    def __call__(self, netAddr, sock):
        self.calls.append((netAddr, threading.current_thread().daemon))
        sock.listen(20)
        self.listening.set()
        try:
            while True:
                try:
                    conn, peer = sock.accept()
                except OSError:
                    return
                self.accepted += 1
                with conn:
                    conn.settimeout(2)
                    try:
                        got = conn.recv(100)
                    except OSError:
                        continue
                    self.received.append(got)
                    self.peers.append(peer[0])
                    if peer[0] == netAddr[0] and b";" in got.split(b"\r\n"):
                        return
        finally:
            sock.close()


@pytest.fixture
def drv(caller, recording_logger):
    """The driver, the caller's recording logger registered; no listener is left running after the test."""
    caller._logger = recording_logger
    d = Listeners()
    d.log = recording_logger.lines
    yield d
    for netAddr, thread in list(d.threads.items()):
        if thread.is_alive():
            try:
                with socket.create_connection(netAddr, timeout=2) as stop:
                    stop.sendall(b";")
                    thread.join(5)
            except OSError:
                pass
        thread.join(5)


@pytest.fixture
def here():
    return ("127.0.0.1", free_port())


@pytest.fixture
def pauses(monkeypatch):
    asked = []
    monkeypatch.setattr(time, "sleep", asked.append)
    return asked


def test_the_constructor_sets_nothing():
    d = object.__new__(fw.TcpListenerBaseDriver)
    assert fw.TcpListenerBaseDriver.__init__(d, None, {"a": 1}, 1, timeout=2.0) is None
    assert not hasattr(d, "__dict__") or vars(d) == {}
    d._active = False  # as a family's constructor leaves it before its transport is open: dropping it reads it


def test_the_first_subscription_starts_a_listener_that_masters_reach(drv, here):
    listener = Listener()
    drv.start(here, ("127.0.0.9", 1), listener, dtMs=100, dtMsAdr="127.0.0.9", listenerDtMs=drv.dtMs)
    thread = drv.threads[here]
    assert thread.is_alive() and thread.daemon and drv.ports == {here: [("127.0.0.9", 1)]}
    assert drv.subscribed == {"127.0.0.9": [1]} and drv.dtMs == {"127.0.0.9": 100}
    with TcpClient(here) as master:
        master.send(b"event data")
    wait_until(lambda: listener.received == [b"event data"], what="the event data at the listener")
    assert listener.calls == [(here, True)]
    log = "\n".join(drv.log)
    assert f"DEBUG: Loop-IP starting event listener at 127.0.0.1:{here[1]}" in log
    assert "DEBUG: Loop-IP: Using TCP socket " in log


def test_more_subscriptions_share_the_running_listener(drv, here):
    listener = Listener()
    drv.start(here, ("127.0.0.9", 1), listener)
    thread = drv.threads[here]
    drv.start(here, ("127.0.0.9", 2), listener, port=2)
    drv.start(here, ("127.0.0.8", 1), listener, address="127.0.0.8")
    assert drv.threads == {here: thread} and len(listener.calls) == 1
    assert drv.ports[here] == [("127.0.0.9", 1), ("127.0.0.9", 2), ("127.0.0.8", 1)]
    assert drv.subscribed == {"127.0.0.9": [1, 2], "127.0.0.8": [1]}


def test_a_subscription_listed_on_a_running_unshared_listener_is_refused_and_changes_nothing(drv, here):
    drv.start(here, ("127.0.0.9", 1), Listener(), listenerDtMs=drv.dtMs, dtMsAdr="a", dtMs=1)
    before = (dict(drv.threads), {k: list(v) for k, v in drv.ports.items()}, dict(drv.subscribed), dict(drv.dtMs))
    message = f"event listener already active for 127.0.0.9 port 1: 127.0.0.1:{here[1]}"
    with pytest.raises(Tessaly.DriverException, match="^" + message.replace(".", r"\.") + "$"):
        drv.start(here, ("127.0.0.9", 1), Listener(), listenerDtMs=drv.dtMs, dtMsAdr="a", dtMs=2)
    assert (drv.threads, drv.ports, drv.subscribed, drv.dtMs) == before


def test_a_shared_listener_lists_a_subscription_twice_and_stops_with_the_second_stop(drv, here):
    listener = Listener()
    drv.start(here, ("127.0.0.9", 1), listener, shared=True)
    drv.start(here, ("127.0.0.9", 1), listener, shared=True)
    assert drv.ports[here] == [("127.0.0.9", 1)] * 2 and len(listener.calls) == 1
    drv.stop(here, ("127.0.0.9", 1), shared=[drv.ports])
    assert drv.threads[here].is_alive()
    drv.stop(here, ("127.0.0.9", 1), shared=[drv.ports])
    assert drv.threads == {} and drv.ports == {here: []}


def test_without_records_start_and_stop_leave_them_alone(drv, here):
    drv.start(here, ("127.0.0.9", 1), Listener(), subscribedPorts=None)
    drv.stop(here, ("127.0.0.9", 1), subscribedPorts=None)
    assert drv.subscribed == {} and drv.dtMs == {} and drv.threads == {}


# --------------------------------------------------------------------------------------------- stopping


def test_the_last_stop_sends_the_stop_byte_from_the_listeners_own_address(drv, here):
    listener = Listener()
    drv.start(here, ("127.0.0.9", 1), listener, listenerDtMs=drv.dtMs, dtMsAdr="127.0.0.9", dtMs=100)
    thread = drv.threads[here]
    drv.stop(here, ("127.0.0.9", 1), dtMsAdr="127.0.0.9", listenerDtMs=drv.dtMs)
    assert not thread.is_alive() and listener.received == [b";"] and listener.peers == [here[0]]
    assert drv.threads == {} and drv.ports == {here: []} and drv.subscribed == {"127.0.0.9": []} and drv.dtMs == {}
    assert f"DEBUG: Loop-IP stopping event listener at 127.0.0.1:{here[1]}" in "\n".join(drv.log)
    with pytest.raises(ConnectionRefusedError):
        TcpClient(here)


def test_a_stop_right_after_the_start_reaches_a_listener_that_listens_late(drv, here, monkeypatch):
    """The listener makes its socket listen itself: a stop before that is refused, and its next connect
    attempt, after a pause, reaches the listener."""
    listener, go = Listener(), threading.Event()

    def late(netAddr, sock):
        assert go.wait(5)  # comes to its own listen call after the stop began
        listener(netAddr, sock)

    pauses = []

    def pause(seconds):
        pauses.append(seconds)
        go.set()
        assert listener.listening.wait(5)

    drv.start(here, ("127.0.0.9", 1), late)
    thread = drv.threads[here]
    monkeypatch.setattr(time, "sleep", pause)
    drv.stop(here, ("127.0.0.9", 1))
    assert pauses == [1.0] and not thread.is_alive() and drv.threads == {} and listener.received == [b";"]
    assert not [line for line in drv.log if "ERROR" in line]


def test_a_listener_that_cannot_be_reached_is_reported_and_kept(drv, here, pauses):
    release, closed = threading.Event(), threading.Event()

    def deaf(netAddr, sock):
        sock.close()  # connections to it are refused
        closed.set()
        release.wait(20)

    drv.start(here, ("127.0.0.9", 1), deaf, listenerDtMs=drv.dtMs, dtMsAdr="a", dtMs=1)
    thread = drv.threads[here]
    assert closed.wait(5)
    try:
        drv.stop(here, ("127.0.0.9", 1), dtMsAdr="a", listenerDtMs=drv.dtMs)
        assert pauses == [1.0] * 4 and drv.threads[here] is thread and drv.dtMs == {"a": 1}
        assert f"ERROR: Loop-IP failed to stop event listener: connect to 127.0.0.1:{here[1]}" in drv.log[-1]
    finally:
        release.set()
    thread.join(5)


def test_the_listener_gets_a_bound_socket_that_it_makes_listen_itself(drv, here):
    handed = []

    def look(netAddr, sock):
        handed.append((sock.getsockname(), sock.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR),
                       sock.getsockopt(socket.SOL_SOCKET, socket.SO_ACCEPTCONN)))
        sock.close()

    drv.start(here, ("127.0.0.9", 1), look)
    drv.threads[here].join(5)
    assert handed == [(here, 1, 0)]


def test_a_listener_left_running_does_not_keep_the_interpreter_alive(pyrun):
    """Listener threads are daemon threads: a script that ends without stopping its listener ends. A
    listener thread of the thread library's default kind held the interpreter at its exit for good."""
    code = """
import socket, threading
from quorvel.base import _CorvaneBase as fw
from quorvel.varnix import DEMO_IODD, Varnix

class Listeners(fw.TcpListenerBaseDriver):
    @staticmethod
    def driverName():
        return "Loop-IP"

def serve(netAddr, sock):
    sock.listen(5)
    listening.set()
    while True:
        sock.accept()[0].close()

Varnix(DEMO_IODD).register()
listening = threading.Event()
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
here = probe.getsockname()
probe.close()
Listeners()._startListener("127.0.0.9", 1, here, "event", {}, ("127.0.0.9", 1), {}, None, serve)
assert listening.wait(5)
print("left running")
"""
    done = pyrun(code, timeout=30)
    assert done.stdout.strip() == "left running"


def test_a_stop_keeps_the_listener_while_another_kind_still_uses_it(drv, here):
    timers = {}
    drv.start(here, ("127.0.0.9", 1), Listener(), shared=True)
    drv._startListener("127.0.0.9", 7, here, "timer", drv.threads, ("127.0.0.9", 0, 7), timers, None, Listener(),
                       shared=True)
    drv.stop(here, ("127.0.0.9", 1), shared=[{}, timers, drv.ports])
    assert drv.ports == {here: []} and drv.threads[here].is_alive()
    drv._stopListener("127.0.0.9", 7, here, "timer", drv.threads, ("127.0.0.9", 0, 7), timers, None,
                      shared=[{}, timers, drv.ports])
    assert drv.threads == {}


@pytest.mark.parametrize("started, portAdr, message", [
    (False, ("127.0.0.9", 1), "event listener not started: 127.0.0.1:{port}"),
    (True, ("127.0.0.9", 2), "event listener not active for 127.0.0.9 port 1: 127.0.0.1:{port}"),
])
def test_stopping_what_is_not_there_is_refused_and_changes_nothing(drv, here, started, portAdr, message):
    if started:
        drv.start(here, ("127.0.0.9", 1), Listener())
    before = (dict(drv.threads), {k: list(v) for k, v in drv.ports.items()}, dict(drv.subscribed))
    with pytest.raises(Tessaly.DriverException) as info:
        drv.stop(here, portAdr)
    assert str(info.value) == message.format(port=here[1])
    assert (drv.threads, drv.ports, drv.subscribed) == before


# --------------------------------------------------------------------------------------------- failures


@pytest.mark.parametrize("listed", [False, True])
def test_five_failed_binds_are_logged_and_the_start_returns_keeping_the_subscription(drv, here, pauses, listed):
    if listed:
        drv.ports[here] = [("127.0.0.8", 1)]
    taken = socket.socket()
    taken.bind(here)
    taken.listen()
    try:
        assert drv.start(here, ("127.0.0.9", 1), Listener(), listenerDtMs=drv.dtMs, dtMsAdr="a", dtMs=1) is None
    finally:
        taken.close()
    failed = [line for line in drv.log if "failed to start" in line]
    assert len(failed) == 1 and "ERROR: " in failed[0]
    assert f"Loop-IP failed to start event listener at 127.0.0.1:{here[1]}: [Errno 98]" in failed[0]
    assert pauses == [1.0] * 4
    assert drv.ports == {here: ([("127.0.0.8", 1)] if listed else []) + [("127.0.0.9", 1)]}
    assert drv.threads == {} and drv.subscribed == {} and drv.dtMs == {}
    # nothing listens there: the next start tries to bind again
    drv.start(here, ("127.0.0.9", 2), Listener())
    assert drv.threads[here].is_alive()


def test_a_bind_error_that_is_not_the_systems_ends_the_start_at_once(drv, pauses):
    netAddr = ("127.0.0.1", "no port")
    with pytest.raises(TypeError):
        drv.start(netAddr, ("127.0.0.9", 1), Listener())
    assert pauses == [] and drv.ports == {netAddr: [("127.0.0.9", 1)]} and drv.threads == {}


def test_a_bind_that_succeeds_later_starts_the_listener(drv, here, monkeypatch):
    taken = socket.socket()
    taken.bind(here)
    taken.listen()
    asked = []

    def sleep(seconds):
        asked.append(seconds)
        if len(asked) == 2:
            taken.close()

    monkeypatch.setattr(time, "sleep", sleep)
    drv.start(here, ("127.0.0.9", 1), Listener())
    assert asked == [1.0, 1.0] and drv.threads[here].is_alive()


def test_a_stop_of_an_ended_listener_is_reported_and_the_listener_kept(drv, here, pauses):
    drv.start(here, ("127.0.0.9", 1), lambda netAddr, sock: sock.close(), listenerDtMs=drv.dtMs, dtMsAdr="a", dtMs=1)
    dead = drv.threads[here]
    dead.join(5)
    drv.stop(here, ("127.0.0.9", 1), dtMsAdr="a", listenerDtMs=drv.dtMs)
    assert pauses == [1.0] * 4 and drv.threads == {here: dead} and drv.dtMs == {"a": 1}
    assert f"ERROR: Loop-IP failed to stop event listener: connect to 127.0.0.1:{here[1]}" in drv.log[-1]
    # still counted as started: a later start starts no thread
    listener = Listener()
    drv._startListener("127.0.0.9", 1, here, "event", drv.threads, ("127.0.0.9", 1), drv.ports, drv.subscribed,
                       listener)
    assert drv.threads == {here: dead} and listener.calls == [] and drv.ports[here] == [("127.0.0.9", 1)]


def test_a_listener_that_does_not_end_is_reported_and_kept(drv, here):
    release = threading.Event()

    def stubborn(netAddr, sock):
        sock.listen(5)
        release.wait(20)
        sock.close()

    drv.start(here, ("127.0.0.9", 1), stubborn)
    thread, joins = drv.threads[here], []
    real_join = thread.join
    thread.join = lambda timeout=None: (joins.append(timeout), real_join(0.01))
    try:
        drv.stop(here, ("127.0.0.9", 1))
        assert joins == [1.0] * 5 and drv.threads[here] is thread and thread.is_alive()
        assert f"ERROR: Loop-IP failed to stop event listener: stop command to 127.0.0.1:{here[1]}" in drv.log[-1]
    finally:
        release.set()
    real_join(5)


# --------------------------------------------------------------------------------------------- callback address


def test_the_callback_address_is_the_local_address_towards_the_master():
    assert fw.TcpListenerBaseDriver._initCallbackIp("127.0.0.5") == "127.0.0.1"


def test_a_route_error_of_the_callback_address_propagates_and_closes_the_socket(monkeypatch):
    made = []

    class NoRoute:
        def __init__(self, family, kind):
            self.kind, self.closed = kind, False
            made.append(self)

        def connect(self, addr):
            raise OSError(101, "Network is unreachable")

        def close(self):
            self.closed = True

    monkeypatch.setattr(fw, "socket", types.SimpleNamespace(socket=NoRoute, AF_INET=socket.AF_INET,
                                                             SOCK_DGRAM=socket.SOCK_DGRAM))
    with pytest.raises(OSError, match="unreachable"):
        fw.TcpListenerBaseDriver._initCallbackIp("127.99.0.1")
    assert [(s.kind, s.closed) for s in made] == [(socket.SOCK_DGRAM, True)]

