"""CommonDriverManager: the process-wide registry of base drivers, masters, open ports and devices."""
import inspect

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly

A, B, N = "127.0.0.1", "127.0.0.2", "127.0.0.9"


@pytest.fixture
def DriverException():
    return Tessaly.DriverException


class RecordingLogger:
    def __init__(self):
        self.lines = []

    def debug(self, fmt, *args):
        self.lines.append((fmt, args))


class FakeCaller:
    def __init__(self):
        self._logger = RecordingLogger()


@pytest.fixture
def fake_caller(monkeypatch):
    c = FakeCaller()
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", c)
    return c


@pytest.fixture
def reg():
    return Tessaly.CommonDriverManager()


# Fake drivers behaving as the framework's drivers do towards the registry.


class FakeBase:
    family = "Fam"

    def __init__(self, reg):
        self.reg = reg
        self._active = True
        self.closed = 0

    @classmethod
    def driverName(cls):
        return cls.family

    def close(self):
        self.closed += 1
        self._active = False
        if self.reg.checkBaseDriverActive(type(self)):
            self.reg.removeBaseDriver(type(self), force=True)


class OtherBase(FakeBase):
    family = "Other"


class FakeMaster:
    def __init__(self, reg, address, baseType=FakeBase, info=None):
        self.reg = reg
        self.address = address
        self.baseType = baseType
        self._connected = False
        self._masterInfo = info
        self.disconnects = []
        self.onDisconnect = None

    def getBaseDriverType(self):
        return self.baseType

    def driverName(self):
        return self.baseType.family

    def getMasterInfo(self):
        return {"Product Name": "Fake master"}

    def connected(self):
        return self._connected

    def connect(self):
        self._connected = True
        self.reg.addActiveMasterDriver(self.address, self)

    def disconnect(self, options=None, force=False, removeDriverOrigin=False, check=False):
        self.disconnects.append((options, force, removeDriverOrigin))
        if self.onDisconnect:
            self.onDisconnect()
        self._connected = False
        if not removeDriverOrigin:
            self.reg.removeActiveMasterDriver(self.address, force)


class FakeDevice:
    """A device driver on one port; its disconnect removes its own port entry."""

    def __init__(self, reg, master, port):
        self.reg, self.master, self.port = reg, master, port
        self._connected = False
        self._connectediodd = None
        self.disconnects = 0

    def connected(self):
        return self._connected

    def connect(self, iodd=None):
        self.reg.addPort(self.master.address, self.port, self)
        self._connected = True
        self._connectediodd = iodd

    def disconnect(self):
        self.disconnects += 1
        self.reg.removePort(self.master.address, self.port, force=None)
        self._connected = False
        self._connectediodd = None


def also_on_disconnect(dev, after):
    """The device's own disconnect, then `after`: what a sibling or its master does on the way."""
    real = dev.disconnect

    def disconnect():
        real()
        after()

    dev.disconnect = disconnect


class Obj:
    def __init__(self, **kw):
        self.__dict__.update(kw)


def family(reg, baseType=FakeBase):
    base = baseType(reg)
    reg.addBaseDriver(base)
    return base


def master(reg, address, connect=False, baseType=FakeBase):
    m = FakeMaster(reg, address, baseType)
    reg.addMasterDriver(address, m)
    if connect:
        m.connect()
    return m


def device(reg, m, port):
    d = FakeDevice(reg, m, port)
    d.connect()
    return d


def tables(reg):
    """Every table as plain values, for comparing whole registry states."""
    return {
        "drivers": list(reg._drivers),
        "addresses": {k.family: list(v) for k, v in reg._addresses.items()},
        "masters": list(reg._masters),
        "openAddresses": {k.family: list(v) for k, v in reg._openAddresses.items()},
        "openMasters": list(reg._openMasters),
        "ports": {k: list(v) for k, v in reg._ports.items()},
    }


# ---------------------------------------------------------------------------------------------
# Base drivers


def test_new_manager_has_eight_empty_tables_in_order(reg):
    names = ["_drivers", "_addresses", "_masters", "_openAddresses", "_openMasters", "_ports", "_ioddmasters", "_openDevs"]
    assert list(vars(reg)) == names
    assert all(getattr(reg, n) == {} for n in names)
    assert Tessaly.CommonDriverManager.iodd is None
    assert Tessaly.CommonDriverManager.__doc__ == "Manager for commonly used drivers."


def test_base_driver_registers_its_family_once(reg, DriverException):
    base = family(reg)
    assert reg.checkBaseDriverActive(FakeBase) and not reg.checkBaseDriverActive(OtherBase)
    assert reg.getBaseDriver(FakeBase) is base
    assert reg._addresses[FakeBase] == [] and reg._openAddresses[FakeBase] == [] and reg._ioddmasters[FakeBase] == {}
    with pytest.raises(DriverException, match=r"^Driver already registered: Fam\.$"):
        reg.addBaseDriver(FakeBase(reg))
    assert reg.getBaseDriver(FakeBase) is base
    with pytest.raises(DriverException, match=r"^No driver registered for Other\.$"):
        reg.getBaseDriver(OtherBase)


def test_base_driver_view_follows_the_registry(reg):
    view = reg.getBaseDrivers()
    base = family(reg)
    assert list(view) == [base]
    reg.removeBaseDriver(FakeBase)
    assert list(view) == []


def test_driver_address_lists_are_the_stored_lists(reg):
    family(reg)
    master(reg, A)
    stored = reg.getDriverAddresses(FakeBase)
    stored.append("x")
    assert reg.getDriverAddresses(FakeBase) == [A, "x"]
    fresh = reg.getDriverAddresses(OtherBase)
    fresh.append("y")
    assert reg.getDriverAddresses(OtherBase) == [] and reg.getActiveDriverAddresses(OtherBase) == []


def test_removing_a_family_with_a_connected_master_needs_force(reg, DriverException):
    base = family(reg)
    m = master(reg, A, connect=True)
    before = tables(reg)
    with pytest.raises(DriverException, match=r"^Cannot remove active driver Fam\.$"):
        reg.removeBaseDriver(FakeBase)
    assert tables(reg) == before and base.closed == 0

    reg.removeBaseDriver(FakeBase, force=True)
    assert m.disconnects == [(None, True, True)]
    assert tables(reg) == {k: ({} if isinstance(v, dict) else []) for k, v in before.items()}
    assert base.closed == 1


def test_family_removal_closes_an_active_driver_once_and_its_own_close_does_not_recurse(reg, fake_caller):
    base = family(reg)
    reg.removeBaseDriver(FakeBase)
    assert base.closed == 1 and not base._active
    assert fake_caller._logger.lines[-1] == ('Closed base driver "%s".', ("Fam",))

    again = family(reg)
    again.close()  # clears _active first, then asks the registry to remove it
    assert again.closed == 1 and not reg.checkBaseDriverActive(FakeBase)
    assert fake_caller._logger.lines.count(('Closed base driver "%s".', ("Fam",))) == 2


def test_a_forced_family_removal_reports_a_master_already_removed_by_a_sibling(reg, DriverException):
    # removing an address that is gone fails; the forced removal still takes every later step
    family(reg)
    a = master(reg, A, connect=True)
    master(reg, B)
    a.onDisconnect = lambda: reg.removeMasterDriver(B)
    with pytest.raises(DriverException, match=rf"^No master registered for {B}\.$"):
        reg.removeBaseDriver(FakeBase, force=True)
    assert reg.getMasterAddresses() == [] and not reg.checkBaseDriverActive(FakeBase)


def test_a_forced_master_removal_reports_a_port_already_removed_by_a_sibling(reg, DriverException):
    family(reg)
    m = master(reg, A, connect=True)
    first, second = FakeDevice(reg, m, 0), FakeDevice(reg, m, 2)
    first.connect()
    second.connect()
    also_on_disconnect(first, second.disconnect)
    with pytest.raises(DriverException, match=rf"^Cannot access port for inactive {A}\.$"):
        reg.removeMasterDriver(A, True)
    assert reg.getMasterAddresses() == [] and reg.getActiveMasterAddresses() == [] and reg.getPorts(A) == {}
    assert (first.disconnects, second.disconnects) == (1, 1)


def test_family_removal_drops_the_callers_master_objects(reg):
    family(reg)
    m = master(reg, A)
    reg.addIoddMaster(Obj(_master=m, address=A))
    reg.removeBaseDriver(FakeBase)
    assert reg.getIoddMasters() == [] and reg.getIoddMaster(FakeBase, A) is None


# ---------------------------------------------------------------------------------------------
# The caller's master objects


def test_caller_master_objects(reg, DriverException):
    family(reg)
    family(reg, OtherBase)
    ma, mb = master(reg, A), master(reg, B, baseType=OtherBase)
    assert reg.getIoddMaster(FakeBase, A) is None  # empty table
    assert reg.getIoddMaster(type("Unregistered", (), {}), A) is None
    oa, ob, oa2 = Obj(_master=ma, address=A), Obj(_master=mb, address=B), Obj(_master=ma, address="other")
    for o in (ob, oa, oa2):
        reg.addIoddMaster(o)
    assert reg.getIoddMasters() == [oa, oa2, ob]  # family by family, then registration order
    with pytest.raises(DriverException, match=rf"^Master already registered for {A}\.$"):
        reg.addIoddMaster(Obj(_master=ma, address=A))
    reg.removeIoddMaster(Obj(_master=ma, address=A))  # removes whatever is stored there
    assert reg.getIoddMaster(FakeBase, A) is None
    with pytest.raises(DriverException, match=rf"^No master registered for {A}\.$"):
        reg.removeIoddMaster(oa)


def test_caller_master_object_of_unregistered_family_is_a_key_error(reg):
    m = FakeMaster(reg, A)
    with pytest.raises(KeyError):
        reg.addIoddMaster(Obj(_master=m, address=A))


# ---------------------------------------------------------------------------------------------
# Masters and connected masters


def test_master_registration_and_lookups(reg, DriverException):
    family(reg)
    family(reg, OtherBase)
    ma = master(reg, A)
    mb = master(reg, B, connect=True, baseType=OtherBase)
    mn = master(reg, N)
    assert reg.getMasterAddresses() == [A, B, N] and reg.getMasterDrivers() == [ma, mb, mn]
    assert reg.getMasterDriver(B) is mb and reg.checkMasterDriver(A) and not reg.checkMasterDriver("x")
    assert reg.getActiveMasterAddresses() == [B] and reg.getActiveMasterDrivers() == [mb]
    assert reg.getInactiveMasterAddresses() == [A, N]
    assert reg.getActiveMasterDriver(B) is mb and reg.checkActiveMasterDriver(B) and not reg.checkActiveMasterDriver(A)
    assert reg.getDriverAddresses(FakeBase) == [A, N] and reg.getActiveDriverAddresses(OtherBase) == [B]
    assert reg.getPorts(B) == {}
    with pytest.raises(DriverException, match=rf"^Master already registered for {A}\.$"):
        reg.addMasterDriver(A, FakeMaster(reg, A, OtherBase))  # addresses are unique across families
    with pytest.raises(DriverException, match=r"^No master registered for x\.$"):
        reg.getMasterDriver("x")
    with pytest.raises(DriverException, match=rf"^No active master registered for {A}\.$"):
        reg.getActiveMasterDriver(A)
    with pytest.raises(DriverException, match=rf"^Active master already registered for {B}\.$"):
        reg.addActiveMasterDriver(B, mb)


@pytest.mark.parametrize("op", ["addMasterDriver", "addActiveMasterDriver"])
def test_master_of_unregistered_family_is_a_key_error_and_changes_nothing(reg, op):
    family(reg)
    before = tables(reg)
    with pytest.raises(KeyError):
        getattr(reg, op)(A, FakeMaster(reg, A, OtherBase))
    assert tables(reg) == before


def connected_state(reg, reports_connected, with_port):
    family(reg)
    m = master(reg, A, connect=True)
    m._connected = reports_connected
    dev = device(reg, m, 1) if with_port else None
    return m, dev


REMOVED = {"masters": [A], "openMasters": [], "ports": {}, "openAddresses": {"Fam": []}}


@pytest.mark.parametrize(
    "reports_connected, with_port, force, refused, master_disconnected, dev_disconnects",
    [
        (False, False, False, False, False, 0),  # nothing in use: removed without force
        (True, False, False, True, False, 0),  # still connected: refused at the connection check
        (True, False, True, False, True, 0),
        (True, True, False, True, False, 0),  # open port: refused at the port check
        (True, True, True, False, True, 1),  # forced: the port's driver is disconnected first
        (False, True, True, False, False, 1),
    ],
)
def test_remove_connected_master(
    reg, DriverException, reports_connected, with_port, force, refused, master_disconnected, dev_disconnects
):
    m, dev = connected_state(reg, reports_connected, with_port)
    before = tables(reg)
    if refused:
        with pytest.raises(DriverException, match=rf"^Cannot remove active master {A}\.$"):
            reg.removeActiveMasterDriver(A, force)
        assert tables(reg) == before
    else:
        reg.removeActiveMasterDriver(A, force)
        state = tables(reg)
        assert {k: state[k] for k in REMOVED} == REMOVED
    assert m.disconnects == ([(None, force, True)] if master_disconnected else [])
    assert (dev.disconnects if dev else 0) == dev_disconnects


@pytest.mark.parametrize(
    "reports_connected, with_port, force, refused",
    [
        (True, True, False, True),
        (True, True, True, False),
        (True, False, True, False),
        # The registry's own table decides: a master whose link dropped without telling the registry
        # still leaves no connected entry behind.
        (False, False, False, False),
        (False, True, True, False),
        (False, True, False, True),
    ],
)
def test_remove_master_driver_cascades_from_the_registrys_own_tables(
    reg, DriverException, reports_connected, with_port, force, refused
):
    connected_state(reg, reports_connected, with_port)
    before = tables(reg)
    if refused:
        with pytest.raises(DriverException, match=rf"^Cannot remove active master {A}\.$"):
            reg.removeMasterDriver(A, force)
        assert tables(reg) == before
    else:
        reg.removeMasterDriver(A, force)
        assert tables(reg) == {
            "drivers": [FakeBase],
            "addresses": {"Fam": []},
            "masters": [],
            "openAddresses": {"Fam": []},
            "openMasters": [],
            "ports": {},
        }


@pytest.mark.parametrize(
    "remove",
    [lambda reg: reg.removeMasterDriver(A, True), lambda reg: reg.removeBaseDriver(FakeBase, force=True)],
    ids=["master", "family"],
)
def test_a_master_reporting_a_link_the_registry_never_saw_is_refused_not_dropped(reg, DriverException, remove):
    # dropping it would leave its link open with no registry entry left to reach it through
    family(reg)
    m = master(reg, A)
    m._connected = True
    before = tables(reg)
    with pytest.raises(DriverException, match=rf"^No active master registered for {A}\.$"):
        remove(reg)
    assert tables(reg) == before and reg.getMasterDriver(A) is m and m.disconnects == []


@pytest.mark.parametrize(
    "force, remove, emptied, left",
    [
        (False, "removeMasterDriver", "getDriverAddresses", {"masters": []}),
        (False, "removeActiveMasterDriver", "getActiveDriverAddresses", {"masters": [A], "openMasters": []}),
        # forced: the failing removal is one step of the teardown, which takes every other
        (True, "removeMasterDriver", "getActiveDriverAddresses",
         {"masters": [], "openMasters": [], "ports": {}, "addresses": {"Fam": []}}),
    ],
)
def test_an_address_gone_from_its_family_list_fails_the_removal_with_the_interpreters_error(
    reg, force, remove, emptied, left
):
    family(reg)
    m = master(reg, A, connect=True)
    m._connected = force  # only the forced removal disconnects a master that reports its link
    getattr(reg, emptied)(FakeBase).remove(A)  # the stored list, as the registry hands it out
    with pytest.raises(ValueError) as failed:
        getattr(reg, remove)(A, force)
    assert not isinstance(failed.value, Tessaly.DriverException)
    state = tables(reg)
    assert {k: state[k] for k in left} == left
    assert m.disconnects == ([(None, True, True)] if force else [])


def test_a_forced_removal_whose_port_takes_its_master_down_from_the_masters_side_ends_without_error(reg):
    """As a vi-Vod device does whose stream stop finds the link closed: the master's own disconnect has
    removed its connected entries already, and removing them again failed the close with KeyError."""
    base = family(reg)
    m = master(reg, A, connect=True)
    also_on_disconnect(device(reg, m, 0), m.disconnect)
    base.close()
    assert m.disconnects == [(None, False, False)] and not m.connected()
    assert not reg.checkBaseDriverActive(FakeBase) and reg.getMasterAddresses() == []


def test_removing_a_registered_master_that_never_connected(reg, fake_caller):
    family(reg)
    master(reg, A)
    master(reg, B)
    reg.removeMasterDriver(A)
    assert reg.getMasterAddresses() == [B] and reg.getDriverAddresses(FakeBase) == [B]
    assert fake_caller._logger.lines[-1] == ('%s master "%s" removed', ("Fam", A))


def test_master_disconnect_from_its_own_side(reg, fake_caller):
    family(reg)
    m = master(reg, A, connect=True)
    m.disconnect()
    assert reg.getActiveMasterAddresses() == [] and reg.getMasterAddresses() == [A]
    assert fake_caller._logger.lines[-1] == ('%s master "%s" disconnected', ("Fam", A))


# ---------------------------------------------------------------------------------------------
# Ports


def test_ports_need_a_connected_master_and_are_unique(reg, DriverException):
    family(reg)
    m = master(reg, A)
    with pytest.raises(KeyError):
        reg.addPort(A, 0, object())
    m.connect()
    first = device(reg, m, 0)
    with pytest.raises(DriverException, match=rf"^Master {A} has already active port 0\.$"):
        reg.addPort(A, 0, object())
    assert reg.getPortDriver(A, 0) is first


def test_check_active_ports_answers(reg):
    family(reg)
    m = master(reg, A, connect=True)
    assert reg.checkActivePorts(B, 0) is None
    empty = reg.checkActivePorts(A, 0)
    assert empty == {} and empty is reg.getPorts(A)
    device(reg, m, 2)
    assert reg.checkActivePorts(A, 2) is True and reg.checkActivePorts(A, 0) is False


@pytest.mark.parametrize(
    "address, port, message",
    [(A, 0, f"Cannot access port for inactive {A}."), (B, 0, f"Port 0 not available for {B}."),
     ("nowhere", 1, "Cannot access port for inactive nowhere.")],
)
def test_port_lookup_failures(reg, DriverException, address, port, message):
    family(reg)
    master(reg, A, connect=True)  # connected, no open port
    mb = master(reg, B, connect=True)
    device(reg, mb, 1)
    for op in (reg.getPortDriver, reg.removePort):
        with pytest.raises(DriverException) as info:
            op(address, port)
        assert str(info.value) == message


def test_port_drivers_per_master_and_overall(reg):
    family(reg)
    ma, mb = master(reg, A, connect=True), master(reg, B, connect=True)
    d_b1, d_a3, d_a0 = device(reg, mb, 1), device(reg, ma, 3), device(reg, ma, 0)
    assert reg.getPortDrivers(A) == [d_a3, d_a0]
    assert reg.getPortDrivers("none") == []
    assert reg.getPortDrivers() == [d_a3, d_a0, d_b1]  # master by master, in activation order


@pytest.mark.parametrize(
    "force, refused, disconnects, devPorts",
    [(None, False, 0, [1, 2]),  # the caller's entries are the caller's, however the port goes
     (False, True, 0, [1, 2]),
     (True, False, 1, [1, 2])],
)
def test_remove_port_of_a_connected_device(reg, DriverException, force, refused, disconnects, devPorts):
    family(reg)
    m = master(reg, A, connect=True)
    dev = device(reg, m, 1)
    reg.addConnectedDev((A, 1), Obj())
    reg.addConnectedDev((A, 2), Obj())
    if refused:
        with pytest.raises(DriverException, match=rf"^Cannot remove active master {A}\.$"):
            reg.removePort(A, 1, force)
        assert reg.getPorts(A) == {1: dev}
    else:
        reg.removePort(A, 1, force)
        assert reg.getPorts(A) == {}
    assert reg.getConnectedDevPorts(A) == devPorts
    assert dev.disconnects == disconnects


class FailingDevice(FakeDevice):
    """A device driver whose disconnect fails, before or after it removed its own port entry."""

    def __init__(self, reg, master, port, after_removal=False):
        super().__init__(reg, master, port)
        self.after_removal = after_removal

    def disconnect(self):
        self.disconnects += 1
        if self.after_removal:
            self.reg.removePort(self.master.address, self.port, force=None)
        raise RuntimeError("device gone")


@pytest.mark.parametrize("after_removal", [False, True])
def test_a_forced_port_removal_whose_disconnect_fails_keeps_the_entry_unless_the_driver_removed_it(
    reg, after_removal
):
    family(reg)
    m = master(reg, A, connect=True)
    dev = FailingDevice(reg, m, 1, after_removal)
    dev.connect()
    with pytest.raises(RuntimeError, match="^device gone$"):
        reg.removePort(A, 1, True)
    assert reg.getPorts(A) == ({} if after_removal else {1: dev}) and dev.disconnects == 1


def test_a_forced_master_removal_drops_a_port_whose_disconnect_fails_and_ends_disconnected(reg):
    base = family(reg)
    m = master(reg, A, connect=True)
    failing, fine = FailingDevice(reg, m, 0), FakeDevice(reg, m, 1)
    failing.connect()
    fine.connect()
    seen = []
    m.onDisconnect = lambda: seen.append(dict(reg.getPorts(A)))
    with pytest.raises(RuntimeError, match="^device gone$"):
        reg.removeActiveMasterDriver(A, True)
    # the failed port was gone before the master's own disconnect, the other one was removed
    assert seen == [{}] and (failing.disconnects, fine.disconnects) == (1, 1)
    assert m.disconnects == [(None, True, True)] and not m.connected()
    assert reg.getActiveMasterAddresses() == [] and reg.getPorts(A) == {} and reg.getMasterAddresses() == [A]
    base.close()
    assert not reg.checkBaseDriverActive(FakeBase) and reg.getMasterAddresses() == [] and base.closed == 1


def test_forced_removal_of_a_port_whose_driver_is_gone_just_drops_it(reg):
    family(reg)
    m = master(reg, A, connect=True)
    dev = device(reg, m, 1)
    dev._connected = False
    reg.addConnectedDev((A, 1), Obj())
    reg.removePort(A, 1, True)
    assert reg.getPorts(A) == {} and dev.disconnects == 0 and reg.getConnectedDevPorts() == [(A, 1)]


def test_removing_a_family_leaves_the_callers_device_entries_to_the_caller(reg):
    base = family(reg)
    ma, mb = master(reg, A, connect=True), master(reg, B, connect=True)
    device(reg, ma, 1), device(reg, mb, 0)
    objs = [Obj(), Obj(), Obj()]
    for name, obj in zip([(A, 1), (B, 0), ("elsewhere", 0)], objs):
        reg.addConnectedDev(name, obj)
    reg.removeBaseDriver(type(base), force=True)
    assert reg.getPorts(A) == {} and reg.getConnectedDevs() == objs


# ---------------------------------------------------------------------------------------------
# The caller's device objects


def test_connected_devices(reg):
    devs = {(A, 0): Obj(), (B, 0): Obj(), (A, 2): Obj()}
    for name, dev in devs.items():
        reg.addConnectedDev(name, dev)
    assert reg.getConnectedDevPorts(A) == [0, 2]
    assert reg.getConnectedDevPorts() == [(A, 0), (B, 0), (A, 2)]
    assert reg.getConnectedDevs() == list(devs.values())
    assert reg.getConnectedDev((B, 0)) is devs[(B, 0)] and reg.getConnectedDev((B, 5)) is None
    assert reg.removeConnectedDev((A, 0)) is devs[(A, 0)]
    with pytest.raises(KeyError):
        reg.removeConnectedDev((A, 0))
    assert reg.getConnectedDevPorts() == [(B, 0), (A, 2)]


# ---------------------------------------------------------------------------------------------
# Renaming a master address


@pytest.fixture
def two_masters(reg):
    """Masters A and B, connected, each with a device on port 0 and the caller's objects."""
    family(reg)
    made = {}
    for address in (A, B):
        m = master(reg, address, connect=True)
        dev = Obj(_port=(address, 0), _device=Obj(_address=address))
        d = FakeDevice(reg, m, 0)
        d.connect(iodd=dev)
        reg.addConnectedDev((address, 0), dev)
        ioddmaster = Obj(_master=m, address=address)
        reg.addIoddMaster(ioddmaster)
        made[address] = (m, d, dev, ioddmaster)
    return made


def test_rename_moves_every_entry_of_one_master(reg, two_masters):
    ma, da, deva, ioa = two_masters[A]
    mb, db, devb, _ = two_masters[B]
    reg.renameAddress(A, N)
    assert reg.getMasterDriver(N) is ma and not reg.checkMasterDriver(A)
    assert reg.getMasterAddresses() == [B, N] and reg.getActiveMasterAddresses() == [B, N]
    assert reg.getDriverAddresses(FakeBase) == [B, N] and reg.getActiveDriverAddresses(FakeBase) == [B, N]
    assert reg.getPorts(N) == {0: da} and reg.getPorts(A) == {}
    assert reg.getIoddMaster(FakeBase, N) is ioa and reg.getIoddMaster(FakeBase, A) is None
    assert reg.getConnectedDevPorts() == [(B, 0), (N, 0)] and reg.getConnectedDev((N, 0)) is deva
    assert deva._port == (N, 0) and deva._device._address == N
    assert devb._port == (B, 0) and devb._device._address == B and reg.getConnectedDev((B, 0)) is devb
    assert ma.address == A and ioa.address == A  # the caller sets those itself


@pytest.mark.parametrize("connected", [True, False], ids=["connected", "registered"])
def test_rename_refuses_another_masters_address_and_changes_nothing(reg, two_masters, DriverException, connected):
    if not connected:
        master(reg, N)
    target = B if connected else N
    before = tables(reg), dict(reg._openDevs), dict(reg._ioddmasters[FakeBase])
    dev = two_masters[A][2]
    with pytest.raises(DriverException, match=rf"^Master already registered for {target}\.$"):
        reg.renameAddress(A, target)
    assert (tables(reg), dict(reg._openDevs), dict(reg._ioddmasters[FakeBase])) == before
    assert dev._port == (A, 0)


def test_the_callers_objects_left_under_the_new_address_give_way_to_the_moved_entries(reg, two_masters):
    ma, _, deva, ioa = two_masters[A]
    leftover_dev, other_port = Obj(), Obj()
    reg.addIoddMaster(Obj(_master=ma, address=N))  # the caller's, left behind
    reg.addConnectedDev((N, 0), leftover_dev)
    reg.addConnectedDev((N, 3), other_port)
    reg.renameAddress(A, N)
    assert reg.getActiveMasterDriver(N) is ma and reg.getIoddMaster(FakeBase, N) is ioa
    assert reg.getConnectedDev((N, 0)) is deva and reg.getConnectedDev((N, 3)) is other_port
    assert reg.getConnectedDevPorts(N) == [0, 3] and deva._port == (N, 0)


def test_rename_of_a_master_that_is_not_connected_is_a_key_error(reg):
    family(reg)
    master(reg, A)
    with pytest.raises(KeyError):
        reg.renameAddress(A, N)
    assert reg.getMasterAddresses() == [A]


def test_rename_to_the_same_address_keeps_everything(reg, two_masters):
    before = tables(reg), dict(reg._openDevs)
    reg.renameAddress(A, A)
    assert (tables(reg), dict(reg._openDevs)) == before


def test_rename_key():
    d = {"a": 1, "b": 2}
    Tessaly.CommonDriverManager._renameKey(d, "x", "y")
    assert d == {"a": 1, "b": 2}
    Tessaly.CommonDriverManager._renameKey(d, "a", "c")
    assert list(d.items()) == [("b", 2), ("c", 1)]
    Tessaly.CommonDriverManager._renameKey(d, "b", "b")
    assert d == {"c": 1}
    raw = inspect.getattr_static(Tessaly.CommonDriverManager, "_renameKey")
    assert isinstance(raw, staticmethod) and signature(raw) == "adict, old, new"


# ---------------------------------------------------------------------------------------------
# Debug lines


class InfoSpy(FakeMaster):
    reads = 0

    @property
    def _masterInfo(self):
        InfoSpy.reads += 1
        return self._info

    @_masterInfo.setter
    def _masterInfo(self, value):
        self._info = value

    def getMasterInfo(self):
        InfoSpy.reads += 1
        return {"Product Name": "Fake master"}


def test_nothing_is_logged_or_read_while_no_caller_is_set(reg, monkeypatch):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    InfoSpy.reads = 0
    family(reg)
    m = InfoSpy(reg, A)
    reg.addMasterDriver(A, m)
    m.connect()
    reg.removeBaseDriver(FakeBase, force=True)
    assert InfoSpy.reads == 0


@pytest.mark.parametrize(
    "stored, product, serial",
    [
        ({"Product Name": "BNI", "Product Code": "X1", "Serial Number": "42"}, "BNI", ", S/N: 42"),
        ({"Product Name": "", "Product Code": "X1", "Serial Number": ""}, "X1", ""),
        ({"Product Code": "X1"}, "X1", ""),
        ({"Serial Number": 7}, None, ", S/N: 7"),
        (None, "Fake master", ""),  # not read yet: asked from the master
        ({}, "Fake master", ""),
    ],
)
def test_connected_line(reg, fake_caller, stored, product, serial):
    family(reg)
    m = FakeMaster(reg, A, info=stored)
    reg.addMasterDriver(A, m)
    reg.addActiveMasterDriver(A, m)
    assert fake_caller._logger.lines[-1] == ('%s master connected to "%s": %s%s', ("Fam", A, product, serial))


def test_registration_stands_when_the_connected_line_fails(reg, fake_caller):
    family(reg)
    m = FakeMaster(reg, A)
    m.getMasterInfo = lambda: None
    with pytest.raises(AttributeError):
        reg.addActiveMasterDriver(A, m)
    assert reg.checkActiveMasterDriver(A) and reg.getPorts(A) == {}


def test_log_lines_of_a_full_life_cycle(reg, fake_caller):
    base = family(reg)
    m = master(reg, A, connect=True)
    device(reg, m, 0)
    base.close()
    assert fake_caller._logger.lines == [
        ('Opened base driver "%s".', ("Fam",)),
        ('%s master connected to "%s": %s%s', ("Fam", A, "Fake master", "")),
        ('%s master "%s" disconnected', ("Fam", A)),
        ('%s master "%s" removed', ("Fam", A)),
        ('Closed base driver "%s".', ("Fam",)),
    ]


def test_lines_reach_the_callers_logger(reg, recording_logger, monkeypatch):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", Obj(_logger=recording_logger))
    family(reg)
    assert recording_logger.lines[-1].endswith('DEBUG: Opened base driver "Fam".')


@pytest.fixture
def debug_closed():
    saved = Tessaly.Logger._dev
    Tessaly.Logger.enableDbg(None)
    yield
    Tessaly.Logger.enableDbg(saved)


@pytest.mark.parametrize("level", [3, 11])
def test_a_plain_logger_that_drops_debug_lines_prints_nothing(level, reg, monkeypatch, capsys, debug_closed):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", Obj(_logger=Tessaly.Logger(level)))
    family(reg)
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("where", ["instance's debug", "instance's log", "class's debug", "subclass's log"])
def test_a_replaced_logger_method_gets_the_lines_the_logger_would_drop(where, reg, monkeypatch, debug_closed):
    seen = []

    def record(*args):  # every form of the call ends with the message and its one argument
        seen.append(args[-2:])

    owner, name = where.split("'s ")
    if owner == "subclass":
        logger = type("Collecting", (Tessaly.Logger,), {name: record})(0)
    else:
        logger = Tessaly.Logger(0)
        monkeypatch.setattr(logger if owner == "instance" else Tessaly.Logger, name, record)
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", Obj(_logger=logger))
    family(reg)
    assert seen == [('Opened base driver "%s".', "Fam")]


# ---------------------------------------------------------------------------------------------
# Interface: every operation by position or by the names the callers use


# (operation, arguments after self, a text its docstring holds)
MANAGER_SURFACE = [
    ("checkBaseDriverActive", "drvType", None),
    ("getBaseDrivers", "", None),
    ("getBaseDriver", "drvType", None),
    ("addBaseDriver", "drv", None),
    ("removeBaseDriver", "drvType, force=False", None),
    ("getIoddMaster", "baseType, address", None),
    ("getIoddMasters", "", None),
    ("addIoddMaster", "master", None),
    ("removeIoddMaster", "master", None),
    ("getDriverAddresses", "drvType", None),
    ("getMasterAddresses", "", None),
    ("getMasterDrivers", "", None),
    ("getMasterDriver", "address", None),
    ("checkMasterDriver", "address", None),
    ("addMasterDriver", "address, drv", None),
    ("removeMasterDriver", "address, force=False", None),
    ("getActiveDriverAddresses", "drvType", None),
    ("getActiveMasterAddresses", "", None),
    ("getInactiveMasterAddresses", "", None),
    ("getActiveMasterDrivers", "", None),
    ("getActiveMasterDriver", "address", None),
    ("checkActiveMasterDriver", "address", None),
    ("addActiveMasterDriver", "address, drv", None),
    ("removeActiveMasterDriver", "address, force=False", None),
    ("addPort", "address, port, drv", None),
    ("getPorts", "address", None),
    ("checkActivePorts", "address, port", None),
    ("getPortDriver", "address, port", None),
    ("getPortDrivers", "address=None", None),
    ("removePort", "address, port, force=False", "force (bool or None)"),
    ("_getPort", "address, port", None),
    ("addConnectedDev", "aName, aDev", "tuple of address, port"),
    ("getConnectedDev", "aName", None),
    ("getConnectedDevs", "", None),
    ("getConnectedDevPorts", "address=None", None),
    ("removeConnectedDev", "aName", None),
    ("renameAddress", "oldAddr, newAddr", "Rename master address"),
]


@pytest.mark.parametrize("name, args, doc", MANAGER_SURFACE, ids=[s[0] for s in MANAGER_SURFACE])
def test_operation_arguments_and_documentation(name, args, doc):
    raw = inspect.getattr_static(Tessaly.CommonDriverManager, name)
    assert not isinstance(raw, (staticmethod, classmethod))
    assert signature(raw) == ", ".join(filter(None, ["self", args]))
    if doc:
        assert doc in raw.__doc__

