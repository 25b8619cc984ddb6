"""UsbSerialMasterDriver.reconnect: the same port reopened, the master found again under a new port
name by its identity, and the port modes re-applied."""
import threading

import pytest
import serial
from quorvel.base import Tessaly
from usb_family import INFO, NO_EVENTS, DioMode, FakeMaster, LineBase, LineDevice, Mode, bench, old_name_does_not_reopen  # noqa: F401


@pytest.fixture
def sleeps(monkeypatch):
    import time

    calls = []
    real = time.sleep
    monkeypatch.setattr(time, "sleep", lambda s: calls.append(s) if s >= 1.0 else real(s))
    return calls


def connected_master(bench, serial_number="A1", **listed):
    peer = bench.plug(serial_number=serial_number, **listed)
    return peer, bench.base.connect(peer.device, dict(NO_EVENTS))


def configs(peer):
    return [r for r in peer.requests if r.startswith(b"CFG")]


def test_without_a_port_nothing_happens(bench):
    peer, master = connected_master(bench)
    master.disconnect()
    before = bench.enumerations
    master.reconnect()
    assert master.handle is None and bench.enumerations == before and master.address == peer.device


def test_same_name_still_listed_reopens_the_same_port_and_reapplies_changed_modes(bench, sleeps):
    peer, master = connected_master(bench)
    handle = master.handle
    peer.master.modes[0] = Mode.SIO_INPUT  # the master forgot one port's mode
    before = bench.enumerations
    master.reconnect()
    assert master.handle is handle and handle.is_open and master.address == peer.device
    assert bench.enumerations == before + 1  # the listing only, no discovery
    assert configs(peer) == [b"CFG 0 8 1 0"]
    assert peer.master.modes == [Mode.OPERATE, Mode.OPERATE]
    assert sleeps == [1.0] and peer.requests[-1] == b"READ 1 0 0"
    master.disconnect()


def test_inactive_highest_port_is_read_back_by_process_data(bench, sleeps):
    peer = bench.plug(FakeMaster(modes=[Mode.OPERATE, Mode.SIO_INPUT]), serial_number="A1")
    master = bench.base.connect(peer.device, dict(NO_EVENTS))
    master.reconnect()
    assert configs(peer) == [] and sleeps == [] and peer.requests[-1] == b"PD 1"
    master.disconnect()


def test_master_back_under_a_new_name_is_moved_there(bench, sleeps, monkeypatch):
    """The unconnected driver that the search's discovery registered under the new name gives way to
    the master: the registry refuses to move a master onto an address in use, so every reconnect under
    a new name failed."""
    old_peer, master = connected_master(bench, "A1")
    device = LineDevice(master, 0, None)
    device.connect({"activatePorts": "off"})
    master.refreshOptions({"timeout": 0.9})
    old_handle, old_name = master.handle, old_peer.device
    opened = []
    real = serial.Serial

    class Recording(real):
        def open(self):
            opened.append((self.port, self.rts, self.dtr, self.timeout))
            super().open()

    monkeypatch.setattr(serial, "Serial", Recording)
    old_peer.unplug()
    bench.unlist(old_peer)
    new_peer = bench.plug(FakeMaster(modes=[Mode.SIO_OUTPUT, Mode.OPERATE]), serial_number="A1")
    master.reconnect()
    assert master.address == new_peer.device and master.handle.port == new_peer.device
    assert not old_handle.is_open
    # Opened at once with the serial library's own settings, then given the old port's time-out.
    assert opened[-1] == (new_peer.device, True, True, None) and master.handle.timeout == 0.9
    reg = bench.registry
    assert reg.getMasterDriver(new_peer.device) is master and reg.getActiveMasterDriver(new_peer.device) is master
    assert not reg.checkMasterDriver(old_name) and reg.getPorts(new_peer.device) == {0: device}
    assert configs(new_peer) == [b"CFG 0 8 1 0"]
    assert sleeps == [1.0] and new_peer.requests[-1] == b"READ 1 0 0"  # the last port read back after settling
    assert device.connected()
    master.disconnect(force=True)


@pytest.mark.parametrize("timeout", [0, None, 0.4])
def test_the_new_port_reads_with_the_old_ports_time_out(bench, sleeps, timeout):
    """An old time-out of 0 is handed over too: the new port would otherwise wait without end for a
    master that stays silent."""
    old_peer, master = connected_master(bench, "A1")
    master.handle.timeout = timeout
    master._reconfigurePorts = lambda modes, dioModes: None  # no exchange: only the port matters here
    old_peer.unplug()
    bench.unlist(old_peer)
    new_peer = bench.plug(serial_number="A1")
    master.reconnect()
    assert master.handle.port == new_peer.device and master.handle.timeout == timeout
    if timeout == 0:
        assert master.handle.read(1) == b""  # returns at once: the master has said nothing
    master.handle.timeout = 1.0
    master.disconnect()


def test_master_gone_is_reported_and_the_name_stays(bench):
    peer, master = connected_master(bench, "A1")
    peer.unplug()
    bench.unlist(peer)
    with pytest.raises(Tessaly.DriverException, match=r"^Master not found: USB Master, serial A1$"):
        master.reconnect()
    assert master.address == peer.device and bench.registry.getActiveMasterDriver(peer.device) is master
    assert not master._reconnectRunning
    master.disconnect()


def test_old_name_listed_but_not_reopening_and_found_there_again_fails(bench, monkeypatch):
    peer, master = connected_master(bench, "A1")
    peer.unplug()
    old_name_does_not_reopen(master, peer, monkeypatch)
    with pytest.raises(Tessaly.DriverException, match=r"^Failed to reconnect: USB Master, serial A1$"):
        master.reconnect()
    # The discovery answered for the master from what it knows: it neither probed nor dropped it.
    assert bench.registry.getActiveMasterDriver(peer.device) is master and master._connected
    assert not master.connected()
    master.disconnect()


class OpenedByName(serial.Serial):
    """A port made with its name, as the reconnect makes the new one (a connect names it later)."""

    made = []

    def __init__(self, port=None, *args, **kwargs):
        if port is not None:
            self.made.append(self)
        super().__init__(port, *args, **kwargs)


@pytest.fixture
def named_ports(monkeypatch):
    OpenedByName.made = []
    monkeypatch.setattr(serial, "Serial", OpenedByName)
    return OpenedByName.made


def test_a_match_under_the_old_name_behind_one_under_a_new_name_leaves_no_port_open(bench, monkeypatch,
                                                                                    named_ports):
    """Each match's port is opened in turn; the match under the old name that comes behind one under a
    new name raises with the port opened for that one left open and nothing holding it: it is closed
    before the error leaves."""
    peer, master = connected_master(bench, "A1")
    other = bench.plug(serial_number="A1")
    bench.listing.insert(0, bench.listing.pop())  # the same master again, listed before the old name
    old_name_does_not_reopen(master, peer, monkeypatch)
    with pytest.raises(Tessaly.DriverException, match=r"^Failed to reconnect: USB Master, serial A1$"):
        master.reconnect()
    assert [p.port for p in named_ports] == [other.device]
    assert not named_ports[0].is_open
    master.disconnect()


def test_a_later_match_whose_port_does_not_open_leaves_no_port_open(bench, monkeypatch, named_ports):
    """The serial library's error reaches the caller with the handle and the name unchanged; the port
    opened for the match before it is closed again, not left open with nothing holding it."""
    peer, master = connected_master(bench, "A1")
    handle = master.handle
    peer.unplug()
    bench.unlist(peer)
    first = bench.plug(serial_number="A1")
    second = bench.plug(serial_number="A1")
    real_open = OpenedByName.open

    def busy(port):
        if port.port == second.device and port in named_ports:  # the discovery's probe still reads it
            raise serial.SerialException(f"could not open port {port.port}: [Errno 16] Device busy")
        real_open(port)

    monkeypatch.setattr(OpenedByName, "open", busy)
    with pytest.raises(serial.SerialException, match="Device busy"):
        master.reconnect()
    assert [p.port for p in named_ports] == [first.device, second.device]
    assert not named_ports[0].is_open
    assert master.handle is handle and master.address == peer.device
    assert bench.registry.getActiveMasterDriver(peer.device) is master
    master.disconnect()


def test_another_master_with_other_ids_is_not_taken(bench):
    peer, master = connected_master(bench, "A1")
    peer.unplug()
    bench.unlist(peer)
    bench.plug(FakeMaster(info={**INFO, "Device ID": 0x999}), serial_number="A1")
    with pytest.raises(Tessaly.DriverException, match="Master not found"):
        master.reconnect()
    master.disconnect()


def test_usb_ids_are_the_identity_when_the_master_reports_none(bench, sleeps):
    plain = {k: v for k, v in INFO.items() if k not in ("Vendor ID", "Device ID")}
    peer = bench.plug(FakeMaster(info=plain), serial_number="A1", pid=0x0200)
    master = bench.base.connect(peer.device, dict(NO_EVENTS))
    peer.unplug()
    bench.unlist(peer)
    bench.plug(FakeMaster(info=plain), serial_number="A1", pid=0x0201)  # other product: not searched
    with pytest.raises(Tessaly.DriverException, match="Master not found"):
        master.reconnect()
    new_peer = bench.plug(FakeMaster(info=plain), serial_number="A1", pid=0x0200)
    master.reconnect()
    assert master.address == new_peer.device and sleeps == [1.0]
    master.disconnect()


def test_last_of_two_matching_masters_wins(bench, sleeps, named_ports):
    peer, master = connected_master(bench, "A1")
    peer.unplug()
    bench.unlist(peer)
    first = bench.plug(serial_number="A1")
    second = bench.plug(serial_number="A1")
    master.reconnect()
    assert master.address == second.device and master.handle.port == second.device
    # Each match's port was opened in turn; the earlier one is closed again.
    assert [p.port for p in named_ports] == [first.device, second.device]
    assert not named_ports[0].is_open and named_ports[1] is master.handle and master.handle.is_open
    # The first one stays with the driver the discovery built for it, unconnected.
    probe = bench.registry.getMasterDriver(first.device)
    assert probe is not master and not probe.connected() and probe.handle is None
    assert sleeps == [1.0]
    master.disconnect()


def test_a_reconfiguration_that_fails_under_the_old_name_goes_on_to_the_search(bench):
    peer, master = connected_master(bench, "A1")
    master.handle.timeout = 0.2
    peer.master.modes[0] = Mode.SIO_INPUT
    peer.master.quiet = True
    before = bench.enumerations
    # the search's discovery asks the master under the name it has, and the silent master's error ends it
    with pytest.raises(Tessaly.DriverException, match=f"^LINE-USB {peer.device}: no answer to INFO$"):
        master.reconnect()
    # the port stays as the reopen left it
    assert bench.enumerations == before + 2
    assert master.address == peer.device and master.handle.is_open and master._connected
    assert not master._reconnectRunning and not master._threadLock.locked()
    peer.master.quiet = False
    master.disconnect()


def test_snapshot_is_taken_before_anything_changes(bench, sleeps):
    peer, master = connected_master(bench, "A1")
    master._portModes[1] = Mode.SIO_OUTPUT
    master._dioModes[1] = DioMode.OUTPUT
    master.reconnect()
    assert configs(peer) == [b"CFG 1 4 2 0"]
    assert peer.requests[-1] == b"PD 1" and sleeps == []
    master.disconnect()


class WatchedLock:
    """A master's lock that tells when a thread named "second" starts to wait for it."""

    def __init__(self, lock):
        self.lock, self.second_waits = lock, threading.Event()

    def __enter__(self):
        if threading.current_thread().name == "second":
            self.second_waits.set()
        self.lock.acquire()
        return self

    def __exit__(self, *exc):
        self.lock.release()


def test_search_runs_without_the_masters_lock_and_a_second_reconnect_waits_for_the_first(bench, sleeps,
                                                                                         monkeypatch):
    peer, master = connected_master(bench, "A1")
    peer.unplug()
    bench.unlist(peer)
    new_peer = bench.plug(serial_number="A1")
    watched = master._reconnectLock = WatchedLock(master._reconnectLock)
    seen, results = [], []
    second = threading.Thread(target=lambda: results.append(master.reconnect()), name="second", daemon=True)
    real = LineBase.discover

    def discover(self, *args, **kwargs):
        seen.append((master._threadLock.locked(), master._reconnectRunning, kwargs.get("noLock")))
        if not second.is_alive():
            second.start()
            assert watched.second_waits.wait(5)
            assert master.address == peer.device and results == []  # it waits: nothing done yet
        return real(self, *args, **kwargs)

    monkeypatch.setattr(LineBase, "discover", discover)
    master.reconnect()
    second.join(10)
    assert not second.is_alive() and results == [None]
    # the first moved the master; the second found it under its new name and reopened it there
    assert seen == [(False, True, False)] and master.address == new_peer.device and master.handle.is_open
    assert not master._reconnectRunning and sleeps == [1.0, 1.0]
    master._reconnectLock = watched.lock
    master.disconnect()


def test_discovery_waiting_for_the_master_does_not_block_its_reconnect(bench, monkeypatch):
    import serial.tools.list_ports

    peer, master = connected_master(bench, "A1")
    reading, holding = threading.Event(), threading.Event()
    real_info = master.getMasterInfo

    def info_after_the_reconnect_took_the_lock(noLock=False):
        if threading.current_thread().name == "discovery":
            reading.set()
            holding.wait(5)
        return real_info(noLock=noLock)

    master.getMasterInfo = info_after_the_reconnect_took_the_lock
    listing = bench._comports

    def comports():
        if threading.current_thread().name == "reconnect" and not holding.is_set():
            holding.set()  # the reconnect holds the master's lock now, and misses its old name
            return []
        return listing()

    monkeypatch.setattr(serial.tools.list_ports, "comports", comports)
    results = {}

    def run(name, call):
        try:
            results[name] = call()
        except Exception as exc:
            results[name] = exc

    discovery = threading.Thread(target=run, args=("discovery", bench.base.discover), name="discovery", daemon=True)
    discovery.start()
    assert reading.wait(5)
    reconnect = threading.Thread(target=run, args=("reconnect", master.reconnect), name="reconnect", daemon=True)
    reconnect.start()
    discovery.join(10)
    reconnect.join(10)
    assert not discovery.is_alive() and not reconnect.is_alive(), "discovery and reconnect wait for each other"
    assert [r._master for r in results["discovery"]] == [master]
    # The master still answers under its name, which the search finds: not a new port.
    assert isinstance(results["reconnect"], Tessaly.DriverException)
    assert str(results["reconnect"]) == "Failed to reconnect: USB Master, serial A1"
    del master.getMasterInfo
    master.disconnect()


def test_a_reconnect_onto_the_name_of_another_connected_master_is_refused_and_changes_nothing(bench, named_ports):
    """The same master, back under a new name, connected there again by the user: the old driver's
    reconnect finds it there. Moving onto that name took over the other master's entries (its device's
    port lost, its own removal later taking the moved master's); refused, the master stays on its old
    port and name, and the port opened for the move is closed again."""
    old_peer, master = connected_master(bench, "A1")
    old_handle = master.handle
    old_peer.unplug()
    bench.unlist(old_peer)
    new_peer = bench.plug(serial_number="A1")
    other = bench.base.connect(new_peer.device, dict(NO_EVENTS))
    device = LineDevice(other, 0, None)
    device.connect({"activatePorts": "off"})
    reg = bench.registry
    with pytest.raises(Tessaly.DriverException, match=rf"^Master already registered for {new_peer.device}\.$"):
        master.reconnect()
    assert master.address == old_peer.device and master.handle is old_handle
    assert [p.port for p in named_ports] == [new_peer.device] and not named_ports[0].is_open
    assert reg.getActiveMasterDriver(old_peer.device) is master and reg.getMasterDriver(old_peer.device) is master
    assert reg.getActiveMasterDriver(new_peer.device) is other and reg.getPorts(new_peer.device) == {0: device}
    assert reg.getDriverAddresses(LineBase) == [old_peer.device, new_peer.device]
    assert not master._reconnectRunning
    device.disconnect()
    other.disconnect()
    master.disconnect()


def test_the_callers_objects_left_under_the_new_name_do_not_block_a_reconnect(bench, sleeps):
    old_peer, master = connected_master(bench, "A1")
    old_peer.unplug()
    bench.unlist(old_peer)
    new_peer = bench.plug(serial_number="A1")
    leftover = object()
    bench.registry.addConnectedDev((new_peer.device, 1), leftover)  # from a device the caller never closed
    master.reconnect()
    assert master.address == new_peer.device and bench.registry.getActiveMasterDriver(new_peer.device) is master
    assert bench.registry.getConnectedDev((new_peer.device, 1)) is leftover
    master.disconnect()
