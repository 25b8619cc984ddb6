"""UsbSerialMasterDriver against a fake master on a pseudo-terminal: the port settings, connect and its
probing form, disconnect (also of a master whose port dropped), options, and the USB master
information."""
import threading

import pytest
import serial
from peers.faults import Fault
from quorvel.base import Tessaly
from usb_family import INFO, NO_EVENTS, FakeMaster, LineDevice, Mode, bench, sleeps  # noqa: F401


def connect(bench, peer, options=None, **kwargs):
    """A connected master of the family on the peer's port."""
    return bench.base.connect(peer.device, dict(NO_EVENTS if options is None else options), **kwargs)


def test_port_opens_at_115200_with_rts_and_dtr_off_before_opening(bench, monkeypatch):
    seen = []

    class Recording(serial.Serial):
        def open(self):
            seen.append((self.port, self.baudrate, self.timeout, self.rts, self.dtr, self.bytesize,
                         self.parity, self.stopbits, self.xonxoff, self.rtscts))
            super().open()

    monkeypatch.setattr(serial, "Serial", Recording)
    peer = bench.plug()
    master = connect(bench, peer, {**NO_EVENTS, "timeout": 0.7})
    assert seen == [(peer.device, 115200, 0.7, False, False, 8, "N", 1, False, False)]
    assert isinstance(master.handle, Recording) and master.handle.is_open
    master.disconnect()


def test_connect_reads_the_master_and_brings_it_into_service(bench):
    peer = bench.plug(serial_number="A1")
    master = connect(bench, peer, {"eventCheckPeriod": 30})
    assert master.connected() and master._connected
    assert master._masterInfo["Serial Number"] == "A1" and master._masterInfo["Product Code"] == "BNI0001"
    assert master.numPorts == 2 and master._portModes == [Mode.OPERATE, Mode.OPERATE]
    assert master.activations == [(None, {"eventCheckPeriod": 30})]
    assert bench.registry.getActiveMasterDriver(peer.device) is master
    assert master.stat.masterConnectDuration.count == 1
    timer = master._eventTimer
    assert timer is not None and timer.is_alive() and timer.daemon
    master.disconnect()
    timer.join(2)
    assert not timer.is_alive() and master._eventTimer is None
    assert master.handle is None and not master.connected()
    assert bench.registry._openMasters == {} and bench.registry.getMasterDriver(peer.device) is master


def test_probing_connect_reads_only_the_information(bench):
    peer = bench.plug()
    master = bench.base.getMaster(peer.device, {})  # probes while it is built, then lets go
    assert peer.requests == [b"INFO"]
    assert master.numPorts == 0 and master.activations == [] and master.stat is None
    master.connect({"eventCheckPeriod": 30}, check=True)
    assert master.connected() and bench.registry.getActiveMasterDriver(peer.device) is master
    assert master._eventTimer is None and master.activations == [] and master.stat is None
    master.disconnect()


def test_known_port_count_is_not_read_again_and_activation_follows_the_flag(bench):
    peer = bench.plug()
    master = connect(bench, peer)
    master.disconnect()
    before = list(peer.requests)
    master.connect(NO_EVENTS, activatePorts=False)
    assert peer.requests[len(before):] == [b"INFO"]
    assert master.activations == [(None, NO_EVENTS)]
    master.disconnect()


def test_connect_twice_is_refused(bench):
    peer = bench.plug()
    master = connect(bench, peer)
    with pytest.raises(Tessaly.DriverException, match=rf"^Master {peer.device} already connected\.$"):
        master.connect()
    assert master.connected()
    master.disconnect()


def test_a_connect_while_another_runs_is_refused_and_the_first_keeps_its_port(bench, monkeypatch):
    """Two connects at once both opened the port; the second, refused at the registration, closed the
    port under the first, which had reported success: registered as connected, with no port."""
    peer = bench.plug()
    master = connect(bench, peer)
    master.disconnect()
    reading, go_on = threading.Event(), threading.Event()
    real = type(master).getUsbMasterInfo

    def held(self, *args, **kwargs):
        if threading.current_thread() is first:  # the first connect waits inside, after opening the port
            reading.set()
            assert go_on.wait(5)
        return real(self, *args, **kwargs)

    monkeypatch.setattr(type(master), "getUsbMasterInfo", held)
    results = []
    first = threading.Thread(target=lambda: results.append(master.connect(NO_EVENTS)), daemon=True)
    first.start()
    assert reading.wait(5)
    with pytest.raises(Tessaly.DriverException, match=rf"^Master {peer.device} already connected\.$"):
        master.connect(NO_EVENTS)
    go_on.set()
    first.join(5)
    assert results == [None] and master.connected() and master.handle.is_open
    assert bench.registry.getActiveMasterDriver(peer.device) is master and not master._connectRunning
    master.disconnect()


def test_master_without_information_fails_after_ten_reads_and_closes_the_port(bench, sleeps):
    """An empty answer stays empty: completed with the port's USB details it passed for the master's
    information, and a master that answered nothing was taken as connected."""
    peer = bench.plug(FakeMaster(info={}))
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match=f"^Failed to connect to {peer.device}$"):
        bench.base.getMaster(peer.device, {})
    assert peer.requests == [b"INFO"] * 10 and sleeps == [0.1] * 10
    assert bench.registry._masters == {} and bench.registry._openMasters == {}


def test_failure_after_opening_closes_the_port_and_keeps_the_registry(bench, monkeypatch):
    peer = bench.plug()
    master = connect(bench, peer)
    master.disconnect()
    opened = []

    def activation_fails(self, *args):
        opened.append(self.handle)
        raise RuntimeError("activation failed")

    monkeypatch.setattr(type(master), "_activatePorts", activation_fails)
    with pytest.raises(RuntimeError, match="activation failed"):
        master.connect(NO_EVENTS)
    assert master.handle is None and not opened[0].is_open
    assert not master._connected and bench.registry._openMasters == {}


def test_refused_registration_closes_the_port_it_opened(bench, monkeypatch):
    """A failed connect leaves no port behind, also when the registry refuses the master: left open
    with connected() false, the port was one that no disconnect could close ("already
    disconnected")."""
    peer = bench.plug()
    other = connect(bench, peer)
    other.disconnect()
    bench.registry._openMasters[peer.device] = object()  # another driver holds the address active
    opened = []
    real = bench.registry.addActiveMasterDriver

    def register(address, drv):
        opened.append(drv.handle)
        return real(address, drv)

    monkeypatch.setattr(bench.registry, "addActiveMasterDriver", register)
    with pytest.raises(Tessaly.DriverException, match="Active master already registered for"):
        other.connect(NO_EVENTS)
    assert opened and not opened[0].is_open
    assert other.handle is None and not other._connected and other._eventTimer is None
    with pytest.raises(Tessaly.DriverException, match=r" already disconnected\.$"):
        other.disconnect()
    bench.registry._openMasters.pop(peer.device)


def test_port_that_cannot_open_gives_could_not_open_and_keeps_the_handle(bench):
    peer = bench.plug()
    master = connect(bench, peer)
    master.disconnect()
    master.address = "/dev/pts/no-such-port"
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="no-such-port"):
        master.connect()
    assert master.handle is None
    master.address = peer.device


@pytest.mark.parametrize("value, expected", [(0, 1), (-5, 1), (5, 5), ("7", 7), (None, 3)])
def test_receive_retries_are_at_least_one(bench, value, expected):
    master = connect(bench, bench.plug())
    master.refreshOptions({"receiveRetries": value})
    assert master._recvRetries == expected
    master.disconnect()


def test_timeout_option_applies_to_the_open_port_at_once(bench):
    master = connect(bench, bench.plug())
    assert master._timeout == 2.3 and master.handle.timeout == 2.3
    master.refreshOptions({"timeout": 0.4})
    assert master._timeout == 0.4 and master.handle.timeout == 0.4
    for nothing in (None, {}):
        master.refreshOptions(nothing)
    assert master._timeout == 0.4 and master._recvRetries == 3
    master.disconnect()


def test_silent_master_sets_the_connection_error_flag(bench):
    peer = bench.plug()
    master = connect(bench, peer, {**NO_EVENTS, "timeout": 0.2})
    assert master.hasConnectionError() is False
    peer.faults.append(Fault("silence"))
    with pytest.raises(Tessaly.DriverException, match="no answer"):
        master.getMasterInfo()
    assert master.hasConnectionError() is True
    assert master.getMasterInfo()["Vendor Name"] == "RIR"
    assert master.hasConnectionError() is False
    master.disconnect()


def test_disconnect_twice_is_refused(bench):
    master = connect(bench, bench.plug())
    master.disconnect()
    with pytest.raises(Tessaly.DriverException, match=r" already disconnected\.$"):
        master.disconnect()


def test_master_whose_port_dropped_is_torn_down_by_disconnect(bench):
    """A master whose port dropped is still the user's connected master: refused as "already
    disconnected", it stayed registered with its event timer running, and no call could take it down."""
    peer = bench.plug()
    master = connect(bench, peer, {"eventCheckPeriod": 30})
    timer = master._eventTimer
    peer.unplug()
    master.handle.close()  # what a failed reconnect leaves: the port object closed, the master in use
    assert not master.connected() and master._connected
    master.disconnect()
    timer.join(2)
    assert not timer.is_alive() and master._eventTimer is None
    assert master.handle is None and not master._connected
    assert bench.registry._openMasters == {} and bench.registry._ports == {}


def test_connect_after_a_dropped_port_reopens_without_registering_again(bench):
    peer = bench.plug()
    master = connect(bench, peer)
    master.handle.close()
    master.connect(NO_EVENTS)
    assert master.connected() and bench.registry.getActiveMasterDriver(peer.device) is master
    master.disconnect()


def test_devices_keep_the_master_unless_forced(bench):
    peer = bench.plug()
    master = connect(bench, peer)
    device = LineDevice(master, 1, None)
    device.connect({"activatePorts": "off"})
    with pytest.raises(Tessaly.VarnixException, match="Master has active connections to devices"):
        master.disconnect()
    assert master.connected() and device.connected()
    master.disconnect(force=True)
    assert not device.connected() and bench.registry._ports == {} and master.handle is None


def test_failing_close_is_logged_and_the_master_is_down(bench, recording_logger, caller):
    caller._logger = recording_logger
    master = connect(bench, bench.plug())
    handle = master.handle

    def refuse():
        raise OSError("gone")

    handle.close = refuse
    master.disconnect()
    assert master.handle is None and not master._connected
    assert any("DEBUG: LINE-USB: failed to disconnect: gone" in line for line in recording_logger.lines)
    serial.Serial.close(handle)


def test_disconnect_that_fails_to_release_its_devices_still_closes_the_port(bench):
    """A forced disconnect whose device refuses to let go still closes the port: left open with
    connected() false, the port was one that no later disconnect could close ("already
    disconnected")."""
    peer = bench.plug()
    master = connect(bench, peer)
    device = LineDevice(master, 1, None)
    device.connect({"activatePorts": "off"})

    def refuse(options=None):
        raise RuntimeError("device stuck")

    device.disconnect = refuse
    handle = master.handle
    with pytest.raises(RuntimeError, match="device stuck"):
        master.disconnect(force=True)
    assert not handle.is_open and master.handle is None and not master._connected
    with pytest.raises(Tessaly.DriverException, match=r" already disconnected\.$"):
        master.disconnect()
    bench.registry._ports.clear()
    bench.registry._openMasters.clear()


# --- master information ---------------------------------------------------------------------------


def test_usb_information_needs_a_port(bench):
    master = connect(bench, bench.plug())
    master.disconnect()
    assert master.getUsbMasterInfo() is None


def test_given_serial_and_details_are_used_without_a_discovery(bench):
    master = connect(bench, bench.plug(serial_number="A1"))
    before = bench.enumerations
    special = {"USB VID": 0x2843, "USB PID": 0x0100, "USB Manufacturer": "M"}
    info = master.getUsbMasterInfo({"serial": "given", "special": special})
    assert bench.enumerations == before
    assert info["Serial Number"] == "given" and info["USB Manufacturer"] == "M"
    assert info["Product Code"] == "BNI0001"
    master.disconnect()


def test_missing_details_come_from_a_discovery_of_the_own_port(bench):
    peer = bench.plug(serial_number="A1", pid=0x0200)
    master = connect(bench, peer)
    reads, before = peer.requests.count(b"INFO"), bench.enumerations
    info = master.getUsbMasterInfo({"serial": "only this"})
    assert bench.enumerations == before + 1 and peer.requests.count(b"INFO") == reads + 1
    assert info["Serial Number"] == "A1" and info["USB PID"] == 0x0200
    master.disconnect()


def test_empty_product_code_is_named_from_the_usb_ids(bench):
    peer = bench.plug(FakeMaster(info={**INFO, "Product Code": ""}), vid=0x2843, pid=0x0300)
    master = connect(bench, peer)
    assert (master._masterInfo["Product Name"], master._masterInfo["Product Code"]) == (
        "Unknown RIR USB master", "vid 0x2843, pid 0x0300")
    master.disconnect()


@pytest.mark.parametrize("code", ["BNI0001", ""])
def test_port_the_family_does_not_list_adds_no_usb_details(bench, code):
    """A port with USB IDs the family's discovery does not admit connects without USB details: the
    discovery's empty answer has no serial number ("'list' object has no attribute 'serial'"), and an
    empty product code could not be named from USB IDs that are missing; either failed the connect."""
    peer = bench.plug(FakeMaster(info={**INFO, "Product Code": code}), vid=0x1234)  # not this family's vendor
    master = connect(bench, peer)
    assert master._masterInfo["Serial Number"] is None and "USB VID" not in master._masterInfo
    assert (master._masterInfo["Product Name"], master._masterInfo["Product Code"]) == ("USB Master", code)
    master.disconnect()
