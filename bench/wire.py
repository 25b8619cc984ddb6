"""Where a driver meets its test peer: the exchanges of one library call, recorded at the peer, and the
same request bytes replayed over a bare transport (socket, pseudo-terminal with pyserial, urllib3, a
client of the fake Bluetooth LE stack) to the same peer code and model, so that the two can be timed side by side.

A peer's protocol callback (`handler` of the UDP, TCP and pseudo-terminal peers, `route` of the HTTP
one) is wrapped while a call runs; each (request, reply) it gives is one exchange.
"""
import asyncio
import socket

SOCKET_TIMEOUT = 1.0


class Wire:
    """The protocol callback `attr` of the peer object `owner`, and the bare transport `raw` to it."""

    def __init__(self, owner, attr, raw, framing=None):
        self.owner, self.attr, self.raw = owner, attr, raw
        self.framing = framing  # the bytes on the line of a request the peer's callback gets unframed

    def _record_once(self, call):
        original = getattr(self.owner, self.attr)
        seen = []

        def recording(*args):
            reply = original(*args)
            seen.append((self.framing(args[0]) if self.framing else args[0], reply))
            return reply

        setattr(self.owner, self.attr, recording)
        try:
            call()
        finally:
            setattr(self.owner, self.attr, original)
        return seen

    def record(self, call, tries=3):
        """The exchanges of one `call()`: the shortest of `tries` recordings, so that a keep-alive or a
        poll that a timer of the driver happened to send meanwhile is left out."""
        return min((self._record_once(call) for _ in range(tries)), key=len)

    def replay(self, exchanges):
        """Sends every request of `exchanges` over the bare transport and waits for its reply."""
        return self.raw.replay(exchanges)

    def close(self):
        self.raw.close()


class _Mismatch(AssertionError):
    pass


def _check(got, expected, what):
    if len(got) != len(expected):
        raise _Mismatch("%s: bare reply of %d bytes, the library's exchange had %d: %r" % (what, len(got),
                                                                                          len(expected), got))


class UdpRaw:
    """One datagram socket on 127.0.0.1; each request is one datagram, each reply the next datagram."""

    def __init__(self, host, port):
        self.to = (host, port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(SOCKET_TIMEOUT)
        self.sock.bind(("127.0.0.1", 0))

    def replay(self, exchanges):
        got = None
        for request, reply in exchanges:
            self.sock.sendto(request, self.to)
            if reply is not None:
                got = self.sock.recv(65536)
                _check(got, reply, "UDP")
        return got

    def close(self):
        self.sock.close()


class _StreamRaw:
    """A byte stream; each reply is read to the length the peer gave it in the library's exchange."""

    def _read(self, n):
        raise NotImplementedError

    def _write(self, data):
        raise NotImplementedError

    def replay(self, exchanges):
        got = None
        for request, reply in exchanges:
            self._write(request)
            if reply:
                got = self._read(len(reply))
                _check(got, reply, type(self).__name__)
        return got


class TcpRaw(_StreamRaw):
    """Its own TCP connection to the peer (a peer serves each connection alike)."""

    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=SOCKET_TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _write(self, data):
        self.sock.sendall(data)

    def _read(self, n):
        buffer = b""
        while len(buffer) < n:
            chunk = self.sock.recv(n - len(buffer))
            if not chunk:
                break
            buffer += chunk
        return buffer

    def close(self):
        self.sock.close()


class PtyRaw(_StreamRaw):
    """A second pseudo-terminal peer with the same protocol callback and model as the driver's, opened
    with pyserial as the USB drivers open theirs."""

    def __init__(self, handler, split):
        import serial

        from peers.pty import PtyPeer

        self.peer = PtyPeer(handler, split=split)
        try:
            self.port = serial.Serial(self.peer.device, 115200, timeout=SOCKET_TIMEOUT)
        except Exception:
            self.peer.close()
            raise

    def _write(self, data):
        self.port.write(data)

    def _read(self, n):
        return self.port.read(n)

    def close(self):
        self.port.close()
        self.peer.close()


class BleRaw:
    """A client of its own in the fake Bluetooth LE world of `peers.fake_bleak`, on an event loop run in
    the caller's thread: each request is written to the characteristic `uuid`, and its reply is what the
    peer notifies on it, up to the length the peer gave it in the library's exchange."""

    def __init__(self, world, address, uuid):
        self.uuid = uuid
        self.loop = asyncio.new_event_loop()
        self.client = world.BleakClient(address, timeout=SOCKET_TIMEOUT)
        self._waiting = None  # (future, bytes so far, length wanted) of the exchange under way
        try:
            self.loop.run_until_complete(self._open())
        except BaseException:
            self.loop.close()
            raise

    async def _open(self):
        await self.client.connect()
        await self.client.start_notify(self.uuid, self._notified)

    def _notified(self, characteristic, data):
        if self._waiting is None:
            return  # a late or extra notification belongs to no exchange
        future, buffer, wanted = self._waiting
        buffer += data
        if len(buffer) >= wanted and not future.done():
            future.set_result(bytes(buffer))

    async def _exchange(self, request, wanted):
        future = self.loop.create_future()
        self._waiting = (future, bytearray(), wanted)
        try:
            await self.client.write_gatt_char(self.uuid, request, response=False)
            return await asyncio.wait_for(future, SOCKET_TIMEOUT) if wanted else None
        finally:
            self._waiting = None

    def replay(self, exchanges):
        got = None
        for request, reply in exchanges:
            answer = self.loop.run_until_complete(self._exchange(request, len(reply or b"")))
            if reply:
                got = answer
                _check(got, reply, "BLE")
        return got

    def close(self):
        try:
            self.loop.run_until_complete(self.client.disconnect())
        finally:
            self.loop.close()


class HttpRaw:
    """urllib3 requests of the same method, path and body to the peer's web server."""

    def __init__(self, address):
        import urllib3

        host, port = address.rsplit(":", 1)
        self.pool = urllib3.HTTPConnectionPool(host, int(port), timeout=SOCKET_TIMEOUT, retries=False)

    def replay(self, exchanges):
        got = None
        for request, reply in exchanges:
            headers = {k: v for k, v in request.headers.items() if k.lower() == "content-type"}
            answer = self.pool.request(request.method, request.path, body=request.body or None, headers=headers)
            status = reply[0] if isinstance(reply, tuple) else int(reply.split(b" ", 2)[1])
            if answer.status != status:
                raise _Mismatch("HTTP %s %s: status %s, the library's exchange had %s" % (
                    request.method, request.path, answer.status, status))
            got = answer.data
        return got

    def close(self):
        self.pool.close()
