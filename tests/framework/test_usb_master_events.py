"""UsbSerialMasterDriver's event side: suspending event checks, the port status flags and handing out
buffered events in arrival order."""
import threading

import pytest
from comm_hosts import CountingParser
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from usb_family import LineMaster


@pytest.fixture
def master(monkeypatch):
    """A master of the family as its constructor leaves it before connecting: no port, empty buffers."""
    monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", Tessaly.CommonDriverManager())
    m = LineMaster.__new__(LineMaster)
    m.polls = 0
    fw.UsbCommDriver.__init__(m)
    fw.CommonMasterDriver.__init__(m, None, "COM3", {}, False, 0)
    fw.UsbSerialMasterDriver.__init__(m, None, "COM3", {}, False)
    return m


def arrive(master, *ports):
    for port in ports:
        master._processEvent(port, (0x1234, False), None, CountingParser())


def test_constructor_state(master):
    assert master.handle is None and master._eventCheckDisabled == 0 and master.minEventcheckTime == 1.0
    assert master._hasConnErr is False and master._timeout == 2.3 and master._recvRetries == 3
    assert master._commThreadLock is not master._threadLock and not master._commThreadLock.locked()


def test_disables_nest_and_an_enable_without_a_disable_goes_below_zero(master):
    master.disableEventChecking()
    master.disableEventChecking()
    master.enableEventChecking()
    assert master._eventCheckDisabled == 1
    master.enableEventChecking()
    assert master._eventCheckDisabled == 0
    master.enableEventChecking()  # one enable too many: checking stays off until a later disable
    assert master._eventCheckDisabled == -1
    master.disableEventChecking()
    assert master._eventCheckDisabled == 0


def test_counter_changes_from_many_threads_are_not_lost(master):
    def churn():
        for _ in range(2000):
            master.disableEventChecking()
            master.enableEventChecking()
        master.disableEventChecking()

    threads = [threading.Thread(target=churn) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert master._eventCheckDisabled == 4


@pytest.mark.parametrize(
    "lost, wrong, after_lost, after_wrong",
    [
        ({}, {}, {}, {}),
        ({1: True}, {}, {1: False}, {}),
        ({1: True}, {1: True, 2: True}, {1: False}, {1: False, 2: True}),
        ({1: False}, {1: False}, {1: False}, {1: False}),
    ],
)
def test_clear_status_resets_only_raised_flags_of_the_port(master, lost, wrong, after_lost, after_wrong):
    master._lostDevice.update(lost)
    master._wrongDevice.update(wrong)
    master.clearStatus(1)
    assert master._lostDevice == after_lost and master._wrongDevice == after_wrong


def test_wrong_device_info(master):
    assert master._getWrongDeviceInfo(1) is None
    master.clearStatus(1)
    assert master._getWrongDeviceInfo(1) is None
    master._wrongDevice[1] = True
    assert master._getWrongDeviceInfo(1) is True
    master.clearStatus(1)
    assert master._getWrongDeviceInfo(1) is False


def test_events_are_handed_out_in_arrival_order(master):
    assert master._readEventBuffer() == (None, None)
    arrive(master, 2, 0, 2)
    got = [master._readEventBuffer() for _ in range(4)]
    assert [(p, e[4] if e else None) for p, e in got] == [(2, 1), (0, 1), (2, 2), (None, None)]
    assert master.polls == 5


def test_reading_one_port_keeps_the_order_of_the_others(master):
    arrive(master, 2, 0, 2)
    port, event = master._readEventBuffer(2)
    assert (port, event[4]) == (2, 1) and list(master.eventOrder) == [0, 2]
    assert master._readEventBuffer(1) == (None, None)
    assert list(master.eventOrder) == [0, 2] and len(master.events[0]) == 1


def test_only_the_last_ten_events_of_a_port_are_kept(master):
    arrive(master, *[0] * 12)
    got = [master._readEventBuffer() for _ in range(12)]
    assert [e[4] for _, e in got[:10]] == list(range(3, 13))
    assert got[10:] == [(None, None)] * 2


def test_an_order_entry_whose_event_is_gone_is_used_up_by_one_read(master):
    arrive(master, 2, 3, 2)
    master.events[2].clear()  # taken away behind the buffer's back: two entries lead nowhere
    got = [master._readEventBuffer() for _ in range(4)]
    assert got[0] == (None, None) and got[1][0] == 3 and got[2:] == [(None, None)] * 2
    assert list(master.eventOrder) == []
    # the same for one port: its entry is used up, the other ports' stay
    arrive(master, 2, 3)
    master.events[2].clear()
    assert master._readEventBuffer(2) == (None, None) and list(master.eventOrder) == [3]
    assert master._readEventBuffer(3)[0] == 3


def test_each_event_is_handed_out_once_to_concurrent_readers(master):
    arrive(master, *([0, 1, 2, 3] * 2))
    got = []

    def reader():
        while True:
            item = master._readEventBuffer()
            if item == (None, None):
                return
            got.append(item)

    threads = [threading.Thread(target=reader) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted((p, e[4]) for p, e in got) == sorted((p, n) for p in range(4) for n in (1, 2))


def test_connection_error_flag(master):
    assert master.hasConnectionError() is False
    master._hasConnErr = True
    assert master.hasConnectionError() is True
