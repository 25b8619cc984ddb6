"""IoddMasterDriver: per-port configuration caches, validation and wrong-device checks, direct parameter page 1."""
import socket

import pytest
import urllib3
from master_stubs import M, Mode, StubMaster, registry, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

INSP = M.InspectionLevel


class Caching(StubMaster):
    """getPortConfig fills the caches from a scripted configuration (or fails with `error`)."""

    def __init__(self, config=None, error=None):
        super().__init__(numPorts=2)
        self._portModes[:] = self._dioModes[:] = self._inspLevels[:] = [None, None]
        self.config, self.error, self.asked = config or {}, error, []
        self.wrong = None

    def getPortConfig(self, port):
        self.asked.append(port)
        if self.error:
            raise self.error
        for cache, value in self.config.items():
            getattr(self, cache)[port] = value
        return {"status": "ok"}

    def _getWrongDeviceInfo(self, port):
        return self.wrong


@pytest.mark.parametrize("getter, cache, value", [
    ("getCachedPortMode", "_portModes", Mode.OPERATE),
    ("getCachedDioMode", "_dioModes", M.DioMode.INPUT),
    ("getCachedInspectionLevel", "_inspLevels", (0x123, 5)),
])
def test_cached_getter_asks_once_for_an_empty_entry(registry, getter, cache, value):
    m = Caching({cache: value})
    assert getattr(m, getter)(1) == value and m.asked == [1]
    assert getattr(m, getter)(1) == value and m.asked == [1]  # now cached: no request
    getattr(m, cache)[0] = value
    assert getattr(m, getter)(0) == value and m.asked == [1]


def test_cached_getter_returns_none_when_the_configuration_does_not_fill_it(registry):
    m = Caching({})
    assert m.getCachedPortMode(0) is None and m.getCachedPortMode(0) is None
    assert m.asked == [0, 0]


def test_cached_getter_passes_errors_and_refuses_unknown_ports(registry):
    m = Caching(error=socket.timeout("no answer"))
    with pytest.raises(socket.timeout):
        m.getCachedDioMode(0)
    assert m._dioModes == [None, None]
    with pytest.raises(IndexError):
        m.getCachedDioMode(2)


@pytest.mark.parametrize("level, vid, did, entry", [
    (INSP.NO_CHECK, 0x123, 5, ()),
    (0, 0x123, 5, ()),
    (INSP.COMPATIBLE, 0x123, 5, (0x123, 5)),
    (INSP.IDENTICAL, 0x123, 5, (0x123, 5)),
    (INSP.FAMILY_COMPATIBLE, 7, 9, (7, 9)),
    (None, 0x123, 5, "unchanged"),
    (INSP.COMPATIBLE, None, 5, "unchanged"),
    (INSP.COMPATIBLE, 0x123, None, "unchanged"),
])
def test_set_cached_inspection_level(stub, level, vid, did, entry):
    stub._inspLevels[:] = ["unchanged"] * 4
    assert stub._setCachedInspLevel(2, level, vid, did) is None
    assert stub._inspLevels[2] == entry and type(stub._inspLevels[2]) is type(entry)


@pytest.mark.parametrize("level, vid, did, ok", [
    (INSP.NO_CHECK, 0, 0, True),
    (INSP.NO_CHECK, None, None, True),
    (INSP.COMPATIBLE, 0x123, 5, True),
    (INSP.IDENTICAL, 0x123, 0, False),
    (INSP.FAMILY_COMPATIBLE, 0, 5, False),
    (INSP.COMPATIBLE, None, 5, False),
    (2, 0x123, None, False),
])
def test_check_validation_config(level, vid, did, ok):
    if ok:
        assert M.checkValidationCfg(level, vid, did) is None
    else:
        with pytest.raises(ValueError) as info:
            M.checkValidationCfg(level, vid, did)
        assert str(info.value) == 'No vendor and device ID specified along with "compatible" inspection level'


@pytest.mark.parametrize("entry, vid, did, wrong", [
    ((0x123, 5), 0x123, 5, False),
    ((0x123, 5), 0x123, 6, True),
    ((0x123, 5), 0x124, 5, True),
    ((), 1, 2, False),
])
def test_wrong_device_by_validation(registry, entry, vid, did, wrong):
    m = Caching({"_inspLevels": entry})
    assert m.checkWrongDevice(0, vid, did) is wrong


def test_wrong_device_event_wins_without_reading_the_validation(registry):
    m = Caching({"_inspLevels": (1, 2)})
    m.wrong = "wrong device event"
    assert m.checkWrongDevice(0, 1, 2) == "wrong device event" and m.asked == []


@pytest.mark.parametrize("error", [
    socket.timeout("timed out"),
    ConnectionResetError(),
    OSError("network down"),
    urllib3.exceptions.MaxRetryError(None, "/x"),
    urllib3.exceptions.ReadTimeoutError(None, "/x", "read timed out"),
])
def test_device_counts_as_right_when_the_configuration_cannot_be_read(registry, error):
    assert Caching(error=error).checkWrongDevice(0, 1, 2) is False


def test_wrong_device_check_passes_other_errors(registry):
    with pytest.raises(KeyError):
        Caching(error=KeyError("status")).checkWrongDevice(0, 1, 2)
    m = Caching()
    m._getWrongDeviceInfo = lambda port: (_ for _ in ()).throw(socket.timeout("event side"))
    with pytest.raises(socket.timeout):
        m.checkWrongDevice(0, 1, 2)


class Reading(StubMaster):
    def __init__(self, answer):
        super().__init__(numPorts=2)
        self.answer, self.reads = answer, []

    def _getStat(self, port):
        return ("stat", port)

    def read(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
        self.reads.append((port, index, subIdx, stat, iodd, noLock))
        if isinstance(self.answer, Exception):
            raise self.answer
        return self.answer


@pytest.fixture
def parser(monkeypatch):
    pages = []

    def parse(page, subIdx=0):
        pages.append(page)
        return ("page 1", 4, 3, 3.0)

    monkeypatch.setattr(fw.Corvane, "parseDirectParameterPage", staticmethod(parse))
    return pages


def test_read_page1_parses_what_the_master_reads(registry, parser):
    m = Reading(b"\x00\x1e\x0a\x2b")
    iodd = object()
    assert m.readPage1(1, iodd, noLock=True) == ("page 1", 4, 3, 3.0)
    assert m.reads == [(1, 0, 0, ("stat", 1), iodd, True)] and parser == [b"\x00\x1e\x0a\x2b"]


@pytest.mark.parametrize("noneIfException", [False, True])
def test_read_page1_without_page(registry, parser, noneIfException):
    assert Reading(None).readPage1(0, noneIfException=noneIfException) == (None, None, None, None)
    assert parser == []


def test_read_page1_failure(registry, parser):
    m = Reading(socket.timeout("timed out"))
    with pytest.raises(Tessaly.DriverException) as info:
        m.readPage1(0)
    assert info.value.message == "Device not found: timed out"
    assert m.readPage1(0, noneIfException=True) == (None, None, None, None)


def test_read_page1_failure_of_the_statistics_counts_as_a_read_failure(registry, parser):
    m = Reading(b"\x00")
    m._getStat = lambda port: {}["no statistics"]
    with pytest.raises(Tessaly.DriverException, match="Device not found: 'no statistics'"):
        m.readPage1(0)
    assert m.reads == []


def test_read_page1_passes_parser_failures(registry, monkeypatch):
    def parse(page, subIdx=0):
        raise IndexError("page too short")

    monkeypatch.setattr(fw.Corvane, "parseDirectParameterPage", staticmethod(parse))
    with pytest.raises(IndexError):
        Reading(b"\x00").readPage1(0, noneIfException=True)
