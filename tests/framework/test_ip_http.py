"""The HTTP channel of an IP family (HttpBaseDriver): pool, connected masters, requests and the JSON
exchange of one master, against a loopback HTTP fake."""
import gc
import json
import socket
import threading
import time

import pytest
import urllib3
from ip_stubs import log  # noqa: F401 - a fixture
from peers.faults import Fault
from peers.http import HttpFake, raw_answer

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

ReqMode = fw.HttpBaseDriver.ReqMode


class Family(fw.HttpBaseDriver):
    """A REST-like family's base driver: the channel plus the fields the vendor constructor adds."""

    @staticmethod
    def driverName():
        return "TestHTTP"

    def __init__(self, timeout=1.0):
        super().__init__(timeout=timeout)
        self._masterThreadLocks = {}
        self._lastEventCheckTime = {}
        self.initHttp()


def echo(request):
    return 200, json.dumps({"method": request.method, "path": request.path, "body": request.body.decode()})


@pytest.fixture
def fake():
    """make(route=echo, fault=..., host=..., **HttpFake options) -> a running HttpFake, closed after the test."""
    made = []

    def make(route=echo, fault=Fault(), host="127.0.0.1", **options):
        made.append(HttpFake(route, host=host, fault=fault, **options))
        return made[-1]

    yield make
    for f in made:
        f.close()


@pytest.fixture
def family(log):  # noqa: F811
    made = []

    def make(**kwargs):
        made.append(Family(**kwargs))
        return made[-1]

    yield make
    for drv in made:
        drv.close()
    # A timed-out request's socket lives on in the traceback of its error (http.client's reader holds
    # it) until the error's reference cycle is collected.
    gc.collect()


def closed_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return f"127.0.0.1:{port}"


# ------------------------------------------------------------------ construction, pool, connected list

def test_construction_sets_the_channel_state(log):  # noqa: F811
    drv = fw.HttpBaseDriver.__new__(Family)
    fw.HttpBaseDriver.__init__(drv, None, None, 2)
    assert (drv._active, drv._http, drv._connected, drv._hasConnErr, drv._firstPing, drv._httpTimeout,
            drv._maxNumParallelDiscoveries, drv._addresses, drv.portNumbering) == (
        False, None, [], {}, True, 5.0, 32, [], 2)
    assert drv._threadLock.acquire(blocking=False)
    drv._threadLock.release()
    drv.close()  # without a pool


def test_the_pool_is_made_once(family):
    drv = family(timeout=2.5)
    pool = drv._http
    assert isinstance(pool, urllib3.PoolManager)
    assert (pool.connection_pool_kw["maxsize"], pool.connection_pool_kw["block"],
            pool.connection_pool_kw["timeout"]) == (3, True, 2.5)
    drv.initHttp(10)
    assert drv._http is pool and pool.connection_pool_kw["maxsize"] == 3


def test_close_empties_the_pool_then_closes_the_base_driver(family, fake, monkeypatch):
    f = fake()
    drv = family()
    drv.getHttp(f.address + "/x", None)  # a plain request keeps its connection in the pool
    pool = drv._http
    assert len(pool.pools) == 1
    seen = []
    base_close = fw.IoddBaseDriver.close
    monkeypatch.setattr(fw.IoddBaseDriver, "close", lambda self: seen.append(len(pool.pools)) or base_close(self))
    drv.close()
    drv.close()
    monkeypatch.undo()
    assert seen == [0, 0]
    assert drv._http is pool and len(pool.pools) == 0 and drv._active is False
    wait_until(lambda: f.open_connections() == 0, what="the pooled connection to close")


def test_exchanges_of_masters_closed_with_the_base_driver_leave_no_connection_open(family, fake, monkeypatch):
    """A master that the base driver's close disconnects still talks to its master after the pool was
    emptied; its exchange leaves no connection behind."""
    f = fake()
    drv = family()
    drv._sendRcv(f.address, "/x", None)
    base_close = fw.IoddBaseDriver.close

    def close_masters(self):
        self._sendRcv(f.address, "/unsubscribe", '{"a":1}')  # a master's disconnect
        base_close(self)

    monkeypatch.setattr(fw.IoddBaseDriver, "close", close_masters)
    drv.close()
    monkeypatch.undo()
    assert [r.path for r in f.requests] == ["/x", "/unsubscribe"]
    wait_until(lambda: f.open_connections() == 0, what="the connections to close")


def test_connected_addresses_are_listed_once(family):
    drv = family()
    drv.addConnected("127.0.0.1")
    assert drv.isConnected("127.0.0.1") and not drv.isConnected("127.0.0.2")
    for call, address in ((drv.addConnected, "127.0.0.1"), (drv.removeConnected, "127.0.0.2")):
        with pytest.raises(Tessaly.DriverException) as info:
            call(address)
        assert str(info.value) == "Internal error. Please contact support"
    assert drv._connected == ["127.0.0.1"]
    drv.removeConnected("127.0.0.1")
    assert drv._connected == []


# ------------------------------------------------------------------ plain requests

@pytest.mark.parametrize("call, method, body", [
    (lambda d, a: d.getHttp(a + "/p?q=1", {"X-Test": "1"}), "GET", b""),
    (lambda d, a: d.postHttp(a + "/p?q=1", "text", {"X-Test": "1"}, 0.5), "POST", b"text"),
    (lambda d, a: d.deleteHttp(a + "/p?q=1", b"raw", {"X-Test": "1"}), "DELETE", b"raw"),
])
def test_plain_requests_return_the_response(family, fake, call, method, body):
    f = fake()
    response = call(family(), f.address)
    assert response.status == 200 and json.loads(response.data)["method"] == method
    request = f.requests[-1]
    assert (request.method, request.path, request.body, request.headers["X-Test"]) == (method, "/p?q=1", body, "1")


def test_plain_requests_add_no_handling(family, fake):
    f = fake(fault=Fault("garbage"))
    with pytest.raises(urllib3.exceptions.ProtocolError):
        family().getHttp(f.address + "/x", None, 0.5)


def test_a_refused_connection_fails_at_once_with_a_time_out_and_after_retries_without(family):
    drv = family()
    address = closed_port()
    with pytest.raises(urllib3.exceptions.NewConnectionError):
        drv._reqHttp("GET", address + "/x", None, None, 0.5)
    with pytest.raises(urllib3.exceptions.MaxRetryError):
        drv._reqHttp("GET", address + "/x", None, None)


# ------------------------------------------------------------------ the JSON exchange

@pytest.mark.parametrize("data, req, auth, method, body, authorization", [
    (None, None, "Bearer abc", "GET", b"", None),  # a read never carries the authorisation
    ("", None, None, "GET", b"", None),
    ('{"a":1}', ReqMode.REQ_DELETE, None, "POST", b'{"a":1}', None),  # the body decides before req
    ('{"a":1}', None, None, "POST", b'{"a":1}', None),  # a body without a mode posts
    (None, ReqMode.REQ_POST, "Bearer abc", "POST", b"", "Bearer abc"),
    (None, 2, "Bearer abc", "DELETE", b"", "Bearer abc"),
    (None, ReqMode.REQ_DELETE, "", "DELETE", b"", None),
    (None, ReqMode.REQ_GET, "Bearer abc", "GET", b"", None),
])
def test_the_request_of_an_exchange(family, fake, data, req, auth, method, body, authorization):
    f = fake()
    answer = family()._sendRcv(f.address, "/iolink/v1/x", data, auth=auth, req=req, timeout=0.5)
    assert json.loads(answer)["method"] == method
    request = f.requests[-1]
    assert (request.method, request.path, request.body) == (method, "/iolink/v1/x", body)
    assert request.headers["Content-Type"] == "application/json"
    assert request.headers.get("Authorization") == authorization


def test_exchange_log_lines(family, fake, log):  # noqa: F811
    f = fake(route=lambda r: (200, '{"ok":1}'))
    drv = family()
    drv._sendRcv(f.address, "/a", None)
    drv._sendRcv(f.address, "/b", '{"v":2}')
    head = f"DEBUG: TestHTTP {f.address}: "
    assert log.having("TestHTTP") == [head + "req", head + 'recv {"ok":1}', head + 'send {"v":2}',
                                      head + 'recv {"ok":1}']


def test_credentials_never_reach_the_log(family, fake, log):  # noqa: F811
    f = fake(route=lambda r: (200, '{"token":"t-0k3n","sessionId":"s-1d","user":"admin"}'))
    drv = family()
    drv._sendRcv(f.address, "/login", '{"user":"admin","password":"s3cret"}', auth="Bearer b34r3r",
                 req=ReqMode.REQ_POST)
    text = "\n".join(log)
    for secret in ("s3cret", "t-0k3n", "s-1d", "b34r3r"):
        assert secret not in text
    assert f'send {{"user":"admin","password":"***"}}' in text
    assert f.requests[-1].body == b'{"user":"admin","password":"s3cret"}'  # the master gets it all


@pytest.mark.parametrize("data, answer, sent, received", [
    # a bytes body is logged as bytes, its credential hidden
    (b'{"user":"admin","password":"s3cret"}', '{"ok":1}', 'send b\'{"user":"admin","password":"***"}\'',
     'recv {"ok":1}'),
    # a member whose name only holds a credential's name is no credential
    ('{"passive":true,"password":"s3cret"}', '{"passive":false,"sessionId":"s-1d","authority":"x"}',
     'send {"passive":true,"password":"***"}', 'recv {"passive":false,"sessionId":"***","authority":"x"}'),
    ('{"pass\\u0069ve":1,"pass\\u0077ord":"s3cret"}', '{"ok":1}',
     'send {"pass\\u0069ve":1,"pass\\u0077ord":"***"}', 'recv {"ok":1}'),  # names read through escapes
    ("mode=passive", "compass", "send mode=passive", "recv compass"),  # not JSON, no credential word
    # a name with a credential's part or word among its words is a credential's
    ('{"userPassword":"s3cret","basicAuth":"b4s1c","x_api_key":"k3y"}', '{"ok":1}',
     'send {"userPassword":"***","basicAuth":"***","x_api_key":"***"}', 'recv {"ok":1}'),
    ("username=admin&new_password=p1", "compass", "send <30 characters not shown>", "recv compass"),
], ids=["bytes", "names holding a credential's name", "escaped names", "plain text", "names holding a credential's word",
        "plain text with a credential's name"])
def test_the_log_lines_show_bodies_as_given_with_only_credentials_hidden(family, fake, log, data, answer, sent,
                                                                          received):  # noqa: F811
    f = fake(route=lambda r: (200, answer))
    family()._sendRcv(f.address, "/x", data)
    head = f"DEBUG: TestHTTP {f.address}: "
    assert log.having("TestHTTP") == [head + sent, head + received]


def test_a_body_the_client_cannot_encode_fails_as_the_client_fails_it(family, fake, log):  # noqa: F811
    f = fake(route=lambda r: (200, '{"ok":1}'))
    with pytest.raises(UnicodeEncodeError):
        family()._sendRcv(f.address, "/x", '{"a":"\ud800"}')
    assert f.requests == []


@pytest.mark.parametrize("status, body, answer", [
    (200, '{"a":1}', '{"a":1}'),
    (204, "", ""),
    (201, "plain", "plain"),
    (400, '{"code":5,"message":"bad"}', '{"code":5,"message":"bad"}'),  # the caller decodes the code
    (503, '{"x":0, "code" : 1}', None),  # no "code": with the colon right behind
    (400, "", None),
    (400, 'error {"code":1}', None),
    (205, "", None),
    (404, "<html>not found</html>", None),
])
def test_status_and_answer(family, fake, status, body, answer):
    f = fake(route=lambda r: (status, body))
    drv = family()
    drv._hasConnErr[f.address] = True
    if answer is not None:
        assert drv._sendRcv(f.address, "/x", None) == answer
    else:
        with pytest.raises(Tessaly.DriverException) as info:
            drv._sendRcv(f.address, "/x", None)
        assert str(info.value) == f"Failed to read request for {f.address}: {status}"
        assert info.value.code == -1
    assert drv._hasConnErr[f.address] is False  # the master answered


def test_an_answer_that_is_no_utf8_text_raises_the_decoding_error(family, fake):
    f = fake(route=lambda r: raw_answer(200, b'{"a":"\xff\xfe"}'))
    drv = family()
    drv._hasConnErr[f.address] = True
    with pytest.raises(UnicodeDecodeError):
        drv._sendRcv(f.address, "/x", None)
    assert drv._hasConnErr[f.address] is False  # the master answered


@pytest.mark.parametrize("fault", [Fault("garbage"), Fault("truncated"), Fault("truncated", at=10)])
@pytest.mark.parametrize("timeout", [0.5, 0])
def test_a_malformed_answer_raises_the_http_library_error(family, fake, fault, timeout):
    f = fake(fault=fault)
    drv = family()
    drv.addConnected(f.address)
    with pytest.raises(urllib3.exceptions.ProtocolError) as info:
        drv._sendRcv(f.address, "/iolink/v1/x", '{"a":1}', timeout=timeout)
    assert not isinstance(info.value, Tessaly.VarnixException)
    assert f.address not in drv._hasConnErr


def test_an_answer_cut_inside_its_headers_is_no_empty_success(family, fake):
    # http.client ends the headers at the end of the stream, so a cut after the status line would
    # read as a complete answer without a body; it is reported as the cut answer it is.
    answer = raw_answer(200, '{"a":1}')
    drv = family()
    cut = {}
    f = fake(route=lambda r: answer, fault=lambda r: Fault("truncated", at=cut["at"]))
    # every cut from the first byte of the status line to the last of the blank line that ends the headers
    cuts = range(1, answer.index(b"\r\n\r\n") + 4)
    for at in cuts:
        cut["at"] = at
        with pytest.raises(urllib3.exceptions.ProtocolError):
            drv._sendRcv(f.address, "/x", None, timeout=0.5)
        assert f.address not in drv._hasConnErr
    assert len(f.requests) == len(cuts)  # each cut answered one request of its own


NOT_FOUND_AT_CLOSE = b"HTTP/1.1 404 Not Found\r\n\r\n"
ERROR_CUT = b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Len"


def empty_at_close(status, version="HTTP/1.1"):
    return f"{version} {status} Whatever\r\n\r\n".encode()


@pytest.mark.parametrize("answer, raised, flag", [
    # a success that would carry data, with no length, no chunks, no announced close and nothing after
    # the headers: cut inside them
    *[(empty_at_close(status), urllib3.exceptions.ProtocolError, True) for status in (200, 201, 202, 203)],
    # the same empty body ended by the close of an HTTP/1.0 answer cannot be told from a cut one
    (empty_at_close(200, "HTTP/1.0"), urllib3.exceptions.ProtocolError, True),
    (empty_at_close(204), None, False),
    # any other status is the master's answer, whole or cut
    (NOT_FOUND_AT_CLOSE, 404, False),
    (ERROR_CUT, 500, False),
    (empty_at_close(205), 205, False),
    (empty_at_close(304), 304, False),
])
def test_an_answer_without_length_chunks_or_body(family, fake, answer, raised, flag):
    f = fake(route=lambda r: answer, fault=Fault("truncated", at=len(answer)))
    drv = family()
    drv._hasConnErr[f.address] = True
    if raised is None:
        assert drv._sendRcv(f.address, "/x", None, timeout=0.5) == ""
    elif isinstance(raised, int):
        with pytest.raises(Tessaly.DriverException) as info:
            drv._sendRcv(f.address, "/x", None, timeout=0.5)
        assert str(info.value) == f"Failed to read request for {f.address}: {raised}"
    else:
        with pytest.raises(raised, match="cut inside its headers"):
            drv._sendRcv(f.address, "/x", None, timeout=0.5)
    assert drv._hasConnErr[f.address] is flag  # cleared only by an answer taken as the master's


CLOSE_DELIMITED = b"HTTP/1.1 200 OK\r\n\r\n{}"
ANNOUNCED_CLOSE = b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"


@pytest.mark.parametrize("answer, fault, text", [
    (b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Fault(), ""),  # empty, and says so
    (b"HTTP/1.1 204 No Content\r\n\r\n", Fault(), ""),  # never has a body, needs no length
    (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Fault(), ""),
    # a body that runs to the end of the stream: the whole answer, then the fake closes
    (CLOSE_DELIMITED, Fault("truncated", at=len(CLOSE_DELIMITED)), "{}"),
    # an empty body ended by the close the answer announced (it was refused as cut in its headers)
    (ANNOUNCED_CLOSE, Fault("truncated", at=len(ANNOUNCED_CLOSE)), ""),
])
def test_answers_that_only_look_short_are_accepted(family, fake, answer, fault, text):
    f = fake(route=lambda r: answer, fault=fault)
    assert family()._sendRcv(f.address, "/x", None, timeout=0.5) == text


@pytest.mark.parametrize("fault", [Fault("reset"), Fault("eof")])
def test_a_lost_connection_reaches_the_caller_unchanged(family, fake, fault):
    f = fake(fault=fault)
    drv = family()
    drv.addConnected(f.address)
    with pytest.raises(urllib3.exceptions.ProtocolError):
        drv._sendRcv(f.address, "/x", '{"a":1}', timeout=0.5)
    assert f.address not in drv._hasConnErr


@pytest.mark.parametrize("call", [
    lambda drv, f, path: json.loads(drv._sendRcv(f.address, path, None))["path"],
    lambda drv, f, path: json.loads(drv.getHttp(f.address + path, None).data)["path"],
], ids=["exchange", "plain"])
def test_connections_to_a_master_stay_open_and_are_reused(family, fake, call):
    f = fake()
    drv = family()
    assert [call(drv, f, f"/r{i}") for i in range(20)] == [f"/r{i}" for i in range(20)]
    assert f.accepted() == 1 and f.open_connections() == 1


def test_a_connection_the_master_closed_while_idle_is_not_reused(family, fake):
    f = fake(idle=0.05)
    drv = family()
    assert json.loads(drv._sendRcv(f.address, "/first", None, timeout=0.5))["path"] == "/first"
    wait_until(lambda: f.open_connections() == 0, what="the master to close the idle connection")
    assert json.loads(drv._sendRcv(f.address, "/second", None, timeout=0.5))["path"] == "/second"
    assert f.accepted() == 2


def test_a_copy_of_an_answer_that_came_before_the_next_request_never_answers_it(family, fake):
    """The master sends its answer a second time a moment later; the copy waits unread on the kept-alive
    connection, which is dropped, so the next request goes on a new one."""
    copied = Fault("duplicate", gap=0.05)
    f = fake(fault=lambda request: copied if request.path == "/first" else Fault())
    drv = family()
    assert json.loads(drv._sendRcv(f.address, "/first", None))["path"] == "/first"
    assert copied.written.wait(5)
    assert json.loads(drv._sendRcv(f.address, "/second", '{"n":2}'))["path"] == "/second"
    assert json.loads(drv._sendRcv(f.address, "/third", None))["path"] == "/third"
    assert f.accepted() == 2  # the second connection served the third request too


def test_a_late_answer_never_answers_the_next_request(family, fake):
    faults = {"/first": Fault("late", delay=0.25)}
    f = fake(fault=lambda request: faults.get(request.path, Fault()))
    drv = family()
    with pytest.raises(urllib3.exceptions.ReadTimeoutError):
        drv._sendRcv(f.address, "/first", None, timeout=0.1)
    # The fake serves the first connection until the late answer is out on it.
    for t in threading.enumerate():
        if t.name.startswith("http fake connection"):
            t.join(5)
            assert not t.is_alive()
    assert json.loads(drv._sendRcv(f.address, "/second", None, timeout=0.5))["path"] == "/second"


def test_connection_errors_of_a_connected_master_are_flagged_once(family, fake, log):  # noqa: F811
    mode = {"fault": Fault("silence")}
    f = fake(fault=lambda request: mode["fault"])
    drv = family()
    drv.addConnected(f.address)
    for _ in range(2):
        with pytest.raises(urllib3.exceptions.ReadTimeoutError):
            drv._sendRcv(f.address, "/x", None, timeout=0.05)
        assert drv._hasConnErr[f.address] is True
    assert log.having("connection error") == [f"DEBUG: TestHTTP {f.address}: connection error"]
    mode["fault"] = Fault()
    drv._sendRcv(f.address, "/x", None, timeout=0.5)
    drv._sendRcv(f.address, "/x", None, timeout=0.5)
    assert drv._hasConnErr[f.address] is False
    assert log.having("back again") == [f"DEBUG: TestHTTP {f.address}: connection back again"]


@pytest.mark.parametrize("timeout, error", [(0.5, urllib3.exceptions.NewConnectionError),
                                            (0, urllib3.exceptions.MaxRetryError)])
def test_a_refused_connection_flags_a_connected_master(family, log, timeout, error):  # noqa: F811
    drv = family()
    address = closed_port()
    with pytest.raises(error):
        drv._sendRcv(address, "/x", None, timeout=timeout)
    assert address not in drv._hasConnErr and not log.having("connection error")
    drv.addConnected(address)
    with pytest.raises(error):
        drv._sendRcv(address, "/x", None, timeout=timeout)
    assert drv._hasConnErr[address] is True


def test_the_exchange_notes_its_start(family, fake, monkeypatch):
    f = fake()
    drv = family()
    monkeypatch.setattr(time, "time", lambda: 1700000000.25)
    drv._sendRcv(f.address, "/x", None)
    assert drv._lastEventCheckTime[f.address] == 1700000000.25


def test_one_master_at_a_time_and_masters_in_parallel(family, fake):
    lock = threading.Lock()
    state = {"now": 0, "most": 0, "meet": None}

    def slow(request):
        with lock:
            state["now"] += 1
            state["most"] = max(state["most"], state["now"])
        if state["meet"]:
            state["meet"].wait(5)  # the requests to two masters are under way at once
        else:
            time.sleep(0.05)  # time for a second request to one master to come in, were it let
        with lock:
            state["now"] -= 1
        return 200, "{}"

    a, b = fake(route=slow), fake(route=slow, host="127.0.0.2")
    drv = family()

    def run(addresses):
        threads = [threading.Thread(target=drv._sendRcv, args=(x, "/x", None), kwargs={"noLock": True})
                   for x in addresses]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    run([a.address] * 3)
    assert state["most"] == 1 and len(a.requests) == 3
    assert list(drv._masterThreadLocks) == [a.address]
    state["meet"] = threading.Barrier(2)
    run([a.address, b.address])
    assert state["most"] == 2
