"""Events of the ifm master against the in-memory ifm master model: polled event items, read-ahead by
the pending-event check, pushed-event ports."""
import re

import pytest
from ifm_scripted import ScriptedIfm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

Mode = fw.IoddMasterDriver.Mode
EVENT = "04C0300000118D"  # a device's error event, code 0x8D11
ITEM = "/iolinkmaster/port[{}]/iolinkdevice/iolinkevent"


class EventIfm(ScriptedIfm, fw.UsbCommDriver):
    def __init__(self, model):
        fw.UsbCommDriver.__init__(self)
        ScriptedIfm.__init__(self, model)
        self._portModes = [Mode.OPERATE, Mode.OPERATE, Mode.INACTIVE, Mode.OPERATE]
        self.probes = 0

    def _checkMasterComm(self, stat):
        self.probes += 1


@pytest.fixture
def ifm(model, stats, log):
    return EventIfm(model)


def test_a_polled_event_is_delivered_once(ifm):
    ifm.link.model.values[ITEM.format(1)] = EVENT
    port, record, pin2 = ifm.readEvent(0)
    assert (port, record[0], pin2) == (0, 0x8D11, False)
    assert ifm.readEvent(0) == (None, None, False)
    ifm.link.model.values[ITEM.format(1)] = "04C0300000128D"
    assert ifm.readEvent([3, 0])[1][0] == 0x8D12
    assert ifm.events == {} and list(ifm.eventOrder) == []  # delivered, not buffered


def test_an_unavailable_event_item_is_no_event_and_other_failures_raise(ifm):
    ifm.link.model.codes[ITEM.format(1) + "/getdata"] = [503, 500]
    assert ifm.readEvent(0) == (None, None, False)
    with pytest.raises(Tessaly.RequestException):
        ifm.readEvent(0)


def test_an_event_that_is_not_hex_is_reported_once_and_later_ports_are_still_polled(ifm):
    ifm.link.model.values[ITEM.format(1)] = "04C03g"
    ifm.link.model.values[ITEM.format(2)] = EVENT
    with pytest.raises(ValueError, match="^%s$" % re.escape("non-hexadecimal number found in fromhex() arg at position 5")):
        ifm.readEvent([0, 1])
    assert ifm._lastEvent == {0: "04C03g"}
    # the bad value is taken: the next poll passes it and reaches the event of the port after it
    port, record, _ = ifm.readEvent([0, 1])
    assert (port, record[0]) == (1, 0x8D11)
    assert ifm.readEvent([0, 1]) == (None, None, False)
    ifm.link.model.values[ITEM.format(1)] = EVENT
    assert ifm.readEvent(0)[:1] == (0,)


def test_the_pending_check_reads_ahead_and_the_next_read_delivers(ifm):
    ifm.link.model.values[ITEM.format(2)] = EVENT
    assert ifm._getStatusEventAvailableDirect() == [False, True, False, False]
    assert not any("port[3]" in s["adr"] for s in ifm.link.sent())  # inactive port
    assert ifm._getStatusEventAvailableDirect(1) is True and len(ifm.link.calls) == 3
    assert ifm.readEvent()[:1] == (1,)
    assert ifm._statusEvents == {} and ifm.readEvent(1) == (None, None, False)


def test_pushed_and_polled_ports(ifm, monkeypatch):
    ifm.baseDrv._eventSubscribedPorts[ifm.address] = [1, 3]
    registry = type("Registry", (), {"getConnectedDevPorts": staticmethod(lambda address: [0, 1, 2])})()
    monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", registry)
    assert ifm._getEventPorts(None) == ([1, 3], [0, 2])
    assert ifm._getEventPorts([3, 0]) == ([3], [0])
    assert ifm._getEventPorts(2) == ([], [2])


def test_the_link_probe_runs_only_with_the_event_timer_and_no_polled_port(ifm):
    ifm._eventTimer = object()
    ifm.baseDrv._eventSubscribedPorts[ifm.address] = [1]
    ifm.baseDrv._readEventBuffer = lambda address, port=None: (None, None)
    assert ifm.readEvent(1) == (None, None, False) and ifm.probes == 1
    ifm.readEvent(0)
    assert ifm.probes == 1
