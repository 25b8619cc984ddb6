"""The push side of the ifm IP base driver: the listener registry (event, smob and timer subscriptions
sharing one listener per local address), timer pushes turned into stream samples, and the listener
thread fed by a push client that connects from a master's address."""
import pathlib
import queue
import re
import socket
import threading
import time

import pytest
from peers.ifm_ip import PushClient, event_payload, push, push_body, push_request, timer_payload
from peers.tcp import free_port
from vendors.ifm_ip_world import base, log, logged, masters  # noqa: F401
from vendors.ifm_ip_world import listening as listens_on

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until, waited

A, B2 = "127.0.0.51", "127.0.0.52"  # two masters' addresses
RAW = bytes([0x04, 0xC0, 0x20, 0x00, 0x00, 0x01, 0x18])  # a device warning, code 0x1801


@pytest.fixture
def net():
    return ("127.0.0.1", free_port())


def alive(base, netAddr):  # noqa: F811
    thread = base._eventListenerThreads.get(netAddr)
    return thread is not None and thread.is_alive()


@pytest.fixture
def events(base, monkeypatch):  # noqa: F811
    """The pushed events that reach the base driver's event filing: (port, bytes, address)."""
    seen = []

    def record(port, ret, address, parse, *rest):
        assert base._threadLock.locked()
        seen.append((port, bytes(ret), address))

    monkeypatch.setattr(base, "_processEvent", record)
    return seen


@pytest.fixture
def listens():
    """Waits until the listener of a local address listens: its thread makes the socket listen. A stop
    before that pauses a second between its connect attempts; tests that stop what they just started,
    or push to it, wait for it first."""
    def wait(netAddr):
        return waited(lambda: listens_on(netAddr), 5)

    return wait


# ------------------------------------------------------------------------------ registry

def test_kinds_share_one_listener_until_the_last_subscription_of_any_kind(base, net, listens):  # noqa: F811
    base._startEventListener(A, 0, net)
    assert listens(net)
    thread = base._eventListenerThreads[net]
    base._startSmobListener(A, [1], 500, net)
    base._startTimerListener(B2, 1, ["/a"], 100, net)
    assert base._eventListenerThreads[net] is thread
    base._stopEventListener(A, 0, net)
    base._stopSmobListener(A, [1], net)
    assert alive(base, net)
    base._stopTimerListener(B2, 1, ["/a"], net)
    assert net not in base._eventListenerThreads and not thread.is_alive()


def test_a_subscription_started_twice_needs_two_stops(base, net, listens):  # noqa: F811
    base._startEventListener(A, 0, net)
    assert listens(net)
    base._startEventListener(A, 0, net)
    base._stopEventListener(A, 0, net)
    assert base._eventListenerPorts[net] == [(A, 0)] and base._eventSubscribedPorts[A] == [0]
    assert alive(base, net)
    with pytest.raises(Tessaly.DriverException, match=f"^event listener not active for {A} port 3: "):
        base._stopEventListener(A, 3, net)
    base._stopEventListener(A, 0, net)
    with pytest.raises(Tessaly.DriverException, match="^event listener not started: 127.0.0.1:"):
        base._stopEventListener(A, 0, net)


def test_timer_subscriptions_record_elements_and_their_interval(base, net, listens):  # noqa: F811
    assert (base._getTimerListenerDtMs(1, A), base._getSmobListenerDtMs(A)) == (0, 0)
    assert base._getTimerListenerAddrAdrs(net) is None
    base._startTimerListener(A, 1, ["/a1", "/a2"], 100, net)
    assert listens(net)
    assert base._getTimerListenerAddrAdrs(net) == [(A, 1, "/a1"), (A, 1, "/a2")]
    assert base._timerSubscribedPorts[A] == ["/a1", "/a2"]
    assert (base._getTimerListenerDtMs(1, A), base._getTimerActiveIndexes(A)) == (100, [1])
    base._stopTimerListener(A, 1, ["/a1", "/a2"], net)


def test_intervals_stay_while_the_listener_runs_and_go_with_the_stop_that_ends_it(base, net, listens):  # noqa: F811
    base._startEventListener(B2, 0, net)
    assert listens(net)
    base._startTimerListener(A, 1, ["/a1", "/a2"], 100, net)
    base._startSmobListener(A, [0, 1], 500, net)
    base._stopTimerListener(A, 1, ["/a1", "/a2"], net)
    base._stopSmobListener(A, [0, 1], net)
    assert alive(base, net)
    # every subscription of the timer and the smob ended while the listener serves others: kept
    assert (base._getTimerListenerDtMs(1, A), base._getSmobListenerDtMs(A), base._getTimerActiveIndexes(A)) == (
        100, 500, [1])
    base._stopEventListener(B2, 0, net)
    assert (base._getTimerListenerDtMs(1, A), base._getSmobListenerDtMs(A)) == (100, 500)  # not the event stop's own
    # the stop that ends the listener removes its own interval
    base._startTimerListener(A, 2, ["/b"], 50, net)
    assert listens(net)
    base._stopTimerListener(A, 2, ["/b"], net)
    assert net not in base._eventListenerThreads
    assert (base._getTimerListenerDtMs(2, A), base._getTimerActiveIndexes(A)) == (0, [1])
    base._startSmobListener(A, [3], 700, net)
    assert listens(net)
    base._stopSmobListener(A, [3], net)
    assert base._getSmobListenerDtMs(A) == 0


def test_a_listener_that_cannot_bind_is_logged_and_the_start_returns(base, net, log, monkeypatch):  # noqa: F811
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    with socket.socket() as taken:
        taken.bind(net)
        taken.listen()
        assert base._startTimerListener(A, 1, ["/a"], 100, net) is None
        assert base._startEventListener(A, 0, net) is None
    assert net not in base._eventListenerThreads
    failed = logged(log, "ERROR", "ifm-IP failed to start ")
    assert len(failed) == 2 and all(f"listener at 127.0.0.1:{net[1]}: [Errno 98]" in line for line in failed)
    assert not base._eventSubscribedPorts.get(A) and not base._timerSubscribedPorts.get(A)


@pytest.mark.parametrize("table, port, expected", [
    ({}, None, False),
    ({"other": [1]}, None, True),
    ({"other": [1]}, 2, False),
    ({A: []}, 2, False),
    ({A: [2]}, 2, True),
])
def test_has_subscribed_port(table, port, expected):
    from quorvel.base import _Corvane as corvane

    assert corvane.IfmIpBaseDriver._hasSubscribedPort(A, port, table) is expected


def test_a_start_racing_the_last_stop_never_loses_its_listener(base, net, listens):  # noqa: F811
    """Masters subscribing and unsubscribing at once on one listener: after each start returns, the
    listener runs until that subscription is stopped. A master stops once the listener it started or
    joined listens: the race here is the one of the subscription lists."""
    lost = []

    def churn(master):
        for port in range(12):
            base._startEventListener(master, port, net)
            if not alive(base, net):
                lost.append((master, port))
            elif not listens(net):
                lost.append((master, port, "never listened"))
            base._stopEventListener(master, port, net)

    threads = [threading.Thread(target=churn, args=(f"127.0.0.{60 + i}",)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert not any(t.is_alive() for t in threads)
    assert not lost
    assert not base._eventListenerPorts.get(net) and net not in base._eventListenerThreads


# ------------------------------------------------------------------------------ timer pushes

def test_a_timer_push_becomes_one_sample_of_the_masters_stream(base, log):  # noqa: F811
    base._pdStreamBuffer[A] = queue.Queue()
    base._processTimer(4, timer_payload(2, 17, {0: b"\x0a\x0b", 2: b"\x01"}), A)
    base._processTimer(5, timer_payload(2, 18, {})
                       | {"/iolinkmaster/port[1]/iolinkdevice/pdin": {"code": 200, "data": "0C"}}, A)
    assert base._pdStreamBuffer[A].get_nowait() == (2, 17, {0: b"\x0a\x0b", 2: b"\x01"})
    assert base._pdStreamBuffer[A].get_nowait() == (2, 18, {0: b"\x0c"})
    assert not logged(log, "WARNING", "not registered")


@pytest.mark.parametrize("payload, warnings", [
    ({"/iolinkmaster/port[1]/iolinkdevice/pdin": {"code": 200, "data": "0A"}},
     ["ifm ignore received stream process data for 127.0.0.51 (timer None): not registered"]),
    ({"/iolinkmaster/port[1]/iolinkdevice/pdout": {"code": 200, "data": "0A"}},
     ["ifm ignore received stream data for 127.0.0.51 (timer None): not registered"]),
    ({"/timer[1]/counter": {"code": 503}, "/iolinkmaster/port[1]/iolinkdevice/pdin": {"code": 530}},
     ["ifm received stream data with error code 503 at /timer[1]/counter from 127.0.0.51",
      "ifm received stream data with error code 530 at /iolinkmaster/port[1]/iolinkdevice/pdin from 127.0.0.51"]),
])
def test_timer_pushes_without_a_stream_or_with_failed_items_are_logged(base, log, payload, warnings):  # noqa: F811
    base._processTimer(1, payload, A)
    assert [line.split("WARNING: ", 1)[1] for line in logged(log, "WARNING", "ifm ")] == warnings


def test_a_timer_push_with_data_that_is_not_hex_queues_nothing(base):  # noqa: F811
    base._pdStreamBuffer[A] = queue.Queue()
    with pytest.raises(ValueError):
        base._processTimer(1, timer_payload(1, 3, {0: b"\x01"})
                           | {"/iolinkmaster/port[2]/iolinkdevice/pdin": {"code": 200, "data": "zz"}}, A)
    assert base._pdStreamBuffer[A].empty()


# ------------------------------------------------------------------------------ the listener thread

@pytest.fixture
def listening(base, net, listens):  # noqa: F811
    """A listener on net with master A subscribed for events on port 2."""
    base._startEventListener(A, 2, net)
    listens(net)
    yield net
    if alive(base, net):
        base._stopEventListener(A, 2, net)


def event_request(port=2, raw=RAW, **kwargs):
    return push_request(push_body(event_payload(port, raw), f"{A}/iolinkmaster/port[{port + 1}]/iolinkevent", **kwargs))


def test_an_event_push_split_at_every_offset_is_filed_once(listening, events):
    data = event_request()
    for cut in range(1, len(data)):
        with PushClient(listening, source=A) as client:
            client.send(data, cut=cut, gap=0.002)
            assert client.answer() == 200
        wait_until(lambda: len(events) == cut)
    assert set(events) == {(2, RAW, A)}


def test_bytes_are_decoded_once_the_body_is_whole(listening, events):
    body = push_body(event_payload(2, RAW), "mäster/iolinkmaster/port[3]/iolinkevent")
    push(listening, body, source=A, chunk=1)  # every chunk one octet: "ä" is cut in two
    wait_until(lambda: events)
    assert events == [(2, RAW, A)]


def test_a_push_of_a_sender_without_a_subscription_is_served_under_its_own_address(listening, events):
    with PushClient(listening, source="127.0.0.36") as stranger:
        stranger.send(event_request())
        assert stranger.answer() == 200
    assert events == [(2, RAW, "127.0.0.36")]


def test_pushes_of_an_unregistered_sender_reach_nothing_and_log_few_lines(base, listening, log):  # noqa: F811
    """The family drops the events and timer pushes of a sender no master is registered for; one
    stranger pushing on and on must not fill the log with a line per push."""
    timer = push_request(push_body(timer_payload(1, 5, {0: b"\x01"}), "x/timer[1]/counter"))
    for i in range(30):
        with PushClient(listening, source="127.0.0.36") as client:
            client.send(event_request() if i % 2 else timer)
            assert client.answer() == 200
    assert base.events == {} and not base._pdStreamBuffer
    # the first push's line; the others are let through once an interval
    strangers = [line for line in log if "127.0.0.36" in line and "events processed" not in line]
    assert len(strangers) == 1, strangers


def test_a_semicolon_line_stops_the_listener_only_from_its_own_address(base, listening, events):  # noqa: F811
    """The stop request is a line ";": a ";" line from any other host stopped the listener, and every
    master's pushed events and process data were lost."""
    with PushClient(listening, source=A) as client:
        client.send(b";\r\n")
        assert client.closed_by_listener()
    push(listening, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
    wait_until(lambda: events)
    assert alive(base, listening)
    # a header line that holds a ";" is no stop, from the listener's own address either
    push(listening, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=listening[0],
         content_type="application/json; charset=utf-8")
    wait_until(lambda: len(events) == 2)
    assert alive(base, listening)
    thread = base._eventListenerThreads[listening]
    with PushClient(listening, source=listening[0]) as own:
        own.send(b";")
        thread.join(5)
    assert not thread.is_alive()


def test_a_listener_slow_to_end_is_stopped_and_a_new_start_runs_one(base, net, events, listens, monkeypatch):  # noqa: F811
    """The listener closes the stop connection at once and ends only once its connection threads are
    joined (here one whose push waits in the event filing): the later stop bytes found that connection
    closed, the stop raised although the listener had ended, its entry stayed, and the next start ran no
    listener."""
    filing, release = threading.Event(), threading.Event()
    record = base._processEvent

    def held(*args):
        filing.set()
        release.wait(10)
        return record(*args)

    monkeypatch.setattr(base, "_processEvent", held)
    base._startEventListener(A, 2, net)
    listens(net)
    thread = base._eventListenerThreads[net]
    client = PushClient(net, source=A)
    try:
        client.send(push_request(push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent")))
        assert filing.wait(5)
        base._stopEventListener(A, 2, net)
        assert net not in base._eventListenerThreads and not thread.is_alive()
    finally:
        release.set()
        client.close()
    wait_until(lambda: events == [(2, RAW, A)])  # the held push, filed once let go
    monkeypatch.setattr(base, "_processEvent", record)
    base._startEventListener(A, 2, net)
    listens(net)
    push(net, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
    wait_until(lambda: len(events) == 2)
    assert events[1] == (2, RAW, A)
    base._stopEventListener(A, 2, net)
    assert not alive(base, net)


def test_a_request_that_stops_coming_is_taken_with_what_has_arrived(listening, events):
    """Neither the end of the body nor the end of the connection came: once no octet has come for the
    receive time-out the push is taken as it stands (it was refused, its event lost)."""
    whole = event_request()
    assert whole.endswith(b"0\r\n\r\n")
    with PushClient(listening, source=A) as client:
        client.send(whole[:-len(b"0\r\n\r\n")])
        assert client.answer() == 200
    assert events == [(2, RAW, A)]


class Clock:
    """time.time as the listener's request deadline reads it: `ahead` seconds ahead of the real time,
    or standing at `stopped`."""

    def __init__(self, real):
        self.real, self.ahead, self.stopped = real, 0.0, None

    def __call__(self):
        return self.stopped if self.stopped is not None else self.real() + self.ahead


@pytest.fixture
def clock(monkeypatch):
    made = Clock(time.time)
    monkeypatch.setattr(time, "time", made)
    return made


def test_idle_connections_never_hold_up_a_push_or_the_stop(base, listening, events, log):  # noqa: F811
    """Each connection is served on a thread of its own: served one at a time, every connection that
    sends nothing (from any host) held a subscribed master's push back by the bound of its first
    receive, a thousand of them for minutes."""
    # connections of the master's address that send nothing: a push on another connection is filed and
    # answered while they are all still open
    silent = [PushClient(listening, source=A) for _ in range(20)]
    try:
        push(listening, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
        assert events == [(2, RAW, A)]
        for client in silent:
            client.sock.setblocking(False)
            with pytest.raises(BlockingIOError):  # not closed (b"") and nothing sent: still open
                client.sock.recv(1)
        # nor the stop: served one at a time, the stop waited behind them
        base._stopEventListener(A, 2, listening)
        assert not alive(base, listening)
    finally:
        for client in silent:
            client.close()


def test_a_full_listener_closes_its_longest_idle_connection_for_a_push(base, net, events, listens):  # noqa: F811
    base.refreshOptions({"eventListenerMaxConnections": 2})  # 8 connections served at once
    base._startEventListener(A, 2, net)
    assert listens(net)
    silent = []
    try:
        for _ in range(8):
            silent.append(PushClient(net, source="127.0.0.36"))
            # each is taken before the next comes: the first one is the longest idle
            assert silent[-1].answer(timeout=0.05) is None
        push(net, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
        assert events == [(2, RAW, A)]
        assert silent[0].closed_by_listener(timeout=5.0)
        for client in silent[1:]:
            client.sock.setblocking(False)
            with pytest.raises(BlockingIOError):
                client.sock.recv(1)
    finally:
        for client in silent:
            client.close()
        base._stopEventListener(A, 2, net)


class Tricklers:
    """Strangers (127.0.0.70 on) that each keep a connection to the listener busy with a request that
    comes one octet every 0.3 s, within the receive time-out; a connection the listener ends or refuses
    is opened again. They give up after `limit` seconds at the latest."""

    def __init__(self, netAddr, count, limit=60.0):
        self.netAddr, self.stop = netAddr, threading.Event()
        until = time.monotonic() + limit
        self.threads = [threading.Thread(target=self._run, args=(f"127.0.0.{70 + i}", until), daemon=True)
                        for i in range(count)]
        for t in self.threads:
            t.start()

    def _run(self, source, until):
        data = event_request()
        while not self.stop.is_set() and time.monotonic() < until:
            try:
                client = PushClient(self.netAddr, source=source)
            except OSError:
                self.stop.wait(0.3)
                continue
            with client:
                client.sock.setblocking(False)
                for at in range(len(data)):
                    try:
                        client.sock.send(data[at:at + 1])
                    except OSError:
                        break
                    if self.stop.wait(0.3) or time.monotonic() >= until:
                        return
                    try:
                        client.sock.recv(4096)
                        break  # answered or closed: a new connection
                    except BlockingIOError:
                        continue
                    except OSError:
                        break

    def close(self):
        self.stop.set()
        for t in self.threads:
            t.join(5)


def full(netAddr):
    """Whether one more stranger is refused: every connection of the listener is busy."""
    try:
        with PushClient(netAddr, source="127.0.0.99") as probe:
            return probe.answer(timeout=1.0) == 503
    except OSError:
        return False


def test_strangers_cannot_hold_every_connection_of_the_listener(masters, base, monkeypatch):  # noqa: F811
    """Strangers that each trickle a request held every connection a full listener serves: a
    subscribed master's push was refused (503), and so was the stop from the listener's own host, so
    the listener thread and its port outlived the master's disconnect and the base driver's close."""
    base.refreshOptions({"eventListenerMaxConnections": 4})  # 8 connections served at once
    peer = masters()
    master = base.getMaster(peer.address, connect=True)
    monkeypatch.setattr(fw.IoddBaseDriver.commonDrivers, "getConnectedDevPorts", lambda address=None: [1])
    with master._threadLock:
        master._startEventCallback()
    netAddr = master._getEventCallbackAddr()
    listener = base._eventListenerThreads[netAddr]
    assert netAddr[0] != peer.address
    strangers = Tricklers(netAddr, 8)
    try:
        wait_until(lambda: full(netAddr), what="the strangers to fill the listener")
        peer.raise_event(1, RAW)
        assert peer.pushed and not peer.push_errors
        wait_until(lambda: base._getStatusEventAvailableFromBuffer(peer.address, 1, 4), what="the pushed event")
        master.disconnect(None, True)
        assert netAddr not in base._eventListenerThreads and not listener.is_alive()
    finally:
        strangers.close()
    base.close()
    assert not [t for t in threading.enumerate() if "_eventListener" in t.name]
    with socket.socket() as again:
        again.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        again.bind(netAddr)
        again.listen()


@pytest.mark.parametrize("registered, source, filed", [
    (A, A, A),
    ("master-7.local", B2, "master-7.local"),  # counted by the address its name had at its start
    # the listener's own host is let in; its pushes are a stranger's, which the family drops
    (A, "127.0.0.1", None),
], ids=["master by address", "master by host name", "own host"])
def test_a_full_listener_ends_a_strangers_connection_for_a_master_or_its_own_host(
        base, net, events, monkeypatch, registered, source, filed):  # noqa: F811
    def resolve(name):
        if name != "master-7.local":
            raise socket.gaierror(-2, "Name or service not known")
        return B2

    monkeypatch.setattr(socket, "gethostbyname", resolve)
    base.refreshOptions({"eventListenerMaxConnections": 4})
    base._startEventListener(registered, 2, net)
    strangers = Tricklers(net, 8)
    try:
        wait_until(lambda: full(net), what="the strangers to fill the listener")
        push(net, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=source)  # 200
        if filed:
            wait_until(lambda: events)
            assert events == [(2, RAW, filed)]
    finally:
        strangers.close()
        base._stopEventListener(registered, 2, net)
    assert not alive(base, net)


def test_a_silent_connection_is_closed_after_its_idle_time(listening, events, log):
    with PushClient(listening, source=A) as silent:
        assert silent.closed_by_listener(timeout=15.0)
    assert not events and logged(log, "WARNING", "ifm failed to process event for 127.0.0.51: ")


def test_a_peer_that_trickles_is_cut_off(listening, events, log, clock):
    """Octets that each come well within the receive time-out but 0.3 s apart on the listener's clock:
    the request is cut, before it is whole, once the deadline of a request has passed."""
    data = event_request()
    begun = clock()
    with PushClient(listening, source=A) as client:
        for sent in range(1, len(data) + 1):
            try:
                client.send(data[sent - 1:sent])
            except OSError:
                break
            clock.ahead += 0.3
            if client.closed_by_listener(timeout=0.02):
                break
        else:
            raise AssertionError("the listener took the whole trickled request")
    assert sent < len(data) and clock() - begun >= 5.0
    assert not events and logged(log, "WARNING", "ifm failed to process event for 127.0.0.51: POST /varnix")


SCRIPT_HELPERS = """
import socket as _socket, threading as _threading

# Every change the script waits for is signalled: a log line, a filed push, a socket made to listen,
# a thread started.
changed = _threading.Condition()
def changes():
    with changed:
        changed.notify_all()

def until(done, what):
    with changed:
        assert changed.wait_for(done, timeout=10), "timed out waiting for " + what

listened = []
_listen = _socket.socket.listen
def _listened(self, *args):
    _listen(self, *args)
    listened.append(self.getsockname())
    changes()
_socket.socket.listen = _listened

_start = _threading.Thread.start
def _started(self):
    _start(self)
    changes()
_threading.Thread.start = _started

def out_of_descriptors(client):
    # takes every descriptor above the client's; returns them and the limits to restore
    limits = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (client.fileno() + 1, limits[1]))
    taken = []
    try:
        while True:
            taken.append(os.dup(0))
    except OSError:
        pass
    return taken, limits
"""


OUT_OF_DESCRIPTORS = """
import builtins, os, resource, socket, sys, time, types
sys.path.insert(0, {tests!r})
from peers.ifm_ip import PushClient, event_payload, push_body, push_request
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

lines = []
printed = builtins.print
def keep(*args, **kwargs):  # the logger prints its lines
    lines.append(" ".join(map(str, args)))
    printed(*args, **kwargs)
    changes()
builtins.print = keep
Tessaly.CommonDriverManager.iodd = types.SimpleNamespace(_logger=Tessaly.Logger(11))

{helpers}

A, net = "127.0.0.51", ("127.0.0.1", {port})
seen = []
base = corvane.IfmIpBaseDriver(options={{"eventListenerPort": net[1]}})
base._processEvent = lambda port, ret, address, parse, *rest: (seen.append((port, address)), changes())
base._startEventListener(A, 2, net)
request = push_request(push_body(event_payload(2, bytes(7)), "x/iolinkmaster/port[3]/iolinkevent"))
until(lambda: net in listened, "the listener")
with PushClient(net, source=A) as pushing:
    assert pushing.send(request).answer() == 200
    # the listener's end of this connection is closed before the descriptors are taken: closed later,
    # it would free one for the accept that is to fail
    pushing.sock.shutdown(socket.SHUT_WR)
    assert pushing.closed_by_listener()

client = socket.socket()
client.settimeout(10)
client.bind((A, 0))
taken, limits = out_of_descriptors(client)
client.connect(net)  # into the backlog: the accept finds no descriptor
until(lambda: any("ifm failed to process received event from : [Errno 24]" in line for line in lines), "the error")
for fd in taken:
    os.close(fd)
resource.setrlimit(resource.RLIMIT_NOFILE, limits)
assert base._eventListenerThreads[net].is_alive()
client.sendall(request)
answer = client.recv(100)
client.close()
until(lambda: len(seen) == 2, "the push")
base._stopEventListener(A, 2, net)
base.close()
print("answer", answer.split(b" ")[1].decode(), "filed", seen)
"""


def test_the_listener_outlives_a_failing_accept(pyrun):
    """Out of descriptors, the accept of a pending connection fails: that ended the listener, and no
    push was taken again. The listener logs it and accepts the connection once descriptors are free."""
    done = pyrun(OUT_OF_DESCRIPTORS.format(tests=str(pathlib.Path(__file__).parents[1]), port=free_port(),
                                              helpers=SCRIPT_HELPERS), timeout=60)
    assert done.stdout.splitlines()[-1] == f"answer 200 filed [(2, '{A}'), (2, '{A}')]"


ENDS_WITH_A_LISTENER = """
import os, resource, socket, sys, threading, time, types
sys.path.insert(0, {tests!r})
from peers.ifm_ip import PushClient
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

lines = []
class Keep:
    def __getattr__(self, level):
        return lambda fmt, *args: (lines.append(fmt % args if args else fmt), changes())
Tessaly.CommonDriverManager.iodd = types.SimpleNamespace(_logger=Keep())

{helpers}

class HoldsFinalisation:
    # goes while the interpreter is finalising, and holds it until the threads left have ended: one that
    # wakes now (after its pause or a receive time-out) is cut off. The modules are cleared by now.
    threads = []
    def __del__(self, monotonic=time.monotonic, sleep=time.sleep, stat=os.stat, gone=OSError):
        def running(tid):
            try:
                stat("/proc/self/task/%d" % tid)
                return True
            except gone:
                return False
        deadline = monotonic() + 3
        while any(running(tid) for tid in self.threads) and monotonic() < deadline:
            sleep(0.01)
held = HoldsFinalisation()
held.main = sys.modules[__name__]  # alive to the end: finalisation then clears its names, this one among them

A, net = "127.0.0.51", ("127.0.0.1", {port})
base = corvane.IfmIpBaseDriver(options={{"eventListenerPort": net[1]}})
base._startEventListener(A, 2, net)
until(lambda: net in listened, "the listener")
if {mode!r} == "failing accept":
    client = socket.socket()
    client.bind((A, 0))
    taken, _ = out_of_descriptors(client)
    client.connect(net)  # into the backlog: every accept finds no descriptor, and the listener pauses
    until(lambda: any("[Errno 24]" in line for line in lines), "the error")
else:
    idle = PushClient(net, source=A)  # sends nothing: its thread waits a receive time-out after another
    until(lambda: any(t.name == "ifm push " + A for t in threading.enumerate()), "the connection's thread")
held.threads = [t.native_id for t in threading.enumerate() if t is not threading.main_thread()]
print("ending", flush=True)
"""


@pytest.mark.parametrize("mode", ["failing accept", "idle connection"])
def test_a_script_that_ends_with_a_listener_running_exits_cleanly(pyrun, mode):
    """A listener or connection thread that woke while the interpreter was finalising was cut off by a
    forced unwind, and its clean-up called into the interpreter: the process aborted ("terminate called
    without an active exception", exit status 134)."""
    done = pyrun(ENDS_WITH_A_LISTENER.format(tests=str(pathlib.Path(__file__).parents[1]), port=free_port(),
                                             mode=mode, helpers=SCRIPT_HELPERS), check=False, timeout=60)
    assert (done.returncode, done.stdout, "terminate" in done.stderr) == (0, "ending\n", False), done.stderr


def test_two_requests_on_one_connection_are_both_filed_and_answered(listening, events, log):
    with PushClient(listening, source=A) as client:
        client.send(event_request(eventno=1) + event_request(port=2, raw=RAW[:-1] + b"\x19", eventno=2))
        assert (client.answer(), client.answer()) == (200, 200)
        assert [e[1][-1] for e in events] == [0x18, 0x19]
        # nothing came after the second: the listener closes, it does not wait for more
        assert client.closed_by_listener()
    wait_until(lambda: logged(log, "DEBUG", "ifm event listener 127.0.0.51: 2 events processed"))


@pytest.mark.parametrize("request_octets", [
    push_request(push_body(event_payload(2, RAW), "x/y"), content_type="application/json; charset=utf-8"),
    push_request(push_body(event_payload(2, RAW), "x/y"), length=True),
    push_request(push_body(event_payload(2, RAW), "x/y"), length=True, content_type="application/json;charset=UTF-8"),
    push_request(push_body(event_payload(2, RAW), "x/y"), chunk=5).replace(b"Content-Type", b"content-type"),
], ids=["charset", "content length", "content length and charset", "header names in lower case"])
def test_ordinary_http_pushes_are_filed_and_answered(listening, events, request_octets):
    with PushClient(listening, source=A) as client:
        client.send(request_octets)
        assert client.answer() == 200
    assert events == [(2, RAW, A)]


def test_a_push_that_asks_to_close_is_answered_and_closed(listening, events):
    with PushClient(listening, source=A) as client:
        client.send(event_request().replace(b"Host:", b"Connection: close\r\nHost:"))
        assert client.answer() == 200 and client.closed_by_listener()
    assert events == [(2, RAW, A)]


def test_what_a_peer_sends_cannot_forge_a_log_line(listening, events, log):
    forged = "\r\n[00:00:00] ERROR: forged"
    push(listening, push_body(event_payload(2, RAW), "x/y", adr="/other" + forged), source=A)
    push(listening, push_body({"/iolinkmaster/port[3]/x" + forged: {"code": 200, "data": "01"}}, "x/y"), source=A)
    with PushClient(listening, source=A) as client:
        client.send(b"POST / HTTP/1.1\r\nContent-Length: 9" + forged.encode() + b"\r\n\r\n")
        assert client.closed_by_listener()
    wait_until(lambda: len(logged(log, "", "forged")) == 3)
    assert all("\n" not in line and "\r" not in line for line in log)
    assert logged(log, "DEBUG", "adr /other\\r\\n[00:00:00] ERROR: forged)")
    assert not events


@pytest.mark.parametrize("data, text", [
    (push_request(b"x" * 70000), "chunk larger than"),
    (b"POST / HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
     "invalid chunk size"),
    (push_request(b"{" + b"\"k\": 1, " * 40000 + b"\"e\": 0}", chunk=60000), "request larger than"),
])
def test_oversized_or_malformed_requests_are_dropped_and_the_listener_goes_on(listening, events, log, data, text):
    with PushClient(listening, source=A) as client:
        try:
            client.send(data)
        except OSError:
            pass  # the listener may close before all is sent
        assert client.closed_by_listener()
    assert logged(log, "ERROR", text)
    push(listening, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
    wait_until(lambda: events)


HEAD = b"POST /varnix HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"


@pytest.mark.parametrize("data, warnings", [
    # a chunk longer than its size line says: the end marker still ends the request
    (HEAD + b"1\r\n{}}}}\r\n0\r\n\r\n", ["ifm event invalid chunk length: 5 (expected: 1)"]),
    # no end marker: the receive time-out does
    (HEAD + b"2\r\n{}}\r\n", ["ifm event invalid chunk length: 3 (expected: 2)"]),
    (HEAD.replace(b"application/json", b"text/plain") + b"2\r\n{}\r\n0\r\n\r\n", []),
    (HEAD.replace(b"chunked", b"gzip") + b"2\r\n{}\r\n0\r\n\r\n", []),
    # a valid event push but for its Content-Type line
    (push_request(push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent")).replace(
        b"Content-Type: application/json\r\n", b""), []),
], ids=["chunk too long", "chunk too long, no end", "other content type", "other transfer coding",
        "no content type"])
def test_a_request_that_cannot_be_parsed_is_logged_whole_and_refused(listening, events, log, data, warnings):
    with PushClient(listening, source=A) as client:
        client.send(data)
        assert client.answer() == 400 and client.closed_by_listener()
    shown = data.decode().replace("\r", "\\r").replace("\n", "\\n")
    wait_until(lambda: logged(log, "WARNING", "ifm failed to process event for 127.0.0.51: " + shown))
    assert [w for w in warnings if logged(log, "WARNING", w)] == warnings and not events


@pytest.mark.parametrize("body, level, text", [
    (push_body(event_payload(2, RAW), "x/y", cid=1), "DEBUG", "foreign event discarded (cid 1, adr /varnix)"),
    (push_body(event_payload(2, RAW), "x/y", adr="/other"), "DEBUG", "foreign event discarded (cid 7317, adr /other)"),
    # the whole request is shown, as it arrived
    ("null", "WARNING", "ifm failed to process event for 127.0.0.51: POST /varnix"),
    (push_body(event_payload(2, RAW), "no-slash"), "ERROR", "ifm failed to process received event from 127.0.0.51"),
    # a push without "adr" names no callback: it is no push of this driver
    ({k: v for k, v in push_body(event_payload(2, RAW), "x/y").items() if k != "adr"}, "ERROR",
     "ifm failed to process received event from 127.0.0.51: 'adr'"),
    (push_body({"/iolinkmaster/port[3]/iolinkdevice/pdin": {"code": 200, "data": "01"}}, "x/y"), "WARNING",
     "ifm received unknown event type from 127.0.0.51: /iolinkmaster/port[3]/iolinkdevice/pdin"),
])
def test_pushes_that_are_not_for_this_driver_are_logged_and_dropped(listening, events, log, body, level, text):
    push(listening, body, source=A)
    wait_until(lambda: logged(log, level, text))
    assert not events


def test_a_push_with_an_empty_callback_path_is_filed(listening, events):
    """ifm's notification template (the AL1327 and AL1921 manuals) sends "adr" empty: such pushes were
    dropped as foreign, and every event of those masters lost."""
    push(listening, push_body(event_payload(2, RAW), "x/y", adr=""), source=A)
    wait_until(lambda: events)
    assert events == [(2, RAW, A)]


def test_failed_items_are_skipped_and_events_without_a_port_are_filed(listening, events, log):
    payload = {"/iolinkmaster/port[1]/iolinkdevice/iolinkevent": {"code": 404},
               "/iolinkmaster/iolinkevent": {"code": 200, "data": RAW.hex()}} | event_payload(2, RAW)
    push(listening, push_body(payload, "x/y"), source=A)
    wait_until(lambda: len(events) == 2)
    assert events == [(None, RAW, A), (2, RAW, A)]
    assert logged(log, "WARNING", "ifm received event with error code 404 from 127.0.0.51")


def test_a_timer_push_goes_to_the_masters_stream(base, listening):  # noqa: F811
    base._pdStreamBuffer[A] = queue.Queue()
    push(listening, push_body(timer_payload(1, 9, {1: b"\x01\x02"}), f"{A}/timer[1]/counter", eventno=9), source=A)
    assert base._pdStreamBuffer[A].get(timeout=5) == (1, 9, {1: b"\x01\x02"})


def test_a_master_known_by_host_name_gets_its_pushes(base, net, events, listens, monkeypatch):  # noqa: F811
    monkeypatch.setattr(socket, "gethostbyname", lambda name: A if name == "master-7.local" else "0.0.0.0")
    base._startEventListener("master-7.local", 2, net)
    assert listens(net)
    try:
        push(net, push_body(event_payload(2, RAW), "x/y"), source=A)
        wait_until(lambda: events)
    finally:
        base._stopEventListener("master-7.local", 2, net)
    assert events == [(2, RAW, "master-7.local")]


def test_a_name_look_up_never_holds_up_the_pushes_of_other_masters(base, net, events, listens, monkeypatch):  # noqa: F811
    """A master known by its host name is resolved off the listener's own thread, and only for a peer no
    master's IP address matched: the listener resolved every named master inside its accept loop, so one
    slow name service held up the events and stream samples of every master on that listener."""
    asked, release = [], threading.Event()

    def resolve(name):
        asked.append(name)
        release.wait(10)
        return B2 if name == "master-7.local" else "0.0.0.0"

    def down(name):
        raise socket.gaierror(-3, "Temporary failure in name resolution")

    # the name service is down when the listener starts, and slow to answer afterwards
    monkeypatch.setattr(socket, "gethostbyname", down)
    base._startEventListener("master-7.local", 1, net)  # listed first: walked first
    base._startEventListener(A, 2, net)
    assert listens(net)
    monkeypatch.setattr(socket, "gethostbyname", resolve)
    try:
        with PushClient(net, source=B2) as named:
            named.send(push_request(push_body(event_payload(1, RAW), "x/y")))
            wait_until(lambda: asked)  # its look-up is held
            push(net, push_body(event_payload(2, RAW), "x/iolinkmaster/port[3]/iolinkevent"), source=A)
            assert events == [(2, RAW, A)] and asked == ["master-7.local"]
            release.set()
            assert named.answer() == 200
        wait_until(lambda: len(events) == 2)
    finally:
        release.set()
        base._stopEventListener(A, 2, net)
        base._stopEventListener("master-7.local", 1, net)
    assert events[1] == (1, RAW, "master-7.local")


def test_a_slow_name_look_up_never_holds_up_another_masters_start_or_stop(base, net, listens, monkeypatch):  # noqa: F811
    """A master registered by host name is resolved before the registry is locked: the look-up ran
    under the lock, so one slow name service held up every other master's listener start and stop."""
    asked, release = threading.Event(), threading.Event()

    def resolve(name):
        if name != "master-7.local":
            return "0.0.0.0"
        asked.set()
        release.wait(10)
        return B2

    monkeypatch.setattr(socket, "gethostbyname", resolve)
    named = threading.Thread(target=base._startEventListener, args=("master-7.local", 1, net))
    named.start()
    try:
        assert asked.wait(5)
        other = threading.Thread(target=lambda: (base._startEventListener(A, 2, net), listens(net),
                                                 base._stopEventListener(A, 2, net)))
        other.start()
        other.join(5)
        assert not other.is_alive() and named.is_alive()  # done while the look-up is still held
    finally:
        release.set()
        named.join(5)
    assert base._listenerNameAddrs == {"master-7.local": B2}
    assert base._hasEventSubscribedPort("master-7.local", 1) and not base._hasEventSubscribedPort(A, 2)
    base._stopEventListener("master-7.local", 1, net)


# ------------------------------------------------------------------------------ pushed events at the master

@pytest.fixture
def thread_errors(monkeypatch):
    """The errors that end a thread, as the interpreter's handler of uncaught thread exceptions gets them."""
    reported = []
    monkeypatch.setattr(threading, "excepthook", lambda args: reported.append(args.exc_value))
    return reported


@pytest.mark.parametrize("bound, error, text", [
    (0, IndexError, "^list index out of range$"),
    (10, Tessaly.DriverException, r"^Event out of range: 127\.0\.0\.\d+, port -1, event "),
])
def test_an_event_pushed_for_port_0_reaches_no_other_ports_callback(caller, masters, thread_errors, bound, error, text):  # noqa: F811
    """The key's port, counted from 1, less 1: a master's push for port[0] gave port -1, which indexed
    from the end, so the last port's collection and callback took it."""
    peer = masters()
    base = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port()})
    try:
        master = base.getMaster(peer.address, connect=True)
        last = master.numPorts - 1
        taken = []
        master.setEventCollectionSize(None, bound)
        master.setEventCallback(last, taken.append)
        device = corvane.IfmIp(master, 1, caller)
        device.connect()  # its port's events are pushed, and the event timer reads what is pushed
        netAddr = master._getEventCallbackAddr()
        wait_until(lambda: listens_on(netAddr), what="the listener to listen")
        stray = bytes([0x04, 0xC0, 0x20, 0x00, 0x00, 0x02, 0x18])  # code 0x1802
        for port, raw in ((-1, stray), (last, RAW)):
            push(netAddr, push_body(event_payload(port, raw), "x/y"), source=peer.address)
        wait_until(lambda: [event for event in taken if event[1] == 0x1801], what="the event of the last port")
        assert [event[1] for event in taken] == [0x1801]
        wait_until(lambda: thread_errors, what="the refusal of port -1")
        assert [type(e) for e in thread_errors] == [error]
        assert re.search(text, str(thread_errors[0]))
        assert [drvev[0] for drvev, _ in master.getEventCollection(last)] == ([] if bound == 0 else [0x1801])
        device.disconnect()
        master.disconnect(None, True)
    finally:
        base.close()
