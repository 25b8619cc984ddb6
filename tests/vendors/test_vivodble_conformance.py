"""The shared conformance flow run against a fake vi-Vod master in a fake Bluetooth LE world through
viVod-BLE. The master has one port, whose configuration is fixed; it has no data storage and its events
are not read: those steps check the family's refusals."""
import threading

import pytest
from vivod_world import ViVodConformanceParts

from peers.conformance import LinkedMasterConformance
from peers.fake_bleak import BleakError, FakeBleak
from peers.faults import Fault
from peers.vivod_ble import ViVodBlePeer
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw


class TestViVodBleConformance(ViVodConformanceParts, LinkedMasterConformance):
    DEVICE_PORT = 0
    FREE_PORT = 0  # the one port is the device's
    DEVICE_DISCONNECT_ENDS_MASTER = True
    KEPT_MASTER = (Tessaly.DriverException, '^viVod-BLE master already active for "{target}"$')
    TIMEOUT = 2.32  # the base driver's 0.5 s, raised by the device to 232 of its cycles
    ANSWER_FAULTS = ("duplicate",)  # a notification is whole or missing
    ISDU = 0x04  # the command of parameter reads and writes
    CONNECTION_ERRORS = (BleakError,)  # a request written on the lost link: the stack's own error
    # the channel takes the notification that comes, and the read's index check refuses another's answer
    LATE_ANSWER_ERROR = (Tessaly.InvalidDataException, "^Invalid data received: ")
    # the channel keeps the newest notification: the copy (refused by the index check) or, come just
    # behind it, the read's own answer
    LATE_COPY = (Tessaly.InvalidDataException, "^Invalid data received: ", "or own")

    @pytest.fixture
    def peer(self, monkeypatch):
        world = FakeBleak()
        world.install(monkeypatch, fw)
        peer = ViVodBlePeer(world, "C0:FF:EE:00:00:02")
        peer.model.parameters[(66, 0)] = b"\x00"  # the description's process-data selector
        peer.model.parameters[(65, 0)] = b"\x07\x08\x09"
        yield peer
        for chatter in getattr(self, "_chatters", []):
            chatter.join(5)

    @pytest.fixture
    def conformance_base(self, peer, monkeypatch):
        monkeypatch.setattr(fw.BleBaseDriver, "_discoverTimeout", fw.BleBaseDriver._discoverTimeout)
        base = corvane.ViVodBleBaseDriver(options={"timeout": 0.5})
        self.peer_master = peer
        yield base
        if base.isValid():
            base.close()

    @pytest.fixture
    def conformance_caller(self, caller):
        return caller

    def target(self, base):
        return self.peer_master.address

    def attach_device(self, master, caller, base):
        caller._dev = master.getDriverType()(master, self.DEVICE_PORT, caller)
        caller._master = master
        return self.peer_master

    def set_process_data_in(self, peer, data):
        peer.set_pd_in(data)

    def plan_faults(self, *faults):
        for fault in {id(fault): fault for fault in faults}.values():  # the link repeats nothing
            if fault.kind == "chatter":  # notifications come from the device's own clock, not the reply's
                self._chatters = getattr(self, "_chatters", []) + [self._chatter(fault)]
                fault = Fault("silence")
            self.peer_master.fault(self.ISDU, fault)

    def _chatter(self, fault):
        def run():
            while not fault.halted.wait(fault.gap):
                self.peer_master.send(fault.unasked)
            fault.written.set()

        thread = threading.Thread(target=run, daemon=True, name="vivod ble chatter")
        thread.start()
        return thread

    def fault_written(self, fault, timeout=5.0):
        if fault.kind == "chatter":
            return super().fault_written(fault, timeout)
        # the copies go out on the client's event loop after the reply: a later timer there runs after them
        done = threading.Event()
        for client in self.peer_master.device.connected_clients:
            client._loop.call_soon_threadsafe(client._loop.call_later, fault.delay + 2 * fault.gap, done.set)
        assert done.wait(timeout), f"the peer did not finish the fault {fault}"

    def lose_link(self, peer):
        peer.device.drop(out_of_range=True)
