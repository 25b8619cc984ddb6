"""IpCommDriver on a stub IP base driver: per-address intake, readers, flags and master information."""
import collections

import pytest
from comm_hosts import CountingParser, IpHost, IpMaster, fresh_registry, rir_data
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

EV = fw.Corvane
A = "127.0.0.10"
B = "127.0.0.11"


@pytest.fixture
def reg(monkeypatch):
    return fresh_registry(monkeypatch)


@pytest.fixture
def host(reg):
    """An IP base driver whose family has masters at A and B."""
    drv = IpHost()
    reg.addBaseDriver(drv)
    for address in (A, B):
        reg.addMasterDriver(address, IpMaster(drv, address, info={"address": address}))
    return drv


def feed(host, address, ports, store=True):
    parser = CountingParser()
    return [host._processEvent(port, (0x100 + i, False), address, parser, store=store) for i, port in enumerate(ports)]


def test_constructor_keys_everything_by_address():
    drv = IpHost()
    assert (drv.events, drv.eventOrder, drv.eventCounters, drv._wrongDevice, drv._lostDevice) == ({}, {}, {}, {}, {})
    assert (drv._pdStreamBuffer, drv._pdUnknownStreams, drv._eventBufferSize) == ({}, {}, 10)


def test_first_stored_event_creates_every_entry_of_its_address(host):
    event = feed(host, A, [2])[0]
    assert host.events == {A: {2: collections.deque([event], maxlen=10)}}
    assert type(host.eventOrder[A]) is collections.deque and list(host.eventOrder[A]) == [2]
    assert host.eventCounters == {A: {2: 1}}
    assert host._wrongDevice == {A: {}} and host._lostDevice == {A: {}}


def test_unstored_event_creates_only_counters_and_flags(host):
    assert feed(host, A, [1], store=False)[0][4] == 1
    assert host.events == {} and host.eventOrder == {}
    assert host.eventCounters == {A: {1: 1}} and host._lostDevice == {A: {}}


def test_addresses_are_kept_apart(host):
    feed(host, A, [0, 0])
    feed(host, B, [0])
    assert host.eventCounters == {A: {0: 2}, B: {0: 1}}
    assert host._readEventBuffer(B)[1][0] == 0x100
    assert host._readEventBuffer(B) == (None, None)
    assert host._readEventBuffer(A)[1][4] == 1


def test_event_of_an_unregistered_address_is_dropped_and_logged(host, caller, recording_logger):
    caller._logger = recording_logger
    parser = CountingParser()
    assert host._processEvent(0, (1, True), "127.0.9.9", parser) is None
    assert host._processEvent(0, (1, True), "127.0.9.9", parser, store=False) is None
    assert parser.calls == []
    assert (host.events, host.eventOrder, host.eventCounters, host._wrongDevice, host._lostDevice) == ({},) * 5
    dropped = [line for line in recording_logger.lines if "127.0.9.9" in line]
    assert len(dropped) == 2 and "DEBUG: " in dropped[0] and "no master registered" in dropped[0]


def test_rir_telegram_of_an_unregistered_sender_is_dropped(host):
    host._processEventRir(bytes([12, 0, 2, 4, 1]) + rir_data(), "127.0.9.9")
    assert host.eventCounters == {}


def test_reads_without_port_follow_arrival_order_across_ports(host):
    feed(host, A, [2, 0, 2])
    reads = [host._readEventBuffer(A) for _ in range(4)]
    assert [(p, e and e[0]) for p, e in reads] == [(2, 0x100), (0, 0x101), (2, 0x102), (None, None)]
    assert host.polled == [A] * 4


def test_read_for_a_port_takes_its_first_order_element(host):
    feed(host, A, [2, 0, 2])
    first = host.events[A][2][0]
    assert host._readEventBuffer(A, 2) == (2, first) and first[0] == 0x100
    assert list(host.eventOrder[A]) == [0, 2]
    assert host._readEventBuffer(A)[0] == 0


def test_read_for_port_zero_is_a_port_read(host):
    feed(host, A, [1, 0])
    assert host._readEventBuffer(A, 0)[0] == 0
    assert list(host.eventOrder[A]) == [1]


def test_read_for_a_port_missing_from_the_order_leaves_the_order(host):
    feed(host, A, [2, 0])
    assert host._readEventBuffer(A, 3) == (None, None)
    assert list(host.eventOrder[A]) == [2, 0]


def test_overflowing_port_does_not_hide_the_other_ports_event(host):
    """With the order elements of dropped entries kept, two reads answered "no event" while port 1's
    event waited, and the event timer ends its pass at such an answer: one pass late per element."""
    feed(host, A, [0] * 12 + [1])
    reads = [host._readEventBuffer(A) for _ in range(12)]
    assert [p for p, _ in reads] == [0] * 10 + [1, None]
    assert [e[4] for _, e in reads[:10]] == list(range(3, 13))
    assert host.eventOrder[A] == collections.deque()


def test_an_order_element_whose_entry_is_gone_reads_as_no_event_and_stays_taken(host):
    feed(host, A, [0, 0, 1])
    host.events[A][0].clear()  # emptied behind the order's back
    assert host._readEventBuffer(A) == (None, None)
    assert list(host.eventOrder[A]) == [0, 1]
    assert host._readEventBuffer(A) == (None, None)
    assert host._readEventBuffer(A)[0] == 1 and host._readEventBuffer(A) == (None, None)


def test_never_seen_address_reads_as_empty_after_polling(host):
    assert host._readEventBuffer("127.0.3.1") == (None, None)
    assert host._readEventBuffer("127.0.3.1", 0) == (None, None)
    assert host._getStatusEventAvailableFromBuffer("127.0.3.1", numPorts=4) == [False] * 4
    assert host._getStatusEventAvailableFromBuffer("127.0.3.1") == []
    assert host._getStatusEventAvailableFromBuffer("127.0.3.1", 2) is False
    assert host.polled == ["127.0.3.1"] * 5


def test_event_status_follows_the_buffers(host):
    feed(host, A, [1, 3])
    host._readEventBuffer(A, 3)
    assert host._getStatusEventAvailableFromBuffer(A, numPorts=4) == [False, True, False, False]
    assert host._getStatusEventAvailableFromBuffer(A, 1) is True
    assert host._getStatusEventAvailableFromBuffer(A, 3) is False


def test_reader_poll_failure_comes_before_the_lock_and_lookup_failure_releases_it(host):
    def poll(address=None):
        raise TimeoutError("no answer")

    host._checkUpdateEvents = poll
    with pytest.raises(TimeoutError):
        host._readEventBuffer(A)
    del host._checkUpdateEvents
    host.eventOrder = None
    with pytest.raises(AttributeError):
        host._readEventBuffer(A)
    assert not host._threadLock.locked()


def test_connection_error_state(host):
    host._hasConnErr[A] = True
    for everything in ((), (None,), ("",)):
        assert host.hasConnectionError(*everything) is host._hasConnErr
    assert host.hasConnectionError(A) is True
    assert host.hasConnectionError(B) is False


def test_flag_queries_and_clearing(host):
    assert host.getLostDeviceInfo(A, 1) is False and host._getWrongDeviceInfo(A, 1) is None
    host._lostDevice[A] = {1: True}
    host._wrongDevice[A] = {}
    assert host.getLostDeviceInfo(A, 1) is True and host._getWrongDeviceInfo(A, 1) is None
    host.clearStatus(A, 1)
    host.clearStatus("127.0.3.1", 1)
    assert host._lostDevice == {A: {1: False}} and host._wrongDevice == {A: {}}


def test_master_events_set_the_flags_of_their_address_only(host):
    parser = CountingParser()
    host._processEvent(1, (0x43, True), A, parser)  # RIR wrong device by default
    host._processEvent(1, (0x1800, True), B, parser, host._processIpMasterStdEventsState)
    assert host._getWrongDeviceInfo(A, 1) is True and host.getLostDeviceInfo(A, 1) is False
    assert host.getLostDeviceInfo(B, 1) is True and host._getWrongDeviceInfo(B, 1) is None


def test_master_info_of_a_registered_master(host, reg):
    masters = dict(reg._masters)
    assert host._tryGetMasterInfo(A) == ({"address": A}, None)
    assert reg._masters == masters


def test_master_info_of_an_address_without_master_builds_one_with_get_master(host, reg):
    built = []

    def getMaster(target, options=None, connect=False):
        built.append((target, options, connect))
        return IpMaster(host, target, info={"address": target})

    host.getMaster = getMaster
    assert host._tryGetMasterInfo("127.0.0.9") == ({"address": "127.0.0.9"}, None)
    assert built == [("127.0.0.9", None, False)]


def test_master_info_of_an_address_whose_master_cannot_be_built(host, caller, recording_logger):
    caller._logger = recording_logger

    def getMaster(target, options=None, connect=False):
        raise Tessaly.CouldNotOpenMasterException("no answer from %s" % target)

    host.getMaster = getMaster
    assert host._tryGetMasterInfo("127.0.0.9") == (
        None, "Error: failed to read master (no answer from 127.0.0.9)")
    assert recording_logger.lines[-1].endswith(
        "WARNING: 127.0.0.9: failed to read master (no answer from 127.0.0.9)")


@pytest.mark.parametrize(
    "failure, error",
    [(Tessaly.DriverException(""), "Error: failed to read master"),
     (Tessaly.CouldNotOpenMasterException("link down"), "Error: failed to read master (link down)")],
)
def test_master_info_read_failure_becomes_the_error_text(reg, caller, recording_logger, failure, error):
    caller._logger = recording_logger
    drv = IpHost()
    reg.addBaseDriver(drv)
    reg.addMasterDriver(A, IpMaster(drv, A, failure=failure))
    assert drv._tryGetMasterInfo(A) == (None, error)
    assert recording_logger.lines[-1].endswith("WARNING: %s: %s" % (A, error[len("Error: "):]))


def test_master_info_failure_without_a_caller_object_fails_on_the_warning(reg, monkeypatch):
    """The warning goes to the caller's logger, which is missing then."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    drv = IpHost()
    reg.addBaseDriver(drv)
    reg.addMasterDriver(A, IpMaster(drv, A, failure=Tessaly.CouldNotOpenMasterException("link down")))
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute '_logger'$"):
        drv._tryGetMasterInfo(A)


def test_master_info_passes_other_failures_on(reg):
    drv = IpHost()
    reg.addBaseDriver(drv)
    reg.addMasterDriver(A, IpMaster(drv, A, failure=OSError("socket")))
    with pytest.raises(OSError):
        drv._tryGetMasterInfo(A)


# ------------------------------------------------------------------ an IP family's first connect


@pytest.fixture
def rir_ip_peer():
    from peers.rir_ip import RirIpNetwork

    net = RirIpNetwork()
    yield net.add(5)
    net.close()


def test_event_a_master_sends_during_its_first_connect_is_kept(rir_ip_peer, caller):
    """A master driver registers when its constructor's connect is over: an event that the master sends
    meanwhile came from its own address, not from a stranger's, and waits to be read."""
    from peers.rir_ip import LOOPBACK_NET, event_telegram, frame, master_record

    from quorvel.base import _Corvane

    def record_after_an_event(request):
        rir_ip_peer.push(event_telegram(1, 0x1800))
        return frame(0x67, 0, master_record())

    rir_ip_peer.model.reply_override[0x67] = record_after_an_event
    base = _Corvane.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": 0.15})
    try:
        master = base.getMaster(rir_ip_peer.host, {"RIR-IP": {"activatePorts": "off", "eventCheckPeriod": 0}},
                                connect=True)
        port, event, _ = master.readEvent()
        assert (port, event[0]) == (1, 0x1800)
        master.disconnect(None, True)
    finally:
        base.close()
