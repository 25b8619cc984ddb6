"""A fake ifm IP master: the ifm master model (`ifm_model.IfmModel`) behind HTTP on 127.0.0.x:80 (the
drivers post to "http://" + the master's address, so the port is the protocol's own), and a push client
that plays the master towards a driver's push listener: HTTP POSTs (chunked, or with a Content-Length)
sent from a chosen source address, whole or split at any offset, with the listener's answer read.

    master = IfmIpMaster()                  # model at master.address, port 80
    master.pushes = True                    # pushes follow the model's subscriptions
    push_event(netAddr, port=1, raw=b"...", source=master.address)
"""
import json
import socket
import threading
import time

from .faults import NONE
from .http import HttpFake
from .ifm_model import IfmModel

TIMEOUT = 5.0
CID = 7317
CALLBACK_PATH = "/varnix"


# ------------------------------------------------------------------------------------ push requests

def push_body(payload, srcurl, eventno=1, cid=CID, adr=CALLBACK_PATH):
    """The JSON object of one push."""
    return {"code": "event", "cid": cid, "adr": adr,
            "data": {"eventno": str(eventno), "srcurl": srcurl, "payload": payload}}


def event_payload(port, raw, code=200):
    """An IO-Link event item of device port `port` (0-based)."""
    return {f"/iolinkmaster/port[{port + 1}]/iolinkdevice/iolinkevent": {"code": code, "data": raw.hex().upper()}}


def timer_payload(tmr, counter, pdin):
    """A timer tick: the counter item and the process data in of each port (0-based -> bytes)."""
    payload = {f"/timer[{tmr}]/counter": {"code": 200, "data": counter}}
    for port, data in pdin.items():
        payload[f"/iolinkmaster/port[{port + 1}]/iolinkdevice/pdin"] = {"code": 200, "data": data.hex().upper()}
    return payload


def push_request(body, chunk=None, host="127.0.0.1:8080", path=CALLBACK_PATH, content_type="application/json",
                 length=False, headers=""):
    """The octets of one POST of `body` (an object, text or bytes): chunked, in chunks of `chunk` octets,
    or with `length` a body of Content-Length octets; `headers` are further header lines."""
    if isinstance(body, dict):
        body = json.dumps(body)
    if isinstance(body, str):
        body = body.encode()
    head = f"POST {path} HTTP/1.1\r\nHost: {host}\r\nContent-Type: {content_type}\r\n{headers}"
    if length:
        return (head + f"Content-Length: {len(body)}\r\n\r\n").encode() + body
    size = chunk or max(len(body), 1)
    chunks = [body[i:i + size] for i in range(0, len(body), size)]
    head += "Transfer-Encoding: chunked\r\n\r\n"
    return head.encode() + b"".join(b"%X\r\n%s\r\n" % (len(c), c) for c in chunks) + b"0\r\n\r\n"


class PushClient:
    """One connection to a push listener from `source` (the master's address)."""

    def __init__(self, netAddr, source="127.0.0.1", timeout=TIMEOUT):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        try:
            self.sock.bind((source, 0))
            self.sock.connect(tuple(netAddr))
        except OSError:
            self.sock.close()
            raise

    def send(self, data, cut=None, gap=0.01):
        """Sends `data`; with `cut`, in two writes split there, `gap` seconds apart."""
        if cut is None:
            self.sock.sendall(data)
        else:
            self.sock.sendall(data[:cut])
            time.sleep(gap)
            self.sock.sendall(data[cut:])
        return self

    def answer(self, timeout=TIMEOUT):
        """The status code of the listener's next HTTP answer (its headers read whole), or None when the
        connection ends or nothing comes within `timeout`."""
        self.sock.settimeout(timeout)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                got = self.sock.recv(1)
                if not got:
                    return None
                data += got
        except (ConnectionResetError, socket.timeout):
            return None
        return int(data.split(b" ", 2)[1])

    def closed_by_listener(self, timeout=TIMEOUT):
        """True once the listener has closed the connection (its end of stream or reset arrives); an
        answer sent before is read past."""
        self.sock.settimeout(timeout)
        try:
            while self.sock.recv(4096):
                pass
            return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def push(netAddr, body, source="127.0.0.1", chunk=None, **kwargs):
    """One push on its own connection, as a master's HTTP client sends it; returns once the listener has
    answered it (200: taken)."""
    with PushClient(netAddr, source) as client:
        client.send(push_request(body, chunk, **kwargs))
        status = client.answer()
        assert status == 200, f"the listener answered the push with {status}"


# ------------------------------------------------------------------------------------ the master

def _free_host(port, first=40):
    for last in range(first, 255):
        host = f"127.0.0.{last}"
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind((host, port))
            except OSError:
                continue
        return host
    raise AssertionError(f"no loopback address with TCP port {port} free")


def _path_of(callback):
    """The path of a callback URL, which a push names as its "adr"."""
    return "/" + callback.split("://", 1)[1].partition("/")[2]


class IfmIpMaster:
    """The model answering the ifm JSON protocol at http://<address>/ (port 80 unless given); a kept-alive
    connection unused for `idle` seconds is closed.

    With `pushes` set, a daemon thread follows the model's subscriptions like the master: each
    subscribed timer pushes its items every "interval" milliseconds, and `raise_event` pushes an
    IO-Link event to the subscribers of the port's event item.
    """

    def __init__(self, model=None, host=None, port=80, fault=NONE, idle=2.5):
        self.model = model if model is not None else IfmModel()
        self.host = host or _free_host(port)
        self.lock = threading.Lock()  # the model is touched by the HTTP threads and the pusher
        # a kept-alive connection the driver's pool no longer uses ends soon after, like a master's;
        # longer than the pauses between a test's requests (a request sent just as the master closes
        # the connection fails), shorter than the wait for threads to end
        self.http = HttpFake(self._route, host=self.host, port=port, fault=fault, idle=idle)
        self.address = self.host if port == 80 else self.http.address
        self.pushed = []  # (callback, body) of every push sent
        self.push_errors = []
        self.pushes = False
        self._stop = threading.Event()
        self._counters = {}
        self._next = {}
        self._pusher = threading.Thread(target=self._run, name=f"ifm push {self.host}", daemon=True)
        self._pusher.start()

    def _route(self, request):
        if request.method != "POST" or request.path != "/":
            return 404, b""
        with self.lock:
            return 200, self.model.handle(request.body)

    # ------------------------------------------------------------------ pushes

    def _targets(self, ending):
        with self.lock:
            return [(adr, callback, items) for (adr, cid, callback), items in self.model.subscriptions.items()
                    if adr.endswith(ending)]

    def _send(self, callback, body):
        rest = callback.split("://", 1)[1]
        hostport, _, path = rest.partition("/")
        host, port = hostport.rsplit(":", 1)
        try:
            push((host, int(port)), body, source=self.host)
            self.pushed.append((callback, body))
        except (OSError, AssertionError) as e:
            self.push_errors.append(e)

    def raise_event(self, port, raw):
        """The device on `port` (0-based) raises an event: pushed to every subscriber of its event item."""
        key = f"port[{port + 1}]/iolinkdevice/iolinkevent"
        for adr, callback, _ in self._targets(key):
            self._send(callback, push_body(event_payload(port, raw), f"{self.host}/{adr.lstrip('/')}",
                                           adr=_path_of(callback)))

    def _tick(self, now):
        for adr, callback, items in self._targets("/counter"):
            tmr = adr.strip("/").split("/")[0]  # "timer[N]"
            with self.lock:
                interval = int(self.model.values.get(f"/{tmr}/interval", 500)) / 1000
                values = {item: self.model.values.get("/" + item.lstrip("/")) for item in items}
            due = self._next.setdefault((adr, callback), now)
            if now < due:
                continue
            self._next[(adr, callback)] = due + interval
            counter = self._counters[tmr] = self._counters.get(tmr, 0) + 1
            payload = {f"/{tmr}/counter": {"code": 200, "data": counter}}
            for item, value in values.items():
                payload["/" + item.lstrip("/")] = {"code": 200, "data": value}
            self._send(callback, push_body(payload, f"{self.host}/{tmr}/counter", eventno=counter,
                                           adr=_path_of(callback)))

    def _run(self):
        while not self._stop.wait(0.005):
            if self.pushes:
                self._tick(time.monotonic())

    def close(self):
        self._stop.set()
        self._pusher.join(TIMEOUT)
        self.http.close()
