"""IoddMasterDriver: construction and per-master state, the state queries, ISDU tables and identification names."""
import threading

import pytest
from master_stubs import M, Mode, StubBase, StubMaster, register, registry, stub  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

FIELDS = [
    "_connected", "_cachedBridge", "baseDrv", "address", "mac", "numPorts", "_masterInfo", "_inspLevels",
    "_portModes", "_dioModes", "_dioPorts", "_nConnErr", "_reconnectRunning", "commands", "_threadLock",
    "_commThreadLock", "_eventCallback", "_eventCallbacks", "_eventCollectionSizes", "_eventCollections",
    "eventCollectionOrder", "eventCollectionFifo", "_eventTimer", "_eventTimerCbActive", "_waitEvents",
    "_waitEventRets", "eventOrder", "_lastEventCheckTime", "_eventCheckPeriod", "_pdTimer", "_pdIodd", "_pdFile",
    "_pdTimeFormat", "_pdWriter", "_pdInitialTime", "_pdStartTime", "_pdSampleTimeMs", "_pdTimedReading",
    "_pdStreamReadNamedValues", "_pdPlot", "_pdCallback", "_pdErrors", "_pdPort", "_pdDelta", "_pdTable", "_pdMaxNum",
    "_plotCanvas", "_plotRoot", "_plotUpdateTimer", "_plotDataAvail", "_plotQueues", "_plotCategories", "_plotMutex",
    "_plotCbAct", "stat",
]


class Bare(M):
    """A master family that only names itself: the constructor as the abstract class runs it."""

    @staticmethod
    def driverName():
        return "Bare"

    @staticmethod
    def getBaseDriverType():
        return StubBase

    @staticmethod
    def getMinEventCheckPeriod():
        return 0.1

    @staticmethod
    def getDefaultEventCheckPeriod():
        return 0.5


def test_constructor_sets_the_fields_in_order_with_their_initial_values(registry, monkeypatch):
    monkeypatch.setattr("time.time", lambda: 1234.5)
    base = StubBase()
    m = Bare(base, "127.0.0.1", {"eventCollectionSize": 3}, True)
    state = vars(m)
    assert list(state) == FIELDS
    assert (m._connected, m._cachedBridge, m.baseDrv, m.address, m.mac, m.numPorts, m._masterInfo) == (
        False, None, base, "127.0.0.1", None, 0, None)
    assert (m._inspLevels, m._portModes, m._dioModes, m._dioPorts) == ([], [], [], [])
    assert (m._eventCollectionSizes, m._lastEventCheckTime, m._eventCheckPeriod) == (3, 1234.5, 0.5)
    assert list(m.eventCollectionOrder) == [] and list(m.eventOrder) == []
    assert m.eventCollectionOrder.maxlen is None and m.eventCollectionOrder is not m.eventOrder
    assert (m._pdTimeFormat, m._pdErrors, m._pdMaxNum, m._pdTimedReading, m._plotCbAct) == ("", 0, 0, False, False)
    assert (m._plotCanvas, m._plotQueues, m._plotCategories, m._waitEvents, m._waitEventRets) == ({},) * 5
    assert m.stat is None and m.commands is None and m._commThreadLock is None
    assert not m.connected() and m.hasIolink(0) == -1


def test_every_master_has_its_own_containers_and_locks(registry):
    a, b = Bare(None, "a"), Bare(None, "b")
    for name in ("_inspLevels", "_portModes", "_waitEvents", "_plotQueues", "eventOrder", "_threadLock", "_plotMutex"):
        assert getattr(a, name) is not getattr(b, name), name
    assert a._threadLock is not a._plotMutex
    assert a._threadLock.acquire(blocking=False) and a._plotMutex.acquire(blocking=False)
    a._threadLock.release(), a._plotMutex.release()


def test_locks_come_from_the_lock_factory(registry, monkeypatch):
    made = []

    def factory():
        made.append(threading.Lock())
        return made[-1]

    monkeypatch.setattr(fw.IoddBaseDriver, "getThreadingLock", staticmethod(factory))
    m = Bare(None, "a")
    assert made == [m._threadLock, m._plotMutex]


class FakeBridge(fw.IoddMasterBridge):
    """A discovery record carrying an address and a MAC address."""

    def __init__(self, address, mac):
        self._a, self._m = address, mac

    address = property(lambda self: self._a)
    mac = property(lambda self: self._m)


def test_bridge_gives_address_and_mac(registry):
    bridge = FakeBridge("127.0.0.7", "00:19:31:aa:bb:cc")
    m = Bare(None, bridge)
    assert (m.address, m.mac, m._cachedBridge) == ("127.0.0.7", "00:19:31:aa:bb:cc", bridge)


def test_second_master_for_an_address_is_refused_before_any_field(registry):
    first = Bare(None, "127.0.0.1")
    register(registry, first)
    made = object.__new__(Bare)
    with pytest.raises(Tessaly.DriverException) as info:
        Bare.__init__(made, None, "127.0.0.1")
    assert str(info.value.message) == 'Bare master already active for "127.0.0.1"'
    assert vars(made) == {}
    # the address as a bridge is refused alike
    with pytest.raises(Tessaly.DriverException):
        Bare(None, FakeBridge("127.0.0.1", None))


@pytest.mark.parametrize("address", [None, ""])
def test_no_address_never_asks_the_registry(registry, monkeypatch, address):
    monkeypatch.setattr(registry, "checkMasterDriver", lambda a: pytest.fail("registry asked"), raising=False)
    assert Bare(None, address).address == address


def test_abstract_class_cannot_name_itself_in_the_refusal(registry):
    register(registry, Bare(None, "127.0.0.1"))
    with pytest.raises(Tessaly.NotImplementedAbstract):
        M(None, "127.0.0.1")


# (option, family minimum, family default, stored period)
PERIODS = [
    (None, 0.1, 0.5, 0.5),
    (0.05, 0.1, 0.5, 0.1),
    (-1, 0.1, 0.5, 0.1),
    (0, 0.1, 0.5, 0),
    (0.1, 0.1, 0.5, 0.1),
    (2, 0.1, 0.5, 2),
    (2, 0, 0.5, 0),
    (None, 0, 0.5, 0),
]


@pytest.mark.parametrize("option, minimum, default, expected", PERIODS)
def test_event_check_period_from_options(registry, monkeypatch, option, minimum, default, expected):
    monkeypatch.setattr(StubMaster, "minPeriod", minimum)
    monkeypatch.setattr(StubMaster, "defaultPeriod", default)
    options = {} if option is None else {"eventCheckPeriod": option}
    assert StubMaster(options=options)._eventCheckPeriod == expected


@pytest.mark.parametrize("option", [False, 0.0])
def test_event_check_period_equal_to_0_is_kept_as_given(registry, option):
    assert StubMaster(options={"eventCheckPeriod": option})._eventCheckPeriod is option


@pytest.mark.parametrize("option", [None, "1", "", []])
def test_event_check_period_that_is_no_number_fails_the_minimum_test(registry, option):
    with pytest.raises(TypeError):
        StubMaster(options={"eventCheckPeriod": option})


def test_options_are_read_with_get_and_not_kept(registry):
    class Options:
        def __init__(self):
            self.keys = []

        def get(self, key, default=None):
            self.keys.append(key)
            return {"eventCollectionSize": "many"}.get(key, default)

    options = Options()
    m = StubMaster(options=options)
    assert options.keys == ["eventCollectionSize", "eventCheckPeriod"]
    assert m._eventCollectionSizes == "many" and options not in vars(m).values()


# ---------------------------------------------------------------------------------------------
# State queries


@pytest.mark.parametrize("mode, level", [
    (Mode.OPERATE, 2), (Mode.OPERATE_FALLBACK, 2), (Mode.PREOPERATE, 1), (Mode.PREOPERATE_FALLBACK, 1), (6, 1),
    (8, 2), (Mode.SIO_INPUT, 0), (Mode.STARTUP, 0), (Mode.UNKNOWN, 0), (None, 0), ("OPERATE", 0),
])
def test_iolink_level_of_a_mode(mode, level):
    assert M._hasIolink(mode) == level


def test_iolink_level_of_an_unhashable_mode_is_a_type_error():
    with pytest.raises(TypeError):
        M._hasIolink([8])


def test_has_iolink_uses_the_cache_and_asks_the_master_for_an_empty_entry(stub):
    stub._portModes[:] = [Mode.PREOPERATE, None, None, Mode.INACTIVE]
    assert stub.hasIolink(0) == -1  # not connected: cache not consulted
    stub._connected = True
    assert [stub.hasIolink(p) for p in (0, 1, 2, 3)] == [1, 0, 2, 0]
    assert stub.calls == [("getPortMode", 1), ("getPortMode", 2)]
    assert stub._portModes == [Mode.PREOPERATE, None, None, Mode.INACTIVE]  # not written here
    with pytest.raises(IndexError):
        stub.hasIolink(4)


def test_streaming_active(stub):
    assert stub.isStreamingActive() is None and stub.isStreamingActive(1) is None
    stub._pdTimer, stub._pdPort = object(), 2
    assert stub.isStreamingActive() is True
    assert stub.isStreamingActive(2) is True and stub.isStreamingActive(1) is False


class Stopping(StubMaster):
    """Records stream stops and writes of the event-check period."""

    def __init__(self, streaming, period, failStop=False):
        self.log = []
        super().__init__()
        self._pdTimer = object() if streaming else None
        self._period = period
        self._failStop = failStop

    def streamProcessDataStop(self, port=None, maxNumber=0, maxDurationSecs=0):
        self.log.append("stop stream")
        if self._failStop:
            raise Tessaly.VarnixException("No stream data found")

    @property
    def eventCheckPeriod(self):
        return self._period

    @eventCheckPeriod.setter
    def eventCheckPeriod(self, value):
        self.log.append(("period", value))
        self._period = value


@pytest.mark.parametrize("streaming, period, expected", [
    (False, 0, []),
    (True, 0, ["stop stream"]),
    (False, 0.5, [("period", 0)]),
    (True, 0.5, ["stop stream", ("period", 0)]),
])
def test_stop_all_threads(registry, streaming, period, expected):
    m = Stopping(streaming, period)
    assert m.stopAllThreads() is None
    assert m.log == expected


def test_stop_all_threads_switches_events_off_before_a_stream_error_surfaces(registry):
    m = Stopping(True, 0.5, failStop=True)
    with pytest.raises(Tessaly.VarnixException, match="No stream data found"):
        m.stopAllThreads()
    assert m.log == ["stop stream", ("period", 0)]


@pytest.mark.parametrize("cached, asks", [(None, True), ({}, True), ({"Product Name": "X"}, False)])
def test_cached_master_info(stub, cached, asks):
    fresh = {"Product Name": "fresh"}
    stub.getMasterInfo = lambda: fresh
    stub._masterInfo = cached
    assert stub.getCachedMasterInfo() is (fresh if asks else cached)
    assert stub._masterInfo is cached


def test_driver_information_comes_from_the_base_driver(stub):
    assert stub.getDriverInfo()["name"] == "Stub" and stub.getDriverVersion() == "1.2.3"
    assert stub.isValid() is True and stub.refreshOptions({"timeout": 1}) is None


def test_driver_information_without_base_driver_is_an_attribute_error(registry):
    m = Bare(None, "x")
    for op in (m.getDriverInfo, m.getDriverVersion, m.isValid):
        with pytest.raises(AttributeError):
            op()


@pytest.fixture
def global_stat(monkeypatch):
    family = type("StubDev", (), {"driverName": staticmethod(lambda: "Stub")})
    stat = Tessaly.Statistics([family])
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", stat)
    return stat


def test_connect_durations_go_to_the_master_statistics(stub, global_stat):
    stub._connectStat(0.25)
    view = stub.stat
    assert view is global_stat.getMasterStatistics(stub)
    stub._connectStat(0.75)
    assert stub.stat is view and view.masterConnectDuration.getStat()["count"] == 2
    assert not stub._threadLock.locked()


def test_connect_stat_releases_the_lock_when_it_fails(stub, monkeypatch):
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", None)
    with pytest.raises(AttributeError, match=r"^Driver statistics are not set up: import quorvel\.base\._Corvane"):
        stub._connectStat(0.1)
    assert not stub._threadLock.locked()


def test_device_statistics_of_a_port(stub, global_stat):
    view = stub._getStat(2)
    assert view is global_stat.getDevStatistics(stub, 2) and (view._addr, view._port) == ("127.0.0.1", 2)


def test_abstract_type_links(registry):
    for op in (M.driverName, M.getBaseDriverType, M.getDriverType):
        with pytest.raises(Tessaly.NotImplementedAbstract):
            op()


# ---------------------------------------------------------------------------------------------
# Class tables and identification names


def test_isdu_tables():
    assert M.isduErrorsDef is M._isduErrors["STD"]
    assert list(M._isduErrors) == ["STD", "IQ2"]
    assert sorted(M.isduErrorsDef) == [0x1000, 0x1100, 0x5600, 0x5700]
    assert M.isduErrorsDef[0x1100]["name"] == "Master - ISDU error / timeout"
    assert M.isduErrorsDef[0x5600]["descr"] == (
        "The Master generates a negative service response with this ErrorType, if its data link layer detects an "
        "ISDU checksum error")
    assert M._isduErrors["IQ2"][0x7F01] == {"name": "On-request data read access in process"}
    assert all(list(r) == ["name", "descr"] for r in M._isduErrors["STD"].values())
    assert all(list(r) == ["name"] for r in M._isduErrors["IQ2"].values())
    assert not set(M._isduErrors["IQ2"]) & set(M.isduErrorsDef)


@pytest.mark.parametrize("index, var, name", [
    (16, None, "vendorName"),
    (24, None, "applicationSpecificTag"),
    (21, {"name": "ignored"}, "serialNumber"),
    (25, None, "Index 25"),
    (15, None, "Index 15"),
    (64, {"name": "Switch Point"}, "Switch Point"),
    (64, {}, "Index 64"),
])
def test_identification_names(index, var, name):
    assert M.getIdentName(index, var) == name


@pytest.mark.parametrize("index, var, error", [("16", None, TypeError), (None, None, TypeError),
                                               (30, {"text": "x"}, KeyError)])
def test_identification_name_errors(index, var, error):
    with pytest.raises(error):
        M.getIdentName(index, var)


def test_ip_master_commands_blink_through_the_base_driver(stub):
    commands = M.IpMasterCommands(stub)
    assert commands.discoveryBlink() is None
    assert stub.baseDrv.blinks == ["127.0.0.1"]
