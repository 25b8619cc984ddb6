"""A loopback HTTP fake of a master: `http.server` in daemon threads, answering through a route
callback, with the faults of faults.py applied to the whole raw answer (status line, headers, body).

What each fault means on HTTP:
  silence    no answer; the connection stays open until the client gives up or the fake closes
  late       the answer after `delay` seconds
  held       no answer; it goes out late on the same connection, once a later request comes
  duplicate  the answer twice on the same kept-alive connection (a client that sends its next
             request before the copy arrives reads the copy as its answer: HTTP/1.1 cannot tell)
  split, bytewise  the answer in several writes
  truncated  the first `at` bytes of the answer, then the connection is closed
  garbage    `garbage` instead of the answer, then the connection is closed
  reset      no answer; the connection is reset (RST)
  eof        no answer; the connection is closed (FIN)
"""
import http.server
import socket
import struct
import threading

from peers.faults import NONE, Fault, on_connection

CONNECTION_TIMEOUT = 5.0


class Request:
    """One request as the fake saw it."""

    def __init__(self, method, path, headers, body):
        self.method, self.path, self.headers, self.body = method, path, headers, body

    def __repr__(self):
        return f"Request({self.method} {self.path} {self.body!r})"


def raw_answer(status, body=b"", content_type="application/json"):
    """The bytes of one HTTP/1.1 answer with a Content-Length."""
    if isinstance(body, str):
        body = body.encode()
    reason = http.server.BaseHTTPRequestHandler.responses.get(status, ("Unknown",))[0]
    head = (f"HTTP/1.1 {status} {reason}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {len(body)}\r\n\r\n")
    return head.encode() + body


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = CONNECTION_TIMEOUT

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _serve(self):
        fake = self.server.fake
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(self.command, self.path, dict(self.headers), body)
        fake.requests.append(request)
        answer = fake.route(request)
        if isinstance(answer, tuple):
            answer = raw_answer(*answer)
        fault = fake.fault(request) if callable(fake.fault) and not isinstance(fake.fault, Fault) else fake.fault
        fault = on_connection(fault, self.connection, fake.held_on, lambda then, chunk: then.sendall(chunk))
        self._write(fake, fault, answer)

    def _write(self, fake, fault, answer):
        try:
            for delay, chunk in fault.shape(answer):
                if delay and fake.stopped.wait(delay):
                    break
                self.wfile.write(chunk)
                self.wfile.flush()
        except OSError:
            self.close_connection = True
            return
        if fault.kind == "silence":
            for _ in range(int(CONNECTION_TIMEOUT / 0.05)):  # until the fake closes or the test halts it
                if fake.stopped.wait(0.05) or fault.halted.is_set():
                    break
            self.close_connection = True
        elif fault.kind == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.server.resets.add(self.connection)
            self.close_connection = True
        elif fault.kind in ("eof", "truncated", "garbage"):
            self.close_connection = True
        fault.written.set()

    do_GET = do_POST = do_DELETE = do_PUT = _serve


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, fake, handler=_Handler):
        self.fake = fake
        self.connections = set()
        self.resets = set()
        self.threads = []
        super().__init__(address, handler)

    def shutdown_request(self, request):
        # A connection to reset is closed without the orderly shutdown first, so it ends in an RST.
        if request in self.resets:
            self.close_request(request)
        else:
            super().shutdown_request(request)

    def process_request(self, request, client_address):
        self.connections.add(request)
        thread = threading.Thread(target=self.process_request_thread, args=(request, client_address),
                                  name=f"http fake connection {client_address[1]}", daemon=True)
        self.threads.append(thread)
        thread.start()


class HttpFake:
    """A fake master's web server on (host, an ephemeral port unless `port` names one).

    route(request) -> (status, body) or raw answer bytes: the protocol.
    fault: a `Fault`, or a callable `fault(request)` -> Fault to choose per request.
    `address` is "host:port", the form the drivers put in front of a path; `requests` holds what came.
    `idle`: seconds a kept-alive connection may stay unused before the fake closes it.
    """

    def __init__(self, route, host="127.0.0.1", fault=NONE, port=0, idle=CONNECTION_TIMEOUT):
        self.route = route
        self.fault = fault
        self.requests = []
        self.held_on = {}  # held faults and the connection of their request
        self.stopped = threading.Event()
        handler = _Handler if idle == _Handler.timeout else type("_Handler", (_Handler,), {"timeout": idle})
        self._server = _Server((host, port), self, handler)
        host, port = self._server.server_address[:2]
        self.address = f"{host}:{port}"
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        name=f"http fake {self.address}", daemon=True)
        self._thread.start()

    def accepted(self):
        """How many connections the fake accepted so far."""
        return len(self._server.threads)

    def open_connections(self):
        """How many of the connections the fake accepted are still open (their serving threads alive)."""
        return sum(t.is_alive() for t in self._server.threads)

    def close(self):
        self.stopped.set()
        self._server.shutdown()
        for conn in list(self._server.connections):
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._server.server_close()
        self._thread.join(2)
        for thread in self._server.threads:
            thread.join(2)
