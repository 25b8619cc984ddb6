"""Process-data streaming of the ifm IP master by pushes: the choice between the smob way on timer 0
and the master's timers, the fall-back to timed sampling (also when a subscription fails), the timer
element lists kept in step with the listener registry, and the stop."""
import pytest
from vendors.ifm_ip_world import base, log, logged, master, masters, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

PD1 = "/iolinkmaster/port[2]/iolinkdevice/pdin"
PD2 = "/iolinkmaster/port[3]/iolinkdevice/pdin"


@pytest.fixture
def smob_master(base, masters):  # noqa: F811
    """A master with the smob timer 0 beside timers 1 and 2; the test's peer is `smob_master.peer`."""
    from peers.ifm_model import IfmModel

    peer = masters(IfmModel(timers=(0, 1, 2)))  # noqa: F811
    m = base.getMaster(peer.address, connect=True)
    m.peer = peer
    yield m
    if m.connected():
        m.disconnect(None, True)


def timer_subscriptions(peer):  # noqa: F811
    """Timer index -> elements the master pushes for it."""
    return {int(adr.split("timer[", 1)[1].split("]", 1)[0]): items
            for (adr, cid, url), items in peer.model.subscriptions.items() if "timer[" in adr}


def subscribe_fails(peer, tmr):  # noqa: F811
    for adr in (f"/timer[{tmr}]/counter/datachanged/subscribe", f"timer[{tmr}]/counter/datachanged/subscribe"):
        peer.model.codes[adr] = 503


def stop_all(master, base):  # noqa: F811
    net = master._getEventCallbackAddr()
    for entry in list(base._getTimerListenerAddrAdrs(net) or []):
        master._removeTimerListener(entry[1], [entry[2]], net)


def test_499_ms_skips_the_smob_way_and_takes_timer_1(master, base, peer):  # noqa: F811
    assert master._startPdListener([1], 499) == (0, 499)
    assert timer_subscriptions(peer) == {1: [PD1]} and peer.model.values["/timer[1]/interval"] == 499
    assert base._getTimerListenerDtMs(1, master.address) == 499
    stop_all(master, base)


def test_500_ms_takes_the_smob_way_on_timer_0(smob_master, base):  # noqa: F811
    master, peer = smob_master, smob_master.peer  # noqa: F811
    peer.model.values["/iolinkmaster/port[4]/senddatatosmob"] = 1  # a leftover flag
    assert master._startPdListener([1], 500) == (0, 500)
    assert peer.model.values["/iotsetup/smobip"] == master._netip
    assert peer.model.values["/iotsetup/smobinterval"] == 500
    assert peer.model.values["/iolinkmaster/port[4]/senddatatosmob"] == 0
    assert timer_subscriptions(peer) == {0: [PD1]}
    stop_all(master, base)


def test_the_start_command_cuts_the_sample_time_to_whole_milliseconds(smob_master, base):  # noqa: F811
    master = smob_master
    master._pdPort = 1
    assert master.streamProcessDataStartCmd(1, 750.9, False) == (0, 750)
    master.streamProcessDataStopCmd()


@pytest.mark.parametrize("timedSampling, expected", [(False, (-1, 100)), (None, None)])
def test_no_usable_way_leaves_the_stream_to_timed_sampling(master, base, log, timedSampling, expected):  # noqa: F811
    base.refreshOptions({"smobEnabled": False, "timersEnabled": [3]})
    result = master.streamProcessDataStartCmd(1, 100, timedSampling)
    switched = logged(log, "INFO", f"{master.address}: PD streaming not possible, switch to timed sampling")
    if expected:
        assert result == expected and not switched
    else:
        assert result[0] == -1 and switched


def test_a_failed_timer_subscription_is_no_running_stream(master, base, peer, log):  # noqa: F811
    subscribe_fails(peer, 1)
    assert master._startPdListener([1], 100) == (-1, 100)
    assert logged(log, "DEBUG", f"ifm failed to subscribe timer 1 at {master.address}: callback ")
    assert base._getTimerListenerAddrAdrs(master._getEventCallbackAddr()) in (None, [])
    result = master.streamProcessDataStartCmd(1, 100)
    assert result[0] == -1  # the framework samples by its own timer


def test_a_timer_at_another_interval_is_not_shared(master, base, peer):  # noqa: F811
    assert master._startPdListener([1], 100) == (0, 100)
    assert master._startPdListener([2], 200) == (0, 200)
    assert timer_subscriptions(peer) == {1: [PD1], 2: [PD2]}
    assert master._startPdListener([3], 100) == (0, 100)  # timer 1 again, without a new interval write
    assert timer_subscriptions(peer)[1] == [PD1, "/iolinkmaster/port[4]/iolinkdevice/pdin"]
    stop_all(master, base)


def test_element_lists_follow_adds_and_removes(master, base, peer):  # noqa: F811
    net = master._getEventCallbackAddr()
    master._addTimerListener(2, [PD1, PD2], 100, net)
    with pytest.raises(Tessaly.DriverException, match="^ifm timer cannot add elements: already registered for timer 2$"):
        master._resubscribeTimer(2, net, add=[PD1])
    with pytest.raises(Tessaly.DriverException, match="^ifm timer cannot remove elements: not registered for timer 3$"):
        master._resubscribeTimer(3, net, remove=[PD1])
    assert master._hasTimerListener(2) is True and master._hasTimerListener(0) is False
    master._removeTimerListener(2, [PD1], net)
    assert timer_subscriptions(peer) == {2: [PD2]}
    before = len(peer.http.requests)
    master._removeTimerListener(2, [PD2], net)
    assert timer_subscriptions(peer) == {}
    assert b"unsubscribe" in peer.http.requests[before].body
    assert net not in base._eventListenerThreads and master._hasTimerListener(2) is False


def test_stop_ends_the_pushes_of_the_streamed_port_only(master, base, peer):  # noqa: F811
    assert master._startPdListener([1, 2], 100) == (0, 100)
    master._stopPdListener([1])
    assert timer_subscriptions(peer) == {1: [PD2]}
    master._stopPdListener([0])  # nothing of port 0 is pushed: no request
    master._stopPdListener([2])
    assert timer_subscriptions(peer) == {} and base._getTimerActiveIndexes(master.address) == []


def test_the_parser_takes_the_streamed_port(master):
    master._pdPort = 2
    assert master.parseStreamProcessDataCmd(None, False) is None
    assert master.parseStreamProcessDataCmd((), True) is None
    assert master.parseStreamProcessDataCmd((1, 5, {2: b"\x07", 1: b"\x01"}), False) == b"\x07"
    with pytest.raises(KeyError):
        master.parseStreamProcessDataCmd((1, 5, {1: b"\x01"}), False)


def test_type_links():
    M = corvane.IfmIpMasterDriver
    assert (M.getBaseDriverType(), M.getDriverType(), corvane.IfmIpBaseDriver.getMasterDriverType()) == (
        corvane.IfmIpBaseDriver, corvane.IfmIp, M)


def test_a_listener_that_fails_to_start_is_logged_and_the_subscription_stays(master, base, peer, log, monkeypatch):  # noqa: F811
    net = master._getEventCallbackAddr()

    def refuse(*args):
        raise Tessaly.DriverException("listener refused")

    monkeypatch.setattr(base, "_startTimerListener", refuse)
    before = len(peer.http.requests)
    assert master._addTimerListener(2, [PD1], 100, net) is None
    assert timer_subscriptions(peer) == {2: [PD1]}
    assert [r.body for r in peer.http.requests[before:] if b"unsubscribe" in r.body] == []
    assert logged(log, "DEBUG", f"ifm failed to subscribe timer 2 at {master.address}: callback {net[0]}:{net[1]}: "
                                "listener refused. Use polling instead...")
    assert master._hasTimerListener(2) is False  # nothing registered
    master._unsubscribeTimer(2, None, None, cid=base._cid)
