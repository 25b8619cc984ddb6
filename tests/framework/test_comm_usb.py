"""UsbCommDriver on a stub USB master: stream queue, event intake, master-event flags, event status."""
import collections
import queue

import pytest
from comm_hosts import CountingParser, UsbHost
from quorvel.base import _CorvaneBase as fw

EV = fw.Corvane


def test_stream_queue_starts_absent_and_is_created_once_then_emptied_in_place():
    host = UsbHost()
    assert host.getStreamBuffer() is None
    host.clearStreamBuffer()
    q = host.getStreamBuffer()
    assert type(q) is queue.Queue and q.maxsize == 0 and q.empty()
    q.put("a")
    q.put("b")
    host.clearStreamBuffer()
    assert host.getStreamBuffer() is q and q.empty()
    assert q.unfinished_tasks == 2  # emptying is no task_done
    q.put("c")
    q.put("d")
    assert [q.get_nowait(), q.get_nowait()] == ["c", "d"]


def test_event_order_is_created_by_the_first_stored_event_only():
    host = UsbHost()
    assert host.eventOrder is None
    host._processEvent(1, (5, False), None, CountingParser(), store=False)
    assert host.eventOrder is None and host.events == {} and host.eventCounters == {1: 1}
    host._processEvent(1, (6, False), None, CountingParser())
    order = host.eventOrder
    assert type(order) is collections.deque and order.maxlen is None and list(order) == [1]
    host._processEvent(2, (7, False), None, CountingParser())
    assert host.eventOrder is order and list(order) == [1, 2]
    assert [e[4] for e in host.events[1]] == [2]


def test_existing_order_deque_is_kept():
    host = UsbHost()
    host.eventOrder = order = collections.deque([3])
    host._processEvent(0, (1, False), None, CountingParser())
    assert host.eventOrder is order and list(order) == [3, 0]


def test_intake_returns_the_entry_and_buffers_at_most_ten_per_port():
    host = UsbHost()
    entries = [host._processEvent(0, (code, False), "COM3", CountingParser()) for code in range(11)]
    assert list(host.events[0]) == entries[1:]
    assert host.events[0].maxlen == 10 and list(host.eventOrder) == [0] * 10


@pytest.mark.parametrize("handler", [None, 0, ""])
def test_false_handler_selects_the_rir_code_set(handler):
    host = UsbHost()
    host._processEvent(2, (0x10, True), None, CountingParser(), handler)  # RIR "device lost", appeared
    assert host._lostDevice == {2: True} and host._wrongDevice == {}


def test_given_handler_is_the_one_called():
    host = UsbHost()
    calls = []
    host._processEvent(2, (0x10, True), "COM3", CountingParser(), lambda *a: calls.append(a))
    assert calls == [(EV.EventMode.APPEARED, 0x10, 9, "COM3", 2)]
    assert host._lostDevice == {}


@pytest.mark.parametrize(
    "handler, code, mode, wrong, lost",
    [
        ("_processUsbMasterStdEventsState", 0x1802, EV.EventMode.APPEARED, True, False),
        ("_processUsbMasterStdEventsState", 0x1800, EV.EventMode.APPEARED, None, True),
        ("_processUsbMasterRirEventsState", 0x43, EV.EventMode.APPEARED, True, False),
        ("_processUsbMasterRirEventsState", 0x24, EV.EventMode.SINGLE_SHOT, False, False),
        # A code of the other set changes nothing.
        ("_processUsbMasterRirEventsState", 0x1802, EV.EventMode.APPEARED, None, None),
    ],
)
def test_master_event_handlers_set_the_objects_own_flags(handler, code, mode, wrong, lost):
    host = UsbHost()
    assert getattr(host, handler)(mode, code, 0, None, 1) is None
    assert host._wrongDevice.get(1) == wrong and host._lostDevice.get(1) == lost


def test_standard_wrong_device_clears_on_disappearing_and_leaves_lost():
    host = UsbHost()
    host._lostDevice[1] = True
    host._processUsbMasterStdEventsState(EV.EventMode.APPEARED, 0x1802, 0, None, 1)
    assert (host._wrongDevice[1], host._lostDevice[1]) == (True, False)
    host._lostDevice[1] = True
    host._processUsbMasterStdEventsState(EV.EventMode.DISAPPEARED, 0x1802, 0, None, 1)
    assert (host._wrongDevice[1], host._lostDevice[1]) == (False, True)


def test_event_status_per_port_and_over_all_ports_after_polling():
    host = UsbHost(numPorts=4)
    assert host._getStatusEventAvailableFromBuffer() == [False] * 4
    host._processEvent(2, (1, False), None, CountingParser())
    host.events[3] = collections.deque()
    assert host._getStatusEventAvailableFromBuffer() == [False, False, True, False]
    assert host._getStatusEventAvailableFromBuffer(2) is True
    assert host._getStatusEventAvailableFromBuffer(3) is False
    assert host._getStatusEventAvailableFromBuffer(port=0) is False
    assert host.polls == 5


def test_event_status_without_ports_is_an_empty_list():
    host = UsbHost(numPorts=0)
    assert host._getStatusEventAvailableFromBuffer() == [] and host.polls == 1


def test_event_status_poll_failure_comes_before_the_lock():
    host = UsbHost()

    def poll(address=None):
        raise TimeoutError("master silent")

    host._checkUpdateEvents = poll
    with pytest.raises(TimeoutError):
        host._getStatusEventAvailableFromBuffer(0)
    assert not host._threadLock.locked()


def test_event_status_lookup_failure_releases_the_lock():
    host = UsbHost()
    host.events = None
    with pytest.raises(AttributeError):
        host._getStatusEventAvailableFromBuffer(0)
    assert not host._threadLock.locked()
