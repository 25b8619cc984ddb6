"""The shared conformance flow against a fake RIR-IP master on 127.0.0.5 (found through the loopback
broadcast relay), with the demo sensor on port 1."""
import pytest

from peers.conformance import LinkedMasterConformance, closing
from peers.faults import FaultPlan
from peers.rir_ip import PAGE1, RirIpNetwork, RirMasterModel, event_telegram, LOOPBACK_NET
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

# The demo sensor's identity (vendor 65000, device 54017), 4 bytes PD in and 2 bytes PD out.
DEMO_PAGE1 = PAGE1[:5] + bytes([0x83, 0x81]) + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big") + PAGE1[12:]


class TestRirIpConformance(LinkedMasterConformance):
    KEPT_MASTER = (Tessaly.DriverException, '^RIR-IP master already active for "{target}"$')
    # the base driver's "timeout" per receive; 4 sends of 2 receives each before a time-out
    TIMEOUT, RETRIES = 0.3, 7
    ANSWER_FAULTS = ("duplicate",)
    # a copy of a read's answer that comes while the next read waits: nothing in the answer names the
    # index, so that read takes it (no request waits for copies)
    LATE_COPY = "taken"

    @pytest.fixture
    def network(self):
        net = RirIpNetwork()
        model = RirMasterModel(page1=DEMO_PAGE1)
        model.ports[self.DEVICE_PORT].params[(66, 0)] = b"\x01"  # the demo sensor's 32-bit process-data layout
        model.ports[self.DEVICE_PORT].params[(65, 0)] = b"\x07\x08\x09"
        peer = net.add(5, model)
        peer.fake.fault = FaultPlan(applies=lambda request: request[3:4] in (b"\x02", b"\x03"))  # ISDU
        self.samples = 0
        transmit = model.transmit

        def counted(telegram, to):  # the stream samples the master sends
            self.samples += telegram[3] == 0x20
            transmit(telegram, to)

        model.transmit = counted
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

    def plan_faults(self, *faults):
        self.peer.fake.fault.plan(*faults)

    def unasked_frame(self):
        return event_telegram(self.DEVICE_PORT, self.EVENT_CODE, mode=0xC0, typ=0x30)

    def lose_link(self, port):
        self.peer.close()

    def stream_samples_sent(self, port):
        return self.samples
