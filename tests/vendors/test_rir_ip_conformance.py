"""The shared conformance flow against a fake RIR-IP master on 127.0.0.5 (found through the loopback
broadcast relay), with the demo sensor on port 1."""
import pytest

from peers.conformance import MasterConformance, closing
from peers.rir_ip import PAGE1, RirIpNetwork, RirMasterModel, event_telegram, LOOPBACK_NET
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

# The demo sensor's identity (vendor 65000, device 54017), 4 bytes PD in and 2 bytes PD out.
DEMO_PAGE1 = PAGE1[:5] + bytes([0x83, 0x81]) + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big") + PAGE1[12:]


class TestRirIpConformance(MasterConformance):
    KEPT_MASTER = (Tessaly.DriverException, '^RIR-IP master already active for "{target}"$')

    @pytest.fixture
    def network(self):
        net = RirIpNetwork()
        model = RirMasterModel(page1=DEMO_PAGE1)
        model.ports[self.DEVICE_PORT].params[(66, 0)] = b"\x01"  # the demo sensor's 32-bit process-data layout
        net.add(5, model)
        yield net
        net.close()

    @pytest.fixture
    def conformance_base(self, network):
        self.peer = network.peers[0]
        yield from closing(corvane.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": 0.3}))

    def target(self, base):
        return "127.0.0.5"

    def peer_device(self):
        return self.peer.model.ports[self.DEVICE_PORT]

    def set_process_data_in(self, port, data):
        port.pd_in = bytes(data)

    def received_process_data(self, port):
        return port.pd_out

    def trigger_event(self, port, code):
        self.peer.push(event_telegram(self.DEVICE_PORT, code, mode=0xC0, typ=0x30))
