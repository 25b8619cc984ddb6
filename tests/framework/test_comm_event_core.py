"""CommDriver's event core: its state, the shared intake step and the RIR telegram intake."""
import collections

import pytest
from comm_hosts import CountingParser, rir_data, rir_telegram
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

ADDR = "127.0.0.10"


class Handler:
    """A master-event-state handler that records its calls."""

    def __init__(self, fail=False):
        self.calls = []
        self.fail = fail

    def __call__(self, mode, code, instance, address, port):
        self.calls.append((mode, code, instance, address, port))
        if self.fail:
            raise RuntimeError("handler failed")


def process(ret, port=0, events=None, order=None, counters=None, parser=None, handler=None, store=True, size=10):
    return fw.CommDriver._processEventEx(port, ret, ADDR, events, order, counters, size, parser or CountingParser(),
                                         handler or Handler(), store)


def test_constructor_gives_the_empty_event_state():
    drv = fw.CommDriver()
    assert (drv.events, drv.eventCounters, drv._wrongDevice, drv._lostDevice) == ({}, {}, {}, {})
    assert drv.eventOrder is None
    assert drv._eventBufferSize == 10


def test_first_event_of_a_port_creates_its_counter_and_bounded_buffer():
    events, order, counters = {}, collections.deque(), {}
    event = process((0x1234, False), port=3, events=events, order=order, counters=counters, size=7)
    assert event[0] == 0x1234 and event[4] == 1
    assert isinstance(events[3], collections.deque) and events[3].maxlen == 7
    assert list(events[3]) == [event]
    assert list(order) == [3] and counters == {3: 1}


def test_the_port_the_parser_returns_is_the_one_buffered():
    events, order, counters = {}, collections.deque(), {}
    parser = CountingParser()
    process((5, False, 2), port=None, events=events, order=order, counters=counters, parser=parser)
    assert parser.calls == [((5, False, 2), None, ADDR)]
    assert list(events) == [2] and list(order) == [2] and counters == {2: 1}


def test_master_events_reach_the_handler_with_mode_and_code_device_events_do_not():
    handler = Handler()
    order = collections.deque()
    process((0x10, True), port=1, events={}, order=order, counters={}, handler=handler)
    process((0x41, False), port=1, events={}, order=order, counters={}, handler=handler)
    assert handler.calls == [(fw.Corvane.EventMode.APPEARED, 0x10, 9, ADDR, 1)]


def test_unstored_event_counts_and_judges_but_touches_no_buffer():
    handler = Handler()
    counters = {}
    event = process((0x10, True), port=0, events=None, order=None, counters=counters, handler=handler, store=False)
    assert event[4] == 1 and counters == {0: 1} and len(handler.calls) == 1
    events, order = {}, collections.deque()
    stored = process((0x11, False), port=0, events=events, order=order, counters=counters)
    assert stored[4] == 2 and list(events[0]) == [stored] and list(order) == [0]


@pytest.mark.parametrize("failing", ["parser", "handler"])
def test_a_failure_stores_nothing(failing):
    events, order, counters = {}, collections.deque(), {}
    handler = Handler(fail=failing == "handler")

    def parser(ret, port, address, eventCounters):
        if failing == "parser":
            raise ValueError("bad raw event")
        return CountingParser()(ret, port, address, eventCounters)

    with pytest.raises((ValueError, RuntimeError)):
        process((1, True), events=events, order=order, counters=counters, parser=parser, handler=handler)
    assert events == {} and not order
    # The parser counts before the handler runs, so only a handler failure leaves a count behind.
    assert counters == ({0: 1} if failing == "handler" else {})
    assert len(handler.calls) == (1 if failing == "handler" else 0)


@pytest.mark.parametrize("result", [(1, 2, 3), (1, 2, 3, 4, 5)])
def test_a_parser_result_of_the_wrong_shape_is_refused(result):
    with pytest.raises(ValueError, match="unpack"):
        process(b"", events={}, order=collections.deque(), counters={}, parser=lambda *a: result)


def test_full_buffer_drops_its_oldest_entry_and_one_order_element_of_that_port():
    """The order kept one element for every event ever stored, read or not: it grew without bound as a
    master kept sending, and elements of dropped entries stood before other ports' events (read one
    timer pass each: an event behind a burst of 1000 came some 990 passes late)."""
    events, order, counters = {}, collections.deque(), {}
    for code in range(12):
        process((code, False), port=0, events=events, order=order, counters=counters)
    process((99, False), port=1, events=events, order=order, counters=counters)
    assert [e[4] for e in events[0]] == list(range(3, 13))
    assert list(order) == [0] * 10 + [1]


def test_order_stays_as_long_as_the_buffers_under_interleaved_overflow():
    """As above: the order stays bounded by the buffers, so no element of a dropped entry delays another
    port's event."""
    events, order, counters = {}, collections.deque(), {}
    for i in range(60):
        process((i, False), port=i % 3 if i < 30 else 2, events=events, order=order, counters=counters, size=4)
    assert sum(len(b) for b in events.values()) == len(order) == 12
    # Each port keeps as many order elements as entries, in arrival order.
    assert collections.Counter(order) == {p: len(b) for p, b in events.items()}
    assert list(order)[-4:] == [2, 2, 2, 2]


class AppendOnly:
    """An order that only appends, all that taking events in needs of it."""

    def __init__(self):
        self.items = []

    def append(self, port):
        self.items.append(port)


def test_an_order_that_only_appends_keeps_every_element_through_an_overflow():
    events, order, counters = {}, AppendOnly(), {}
    for code in range(4):
        process((code, False), port=2, events=events, order=order, counters=counters, size=3)
    assert [e[4] for e in events[2]] == [2, 3, 4] and order.items == [2, 2, 2, 2]


class Intake(fw.CommDriver):
    """Records what _processEventRir hands on; returns an entry that _processEventRir must drop."""

    def __init__(self):
        fw.CommDriver.__init__(self)
        self.calls = []

    def _processEvent(self, port, ret, address, parseRawEvent, processMasterEvents=None, store=True):
        self.calls.append((port, ret, address, parseRawEvent, processMasterEvents, store))
        return ("entry",)


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, list])
def test_rir_telegram_is_split_into_port_and_event_data_as_it_came(wrap):
    drv = Intake()
    data = rir_data()
    assert drv._processEventRir(wrap(rir_telegram(5, data)), ADDR) is None
    assert drv.calls == [(5, wrap(data), ADDR, fw.CommDriver._parseRirRawEvent, None, True)]
    assert type(drv.calls[0][1]) is wrap


def test_rir_telegram_of_ints_beyond_a_byte_is_handed_on_as_given():
    drv = Intake()
    drv._processEventRir([5, 0, 2, 4, 300, 1, 0x1C0])
    assert drv.calls[0][:2] == (300, [1, 0x1C0])


def test_rir_telegram_of_five_bytes_hands_on_empty_data():
    drv = Intake()
    drv._processEventRir(b"\x05\x00\x02\x04\x01")
    assert drv.calls[0][:3] == (1, b"", None)


@pytest.mark.parametrize("telegram", [b"", b"\x05\x00\x02\x04", [5, 0, 2, 4]])
def test_rir_telegram_without_port_byte_is_an_index_error(telegram):
    drv = Intake()
    with pytest.raises(IndexError, match=r"too short \(%d of at least 5 bytes\)" % len(telegram)):
        drv._processEventRir(telegram)
    assert drv.calls == []


@pytest.mark.parametrize("telegram", [5, None])
def test_rir_telegram_that_is_no_sequence_is_a_type_error(telegram):
    with pytest.raises(TypeError):
        Intake()._processEventRir(telegram)
