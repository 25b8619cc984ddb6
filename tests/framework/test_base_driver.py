"""IoddBaseDriver: construction, information, close and destruction, printable form and the
process-wide services (locks, base master, statistics views, module versions)."""
import contextlib
import gc
import importlib.metadata
import json
import sys
import threading
import types

import pytest

import quorvel.base._CorvaneBase as fw
from quorvel.base import Tessaly

B = fw.IoddBaseDriver


class StubFamily(B):
    """A driver family as the concrete ones are built: refuses a second active driver, registers once open."""

    def __init__(self, driverPaths=None, options=None, portNumbering=0):
        self._active = False
        if B.commonDrivers.checkBaseDriverActive(type(self)):
            raise Tessaly.DriverException(self.driverName() + " already active.")
        super().__init__(driverPaths, options, portNumbering)
        self._version, self._build, self._datum = "1.2.3", "0007", "2024/03/14"
        self.refreshOptions(options)
        self._active = True
        B.commonDrivers.addBaseDriver(self)

    @staticmethod
    def driverName():
        return "Stub-IP"

    def getMaster(self, target, options=None, connect=False):
        return ("master", target, options, connect)


class FakeMaster:
    """A connected master of the stub family, as the registry sees it."""

    _masterInfo = {"Product Name": "Stub master", "Serial Number": "42"}

    def __init__(self):
        self.disconnects = []

    @staticmethod
    def driverName():
        return "Stub-IP"

    @staticmethod
    def getBaseDriverType():
        return StubFamily

    def connected(self):
        return not self.disconnects

    def disconnect(self, options=None, force=False, removeDriverOrigin=False, check=False):
        self.disconnects.append((options, force, removeDriverOrigin))


@pytest.fixture
def family():
    """The stub family, opened; whatever the test leaves registered is closed afterwards."""
    drv = StubFamily()
    yield drv
    if B.commonDrivers.checkBaseDriverActive(StubFamily):
        B.commonDrivers.removeBaseDriver(StubFamily, force=True)


class RecordingRegistry:
    """A registry that holds `registered` (a base driver, or None) for every class it is asked about."""

    def __init__(self, registered):
        self.registered = registered
        self.calls = []

    def checkBaseDriverActive(self, drvType):
        self.calls.append(("check", drvType))
        return self.registered is not None

    def getBaseDriver(self, drvType):
        self.calls.append(("get", drvType))
        return self.registered

    def removeBaseDriver(self, drvType, force=False):
        self.calls.append(("remove", drvType, force))


def test_constructor_sets_the_fields_and_registers_nothing():
    before = list(B.commonDrivers.getBaseDrivers())

    class Plain(B):
        pass

    drv = Plain(["/opt/drivers"], {"debugEventTimer": 1}, portNumbering=1)
    assert vars(drv) == {"_active": False, "portNumbering": 1, "_version": None, "_build": None, "_datum": None,
                         "_threadLock": drv._threadLock, "debugEventTimer": 0}
    assert type(drv._threadLock) is type(threading.Lock())
    assert Plain().portNumbering == 0
    assert list(B.commonDrivers.getBaseDrivers()) == before
    assert not drv.isValid()


def test_locks_follow_the_debug_switch_at_the_time_of_the_call(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    plain = B.getThreadingLock()
    monkeypatch.setattr(B, "dbgLocks", True)
    debug = B.getThreadingLock()
    assert isinstance(debug, fw.DbgThreadingLock) and debug is not B.getThreadingLock()
    monkeypatch.setattr(B, "dbgLocks", False)
    again = B.getThreadingLock()
    assert type(plain) is type(again) is type(threading.Lock()) and plain is not again
    assert isinstance(debug, fw.DbgThreadingLock)  # made earlier, keeps its kind
    assert not list(tmp_path.iterdir())  # handing out a debugging lock writes nothing yet


def test_a_family_constructor_takes_its_lock_from_the_factory(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(B, "dbgLocks", True)
    assert isinstance(type("Plain", (B,), {})()._threadLock, fw.DbgThreadingLock)


def test_driver_information():
    drv = StubFamily.__new__(StubFamily)
    B.__init__(drv)
    with pytest.raises(RuntimeError, match="^No info for driver: Stub-IP$"):
        drv.getDriverInfo()
    with pytest.raises(RuntimeError, match="^No info for driver: Stub-IP$"):
        drv.getDriverVersion()
    drv._version = "2.0"
    info = drv.getDriverInfo()
    assert list(info.items()) == [("name", "Stub-IP"), ("version", "2.0"), ("build", None), ("date", None)]
    assert drv.getDriverVersion() == "2.0"
    assert drv.getDriverInfo() is not info  # a new dictionary each time


def test_printable_form(family):
    inactive = StubFamily.__new__(StubFamily)
    B.__init__(inactive)
    assert repr(inactive) == json.dumps({"IoddBaseDriver": "invalid"}, indent=4)
    assert json.loads(repr(family)) == {"IoddBaseDriver": {"libaryName": "Stub-IP", "driverInfo": {
        "name": "Stub-IP", "version": "1.2.3", "build": "0007", "date": "2024/03/14"}}}
    assert repr(family) == json.dumps(json.loads(repr(family)), indent=4)
    assert list(json.loads(repr(family))["IoddBaseDriver"]) == ["libaryName", "driverInfo"]
    family._version = None
    with pytest.raises(RuntimeError, match="^No info for driver: Stub-IP$"):
        repr(family)


@pytest.mark.parametrize("options, expected", [
    (None, "kept"),
    ({}, "kept"),
    ({"debugEventTimer": 1}, 1),
    ({"debugEventTimer": True}, True),
    ({"timeout": 3}, 0),
])
def test_refresh_options_reads_the_event_timer_switch(options, expected):
    drv = StubFamily.__new__(StubFamily)
    B.__init__(drv)
    drv.debugEventTimer = "kept"
    assert drv.refreshOptions(options) is None
    assert drv.debugEventTimer == expected


def test_connect_is_get_master_with_connect_set(family):
    assert family.connect("127.0.0.1") == ("master", "127.0.0.1", None, True)
    assert family.connect("127.0.0.1", {"timeout": 1}) == ("master", "127.0.0.1", {"timeout": 1}, True)


def test_open_family_is_valid_registered_and_refuses_a_second_driver(family):
    assert family.isValid() is True
    assert B.commonDrivers.getBaseDriver(StubFamily) is family
    with pytest.raises(Tessaly.DriverException, match="^Stub-IP already active.$"):
        StubFamily()


def test_close_unregisters_the_family_and_disconnects_its_masters(family):
    master = FakeMaster()
    B.commonDrivers.addMasterDriver("127.0.0.1", master)
    B.commonDrivers.addActiveMasterDriver("127.0.0.1", master)
    assert family.close() is None
    assert family.isValid() is False
    assert not B.commonDrivers.checkBaseDriverActive(StubFamily)
    assert not B.commonDrivers.checkMasterDriver("127.0.0.1")
    assert master.disconnects == [(None, True, True)]
    family.close()  # a second close finds nothing to remove
    assert master.disconnects == [(None, True, True)]
    reopened = StubFamily()  # the family can be opened again
    assert reopened.isValid()
    reopened.close()


def test_close_logs_through_the_caller(family, monkeypatch, recording_logger):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    family.close()
    assert any(line.endswith('DEBUG: Closed base driver "Stub-IP".') for line in recording_logger.lines)


@pytest.mark.parametrize("registered, expected", [
    ("itself", [("check", StubFamily), ("get", StubFamily), ("remove", StubFamily, True)]),
    ("another", [("check", StubFamily), ("get", StubFamily)]),
    (None, [("check", StubFamily)]),
])
def test_close_asks_the_registry_by_the_drivers_class(monkeypatch, registered, expected):
    """Only the registered driver that is the closing object is removed: an old, closed driver of the
    class must not remove the one opened after it."""
    drv = StubFamily.__new__(StubFamily)
    B.__init__(drv)
    registry = RecordingRegistry({"itself": drv, "another": object(), None: None}[registered])
    monkeypatch.setattr(B, "commonDrivers", registry)  # read through the class at the time of the call
    drv._active = True
    drv.close()
    assert registry.calls == expected and drv._active is False


def test_close_passes_on_an_error_of_the_registry_after_marking_the_driver_inactive(family):
    class Unplugged(FakeMaster):
        def disconnect(self, options=None, force=False, removeDriverOrigin=False, check=False):
            super().disconnect(options, force, removeDriverOrigin, check)
            raise OSError("link lost")

    master = Unplugged()
    B.commonDrivers.addMasterDriver("127.0.0.1", master)
    B.commonDrivers.addActiveMasterDriver("127.0.0.1", master)
    with pytest.raises(OSError, match="link lost"):
        family.close()
    assert family.isValid() is False and master.disconnects == [(None, True, True)]


@pytest.mark.parametrize("how", ["close", "drop"])
def test_closing_a_stale_driver_leaves_the_live_one_and_its_masters(how):
    """An old driver of the family, closed before the live one was opened, is closed again, or dropped
    while it still reads as open (a constructor that failed after marking it so): the live driver stays
    registered with its connected master."""
    stale = StubFamily()
    stale.close()
    live = StubFamily()
    try:
        master = FakeMaster()
        B.commonDrivers.addMasterDriver("127.0.0.1", master)
        B.commonDrivers.addActiveMasterDriver("127.0.0.1", master)
        if how == "close":
            stale.close()
        else:
            stale._active = True
            del stale
            gc.collect()
        assert B.commonDrivers.getBaseDriver(StubFamily) is live and live.isValid()
        assert B.commonDrivers.getActiveMasterDriver("127.0.0.1") is master and master.disconnects == []
    finally:
        live.close()


def test_dropping_a_driver_closes_it_only_while_active(monkeypatch):
    registry = RecordingRegistry(None)
    monkeypatch.setattr(B, "commonDrivers", registry)
    for active in (False, True):
        drv = StubFamily.__new__(StubFamily)
        B.__init__(drv)
        drv._active = active
        del drv
        gc.collect()
    assert registry.calls == [("check", StubFamily)]


def test_dropping_a_driver_whose_constructor_failed_early_reports_the_error_as_ignored(monkeypatch):
    class Broken(B):
        def __init__(self):
            raise ValueError("bad paths")

    registry = RecordingRegistry(None)
    monkeypatch.setattr(B, "commonDrivers", registry)
    reported = []
    hook = sys.unraisablehook
    sys.unraisablehook = reported.append
    try:
        with pytest.raises(ValueError):
            Broken()
        gc.collect()
    finally:
        sys.unraisablehook = hook
    # no _active yet: reading it fails inside __del__, which the interpreter reports and goes on
    assert [type(r.exc_value) for r in reported] == [AttributeError] and "_active" in str(reported[0].exc_value)
    assert registry.calls == []


def test_open_driver_dropped_at_interpreter_exit_ends_the_process(pyrun):
    """Held by the framework module itself, it is dropped while that module's globals are being cleared:
    its close is tried as at any other time, what that meets is reported as ignored, and the process
    ends normally (pyrun checks the exit status)."""
    code = (
        "from quorvel.base import _CorvaneBase as fw\n"
        "class Family(fw.IoddBaseDriver):\n"
        "    @staticmethod\n"
        "    def driverName(): return 'Exit-IP'\n"
        "drv = Family()\n"
        "drv._active = True\n"
        "fw.kept = drv\n"
        "del drv\n"
        "print('done')\n"
    )
    out = pyrun(code)
    assert out.stdout.split() == ["done"]
    assert out.stderr == "" or out.stderr.startswith("Exception ignored in: <function IoddBaseDriver.__del__")


def test_base_master_is_made_once(monkeypatch):
    made = []

    class FakeBaseMaster:
        def __init__(self):
            made.append(self)

    monkeypatch.setattr(fw, "BaseMaster", FakeBaseMaster)
    monkeypatch.setattr(B, "_basemaster", None)
    first = B.getBaseMaster()
    assert B.getBaseMaster() is first and made == [first] and B._basemaster is first


def test_statistics_views_come_from_the_global_statistics(family, monkeypatch):
    calls = []

    class Stats:
        def getMasterStatistics(self, drv, addr=None):
            calls.append(("master", drv, addr))
            return "master view"

        def getDevStatistics(self, drv, port=None, address=None):
            calls.append(("dev", drv, port, address))
            return "dev view"

    monkeypatch.setattr(B, "globalStat", Stats())
    assert family._getStat("127.0.0.1") == "master view"
    assert family._getStat("127.0.0.1", 0) == "dev view"
    assert family._getStat("127.0.0.1", port=3) == "dev view"
    assert calls == [("master", family, "127.0.0.1"), ("dev", family, 0, "127.0.0.1"),
                     ("dev", family, 3, "127.0.0.1")]
    monkeypatch.setattr(B, "globalStat", None)
    # the interpreter's attribute error of a look-up on None, saying what is missing
    with pytest.raises(AttributeError, match=r"^Driver statistics are not set up: import quorvel\.base\._Corvane") as e:
        family._getStat("127.0.0.1")
    assert not isinstance(e.value, Tessaly.VarnixException)


def test_statistics_views_with_the_real_statistics(family, monkeypatch):
    monkeypatch.setattr(B, "globalStat", Tessaly.Statistics([StubFamily]))
    view = family._getStat("127.0.0.1")
    assert isinstance(view, Tessaly.MasterStatistics) and family._getStat("127.0.0.1") is view
    dev = family._getStat("127.0.0.1", 1)
    assert isinstance(dev, Tessaly.DevStatistics) and family._getStat("127.0.0.1", 1) is dev


def test_module_versions_report_the_framework_packages(monkeypatch):
    seen = []

    def report(modules):
        seen.append(modules)
        return "report"

    monkeypatch.setattr(Tessaly, "getModuleVersions", report)
    assert B.getModuleVersions() == "report"
    assert seen == [(fw.psutil, fw.bitstring, fw.urllib3, fw.getmac, fw.icmplib, fw.matplotlib,
                     "pillow", "PySide6", "PyQt6")]


def test_module_versions_text():
    names = [line.split(" = ")[0] for line in B.getModuleVersions().splitlines()]
    assert names[:5] == ["psutil", "bitstring", "urllib3", "getmac", "icmplib"]
    assert set(names) <= {"psutil", "bitstring", "urllib3", "getmac", "icmplib", "matplotlib", "pillow",
                          "PySide6", "PyQt6"}
    # one line per package name that is installed; one that is not installed gives none
    def is_installed(name):
        try:
            return bool(importlib.metadata.version(name))
        except importlib.metadata.PackageNotFoundError:
            return False

    installed = [n for n in ["pillow", "PySide6", "PyQt6"] if is_installed(n)]
    assert names[len(names) - len(installed):] == installed and "unknown" not in B.getModuleVersions()


def test_stream_counters_and_async_flag(monkeypatch):
    monkeypatch.setattr(B, "_numStreamingActive", 2)
    monkeypatch.setattr(B, "_numStreamPlottingActive", 1)
    assert B.numStreamingActive() == 2 and B.numStreamPlottingActive() == 1
    assert StubFamily.isAsync() is False and B.isAsync() is False


class ObservedLock:
    """A plain lock that tells when a thread has to wait for it."""

    def __init__(self):
        self._lock = threading.Lock()
        self.waited = threading.Event()

    def acquire(self, blocking=True, timeout=-1):
        if self._lock.acquire(False):
            return True
        if not blocking:
            return False
        self.waited.set()
        return self._lock.acquire(True, timeout)

    def release(self):
        self._lock.release()

    def locked(self):
        return self._lock.locked()

    def __enter__(self):
        self.acquire()
        return self

    def __exit__(self, *exc):
        self.release()


@contextlib.contextmanager
def opens_at_once(monkeypatch, Family, options, locks, second_from_check):
    """Runs a "first open" and a "second open" of `Family` at once; the first waits between its
    "already active" check and its registration until the second waits for a lock or has ended. With
    `second_from_check` the second starts from inside that check, else both start together. Yields
    what each open gave (the driver or its exception) and closes the drivers opened."""
    from waiting import wait_until

    outcome, second_done = {}, threading.Event()
    real_check = B.commonDrivers.checkBaseDriverActive

    def check(drvType):
        active = real_check(drvType)
        if drvType is Family and threading.current_thread().name == "first open":
            if second_from_check and opens[1].ident is None:
                opens[1].start()
            wait_until(lambda: second_done.is_set() or any(lock.waited.is_set() for lock in locks),
                       what="the second open to wait or end")
        return active

    monkeypatch.setattr(B.commonDrivers, "checkBaseDriverActive", check)

    def open_(name):
        try:
            outcome[name] = Family(options=dict(options))
        except Exception as e:  # noqa: BLE001 - what the open gave is the result
            outcome[name] = e
        finally:
            if name == "second open":
                second_done.set()

    opens = [threading.Thread(target=open_, args=(n,), name=n) for n in ("first open", "second open")]
    for t in opens if not second_from_check else opens[:1]:
        t.start()
    for t in opens:
        t.join(20)
    try:
        yield outcome
    finally:
        for drv in outcome.values():
            if isinstance(drv, Family) and drv.isValid():
                drv.close()


@pytest.mark.parametrize("family, options", [
    ("RirIpBaseDriver", {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}, "timeout": 0.15}),
    ("TurckIpBaseDriver", {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}}),
    ("ViVodIpBaseDriver", {"timeout": 0.15}),
    ("RestIpBaseDriver", {}),
    ("IfmIpBaseDriver", {}),
    ("Iq2IpBaseDriver", {}),
    ("RirUsbSerialBaseDriver", {}),
    ("IfmUsbSerialBaseDriver", {}),
    ("Iq2UsbSerialBaseDriver", {}),
    ("ViVodBleBaseDriver", {}),
    ("SimBaseDriver", {"initMaster": None}),
])
def test_concurrent_opens_of_a_family_open_one_and_refuse_the_other_as_already_active(
        monkeypatch, caller, family, options):
    """The second of two opens that run at once passed the "already active" check before the first had
    registered: it failed on the socket the first had bound (a raw OSError), or it registered and the
    first one failed (the registry's "Driver already registered") or its clean-up closed it, leaving no
    driver. It gets "<family> already active." instead, and the first stays open."""
    from quorvel.base import _Corvane, _Mirelo

    locks = []

    def observed_lock():
        locks.append(ObservedLock())
        return locks[-1]

    monkeypatch.setattr(B, "getThreadingLock", staticmethod(observed_lock))

    class Family(getattr(_Mirelo if family == "SimBaseDriver" else _Corvane, family)):
        pass  # a class of its own, so that its open lock is made in this test

    with opens_at_once(monkeypatch, Family, options, locks, second_from_check=True) as outcome:
        assert isinstance(outcome["first open"], Family) and outcome["first open"].isValid()
        assert B.commonDrivers.getBaseDriver(Family) is outcome["first open"]
        refused = outcome["second open"]
        assert isinstance(refused, Tessaly.DriverException), refused
        assert str(refused) == outcome["first open"].driverName() + " already active."


@pytest.mark.parametrize("family, options", [
    ("RirIpBaseDriver", {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}, "timeout": 0.15}),
    ("TurckIpBaseDriver", {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}}),
])
def test_the_first_opens_of_a_family_at_once_share_its_open_lock(monkeypatch, caller, family, options):
    """Two first opens of a family each made the family's open lock, and the lock's making let the other
    open run (a debugging lock's making runs Python code): each open then held a lock of its own, so the
    "already active" check and the registration were no longer one step."""
    from quorvel.base import _Corvane

    class Family(getattr(_Corvane, family)):
        pass  # a class of its own, whose open lock is made in this test

    asked, locks, both = set(), [], threading.Barrier(2)

    def factory():
        locks.append(ObservedLock())
        me = threading.current_thread().name
        if me.endswith(" open") and me not in asked:  # each open's first lock is the family's open lock
            asked.add(me)
            both.wait(5)  # the other open makes its lock meanwhile
        return locks[-1]

    monkeypatch.setattr(B, "getThreadingLock", staticmethod(factory))
    with opens_at_once(monkeypatch, Family, options, locks, second_from_check=False) as outcome:
        opened = [o for o in outcome.values() if isinstance(o, Family)]  # either may come first
        refused = [o for o in outcome.values() if not isinstance(o, Family)]
        assert len(opened) == 1 and B.commonDrivers.getBaseDriver(Family) is opened[0], outcome
        assert [str(e) for e in refused] == [opened[0].driverName() + " already active."], outcome


def test_a_simulator_driver_closed_again_after_a_new_one_opened_leaves_the_new_one_and_its_master(caller):
    """A close of a driver closed before the live one existed removed the live one: the new driver was
    left unregistered and its connected master disconnected by a handle that no longer stood for it."""
    from quorvel.base import _Mirelo

    old = _Mirelo.SimBaseDriver()
    old.close()
    live = _Mirelo.SimBaseDriver()
    try:
        m = live.getMaster(live.discover()[0], connect=True)
        old.close()
        assert B.commonDrivers.getBaseDriver(_Mirelo.SimBaseDriver) is live and live.isValid()
        assert m.connected() and B.commonDrivers.getActiveMasterDriver(m.address) is m
    finally:
        live.close()
    assert not B.commonDrivers.checkBaseDriverActive(_Mirelo.SimBaseDriver) and not m.connected()
