"""URL requests through the module-wide pool, against a loopback HTTP server."""
import json
import socket
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

import pytest
import urllib3

from quorvel.base import Tessaly as T


class Handler(BaseHTTPRequestHandler):
    """Answers by path: /ok, /missing, /empty, /noreason, /redirect/<n>, /echo."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    do_POST = do_PUT = do_HEAD = do_DELETE = do_GET

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        path = self.path
        if path == "/ok":
            self.reply(200, b"hello")
        elif path == "/missing":
            self.reply(404, b"nothing")
        elif path == "/empty":
            self.send_response(204)
            self.end_headers()
        elif path == "/noreason":
            self.reply(299, b"", reason="")
        elif path.startswith("/redirect/"):
            left = int(path.rsplit("/", 1)[1])
            if left == 0:
                self.reply(200, b"landed")
            else:
                self.send_response(302)
                self.send_header("Location", f"/redirect/{left - 1}")
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif path == "/echo":
            info = {
                "method": self.command,
                "type": self.headers.get("Content-Type"),
                "body": body.decode("latin-1"),
                "x": self.headers.get("X-Test"),
            }
            self.reply(200, json.dumps(info).encode())
        else:
            self.reply(500, b"")

    def reply(self, status, body, reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


@pytest.fixture
def server():
    """Base URL of a loopback HTTP server, stopped after the test."""
    httpd = HTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.05}, name="test-http")
    thread.start()
    try:
        yield f"http://127.0.0.1:{httpd.server_address[1]}"
    finally:
        httpd.shutdown()
        httpd.server_close()
        thread.join(5)


@pytest.fixture
def refused_url():
    """A loopback URL whose port refuses connections."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    return f"http://127.0.0.1:{port}/"


ALL = [T.readUrl, T.postUrl, T.readUrlNoException, T.postUrlNoException]


@pytest.mark.parametrize("fn", ALL, ids=lambda f: f.__name__)
def test_200_with_body(fn, server):
    response = fn(server + "/ok")
    assert response.status == 200 and response.data == b"hello"


def test_404_raises_request_exception_with_reason_and_code(server):
    with pytest.raises(T.RequestException) as info:
        T.readUrl(server + "/missing")
    assert (info.value.message, info.value.code) == ("404 Not Found", 404)
    response = T.readUrlNoException(server + "/missing")
    assert response.status == 404 and response.data == b"nothing"


def test_204_fails_the_status_test(server):
    with pytest.raises(T.RequestException) as info:
        T.postUrl(server + "/empty")
    assert (info.value.message, info.value.code) == ("204 No Content", 204)
    assert T.postUrlNoException(server + "/empty").status == 204


def test_empty_reason_leaves_the_blank(server):
    with pytest.raises(T.RequestException) as info:
        T.readUrl(server + "/noreason")
    assert info.value.message == "299 "


def test_methods_and_request_parameters_reach_the_server(server):
    def echo(response):
        return json.loads(response.data)

    assert echo(T.readUrl(server + "/echo"))["method"] == "GET"
    assert echo(T.readUrl(server + "/echo", "PUT", body=b"raw"))["body"] == "raw"
    assert echo(T.readUrlNoException(url=server + "/echo", method="DELETE"))["method"] == "DELETE"
    head = T.readUrl(server + "/echo", method="HEAD")
    assert head.status == 200 and head.data == b""
    posted = echo(T.postUrl(server + "/echo", fields={"a": "1"}, headers={"X-Test": "yes"}))
    assert posted["method"] == "POST" and posted["x"] == "yes"
    assert posted["type"].startswith("multipart/form-data") and 'name="a"' in posted["body"]
    assert echo(T.postUrlNoException(server + "/echo", json={"k": 1}))["body"] == '{"k":1}'


@pytest.mark.parametrize("fn", ALL, ids=lambda f: f.__name__)
def test_three_redirects_are_followed_a_fourth_fails(fn, server):
    response = fn(server + "/redirect/3")
    assert response.status == 200 and response.data == b"landed"
    with pytest.raises(urllib3.exceptions.MaxRetryError):
        fn(server + "/redirect/4")


@pytest.mark.parametrize("fn", ALL, ids=lambda f: f.__name__)
def test_refused_connection_is_not_retried(fn, refused_url, monkeypatch):
    attempts = []
    real_new_conn = urllib3.connection.HTTPConnection._new_conn

    def counting(self):
        attempts.append(1)
        return real_new_conn(self)

    monkeypatch.setattr(urllib3.connection.HTTPConnection, "_new_conn", counting)
    with pytest.raises(urllib3.exceptions.MaxRetryError) as info:
        fn(refused_url)
    assert isinstance(info.value.reason, urllib3.exceptions.NewConnectionError)
    assert len(attempts) == 1


def test_silent_server_times_out_with_the_callers_timeout():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)  # the kernel accepts; nobody answers
        url = f"http://127.0.0.1:{listener.getsockname()[1]}/"
        with pytest.raises(urllib3.exceptions.MaxRetryError) as info:
            T.readUrl(url, timeout=0.2)
    assert isinstance(info.value.reason, urllib3.exceptions.ReadTimeoutError)


def test_each_step_is_found_in_the_module_at_call_time(monkeypatch):
    calls = []

    class Response:
        status = 200
        reason = "OK"

    class Pool:
        def request(self, method, url, **kwargs):
            calls.append(("pool", method, url, kwargs))
            return Response()

    monkeypatch.setattr(T, "_http", Pool())
    assert isinstance(T.postUrl("u1", fields={"a": 1}), Response)
    assert calls == [("pool", "POST", "u1", {"fields": {"a": 1}})]

    def fake_no_exception(url, method="GET", **kwargs):
        calls.append(("noexc", url, method, kwargs))
        resp = Response()
        resp.status, resp.reason = 500, "Boom"
        return resp

    monkeypatch.setattr(T, "readUrlNoException", fake_no_exception)
    with pytest.raises(T.RequestException, match="^500 Boom$"):
        T.readUrl("u2", timeout=1)
    T.postUrlNoException("u3")
    assert calls[1:] == [("noexc", "u2", "GET", {"timeout": 1}), ("noexc", "u3", "POST", {})]
    monkeypatch.setattr(T, "readUrl", lambda url, method="GET", **kw: ("readUrl", url, method, kw))
    assert T.postUrl("u4", body=b"x") == ("readUrl", "u4", "POST", {"body": b"x"})
