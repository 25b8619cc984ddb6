"""An ifm IO-Link master over Ethernet, end to end without hardware: a fake master (the ifm JSON data
tree behind HTTP) on a 127.0.0.x address, with the demo sensor on port 1. Events and the process-data
stream come as the master's pushes to the driver's listener. ifm masters upload data storage through
the device but refuse a download.

    python examples/ifm_ip.py [--stream-seconds S]
"""
import _peer
from _tour import main
from ifm_usb import IfmUsbTour

from peers.ifm_ip import IfmIpMaster
from peers.tcp import free_port
from quorvel.base import _Corvane


class IfmIpTour(IfmUsbTour):
    def start_peer(self, stack):
        self.model = self.demo_model()
        self.peer = _peer.closing(stack, IfmIpMaster(self.model))
        self.peer.pushes = True  # the master pushes to the driver's subscriptions

    def base_driver(self):
        # the listener for the pushes on a free port, so the example runs beside anything else
        return _Corvane.IfmIpBaseDriver(options={"interfaces": dict(_peer.LOOPBACK_NET),
                                                 "eventListenerPort": free_port()})

    def target(self):
        return self.peer.address

    def discover(self, base):
        # The master's address asked directly: the sweep of the network finds masters by ping and MAC
        # address, which a loopback address does not answer. The address check is off as for REST.
        return [base.discover(self.target(), {"addrCheck": False})]

    def trigger_event(self, code):
        # a device warning that appears (instance, mode and type, source, code), pushed by the master
        self.peer.raise_event(self.DEVICE_PORT, bytes([0x04, 0xC0, 0x20, 0x00, 0x00]) + code.to_bytes(2, "little"))


if __name__ == "__main__":
    main(IfmIpTour, __doc__)
