"""Loopback TCP peers: a fake master that a TCP master driver connects to, and a client that plays a
master connecting to a driver's listener.

`FakeTcpMaster` listens on 127.0.0.x at an ephemeral port and serves every connection in a daemon
thread. Each request (what one receive brings) goes to the protocol callback, which returns the reply
(bytes, or None for no reply). The reply then goes out shaped by the next planned `Fault` (see
`faults.py`): split, byte by byte, late, twice, truncated, garbage; and a fault that closes ends the
connection with a reset (RST) or an end of stream. Everything the peer saw is recorded.

    with FakeTcpMaster(lambda req: b"ok:" + req) as peer:
        peer.plan(Fault("split", at=1), Fault("reset"))
        ... connect a driver to peer.address, peer.port ...
        assert peer.requests == [...]
"""
import collections
import socket
import struct
import threading

import pytest

from peers.faults import NONE, Fault, on_connection
from waiting import wait_until

TIMEOUT = 5.0


def reset(sock):
    """Closes `sock` with a reset: SO_LINGER on with a zero time-out makes close send RST."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


class FakeTcpMaster:
    """A master on loopback: `handler(request) -> reply or None` runs for every request received."""

    def __init__(self, handler, host="127.0.0.1", port=0):
        self.handler = handler
        self.requests = []  # every request, in arrival order
        self.replies = []  # every reply written out whole (late ones when their delay is over)
        self.connections = 0  # connections accepted so far
        self._faults = collections.deque()
        self._held_on = {}  # held faults and the connection of their request
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._open = []  # sockets of the connections being served
        self._threads = []
        self._server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._server.settimeout(TIMEOUT)
        try:
            self._server.bind((host, port))
            self._server.listen(8)
        except OSError:
            self._server.close()
            raise
        self.address, self.port = self._server.getsockname()
        self._acceptor = threading.Thread(target=self._accept, name=f"fake TCP master {self.port}", daemon=True)
        self._acceptor.start()

    # ----------------------------------------------------------------------------------- scripting

    def plan(self, *faults):
        """The faults for the next replies, one per request; requests after them get plain replies."""
        with self._lock:
            self._faults.extend(Fault(f) if isinstance(f, str) else f for f in faults)

    def wait_requests(self, n, timeout=TIMEOUT):
        """Waits until `n` requests have arrived; returns them."""
        wait_until(lambda: len(self.requests) >= n, timeout,
                   lambda: f"{n} requests at the fake TCP master (has {len(self.requests)})")
        return self.requests

    def wait_replies(self, n, timeout=TIMEOUT):
        """Waits until `n` replies have been written out; returns them."""
        wait_until(lambda: len(self.replies) >= n, timeout,
                   lambda: f"{n} replies at the fake TCP master (has {len(self.replies)})")
        return self.replies

    def wait_connections(self, n, timeout=TIMEOUT):
        """Waits until `n` connections have been accepted (the accept runs in the peer's thread)."""
        wait_until(lambda: self.connections >= n, timeout,
                   lambda: f"{n} connections at the fake TCP master (has {self.connections})")
        return self.connections

    def drop_connections(self, how="eof"):
        """Ends every open connection from the master's side, while idle: "eof" or "reset"."""
        with self._lock:
            conns, self._open = self._open, []
        for conn in conns:
            self._close(conn, how)

    # ----------------------------------------------------------------------------------- serving

    def _next_fault(self):
        with self._lock:
            while self._faults:
                fault = self._faults.popleft()
                if not fault.halted.is_set():  # a halted fault is over
                    return fault
            return NONE

    def _accept(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(TIMEOUT)
            # each write goes out at once: a copy right behind an answer is on the client's socket
            # when the peer has written it, not held back until the client acknowledges the answer
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                if self._stop.is_set():
                    conn.close()
                    return
                self.connections += 1
                self._open.append(conn)
                worker = threading.Thread(target=self._serve, args=(conn,), daemon=True,
                                          name=f"fake TCP master {self.port} connection {self.connections}")
                self._threads.append(worker)
            worker.start()

    def _serve(self, conn):
        try:
            while not self._stop.is_set():
                try:
                    request = conn.recv(65536)
                except socket.timeout:
                    continue
                except OSError:
                    return
                if not request:
                    return
                self.requests.append(request)
                if not self._answer(conn, request):
                    return
        finally:
            with self._lock:
                if conn in self._open:
                    self._open.remove(conn)
            conn.close()

    def _answer(self, conn, request):
        """Sends the reply as the next fault shapes it; False when the connection has ended."""
        fault = on_connection(self._next_fault(), conn, self._held_on, lambda then, chunk: then.sendall(chunk))
        reply = self.handler(request)
        writes = 0
        try:
            for delay, chunk in (fault.shape(reply) if reply is not None else []):
                if delay and self._stop.wait(delay):
                    return False
                conn.sendall(chunk)
                writes += 1
        except OSError:
            return False
        if reply is not None:
            fault.written.set()
        if writes and fault.kind != "chatter":
            self.replies.append(reply)
        if fault.closes:
            with self._lock:
                if conn in self._open:
                    self._open.remove(conn)
            self._close(conn, fault.closes)
            return False
        return True

    @staticmethod
    def _close(conn, how):
        if how == "reset":
            reset(conn)
        else:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    # ----------------------------------------------------------------------------------- life cycle

    def close(self):
        self._stop.set()
        try:
            self._server.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self._server.close()
        self.drop_connections()
        self._acceptor.join(TIMEOUT)
        for worker in list(self._threads):
            worker.join(TIMEOUT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class TcpClient:
    """A master that connects to a driver's listener and pushes bytes to it."""

    def __init__(self, netAddr, timeout=TIMEOUT):
        self.sock = socket.create_connection(netAddr, timeout=timeout)

    def send(self, data):
        self.sock.sendall(data)
        return self

    def recv(self, num=65536):
        return self.sock.recv(num)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port(host="127.0.0.1"):
    """A TCP port that nothing listens on at `host` now (for refused connections)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def at_fixed_port(handler, port):
    """A fake master at a protocol's fixed port, on the first loopback address where that port is free
    (127.0.0.2 on), so that tests of several families or masters do not collide."""
    for last in range(2, 255):
        try:
            return FakeTcpMaster(handler, f"127.0.0.{last}", port)
        except OSError:
            continue
    raise AssertionError(f"no loopback address with TCP port {port} free")


@pytest.fixture
def tcp_peer():
    """Makes fake TCP masters that are closed after the test: `handler` at `host` and `port` (ephemeral
    by default); with a port and no host, at the first loopback address where that port is free."""
    made = []

    def make(handler, host=None, port=0):
        if host is None and port:
            peer = at_fixed_port(handler, port)
        else:
            peer = FakeTcpMaster(handler, host or "127.0.0.1", port)
        made.append(peer)
        return peer

    yield make
    for peer in made:
        peer.close()
