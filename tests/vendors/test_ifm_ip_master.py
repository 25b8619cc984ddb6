"""The ifm IP master driver against the ifm master model behind HTTP: construction and the connection
life cycle, event status, the event-check switch, the master-communication check, the callback
address, pushed-event subscriptions, the clean-up of leftover subscriptions, link failures in list reads,
closing the base driver and the event poll during a data-storage write."""
import gc
import json
import time

import pytest
from peers.faults import NONE, Fault
from peers.ifm_model import IfmModel
from vendors.ifm_ip_world import base, listening, log, logged, masters, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

M = corvane.IfmIpMasterDriver
registry = fw.IoddBaseDriver.commonDrivers
SILENT = Fault("silence")


@pytest.fixture
def master(base, peer):  # noqa: F811
    m = base.getMaster(peer.address, connect=True)
    yield m
    if m.connected():
        m.disconnect(None, True)


def adrs(peer):  # noqa: F811
    return [r.body.decode() for r in peer.http.requests]


def callback(m, path="/varnix"):
    return f"http://{m._netip}:{m._netport}{path}"


def test_construction_without_connect_proves_the_master_and_clears_stale_timers(base, masters):  # noqa: F811
    peer = masters(IfmModel(timers=(0, 1, 2)))  # noqa: F811
    url = f"http://127.0.0.1:{base._eventListenPort}/varnix"
    peer.model.subscriptions[("/timer[1]/counter", 7317, url)] = ["/x"]
    peer.model.subscriptions[("/timer[0]/counter", 5002, f"http://127.0.0.1:{base._eventListenPort}/")] = ["/y"]
    m = M(base, peer.address)
    assert m.connected() is False and m.numPorts == 0 and m._eventTimer is None
    assert registry.getMasterDriver(peer.address) is m and not registry.checkActiveMasterDriver(peer.address)
    assert peer.model.subscriptions == {}
    assert (m._commAddr, m._netip, m._netport) == (peer.address, "127.0.0.1", base._eventListenPort)


@pytest.mark.parametrize("timers", [(1, 2), (1,)])
def test_connect_asks_for_timer_0_and_for_the_timers_the_tree_holds(base, masters, timers):  # noqa: F811
    peer = masters(IfmModel(timers=timers))  # noqa: F811
    m = base.getMaster(peer.address, connect=True)
    try:
        sent = [json.loads(body)["adr"] for body in adrs(peer)]
        assert [adr for adr in sent if "getsubscriptioninfo" in adr] == [
            f"/timer[{t}]/counter/datachanged/getsubscriptioninfo" for t in (0, *timers)]
        assert not [adr for adr in sent if adr.endswith("/unsubscribe")]  # nothing was subscribed
    finally:
        m.disconnect(None, True)


INFO = "/timer[{}]/counter/datachanged/getsubscriptioninfo"


def not_cleared(log, address):
    """The timers whose clean-up the master refused, from the debug lines."""
    head = f"ifm ({address}): timer["
    return [int(line.split(head, 1)[1].split("]", 1)[0]) for line in logged(log, "DEBUG", head)
            if "] subscription not cleared: Request failed for " in line]


# A master refuses to report or end a subscription it does not hold: the clean-up goes on past what
# it answered, and only a failure without an answer ends the connect. No row names a subscription.
@pytest.mark.parametrize("timers, codes, unheld, fault, refused", [
    # the subscription info refused
    ((0, 1, 2), {INFO.format(0): 404}, {}, None, [0]),
    ((0, 1, 2), {INFO.format(1): 400}, {}, None, [1]),
    ((0, 1, 2), {INFO.format(2): 503}, {}, None, [2]),
    ((0, 1, 2), {}, {"unheldInfo": 404}, None, [0, 1, 2]),
    ((1, 2), {}, {}, None, [0]),  # the manuals' master has no timer[0]
    # empty info data, then the unsubscribe of what the master does not hold refused
    ((0, 1, 2), {}, {"unheldInfo": {}, "unheldUnsubscribe": 400}, None, [0, 1, 2]),
    # no answer: a time-out (the base driver's "could not open") or a broken-off exchange
    ((0, 1, 2), {}, {}, (1, "silence", Tessaly.CouldNotOpenMasterException), None),
    ((0, 1, 2), {}, {}, (0, "eof", Tessaly.RequestException), None),
    ((0, 1, 2), {}, {}, (2, "truncated", Tessaly.RequestException), None),
], ids=["info 404 timer 0", "info 400 timer 1", "info 503 timer 2", "info refused", "no timer 0",
        "empty info, unsubscribe refused", "time-out", "connection ended", "answer cut"])
def test_a_refused_clean_up_fails_no_connect_and_a_failed_one_does(base, masters, log, timers, codes, unheld,
                                                                   fault, refused):  # noqa: F811
    model = IfmModel(timers=timers)
    model.codes.update(codes)
    for name, value in unheld.items():
        setattr(model, name, value)
    peer = masters(model)  # noqa: F811
    if fault is not None:
        timer, kind, error = fault
        fault = Fault(kind)
        peer.http.fault = lambda r: fault if INFO.format(timer).encode() in r.body else NONE
        with pytest.raises(error) as raised:
            base.getMaster(peer.address, connect=True)
        fault.halt()
        assert (getattr(raised.value, "code", None) or 0) < 100  # no answer of the master
        assert not not_cleared(log, peer.address)
        assert [json.loads(body)["adr"] for body in adrs(peer)][-1] == INFO.format(timer)  # nothing after it
        assert not registry.checkMasterDriver(peer.address)
        return
    m = base.getMaster(peer.address, connect=True)
    try:
        assert m.connected() is True and m.numPorts == 4
        assert not_cleared(log, peer.address) == refused
        unsubscribed = [r["adr"] for r in model.requests if r["adr"].endswith("/unsubscribe")]
        assert unsubscribed == ([f"/timer[{t}]/counter/datachanged/unsubscribe" for t in refused]
                                if "unheldUnsubscribe" in unheld else [])
        if 0 in timers:  # the smob stream start clears timer 0 the same way
            assert m._startPdListener([1], 500) == (0, 500)
            assert not_cleared(log, peer.address) == refused + [0] * (0 in refused)
            assert [adr for adr, cid, url in model.subscriptions] == ["/timer[0]/counter"]
            net = m._getEventCallbackAddr()
            for entry in list(base._getTimerListenerAddrAdrs(net)):
                m._removeTimerListener(entry[1], [entry[2]], net)
    finally:
        m.disconnect(None, True)


def test_a_master_without_information_is_not_registered(base, peer, monkeypatch):  # noqa: F811
    monkeypatch.setattr(base, "getMasterInfo", lambda *args, **kwargs: {})
    with pytest.raises(Tessaly.DriverException, match=f"^ifm-IP master not found at {peer.address}$"):
        M(base, peer.address)
    assert not registry.checkMasterDriver(peer.address)


def test_connect_counts_and_activates_and_refuses_a_second_connect(master, peer):  # noqa: F811
    assert master.connected() is True and master.numPorts == 4
    assert registry.getActiveMasterDriver(peer.address) is master
    with pytest.raises(Tessaly.DriverException, match=f"^Master {peer.address} already connected.$"):
        master.connect()


def test_a_check_connection_counts_no_ports_and_starts_no_timer(base, peer):  # noqa: F811
    m = M(base, peer.address)
    m.connect(check=True)
    try:
        assert m.connected() is True and m.numPorts == 0 and m._eventTimer is None
    finally:
        m.disconnect(check=True)
    with pytest.raises(Tessaly.DriverException, match=f"^Master {peer.address} already disconnected.$"):
        m.disconnect()
    m.disconnect(removeDriverOrigin=True)


def test_status_queries(master):
    assert master.getStatusEventAvailable() == [False] * 4
    assert master.getStatusEventAvailable(1) is False
    with pytest.raises(Tessaly.NotSupportedError, match="^Not supported by this master$"):
        master.getStatusPdInvalid(0)
    assert M.getMinEventCheckPeriod() == 1.0 and M.driverName() == "ifm-IP"


def test_event_checking_nests_and_one_enable_too_many_holds_the_check_back(master, base, peer, monkeypatch):  # noqa: F811
    now = [1000.0]
    monkeypatch.setattr(time, "time", lambda: now[0])
    probe = "/deviceinfo/serialnumber/getdata"

    def checks():
        before = len(peer.http.requests)
        base._lastEventCheckTime[peer.address] = now[0] - 1.0
        master._checkMasterComm(None)
        return len(peer.http.requests) - before

    master.disableEventChecking()
    master.disableEventChecking()
    master.enableEventChecking()
    assert checks() == 0
    master.enableEventChecking()
    assert checks() == 1 and probe in adrs(peer)[-1]
    master.enableEventChecking()  # one too many: no floor
    assert base._eventCheckDisabled[peer.address] == -1 and checks() == 0
    master.disableEventChecking()
    assert checks() == 1


@pytest.mark.parametrize("since, sent", [(0.9, 0), (1.0, 1)])
def test_the_master_communication_check_waits_a_second_after_the_last_request(master, base, peer, monkeypatch,  # noqa: F811
                                                                                since, sent):
    monkeypatch.setattr(time, "time", lambda: 5000.0)
    base._lastEventCheckTime[peer.address] = 5000.0 - since
    before = len(peer.http.requests)
    master._checkMasterComm(None)
    assert len(peer.http.requests) - before == sent


def test_has_data_takes_one_sample_without_waiting(master):
    assert master._hasData() == (0, b"")  # no stream yet: no queue, nothing queued
    master.clearStreamBuffer()
    assert master._hasData() == (0, b"")
    master.getStreamBuffer().put((1, 7, {1: b"\x01"}))
    assert master._hasData() == (3, (1, 7, {1: b"\x01"}))
    assert master.getStreamBuffer().empty()


@pytest.mark.parametrize("given, expected", [
    (None, "http://{ip}:{port}/varnix"),
    ("/", "http://{ip}:{port}/"),
    ("", "http://{ip}:{port}"),
    ("http://127.0.0.61:99/x", "http://127.0.0.61:99/x"),
    ("word", "word"),
    (("127.0.0.62", 81), "http://127.0.0.62:81/varnix"),
    (("127.0.0.62", 81, "cb"), "http://127.0.0.62:81cb"),
])
def test_subscription_callback_urls(master, given, expected):
    assert master._getSubscriptionCallback(given) == expected.format(ip=master._netip, port=master._netport)


@pytest.mark.parametrize("given", [["127.0.0.62", 81], ["127.0.0.62", 81, "/cb"], 81])
def test_a_callback_address_that_is_neither_tuple_nor_text_is_refused(master, given):
    with pytest.raises(TypeError):
        master._getSubscriptionCallback(given)


@pytest.fixture
def device_on_port_1(monkeypatch):
    """The registry reports a connected device on port 1 while the test runs (not in the teardown)."""
    with monkeypatch.context() as patch:
        patch.setattr(registry, "getConnectedDevPorts", lambda address=None: [1])
        yield


def test_events_of_connected_devices_are_subscribed_and_registered(master, base, peer, device_on_port_1):  # noqa: F811
    with master._threadLock:
        master._startEventCallback()
    key = ("/iolinkmaster/port[2]/iolinkdevice/iolinkevent", 7317, callback(master))
    assert key in peer.model.subscriptions or (key[0].lstrip("/"), *key[1:]) in peer.model.subscriptions
    assert master._hasEventListener(1) is True and master._hasEventListener(0) is False
    assert base._eventListenerThreads[master._getEventCallbackAddr()].is_alive()
    with master._threadLock:
        master._stopEventCallback(True)
    assert peer.model.subscriptions == {} and master._hasEventListener(1) is False
    assert master._getEventCallbackAddr() not in base._eventListenerThreads


def test_a_failed_unsubscription_still_ends_the_listener_and_is_raised(master, base, peer, device_on_port_1):  # noqa: F811
    """A master gone or refusing cannot end its subscription, but the port still leaves the listener
    (the failure is raised after): the listener thread ran on for a master that was gone, and the
    next subscription of the port was refused as already active."""
    with master._threadLock:
        master._startEventCallback()
    listener = base._eventListenerThreads[master._getEventCallbackAddr()]
    for adr in ("/iolinkmaster/port[2]/iolinkdevice/iolinkevent/datachanged/unsubscribe",
                "iolinkmaster/port[2]/iolinkdevice/iolinkevent/datachanged/unsubscribe"):
        peer.model.codes[adr] = 503
    with pytest.raises(Tessaly.DriverException, match="503"), master._threadLock:
        master._stopEventCallback(True)
    assert master._hasEventListener(1) is False
    assert master._getEventCallbackAddr() not in base._eventListenerThreads
    listener.join(5)
    assert not listener.is_alive()


def test_a_refused_event_subscription_is_logged_and_leaves_polling(master, peer, log):  # noqa: F811
    for adr in ("/iolinkmaster/port[1]/iolinkdevice/iolinkevent/datachanged/subscribe",
                "iolinkmaster/port[1]/iolinkdevice/iolinkevent/datachanged/subscribe"):
        peer.model.codes[adr] = 503
    master._addEventListener(0)
    assert master._hasEventListener(0) is False
    line = logged(log, "DEBUG", f"ifm failed to subscribe IO-Link events at {peer.address} port 0: callback ")
    assert line and line[0].endswith(". Use polling instead...")


def test_disable_smob_all_clears_set_flags_and_the_smob_timer(base, masters, log):  # noqa: F811
    peer = masters(IfmModel(timers=(0, 1, 2)))  # noqa: F811
    master = base.getMaster(peer.address, connect=True)  # noqa: F811
    peer.model.values["/iolinkmaster/port[2]/senddatatosmob"] = 1
    peer.model.values["/iolinkmaster/port[4]/senddatatosmob"] = 1
    smob = ("/timer[0]/counter", 5002, callback(master, "/"))
    peer.model.subscriptions[smob] = ["/a"]
    master._disableSmobAll(master._getStat(-1))
    assert [peer.model.values[f"/iolinkmaster/port[{p}]/senddatatosmob"] for p in range(1, 5)] == [0, 0, 0, 0]
    assert logged(log, "INFO", f"ifm disable all smobs: {peer.address} ports [1, 3]")
    assert smob not in peer.model.subscriptions
    master.disconnect(None, True)


def test_pushed_events_reach_the_master_through_its_buffer(master, base, peer, device_on_port_1):  # noqa: F811
    from peers.ifm_ip import event_payload, push, push_body

    with master._threadLock:
        master._startEventCallback()
    try:
        wait_until(lambda: listening(master._getEventCallbackAddr()), what="the listener to listen")
        raw = bytes([0x04, 0xC0, 0x20, 0x00, 0x00, 0x01, 0x18])
        push(master._getEventCallbackAddr(), push_body(event_payload(1, raw), "x/y"), source=peer.address)
        wait_until(lambda: base._getStatusEventAvailableFromBuffer(peer.address, 1, 4), what="the pushed event")
    finally:
        with master._threadLock:
            master._stopEventCallback()


def test_a_copy_of_an_answer_on_a_pooled_connection_never_answers_the_next_request(master, peer):  # noqa: F811
    # the copy is on the pooled connection before the next request: the pool drops a connection that
    # holds unread data (a copy that comes once the next request is out is a limit of HTTP)
    peer.model.params[(0, 64, 0)] = b"\x40"
    peer.model.params[(0, 65, 0)] = b"\x41"
    copy = Fault("duplicate", gap=0.1)
    once = [copy]
    peer.http.fault = lambda r: once.pop() if once and b"iolreadacyclic" in r.body else NONE
    assert bytes(master.read(0, 64)) == b"\x40"
    assert copy.written.wait(5)
    assert [bytes(master.read(0, index)) for index in (65, 64, 65)] == [b"\x41", b"\x40", b"\x41"]


def test_a_port_whose_master_stays_silent_reads_as_none_in_a_list(master, peer):  # noqa: F811
    """The process-data reads count on link failures being the package's exceptions (a failed port of a
    list reads as None), the HTTP transport on passing the client's exception: a link failure is both.
    As the client's alone, one silent port ended the whole list read."""
    urllib3 = fw.urllib3
    master.baseDrv.refreshOptions({"timeout": 0.5})  # the silent port's wait, twice
    peer.http.fault = lambda r: SILENT if b"port[2]/iolinkdevice/pdin" in r.body else NONE
    got = master.readProcessData([0, 1], None)
    assert got == [bytearray(b"\x0a\x1b"), None]
    with pytest.raises(Tessaly.RequestException) as info:
        master.readProcessData(1, None)
    # still the HTTP client's time-out for the callers that look for it, chained to the client's own error
    assert isinstance(info.value, urllib3.exceptions.ReadTimeoutError)
    assert type(info.value.__cause__) is urllib3.exceptions.ReadTimeoutError
    # the client's time-out errors sit in reference cycles with the timed-out connection: collect them
    del info
    gc.collect()


def test_closing_the_base_driver_leaves_no_connection_open(master, base, peer, device_on_port_1):  # noqa: F811
    with master._threadLock:
        master._startEventCallback()
    assert peer.model.subscriptions
    base.close()
    assert peer.model.subscriptions == {}  # the master's disconnect still reached it
    wait_until(lambda: peer.http.open_connections() == 0, what="the connections to the master to close")


def test_a_forced_disconnect_of_a_master_gone_silent_still_ends_the_connection(base, peer, caller):  # noqa: F811
    """A forced disconnect runs every step and raises the master's silence once the driver is down:
    stopped at the failing unsubscription, it left the driver connected, the device registered on its
    port and the master among the active ones, with no way to disconnect it but another force."""
    m = base.getMaster(peer.address, connect=True)
    caller.connect(m, 1)
    assert m._hasEventListener(1) is True
    base.refreshOptions({"timeout": 0.5})
    peer.http.fault = lambda request: SILENT
    with pytest.raises(Tessaly.RequestException):
        m.disconnect(None, True)
    assert not m.connected() and not caller.connected and m._hasEventListener(1) is False
    assert base._eventListenerThreads == {} and registry.getPortDrivers(None) == []
    assert peer.address not in registry.getActiveMasterAddresses()


def test_no_event_poll_comes_between_the_requests_of_a_data_storage_write(master, base, peer, log,  # noqa: F811
                                                                         device_on_port_1):
    """A data-storage transfer suspends event checking for its whole length, and the event timer's own
    poll keeps to that: a poll that ignored the suspension came between the announcement and the chunks
    of a write."""
    base.refreshOptions({"timeout": 30.0})  # the fake holds the announcement until a timer pass starts
    answer = peer.http.route

    def route(request):
        if b"start_stream_set" in request.body:
            passes = len(logged(log, "DEBUG", "Event callback triggered"))
            deadline = time.monotonic() + 20
            while len(logged(log, "DEBUG", "Event callback triggered")) == passes and time.monotonic() < deadline:
                time.sleep(0.01)
        return answer(request)

    peer.http.route = route
    master.setDataStorage(1, 0x0136, 0x0A0B0C, 0x11223344, [(16, 0)], {16: {0: b"ifm electronic"}}, None)
    sent = [json.loads(body)["adr"] for body in adrs(peer)]
    first = next(i for i, adr in enumerate(sent) if adr.endswith("/start_stream_set"))
    last = max(i for i, adr in enumerate(sent) if adr.endswith("/stream_set"))
    assert last > first and all(adr.endswith("/stream_set") for adr in sent[first + 1:last + 1])
