"""The simulated master driver's event store: triggering at once and after a delay, reading in
storing order, overflow, the wrong-device and lost-device rules of the event modes, the master event
tables, and the framework's event timer reading the store."""
import re
import threading
import time

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from sim_master_world import Ev
from waiting import wait_until

T, EM, SRC = Ev.EventType, Ev.EventMode, Ev.EventSource
NONE = (None, None, False)


def trigger(master, port, code=0x43, mode=EM.APPEARED, source=SRC.MASTER, delay=0):
    master.triggerEvent(port, code, T.ERROR, mode, source, delay)


@pytest.fixture
def gated_sleep(monkeypatch):
    """time.sleep replaced by a wait for `release`; the delays asked for are kept in `delays`."""

    class Gate:
        delays = []
        release = threading.Event()

    def sleep(seconds):
        Gate.delays.append(seconds)
        assert Gate.release.wait(5)

    monkeypatch.setattr(time, "sleep", sleep)
    return Gate


def new_threads(before):
    return [t for t in threading.enumerate() if t not in before]


# --------------------------------------------------------------------------------------------- storing and reading


def test_the_first_event_of_a_port(drv, monkeypatch):
    monkeypatch.setattr(time, "time", lambda: 1234.5)
    assert drv.triggerEvent(2, 0x1A, T.WARNING, EM.APPEARED) is None
    record = (0x1A, T.WARNING, EM.APPEARED, SRC.MASTER, 1, 1234.5, None)
    assert list(drv.events[2]) == [record] and drv.eventCounters == [0, 0, 1, 0]
    assert drv.getStatusEventAvailable(2) is True and drv.getStatusEventAvailable() == [False, False, True, False]
    assert drv.readEvent() == (2, record, False)
    assert drv.getStatusEventAvailable(2) is False and drv.readEvent(timeout=5) == NONE


def test_a_full_queue_drops_the_oldest_and_reads_skip_the_stale_order_entries(drv):
    """A read that met the order entry of a dropped event answered "no event" while port 0's event
    waited: the event timer ends its pass there, so that event came one pass per dropped one late."""
    for _ in range(11):
        trigger(drv, 1, code=0x99)
    trigger(drv, 0, code=0x98)
    assert [r[4] for r in drv.events[1]] == list(range(2, 12)) and len(drv.eventOrder) == 12
    counters = []
    for n in range(10):
        port, record, _ = drv.readEvent()
        counters.append(record[4])
        assert port == 1 and drv.getStatusEventAvailable(1) is (n < 9)
    assert counters == list(range(2, 12))
    port, record, _ = drv.readEvent()
    assert (port, record[0]) == (0, 0x98)
    assert drv.readEvent() == NONE and len(drv.eventOrder) == 0 and drv.eventCounters[1] == 11


def test_events_are_read_in_storing_order_or_by_port(drv):
    for port, code in ((2, 1), (0, 2), (2, 3)):
        trigger(drv, port, code=code)
    assert [drv.readEvent()[1][0] for _ in range(3)] == [1, 2, 3]
    for port, code in ((2, 1), (0, 2), (2, 3)):
        trigger(drv, port, code=code)
    assert drv.readEvent(2)[1][0] == 1 and drv.readEvent()[1][0] == 2
    assert drv.readEvent(3) == NONE and drv.readEvent()[1][0] == 3


def test_a_port_without_events_leaves_the_others_in_place(drv):
    trigger(drv, 1)
    assert drv.readEvent(3) == NONE
    assert list(drv.eventOrder) == [1] and drv.readEvent()[0] == 1


def test_events_stored_while_not_connected_are_read_after_connecting(make_master):
    master = make_master()
    trigger(master, 3)
    for call in (master.readEvent, master.getStatusEventAvailable):
        with pytest.raises(Tessaly.MasterNotConnectedException):
            call()
    master.connect(check=True)
    assert master.readEvent()[0] == 3


@pytest.mark.parametrize("port, error, text", [
    (4, IndexError, "list index out of range"),
    (-1, IndexError, "list index out of range"),
    (-5, IndexError, "list index out of range"),
    (1.5, TypeError, "list indices must be integers or slices, not float"),
    ("1", TypeError, "list indices must be integers or slices, not str"),
])
def test_a_port_that_does_not_index_the_lists_is_refused_before_counting(drv, port, error, text):
    with pytest.raises(error, match="^%s$" % re.escape(text)) as info:
        trigger(drv, port)
    assert type(info.value) is error
    assert drv.eventCounters == [0] * 4 and len(drv.eventOrder) == 0 and drv.events == [None] * 4


def test_an_invalid_master_stores_no_immediate_event(drv):
    drv.core._valid = False
    with pytest.raises(Tessaly.DriverException, match="^Simulation master instance is invalid$"):
        trigger(drv, 1)
    drv.core._valid = True
    assert drv.events[1] is None and drv.eventCounters[1] == 0


def test_event_checking_is_never_paused(drv):
    assert drv.disableEventChecking() is None
    trigger(drv, 0)
    assert drv.enableEventChecking() is None and drv.readEvent()[0] == 0


class AskedLock:
    """The driver's lock, telling which threads asked for it."""

    def __init__(self, lock):
        self.lock, self.askedBy, self.asked = lock, [], threading.Event()

    def __enter__(self):
        self.askedBy.append(threading.current_thread())
        self.asked.set()
        return self.lock.__enter__()

    def __exit__(self, *exc):
        return self.lock.__exit__(*exc)

    def __getattr__(self, name):
        return getattr(self.lock, name)


def test_a_read_waits_for_the_store_lock(drv):
    trigger(drv, 0)
    got = []
    lock = drv._threadLock
    drv._threadLock = asked = AskedLock(lock)
    with lock:
        reader = threading.Thread(target=lambda: got.append(drv.readEvent()))
        reader.start()
        assert asked.asked.wait(5)
        assert asked.askedBy == [reader] and reader.is_alive() and not got
    reader.join(5)
    drv._threadLock = lock
    assert got[0][0] == 0


# --------------------------------------------------------------------------------------------- delayed events


def test_a_delayed_event_is_stored_by_a_daemon_thread_after_its_delay(drv, gated_sleep):
    """Not a daemon, a sleeping event kept the interpreter from exiting until its delay was over."""
    before = set(threading.enumerate())
    trigger(drv, 2, delay=0.5)
    assert drv.getStatusEventAvailable(2) is False and drv.events[2] is None
    (thread,) = new_threads(before)
    assert thread.daemon
    gated_sleep.release.set()
    thread.join(5)
    assert gated_sleep.delays == [0.5] and drv.getStatusEventAvailable(2) is True


@pytest.mark.parametrize("delay", [0, -1, 0.0])
def test_no_delay_stores_before_returning(drv, gated_sleep, delay):
    before = set(threading.enumerate())
    trigger(drv, 1, delay=delay)
    assert drv.getStatusEventAvailable(1) is True and gated_sleep.delays == [] and new_threads(before) == []


def test_a_delayed_event_of_a_master_removed_meanwhile_ends_its_thread_with_the_validity_error(
        sim_base, drv, gated_sleep, monkeypatch):
    ended = []
    monkeypatch.setattr(threading, "excepthook", ended.append)
    before = set(threading.enumerate())
    trigger(drv, 2, code=0x33, delay=1)
    (thread,) = new_threads(before)
    sim_base.removeSimMasterDriver("sim", True)
    gated_sleep.release.set()
    thread.join(5)
    assert not thread.is_alive() and [(e.exc_type, str(e.exc_value), e.thread) for e in ended] == [
        (Tessaly.DriverException, "Simulation master instance is invalid", thread)]
    assert drv.events[2] is None and drv.eventCounters[2] == 0


# --------------------------------------------------------------------------------------------- event modes


@pytest.mark.parametrize("mode, events, wrong, lost", [
    ("RIR", [(1, 0x43, EM.APPEARED, SRC.MASTER)], {1: True}, {1: False}),
    ("RIR", [(1, 0x43, EM.APPEARED, SRC.DEVICE)], {}, {}),
    ("STD", [(1, 0x43, EM.APPEARED, SRC.MASTER)], {}, {}),
    ("RIR", [(3, 0x24, EM.SINGLE_SHOT, SRC.MASTER)], {3: False}, {3: False}),
    ("RIR", [(0, 0x10, EM.APPEARED, SRC.MASTER)], {}, {0: True}),
    ("STD", [(0, 0x1800, EM.APPEARED, SRC.MASTER)], {}, {0: True}),
    ("STD", [(0, 0x1800, EM.APPEARED, SRC.MASTER), (0, 0x1800, EM.DISAPPEARED, SRC.MASTER)], {0: False},
     {0: False}),
    ("IFM", [(2, 0x1803, EM.APPEARED, SRC.MASTER)], {2: True}, {2: False}),
    ("IFM", [(2, 0x44, EM.APPEARED, SRC.MASTER)], {}, {}),
])
def test_master_events_set_the_device_state_by_the_rule_of_the_event_mode(make_master, mode, events, wrong, lost):
    master = make_master(mode=mode)
    for port, code, evmode, source in events:
        trigger(master, port, code=code, mode=evmode, source=source)
    assert (master._wrongDevice, master._lostDevice) == (wrong, lost)


def test_event_names_of_the_rir_table(make_master):
    master = make_master(mode="rir")
    entry = master.getMasterEventDef()[0x10]
    assert entry == ("Device has been disconnected: ", "line break", "device is in operate")
    assert master.getMasterEventName(0x10, EM.APPEARED) == entry[0] + entry[1]
    assert master.getMasterEventName(0x10, EM.DISAPPEARED) == entry[0] + entry[2]
    assert master.getMasterEventName(0x10) == entry[0] + entry[1] + " / " + entry[2]


@pytest.mark.parametrize("mode, name1800, code10, code1801", [
    ("IFM", "No Device", True, True),
    ("STD", "No Device communication (COMLOST)", False, False),
    ("RIR", "", True, False),
])
def test_the_table_follows_the_event_mode(make_master, mode, name1800, code10, code1801):
    master = make_master(mode=mode)
    assert master.getMasterEventName(0x1800) == name1800
    assert (master.isMasterEventCode(0x10), master.isMasterEventCode(0x1801)) == (code10, code1801)
    assert master.getMasterEventDef() is F.CommonMasterDriver._masterEvents[mode]


# --------------------------------------------------------------------------------------------- event timer


def test_the_event_timer_reads_what_is_triggered(make_master, logged):
    master = make_master(options={"eventCheckPeriod": 0.1})
    master.connect()
    trigger(master, 1, code=0x42)

    def collected_now():
        return (master._eventCollections or [None] * 4)[1]

    wait_until(collected_now, what="the event timer's collection of port 1")
    collected = collected_now()
    assert collected and collected[0][0][0] == 0x42 and collected[0][1] is False
    assert master.getStatusEventAvailable(1) is False and len(master.eventOrder) == 0
    timer = master._eventTimer
    master.disconnect()
    timer.join(5)


@pytest.mark.parametrize("inside", [
    lambda m: m.setEventCallback(None),  # the one-shot pattern
    lambda m: m.setEventCallback(None, lambda *a: None),
    lambda m: trigger(m, 2, code=0x44),
    lambda m: m.readEvent(),
    lambda m: m.getEventCollection(1),
    lambda m: m.disconnect(None, True),
], ids=["clear", "replace", "trigger", "readEvent", "collection", "disconnect"])
def test_a_callback_may_call_the_master_it_came_from(logged, make_master, monkeypatch, inside):
    # A disconnect first waits, in steps of time.sleep, for the running event pass to end: inside the
    # callback that pass is its own, so only the bound ends that wait. The steps return at once here.
    monkeypatch.setattr(time, "sleep", lambda seconds: None)
    master = make_master(options={"eventCheckPeriod": 0.05})
    master.connect()
    done = threading.Event()

    def callback(*event):
        inside(master)
        done.set()

    master.setEventCallback(None, callback)
    trigger(master, 1, code=0x42)
    # Before, the master's lock was held around the callback: these calls never returned.
    assert done.wait(5)
    master.setEventCallback(None)  # ends the callbacks; works again right after


def test_a_read_ends_even_when_the_order_never_gets_shorter(drv):
    trigger(drv, 1)
    drv._removeEventOrder = lambda port=None: 3  # a port without stored events, order left as it is
    answer = []
    reader = threading.Thread(target=lambda: answer.append(drv.readEvent()), daemon=True)
    reader.start()
    reader.join(5)
    assert not reader.is_alive() and answer == [NONE]
