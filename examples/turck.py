"""A Turck IO-Link master, end to end without hardware: a fake master on TCP port 58554 of a loopback
address, found by its UDP discovery, with the demo sensor on port 1. Turck masters have no inactive
port mode and no data storage: the driver refuses both.

    python examples/turck.py [--stream-seconds S]
"""
import _peer
from _tour import Tour, main

from peers.turck import TCP_PORT, UDP_PORT, Device, TurckModel, discovery_responder
from quorvel.base import _Corvane

MAC = b"\x00\x07\x46\x0a\x0b\x0c"
# Page 1 of the demo sensor: 4 bytes process data in, 2 out, vendor 65000, device 54017.
DEMO_PAGE1 = bytes([0x00, 0x20, 0x20, 0x11, 0x11, 0x83, 0x81, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0, 0, 0, 0])


class TurckTour(Tour):
    def start_peer(self, stack):
        self.device = Device(vid=65000, did=54017, params={(0, 0): DEMO_PAGE1, (64, 0): (500).to_bytes(2, "big"),
                                                           (66, 0): b"\x01"})
        self.model = TurckModel(devices={self.DEVICE_PORT: self.device})
        self.tcp = _peer.tcp_master(stack, self.model.handle, TCP_PORT)
        _peer.udp_network(stack, UDP_PORT).add(self.tcp.address, discovery_responder(self.tcp.address, MAC))

    def base_driver(self):
        return _Corvane.TurckIpBaseDriver(None, {"interfaces": dict(_peer.LOOPBACK_NET), "discoverRetries": 1})

    def target(self):
        return self.tcp.address

    def set_process_data_in(self, data):
        self.device.pd_in = bytes(data)

    def received_process_data(self):
        return self.model.received_pd_out(self.DEVICE_PORT, len(self.PROCESS_DATA_OUT))

    def trigger_event(self, code):
        self.model.add_event(self.DEVICE_PORT, code)


if __name__ == "__main__":
    main(TurckTour, __doc__)
