"""Event collections with their bounds, the FIFO, the master's event order, callbacks and combined settings."""
import threading

import pytest
from event_stubs import StubMaster, drvev, master, run_pass, plain_locks, spy  # noqa: F401 (fixtures)

from quorvel.base import Tessaly

A, B, C, D = (drvev(counter=n) for n in range(1, 5))


def collect(m, *events):
    """Collects (port, event[, dio]) through the timer pass, as the master would deliver them."""
    m.queue(*((e[0], e[1], e[2] if len(e) > 2 else False) for e in events))
    run_pass(m)
    return m


# ------------------------------------------------------------------ bounds

def test_bounds_common_then_per_port(master):
    assert master.getEventCollectionSize() == 10 and master.getEventCollectionSize(3) == 10
    master.setEventCollectionSize(1, 5)
    assert master.getEventCollectionSize() == [10, 5, 10, 10] and master.getEventCollectionSize(1) == 5
    master.getEventCollectionSize().append(99)        # the caller's own copy
    assert master._eventCollectionSizes == [10, 5, 10, 10]
    master.setEventCollectionSize(None, 3)
    assert master.getEventCollectionSize() == 3 and master.getEventCollectionSize(1) == 3


@pytest.mark.parametrize("port, size, stored", [
    (None, (1, 2, 3, 4), [1, 2, 3, 4]),
    (None, range(4), [0, 1, 2, 3]),
    (0, "7", [7, 10, 10, 10]),
    (0, 2.9, [2, 10, 10, 10]),
    (None, "4", 4),
])
def test_bounds_are_converted(master, port, size, stored):
    master.setEventCollectionSize(port, size)
    assert master._eventCollectionSizes == stored


@pytest.mark.parametrize("port, size, error", [
    (1, [5], TypeError),
    (1, "five", ValueError),
    (1, -1, ValueError),
    (None, -2, ValueError),
    (None, [1, 2, -3, 4], ValueError),
    (None, [1, 2, 3], ValueError),       # one bound per port
    (None, [1, 2, 3, 4, 5], ValueError),
    (4, 5, IndexError),
    (-1, 5, IndexError),
])
def test_bad_bounds_change_nothing(master, port, size, error):
    master.setEventCollectionSize(1, 6)
    before = list(master._eventCollectionSizes)
    with pytest.raises(error):
        master.setEventCollectionSize(port, size)
    assert master._eventCollectionSizes == before
    assert not master._threadLock.locked()


def test_bound_of_port_before_ports_are_known(spy):
    m = StubMaster(numPorts=0)
    with pytest.raises(IndexError):
        m.setEventCollectionSize(2, 5)
    assert m._eventCollectionSizes == 10


def test_bound_change_sets_timer_up(master, spy):
    master.setEventCollectionSize(None, 0)
    assert master._eventTimer is None
    master.setEventCollectionSize(2, 1)
    assert master._eventTimer is not None


# ------------------------------------------------------------------ collecting and reading

def test_collection_keeps_order_of_arrival(master):
    collect(master, (0, A, False), (1, B, True), (0, C, False))
    assert master.getEventCollection() == [(0, A, False), (1, B, True), (0, C, False)]
    assert master.getEventCollection(0) == [(A, False), (C, False)]
    assert master.getEventCollection(2) == []
    assert list(master.eventCollectionOrder) == [0, 1, 0]
    master.getEventCollection(0).clear()                # new lists: the collections stay
    master.getEventCollection().clear()
    assert len(master.getEventCollection()) == 3


def test_fifo_hands_out_each_port_in_order(master):
    collect(master, (0, A), (1, B), (0, C))
    assert [master.popEventFifo(0) for _ in range(3)] == [(0, A, False), (0, C, False), (0, None, None)]
    assert master.getEventCollection(0) == [(A, False), (C, False)]       # handing out keeps entries


def test_fifo_across_ports_follows_arrival(master):
    collect(master, (0, A), (1, B), (0, C), (2, D))
    assert master.popEventFifo(0) == (0, A, False)
    got = [master.popEventFifo() for _ in range(4)]
    assert got == [(1, B, False), (0, C, False), (2, D, False), (None, None, None)]


def test_empty_fifo_and_collections(master):
    assert master.popEventFifo() == (None, None, None)
    assert master.popEventFifo(2) == (None, None, None)
    assert master.getEventCollection() == [] and master.getEventCollection(7) == []
    master.clearEventCollection(7)


def test_ports_out_of_range_once_collections_exist(master):
    collect(master, (0, A))
    for op in ("getEventCollection", "popEventFifo", "clearEventCollection"):
        with pytest.raises(IndexError):
            getattr(master, op)(4)
        with pytest.raises(IndexError):
            getattr(master, op)(-1)
    assert master.getEventCollection() == [(0, A, False)]


def test_lowering_a_bound_trims_and_moves_read_position(master):
    events = [drvev(counter=n) for n in range(5)]
    collect(master, (0, A), *((1, e) for e in events), (0, C))
    master.popEventFifo(1), master.popEventFifo(1)
    master.setEventCollectionSize(1, 2)
    assert master.getEventCollection(1) == [(events[3], False), (events[4], False)]
    assert list(master.eventCollectionOrder) == [0, 1, 1, 0]
    assert master.eventCollectionFifo[1] == 0
    assert master.popEventFifo(1) == (1, events[3], False)
    master.setEventCollectionSize(1, 9)                # raising keeps everything
    assert len(master.getEventCollection(1)) == 2


def test_bound_zero_empties_and_stops_collecting(master):
    collect(master, (1, A), (0, B), (1, C))
    master.setEventCollectionSize(1, 0)
    assert master.getEventCollection() == [(0, B, False)]
    collect(master, (1, D))
    assert master.getEventCollection(1) == []


def test_list_of_bounds_trims_every_port(master):
    collect(master, (0, A), (1, B), (0, C), (1, D))
    master.setEventCollectionSize(None, [1, 0, 5, 5])
    assert master.getEventCollection() == [(0, C, False)]


def test_clear_one_port_then_all(master):
    collect(master, (0, A), (1, B), (0, C))
    master.popEventFifo(0)
    master.clearEventCollection(0)
    assert master.getEventCollection() == [(1, B, False)]
    assert master.eventCollectionFifo[0] == 0
    master.clearEventCollection()
    assert master.getEventCollection() == [] and master.popEventFifo() == (None, None, None)
    assert master._eventCollections is None and master.eventCollectionFifo is None
    assert master.getEventCollectionSize() == 10
    collect(master, (3, D))                             # lists are made anew
    assert master.getEventCollection() == [(3, D, False)]


def test_event_order_of_the_master_buffer(master):
    for port in (2, 0, 2):
        master._addEventOrder(port)
    assert master._removeEventOrder() == 2 and list(master.eventOrder) == [0, 2]
    master.eventOrder.extendleft([2])
    assert master._removeEventOrder(2) == 2 and list(master.eventOrder) == [0, 2]
    with pytest.raises(ValueError):
        master._removeEventOrder(1)
    master.eventOrder.clear()
    with pytest.raises(IndexError):
        master._removeEventOrder()


# ------------------------------------------------------------------ callbacks

def f(event):
    pass


def g(event):
    pass


def test_callbacks_global_and_per_port(master):
    assert master.getEventCallback() is None and master.getEventCallback(2) is None
    master.setEventCallback(None, f, "dev")
    assert master.getEventCallback() is f and master.getEventCallback(1) is None
    master.setEventCallback(1, g, "dev")
    assert master.getEventCallback(1) is g and master.getEventCallback(0) is None
    assert master._eventCallbacks == [None, (g, "dev"), None, None]
    master.setEventCallback(1, None, "dropped")
    assert master.getEventCallback(1) is None and master._eventCallbacks[1] is None
    assert master.getEventCallback() is f


def test_callback_refusals_change_nothing(master):
    with pytest.raises(TypeError, match="Not a callable"):
        master.setEventCallback(1, 5)
    with pytest.raises(IndexError):
        master.setEventCallback(7, g)
    with pytest.raises(IndexError):
        master.setEventCallback(7, None)
    assert master._eventCallbacks is None
    master.setEventCallback(None, 5)                    # the global one is not tested
    assert master.getEventCallback() == 5


def test_global_callback_alone_starts_no_timer(master):
    master.setEventCollectionSize(None, 0)
    assert master._eventTimer is None
    master.setEventCallback(None, f)
    assert master._eventTimer is None
    master.setEventCallback(1, f)  # a port's own callback does
    assert master._eventTimer is not None


def test_update_with_nothing_takes_no_lock(master):
    with master._threadLock:
        assert master.updateEventSettings(0, None, None, None, None) is None


def test_update_sets_everything_under_one_lock(master, spy):
    master.updateEventSettings(None, 1.0, 5, f, "dev")
    assert master.eventCheckPeriod == 1.0
    assert master.getEventCollectionSize() == 5
    assert master._eventCallback == (f, "dev")
    assert master._eventTimer.interval == 1.0
    master.updateEventSettings(2, 0, None, None, None)
    assert master._eventTimer is None and master.eventCheckPeriod == 0
    master.eventCheckPeriod = 0.5
    master.setEventCallback(1, g)
    master.updateEventSettings(1, None, None, False, None)
    assert master.getEventCallback(1) is None


class NoEvents(StubMaster):
    @staticmethod
    def getMinEventCheckPeriod():
        return 0


@pytest.mark.parametrize("args, error, bound", [
    ((None, 2.0, "many", f, None), ValueError, 10),     # period valid, bound not
    ((1, 2.0, 3, 5, None), TypeError, [10, 3, 10, 10]),  # callback not callable
    ((9, 2.0, None, g, None), IndexError, 10),
    ((None, 2.0, [1, 2], None, None), ValueError, 10),
])
def test_update_runs_its_steps_in_order_and_a_failing_one_ends_it(master, spy, args, error, bound):
    # the steps before the failing one stay done; the timer, stopped for the new period, stays stopped
    master.locked("_setupEventTimer")
    assert master._eventTimer is not None
    with pytest.raises(error):
        master.updateEventSettings(*args)
    assert master.eventCheckPeriod == 2.0 and master._eventTimer is None
    assert master._eventCollectionSizes == bound
    assert master._eventCallback is None and master._eventCallbacks is None


def test_update_refused_by_master_without_events(spy):
    m = NoEvents(period=0)
    with pytest.raises(Tessaly.NotSupportedError, match="Events not supported by this master"):
        m.updateEventSettings(None, 1, 3, None, None)
    assert m._eventCollectionSizes == 10


def test_a_failing_update_leaves_the_timer_stopped_until_it_is_set_up_again(master, spy):
    class Broken(StubMaster):
        def _setEventCallback(self, port=None, callback=None, iodd=None):
            raise RuntimeError("store failed")

    m = Broken()
    m.updateEventSettings(None, 2.0, None, None, None)
    assert m._eventTimer is not None and m._eventTimer.interval == 2.0
    with pytest.raises(RuntimeError):
        m.updateEventSettings(None, 3.0, None, f, None)
    assert m.eventCheckPeriod == 3.0 and m._eventTimer is None
    m.setEventCollectionSize(None, 4)  # the next operation that sets the timer up
    try:
        assert m._eventTimer is not None and m._eventTimer.interval == 3.0
    finally:
        m.locked("_stopEventTimer")


def test_locked_operations_wait_for_the_lock(master):
    done = threading.Event()
    with master._threadLock:
        t = threading.Thread(target=lambda: (master.getEventCollectionSize(), done.set()))
        t.start()
        assert not done.wait(0.2)
    assert done.wait(5)
    t.join(5)
