"""A vi-Vod master over UDP (one IO-Link port), end to end without hardware: a fake master on
127.0.0.2:5010 with the demo sensor, sending its process data as the master does. The port's
configuration is fixed, and the masters have no data storage and report no events: the driver refuses
these.

    python examples/vivod_ip.py [--stream-seconds S]
"""
import _peer
from _tour import Tour, main, show

from peers.vivod import PAGE1, ViVodNetwork, unasked
from quorvel.base import Tessaly, _Corvane


class ViVodTourParts:
    """What the vi-Vod walks share, over UDP and over Bluetooth LE: one port, the demo sensor in the
    master's model, no events."""

    DEVICE_PORT = FREE_PORT = 0  # the master's one port

    @staticmethod
    def with_demo_sensor(model):
        model.page1 = PAGE1[:7] + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big") + PAGE1[12:]
        model.parameters[(64, 0)] = (500).to_bytes(2, "big")
        model.parameters[(66, 0)] = b"\x01"  # the process-data layout selector

    def target(self):
        return self.peer.address

    def received_process_data(self):
        return self.peer.model.received_pd[-1]

    def events_offered(self, caller):
        try:
            caller.readEvent()
        except Tessaly.NotImplementedYet as e:
            show("read event", f"refused: {type(e).__name__}: {e}")
            return False
        return True


class ViVodIpTour(ViVodTourParts, Tour):
    def start_peer(self, stack):
        net = _peer.closing(stack, ViVodNetwork())
        self.peer = net.master(2, pd_period=0.05)
        self.with_demo_sensor(self.peer.model)

    def base_driver(self):
        return _Corvane.ViVodIpBaseDriver(options={"interfaces": dict(_peer.LOOPBACK_NET), "timeout": 0.5,
                                                   "discoverRetries": 1})

    def set_process_data_in(self, data):
        self.peer.model.pd_in = bytes(data)
        self.peer.send(unasked(0x03, bytes(data)))  # the master sends process data of its own accord


if __name__ == "__main__":
    main(ViVodIpTour, __doc__)
