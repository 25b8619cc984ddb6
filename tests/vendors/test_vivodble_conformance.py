"""The shared conformance flow run against a fake vi-Vod master in a fake Bluetooth LE world through
viVod-BLE. The master has one port, whose configuration is fixed; it has no data storage and its events
are not read: those steps check the family's refusals."""
import pytest
from vivod_world import ViVodConformanceParts

from peers.conformance import MasterConformance
from peers.fake_bleak import FakeBleak
from peers.vivod_ble import ViVodBlePeer
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw



class TestViVodBleConformance(ViVodConformanceParts, MasterConformance):
    DEVICE_PORT = 0
    FREE_PORT = 0  # the one port is the device's
    DEVICE_DISCONNECT_ENDS_MASTER = True

    @pytest.fixture
    def peer(self, monkeypatch):
        world = FakeBleak()
        world.install(monkeypatch, fw)
        peer = ViVodBlePeer(world, "C0:FF:EE:00:00:02")
        peer.model.parameters[(66, 0)] = b"\x00"  # the description's process-data selector
        return peer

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

