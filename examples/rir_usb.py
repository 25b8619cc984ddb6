"""A RIR master on a USB serial port, end to end without hardware: a fake master on a pseudo-terminal,
listed as the master's USB port, with the demo sensor on port 1.

    python examples/rir_usb.py [--stream-seconds S]
"""
import _peer
from _tour import Tour, main

from peers.pty import port_info
from peers.rir_usb import Device, RirUsbModel, RirUsbPeer
from quorvel.base import _Corvane


class RirUsbTour(Tour):
    def start_peer(self, stack):
        self.model = RirUsbModel()
        self.device = self.model.plug(self.DEVICE_PORT, Device(
            vendorId=65000, deviceId=54017, parameters={(64, 0): (500).to_bytes(2, "big"), (66, 0): b"\x01"}))
        self.peer = _peer.closing(stack, RirUsbPeer(self.model))
        _peer.plug_usb(stack, port_info(self.peer.device))

    def base_driver(self):
        return _Corvane.RirUsbSerialBaseDriver()

    def target(self):
        return self.peer.device

    def set_process_data_in(self, data):
        self.device.pdIn = bytes(data)

    def received_process_data(self):
        return self.device.received[-1]

    def trigger_event(self, code):
        self.model.queue_event(self.DEVICE_PORT, code)


if __name__ == "__main__":
    main(RirUsbTour, __doc__)
