"""The ifm IP base driver against the ifm master model behind HTTP: construction and options (the pool
swap), the HTTP exchange (locks, connection errors, statuses, broken exchanges, log redaction, client
id), opening masters, discovery and the blink."""
import json
import threading
import time

import pytest
from peers.faults import NONE, Fault, FaultPlan
from peers.ifm_ip import IfmIpMaster
from vendors.ifm_ip_world import base, log, logged, masters, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

B = corvane.IfmIpBaseDriver
M = corvane.IfmIpMasterDriver
PROBE = '{"code":"request","cid":7317,"adr":"/deviceinfo/serialnumber/getdata"}'


def requests(peer):  # noqa: F811
    return [json.loads(r.body) for r in peer.http.requests]


def test_a_second_base_driver_is_refused_until_the_first_is_closed(base):  # noqa: F811
    with pytest.raises(Tessaly.DriverException, match=r"^ifm-IP already active\.$"):
        B()
    assert base.isValid()
    base.close()
    again = B()
    info = again.getDriverInfo()
    again.close()
    assert (info["name"], info["version"], info["build"], info["date"]) == ("ifm-IP", "1.6.13", "0005", "2024/11/21")


@pytest.mark.parametrize("options, timeout, notice", [
    ({"timeout": 3}, 3, False),
    ({"httpTimeout": 3}, 3, True),
    ({"httpTimeout": 7, "timeout": 3}, 3, True),
    ({}, 10.0, False),
])
def test_the_pool_takes_the_configured_time_out(log, options, timeout, notice):  # noqa: F811
    drv = B(options=options)
    try:
        assert drv._http.connection_pool_kw["timeout"] == timeout and drv._httpTimeout == timeout
        assert bool(logged(log, "", "'httpTimeout': use 'timeout' instead.")) is notice
    finally:
        drv.close()


def test_options_are_converted_and_a_bad_value_raises_its_conversion_error(base):  # noqa: F811
    base.refreshOptions({"timersEnabled": [2], "smobEnabled": 0, "eventListenerPort": "9001"})
    assert (base._timersEnabled, base._smobEnabled, base._eventListenPort) == ((2,), False, 9001)
    with pytest.raises(ValueError):
        base.refreshOptions({"maxConnections": "many"})


def test_discover_timeout_is_a_class_setting_of_every_ifm_driver(base, monkeypatch):  # noqa: F811
    monkeypatch.setattr(B, "_discoverTimeout", B._discoverTimeout)
    base.refreshOptions({"discoverTimeout": 2.0})
    assert B._discoverTimeout == 2.0


def test_max_connections_alone_keeps_the_pool_and_a_time_out_swaps_it(base):  # noqa: F811
    pool = base._http
    base.refreshOptions({"maxConnections": 4})
    assert base._http is pool and base._maxConnections == 4
    base.refreshOptions({"maxConnections": 4, "timeout": 10.0})
    assert base._http is not pool
    assert base._http.connection_pool_kw["maxsize"] == 4 and base._http.connection_pool_kw["timeout"] == 10.0


def held_until(release, arrived=None):
    """A fault for the fake master: each request is held, unanswered, until `release` is set."""
    def hold(request):
        if arrived is not None:
            arrived.release()
        assert release.wait(5), "the test never released the request"
        return NONE
    return hold


def test_a_pool_swap_waits_for_the_request_in_flight_and_never_leaves_no_pool(base, masters):  # noqa: F811
    """A new time-out (a device's connect asks for one while other masters work) swaps the HTTP pool:
    the new pool goes in first, the old one is cleared once the request that took it has its answer.
    Cleared, dropped and made again in place, the pool was missing for a moment, and requests of other
    threads failed with AttributeError on None."""
    arrived, release, swapped = threading.Semaphore(0), threading.Event(), threading.Event()
    slow = masters(fault=held_until(release, arrived))
    got, pools = [], []
    worker = threading.Thread(target=lambda: got.append(base._sendRcv(slow.address, PROBE)))
    worker.start()
    assert arrived.acquire(timeout=5)
    old = base._http

    def watch():
        while not swapped.is_set():
            pools.append(base._http)
            time.sleep(0.002)

    def swap():
        base.refreshOptions({"timeout": 4.0})
        swapped.set()

    threads = [threading.Thread(target=watch), threading.Thread(target=swap)]
    for t in threads:
        t.start()
    # the old pool is cleared only once the request that took it has its answer
    assert not swapped.wait(0.2), "the swap did not wait for the request in flight"
    release.set()
    assert swapped.wait(5)
    for t in [worker] + threads:
        t.join(5)
    assert got and json.loads(got[0])["code"] == 200
    assert None not in pools and base._http is not old and not old.pools


def test_requests_to_one_master_take_turns_whatever_no_lock_says(base, masters):  # noqa: F811
    arrived, release = threading.Semaphore(0), threading.Event()
    slow = masters(fault=held_until(release, arrived))
    ready, answers = threading.Barrier(3, timeout=5), []

    def send(noLock):
        ready.wait()
        answers.append(base._sendRcv(slow.address, PROBE, None, None, noLock))

    threads = [threading.Thread(target=send, args=(flag,)) for flag in (False, True)]
    for t in threads:
        t.start()
    ready.wait()
    assert arrived.acquire(timeout=5)
    # while the first request waits for its answer, the second is not sent
    assert not arrived.acquire(timeout=0.2), "the second request went out before the first had its answer"
    release.set()
    for t in threads:
        t.join(5)
    assert len(slow.http.requests) == 2 and [json.loads(a)["code"] for a in answers] == [200, 200]


def test_requests_to_two_masters_run_side_by_side(base, masters):  # noqa: F811
    both, met = threading.Barrier(2, timeout=1.5), []

    def together(request):
        # each master answers only once the other has its request too
        try:
            both.wait()
            met.append(True)
        except threading.BrokenBarrierError:
            met.append(False)
        return NONE

    first, second = (masters(fault=together) for _ in range(2))
    threads = [threading.Thread(target=base._sendRcv, args=(m.address, PROBE)) for m in (first, second)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(5)
    assert met == [True, True] and len(first.http.requests) == len(second.http.requests) == 1


def test_requests_to_a_master_reuse_one_kept_alive_connection(base, peer):  # noqa: F811
    """A connection per request cost every request a connect, and a master its sockets."""
    for _ in range(20):
        base._sendRcv(peer.address, PROBE)
    assert len(peer.http.requests) == 20 and len(peer.http._server.connections) == 1


def test_a_connection_the_master_closed_while_idle_still_gives_the_next_request_its_answer(base, peer):  # noqa: F811
    import socket

    from waiting import wait_until

    peer.http.route = lambda request: (200, request.body)  # each answer names its request
    assert base._sendRcv(peer.address, '{"n":1}') == b'{"n":1}'
    for conn in list(peer.http._server.connections):
        conn.shutdown(socket.SHUT_RDWR)
    wait_until(lambda: peer.http.open_connections() == 0)
    assert base._sendRcv(peer.address, '{"n":2}') == b'{"n":2}'
    assert len(peer.http._server.connections) == 2


def test_connection_errors_are_flagged_once_and_cleared_by_the_next_answer(base, log):  # noqa: F811
    peerless = "127.0.0.39"
    urllib3 = fw.urllib3
    stamps = []
    for _ in range(2):
        with pytest.raises((urllib3.exceptions.MaxRetryError, urllib3.exceptions.NewConnectionError)):
            base._sendRcv(peerless, PROBE, timeout=0.5)
        stamps.append(base._lastEventCheckTime[peerless])
    assert base.hasConnectionError(peerless) is True and stamps[1] > stamps[0]
    assert len(logged(log, "DEBUG", f"ifm-IP {peerless}: connection error")) == 1
    master = IfmIpMaster(host=peerless)
    try:
        base._sendRcv(peerless, PROBE)
        base._sendRcv(peerless, PROBE)
    finally:
        master.close()
    assert base.hasConnectionError(peerless) is False
    assert len(logged(log, "DEBUG", f"ifm-IP {peerless}: connection back again")) == 1


def test_an_http_status_other_than_200_is_refused_and_still_clears_the_flag(base, peer):  # noqa: F811
    base._hasConnErr[peer.address] = True
    peer.http.route = lambda request: (500, b'{"code":200}')
    with pytest.raises(Tessaly.DriverException, match=f"^Failed to read request for {peer.address}: 500$"):
        base._sendRcv(peer.address, PROBE)
    assert base._hasConnErr[peer.address] is False


# The fake's answer to PROBE: 71 octets of status line and headers (the length line ends at 69, the
# blank line at 71), then 61 of body.
@pytest.mark.parametrize("at, text", [
    (0, "Remote end closed connection"), (5, "BadStatusLine"), (12, "cut inside its headers"),
    (20, "cut inside its headers"), (40, "cut inside its headers"), (60, "cut inside its headers"),
    (69, "IncompleteRead"), (71, "IncompleteRead"), (100, "IncompleteRead"), (131, "IncompleteRead"),
], ids=lambda v: str(v) if isinstance(v, int) else "")
def test_an_answer_cut_anywhere_is_a_failed_request_that_leaves_the_connection_flag(base, masters, at, text):  # noqa: F811
    """Cut in its status line, its headers or its body, an answer is the client's error as a
    RequestException; the flag of a connection error stays as it was (no answer came). Cut inside the
    headers it was taken for an empty answer and cleared the flag."""
    broken = masters(fault=Fault("truncated", at=at))
    base._hasConnErr[broken.address] = True
    with pytest.raises(Tessaly.RequestException, match=text) as raised:
        base._sendRcv(broken.address, PROBE)
    assert raised.value.code == 0 and base._hasConnErr[broken.address] is True


def test_an_empty_answer_ended_by_the_close_it_announced_is_whole(base, masters):  # noqa: F811
    """It was refused as an answer cut inside its headers."""
    answer = b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
    closing = masters(fault=Fault("truncated", at=len(answer)))
    closing.http.route = lambda request: answer
    assert base._sendRcv(closing.address, PROBE) == b""


def test_another_status_cut_inside_its_headers_is_refused_by_its_status(base, masters):  # noqa: F811
    """The status alone refuses an answer other than 200; one closed inside its headers was a broken-off
    exchange instead of the master's refusal."""
    broken = masters(fault=Fault("truncated", at=30))
    broken.http.route = lambda request: (500, b'{"code":500}')
    with pytest.raises(Tessaly.DriverException, match=f"^Failed to read request for {broken.address}: 500$"):
        base._sendRcv(broken.address, PROBE)


def test_an_answer_without_length_or_body_is_only_refused_once_the_headers_end(base, peer):  # noqa: F811
    """The end of the headers tells a master's empty answer from one cut before it."""
    peer.http.route = lambda request: b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
    assert base._sendRcv(peer.address, PROBE) == b""


def pin2_cut(masters):  # noqa: F811
    """A master whose answers to pin-2 mode requests break off inside their headers."""
    plan = FaultPlan(applies=lambda request: b"pin2mode" in request.body)
    return masters(fault=plan), plan


def test_a_broken_off_pin_2_read_or_write_is_a_failure_not_a_missing_item(base, masters):  # noqa: F811
    """A broken-off exchange raises with code 0, not with 404 ("Service not found"), the code that reads
    as an item the master does not have: with 404 a port whose pin-2 mode read broke off was reported
    as an input, and a pin-2 input mode whose write broke off was taken as written."""
    peer, plan = pin2_cut(masters)
    m = base.getMaster(peer.address, connect=True)
    try:
        peer.model.values["/iolinkmaster/port[1]/pin2mode"] = 2
        plan.plan(Fault("truncated", at=40))
        with pytest.raises(Tessaly.RequestException) as raised:
            m.getPortConfig(0)
        assert raised.value.code == 0
        assert m.getPortConfig(0)["modeDIO"] == M.DioMode.OUTPUT  # the next exchange reads it
        plan.plan(Fault("truncated", at=40))
        with pytest.raises(Tessaly.RequestException):
            m.setPortConfig(0, pinDIO=M.DioMode.INPUT, dsCfg=None, iolVer=None, inspLevel=None, vid=None, did=None)
    finally:
        m.disconnect(None, True)


def test_the_log_shows_requests_without_credentials(base, peer, log):  # noqa: F811
    stat = base._getStat(peer.address, -1)
    base._getTlg(peer.address, "/deviceinfo/serialnumber/getdata", stat, auth=("admin", "s3cret"))
    sent = logged(log, "", f"ifm-IP {peer.address}: send ")
    assert sent and all("s3cret" not in line and "YWRtaW4" not in line for line in sent)
    assert "czNjcmV0" in peer.http.requests[-1].body.decode()  # the master still gets them


@pytest.mark.parametrize("member, reply, shown", [
    # the reply body is logged as the bytes it is, its credential hidden
    ("", b'{"cid":7317,"code":200,"data":{"token":"t-0k3n"}}', """b'{"cid":7317,"code":200,"data":{"token":"***"}}'"""),
    # a member whose name only holds a credential's name is no credential
    (',"passive":1', b'{"cid":7317,"code":200,"data":{"passive":true,"authority":1}}',
     """b'{"cid":7317,"code":200,"data":{"passive":true,"authority":1}}'"""),
], ids=["bytes", "names holding a credential's name"])
def test_the_log_shows_replies_as_bytes_with_only_credentials_hidden(base, peer, log, member, reply,
                                                                     shown):  # noqa: F811
    peer.model.handle = lambda request: reply
    request = PROBE[:-1] + ',"auth":{"user":"YWRtaW4=","passwd":"czNjcmV0"}' + member + "}"
    assert base._sendRcv(peer.address, request) == reply
    head = f"ifm-IP {peer.address}: "
    assert [line.split("] ", 1)[-1] for line in logged(log, "DEBUG", head)] == [
        f"DEBUG: {head}send " + PROBE[:-1] + ',"auth":"***"' + member + "}",
        f"DEBUG: {head}recv {shown}"]


def test_bound_requests_always_send_the_drivers_client_id(base, peer):  # noqa: F811
    stat = base._getStat(peer.address, -1)
    assert base._getTlgValue(peer.address, "/deviceinfo/serialnumber/getdata", stat, cid=5) == "000174210147"
    base._setTlgValueStr(peer.address, "/devicetag/machinecode/setdata", stat, "M8", cid=5)
    assert [r["cid"] for r in requests(peer)] == [7317, 7317]
    assert peer.model.values["/devicetag/machinecode"] == "M8"


def test_get_master_on_a_silent_address_raises_could_not_open_master(base):  # noqa: F811
    with pytest.raises(Tessaly.CouldNotOpenMasterException) as raised:
        base.getMaster("127.0.0.38")
    assert "127.0.0.38" in str(raised.value)


@pytest.mark.parametrize("body", [b"<html>busy</html>", b""])
def test_get_master_on_a_master_answering_no_json_raises_could_not_open_master(base, peer, body):  # noqa: F811
    peer.model.handle = lambda request: body
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match=r"^Expecting value: line 1 column 1 \(char 0\)$") as info:
        base.getMaster(peer.address)
    assert isinstance(info.value.__context__, json.JSONDecodeError)
    assert peer.http.requests  # the master was reached; its answer could not be read


def test_master_information_is_read_and_the_address_registered(base, peer):  # noqa: F811
    info = base.getMasterInfo(peer.address, None)
    assert info["Serial Number"] == "000174210147" and info["Product Code"] == "AL1350"
    assert fw.IoddBaseDriver._hasMasterIp(peer.address)


def test_discovery_asks_hosts_with_the_ifm_prefix_and_ignores_match(base, peer, monkeypatch):  # noqa: F811
    monkeypatch.setattr(fw.icmplib, "ping", lambda address, **kw: type("P", (), {"is_alive": address == peer.address})())
    macs = {peer.address: "00:02:01:aa:bb:cc", "127.0.0.37": "00:99:01:aa:bb:cc"}
    monkeypatch.setattr(fw.getmac, "get_mac_address", lambda ip=None: macs.get(ip))
    base._addresses = [{"addr": peer.address, "netmask": "255.255.255.192"}]
    found = base.discover()
    assert [b.address for b in found] == [peer.address] and found[0].vendorId == 310
    fw.IoddBaseDriver.clearMasterIps()
    assert [b.address for b in base.discover(match="nothing")] == [peer.address]
    one = base.discover(peer.address)
    assert isinstance(one, fw.IoddMasterBridge) and one._serialNumber == "000174210147"


def test_blink_by_bridge_or_address_sends_the_same_request(base, peer):  # noqa: F811
    bridge = base.discover(peer.address)
    before = len(peer.http.requests)
    base.discoveryBlink(bridge)
    base.discoveryBlink(peer.address)
    sent = requests(peer)[before:]
    assert sent[0] == sent[1] == {"code": "request", "cid": 7317, "adr": "firmware/signal"}


@pytest.mark.parametrize("fault", [Fault("bytewise", gap=0.0005), Fault("split", at=1), Fault("split", at=40),
                                   Fault("late", delay=0.2)], ids=lambda f: f"{f.kind}{f.at or ''}")
def test_answers_that_arrive_split_read_whole(base, masters, fault):  # noqa: F811
    shaped = masters(fault=fault)
    stat = base._getStat(shaped.address, -1)
    assert base._getTlgValue(shaped.address, "/deviceinfo/serialnumber/getdata", stat) == "000174210147"
