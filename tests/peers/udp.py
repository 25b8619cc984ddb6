"""Loopback UDP fakes of IP masters, and the relay that stands for a loopback network's broadcast
address.

A `UdpFake` is bound to its own 127.0.0.x address and the masters' port. A daemon thread receives
each datagram and hands it to the protocol callback `handler(data, sender) -> reply bytes or None`;
the reply leaves as the fault (faults.py) shapes it: each chunk one datagram, sent from the fake's own
address. `reset` and `eof` mean nothing to a datagram and are silence here.

Broadcast on loopback: with the interface 127.0.0.1/255.255.255.0 a driver sends its broadcast to
127.0.0.255, which Linux delivers as a local unicast address. A `BroadcastRelay` bound to
127.0.0.255:port receives it and lets every fake of the network answer the original sender itself.
No socket here is bound to the wildcard address, so nothing leaves 127.0.0.0/8.
"""
import socket
import threading

from peers.faults import NONE, Fault

TICK = 0.05


class _Receiver:
    """A bound datagram socket whose daemon thread hands every datagram to `on_datagram`."""

    def __init__(self, host, port, name, reuse_port=False):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            if reuse_port:  # beside a driver bound to the masters' own port on all interfaces
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            self.sock.settimeout(TICK)
            self.sock.bind((host, port))
        except OSError:
            self.sock.close()
            raise
        self.address = self.sock.getsockname()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name=f"{name} {self.address[0]}", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def _run(self):
        while not self._stop.is_set():
            try:
                data, sender = self.sock.recvfrom(65536)
            except TimeoutError:
                continue
            except OSError:
                return
            self.on_datagram(data, sender)

    def wait(self, seconds):
        """Sleeps `seconds` unless the receiver is closed meanwhile; False when it was closed."""
        return not self._stop.wait(seconds)

    def close(self):
        self._stop.set()
        if self._thread.is_alive() and self._thread is not threading.current_thread():
            self._thread.join(2)
        self.sock.close()

    def on_datagram(self, data, sender):
        raise NotImplementedError


class UdpFake(_Receiver):
    """One fake master on (host, port).

    handler: the protocol, `handler(data, sender)` -> reply bytes or None (no answer).
    fault: a `Fault`, or a callable `fault(data)` -> Fault to choose per request.
    Every datagram received is kept in `received` as (data, sender address pair); `wait_until` waits,
    bounded, for what has been received.
    """

    def __init__(self, host, port=0, handler=None, fault=NONE, reuse_port=False):
        super().__init__(host, port, "udp fake", reuse_port)
        self.handler = handler
        self.fault = fault
        self.received = []
        self._seen = threading.Condition()  # notified at each datagram received
        self.start()

    @property
    def host(self):
        return self.address[0]

    @property
    def port(self):
        return self.address[1]

    def on_datagram(self, data, sender):
        self.answer(data, sender)

    def answer(self, data, sender):
        """What the fake does with one request from `sender`, whichever socket brought it."""
        with self._seen:
            self.received.append((data, sender))
            self._seen.notify_all()
        reply = self.handler(data, sender) if self.handler else None
        if reply is None:
            return
        fault = self.fault(data) if callable(self.fault) and not isinstance(self.fault, Fault) else self.fault
        for delay, chunk in fault.shape(reply):
            if delay and not self.wait(delay):
                return
            self.send(chunk, sender)
        fault.written.set()

    def wait_until(self, done, timeout=5.0):
        """Waits until `done()` holds, checked at each datagram received; fails after `timeout` s."""
        with self._seen:
            if not self._seen.wait_for(done, timeout):
                raise AssertionError(f"udp fake {self.host}: {len(self.received)} datagrams after {timeout} s")

    def send(self, data, to):
        """An unsolicited datagram from the fake's own address."""
        try:
            self.sock.sendto(data, to)
        except OSError:
            pass  # the driver's socket may be gone when a late answer leaves


class BroadcastRelay(_Receiver):
    """Receives what is sent to a loopback network's broadcast address and lets each fake answer."""

    def __init__(self, host, port, fakes, reuse_port=False):
        super().__init__(host, port, "udp relay", reuse_port)
        self.fakes = list(fakes)
        self.received = []
        self.start()

    def on_datagram(self, data, sender):
        self.received.append((data, sender))
        for fake in self.fakes:
            fake.answer(data, sender)


class LoopbackNetwork:
    """Fakes on 127.0.0.<n> of one port, and the relay on 127.0.0.255 of that port.

    `add(n, handler, fault)` adds a fake at 127.0.0.<n> (or at a whole address given as text, which
    may lie outside 127.0.0.0/24 to play a master with a wrong IP setting). Close it to stop them all.
    `port` fixes the masters' port (default: the first fake's ephemeral one); `reuse_port` lets the
    fakes share it with a driver bound to it on all interfaces.
    """

    BROADCAST = "127.0.0.255"

    def __init__(self, port=None, reuse_port=False):
        self.fakes = []
        self.port = port
        self.reuse_port = reuse_port
        self.relay = None

    def add(self, host, handler, fault=NONE, relayed=True):
        host = host if isinstance(host, str) else f"127.0.0.{host}"
        fake = UdpFake(host, self.port or 0, handler, fault, self.reuse_port)
        self.fakes.append(fake)
        if self.relay is None:
            self.port = fake.port
            self.relay = BroadcastRelay(self.BROADCAST, self.port, [], self.reuse_port)
        if relayed:
            self.relay.fakes.append(fake)
        return fake

    def close(self):
        for r in [self.relay, *self.fakes]:
            if r is not None:
                r.close()
