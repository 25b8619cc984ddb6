"""Wait events: registering, matching, reading with and without the event timer, commands."""
import pytest
from event_stubs import ADDRESS, EventMode, EventSource, drvev, master, plain_locks, spy  # noqa: F401 (fixtures)

from quorvel.base import Tessaly, _CorvaneBase

NO_DEVICE = drvev(code=0x1800, mode=EventMode.APPEARED, source=EventSource.MASTER)


class Description:
    def __init__(self, name):
        self.name = name

    def _getEventNameDescr(self, code):
        return (self.name, "by " + self.name)


@pytest.fixture
def registered_dev():
    """A device object registered with the driver manager for port 1 of the stub master's address."""
    drivers = _CorvaneBase.IoddBaseDriver.commonDrivers
    dev = Description("registered")
    drivers.addConnectedDev((ADDRESS, 1), dev)
    yield dev
    drivers.removeConnectedDev((ADDRESS, 1))


def process(m, port, event, dio=False):
    return m.locked("_processWaitEvent", port, event, dio)


def test_match_on_code_alone(master):
    master.registerWaitEvent(1, 0x1800)
    assert master.getWaitEvent(1) == (0x1800, None, None)
    pair = process(master, 1, drvev(code=0x1800, mode=EventMode.SINGLE_SHOT))
    assert master.getWaitEvent(1) is None
    assert master.getWaitEventRet(1) == pair and pair[0][1] == 0x1800


def test_no_match_leaves_the_wait_pending(master):
    master.registerWaitEvent(1, 0x1800)
    pair = process(master, 1, drvev(code=0x1801))
    assert pair[0][1] == 0x1801                        # the event is still made readable
    assert master.getWaitEvent(1) == (6144, None, None) and master.getWaitEventRet(1) is None


@pytest.mark.parametrize("criteria, event, matched", [
    ((None, EventMode.APPEARED, None), drvev(mode=EventMode.DISAPPEARED), False),
    ((None, 3, None), drvev(mode=EventMode.APPEARED), True),               # integer value of APPEARED
    ((0x8C10, EventMode.APPEARED, EventSource.MASTER), drvev(), False),
    ((0x8C10, None, 0), drvev(), True),
    ((None, None, None), drvev(code=1), True),
])
def test_criteria(master, criteria, event, matched):
    master.registerWaitEvent(2, *criteria)
    process(master, 2, event)
    assert (master.getWaitEventRet(2) is not None) is matched


def test_other_port_does_not_touch_the_wait(master):
    master.registerWaitEvent(1)
    process(master, 2, NO_DEVICE)
    assert master.getWaitEvent(1) == (None, None, None)


def test_registering_again_replaces_record_and_result(master):
    master.registerWaitEvent(1, 1, command=print)
    process(master, 1, drvev(code=1))
    assert master.getWaitEventRet(1) is not None
    master.registerWaitEvent(1, 2)
    assert master._waitEvents[1] == ((2, None, None), None, None)
    assert master.getWaitEventRet(1) is None


def test_naming_object_of_registration_wins(master, registered_dev):
    master.registerWaitEvent(1, iodd=Description("own"))
    assert process(master, 1, drvev())[1] == "by own"
    master.registerWaitEvent(1)
    assert process(master, 1, drvev())[1] == "by registered"
    assert process(master, 3, drvev())[1] == ""       # nothing registered for port 3


def test_process_needs_the_lock(master):
    with pytest.raises(Tessaly.DriverException):
        master._processWaitEvent(1, drvev(), False)


def test_failed_parse_keeps_the_wait_pending(master):
    master.registerWaitEvent(1)
    with pytest.raises(TypeError):
        process(master, 1, drvev(when="bad time"))
    assert master.getWaitEvent(1) == (None, None, None) and master.getWaitEventRet(1) is None


@pytest.mark.parametrize("ports, expected", [
    ([1, 2], [(5, None, None), None]),
    ((1, 2), None),                                    # a tuple is one key
    (None, None),
    (1, (5, None, None)),
])
def test_port_shapes_of_lookups(master, ports, expected):
    master.registerWaitEvent(1, 5)
    master.locked("_setupEventTimer")                  # a timer exists: lookups only
    assert master.getWaitEvent(ports) == expected
    assert master.reads == []


def test_pop_cancels_only_pending_waits(master):
    master.registerWaitEvent(1, 5)
    assert master.popWaitEvent([1, 2]) == [(5, None, None), None]
    process(master, 1, drvev(code=5))
    assert master.getWaitEventRet(1) is None
    master.registerWaitEvent(2)
    process(master, 2, drvev())
    assert master.popWaitEvent(2) is None and master.getWaitEventRet(2) is not None


def test_commands(master):
    calls = []

    def command(*args, **kwargs):
        calls.append((args, kwargs))
        return 7

    master.registerWaitEvent(1)
    master.registerWaitEvent(2, command=command, args=[5], kwargs={"k": 1})
    master.registerWaitEvent(3, command=command, args=(), kwargs={})
    assert master.execWaitEventCommand([1, 2, 3]) == (True, [None, 7, 7])
    assert calls == [((5,), {"k": 1}), ((), {})]
    assert master.execWaitEventCommand((2,)) == (True, [7])         # runs again while pending
    assert master.execWaitEventCommand([1]) == (False, [None])
    process(master, 2, drvev())
    assert master.execWaitEventCommand([2, 9]) == (False, [None, None])
    with pytest.raises(TypeError):
        master.execWaitEventCommand(1)


def test_command_may_use_the_masters_locked_operations(master):
    master.registerWaitEvent(1, command=master.getEventCollectionSize)
    assert master.execWaitEventCommand([1]) == (True, [10])


# ------------------------------------------------------------------ reading without a timer

def test_without_timer_each_call_reads_one_event_per_waiting_port(master, spy):
    master._eventCollectionSizes = 0                  # no timer for this master
    master.registerWaitEvent(1, 0x1800)
    master.queue((1, drvev(code=0x1801), False), (1, NO_DEVICE, False))
    assert master.getWaitEvent([1, 2]) == [(0x1800, None, None), None]
    assert master.reads == [(1, 0)]                   # port 2 has no wait: not read
    assert master.getWaitEvent(1) is None
    assert master.getWaitEventRet(1)[0][1] == 0x1800
    assert len(spy.of("info", "%s port %s: Read event %s%s")) == 2
    master.getWaitEvent(1)                            # done: nothing more is read
    assert len(master.reads) == 2


def test_without_timer_an_event_read_is_matched_and_logged_only(master, spy):
    seen = []
    master.registerWaitEvent(0, 0x1800)
    master.setEventCallback(None, seen.append)
    master.locked("_stopEventTimer")                  # as if checking ran elsewhere or not at all
    held = []
    log_event = master.logEvent
    master.logEvent = lambda *args: (held.append(master._threadLock.locked()), log_event(*args))
    other = drvev(code=0x8C10)
    master.queue((2, other, False))
    master.getWaitEvent(0)
    # logged under the port the event reports, outside the lock; neither collected nor handed out
    assert held == [False] and spy.of("info", "%s port %s: Read event %s%s")[0][2][1] == 2
    assert master.getEventCollection() == [] and seen == []
    assert master.getWaitEvent(0) == (0x1800, None, None)


def test_without_timer_no_event_means_nothing_done(master, spy):
    master._eventCollectionSizes = 0
    master.registerWaitEvent(1)
    assert master.getWaitEvent(1) == (None, None, None)
    assert master.reads == [(1, 0)] and spy.calls == []


def test_with_a_built_timer_nothing_is_read(master):
    master.registerWaitEvent(1)
    master.locked("_setupEventTimer")
    master.queue((1, NO_DEVICE, False))
    assert master.getWaitEvent(1) == (None, None, None) and master.reads == []
    master._eventTimerCallback()
    assert master.getWaitEvent(1) is None
