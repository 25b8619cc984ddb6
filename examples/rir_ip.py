"""A RIR master over UDP, end to end without hardware: a fake master on 127.0.0.5 with the demo sensor.

With --flavour balluff the master is a Balluff web master (RIR over UDP plus its web pages on port 80,
which needs the right to bind that port); the driver takes it for one by its vendor ID.

    python examples/rir_ip.py [--flavour rir|balluff] [--stream-seconds S]
"""
import _peer
from _tour import Tour, main

from peers.balluff import BalluffPeer
from peers.rir_ip import PAGE1, RirIpNetwork, RirMasterModel, event_telegram
from quorvel.base import _Corvane

# Page 1 of the demo sensor: 4 bytes process data in, 2 out, vendor 65000, device 54017.
DEMO_PAGE1 = PAGE1[:5] + bytes([0x83, 0x81]) + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big") + PAGE1[12:]


class RirIpTour(Tour):
    FLAVOURS = ("rir", "balluff")
    HOST = 5

    def start_peer(self, stack):
        net = _peer.closing(stack, RirIpNetwork())
        if self.flavour == "balluff":
            balluff = _peer.closing(stack, BalluffPeer(self.HOST))
            net.relay.fakes.append(balluff.rir.fake)  # answers the discovery broadcast too
            self.peer = balluff.rir
        else:
            self.peer = net.add(self.HOST, RirMasterModel())
        port = self.peer.model.ports[self.DEVICE_PORT]
        port.params[(0, 0)] = DEMO_PAGE1
        port.params[(66, 0)] = b"\x01"  # the demo sensor's process-data layout selector

    def base_driver(self):
        return _Corvane.RirIpBaseDriver(options={"interfaces": dict(_peer.LOOPBACK_NET), "timeout": 0.3})

    def target(self):
        return self.peer.host

    def set_process_data_in(self, data):
        self.peer.model.ports[self.DEVICE_PORT].pd_in = bytes(data)

    def received_process_data(self):
        return self.peer.model.ports[self.DEVICE_PORT].pd_out

    def trigger_event(self, code):
        # a device warning that appears
        self.peer.push(event_telegram(self.DEVICE_PORT, code, mode=0xC0, typ=0x30))


if __name__ == "__main__":
    main(RirIpTour, __doc__)
