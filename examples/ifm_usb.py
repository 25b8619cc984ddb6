"""An ifm IO-Link master on a USB serial port, end to end without hardware: a fake master (the ifm JSON
data tree behind the USB frame) on a pseudo-terminal, listed as the master's USB port, with the demo
sensor on port 1. ifm masters upload data storage through the device but refuse a download.

    python examples/ifm_usb.py [--stream-seconds S]
"""
import _peer
from _tour import Master, Tour, main

from peers.ifm import IfmUsbPeer
from peers.ifm_model import IfmModel
from quorvel.base import _Corvane


class IfmUsbTour(Tour):
    def demo_model(self):
        """The ifm master's data tree, with the demo sensor on the device port."""
        model = IfmModel(numPorts=4)
        key = (self.DEVICE_PORT, 0, 0)
        page1 = bytearray(model.params[key])  # the demo sensor's: 4 bytes in, 2 out, vendor 65000, device 54017
        page1[5:12] = bytes([0x83, 0x81]) + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big")
        model.params[key] = bytes(page1)
        model.params[(self.DEVICE_PORT, 64, 0)] = (500).to_bytes(2, "big")
        model.params[(self.DEVICE_PORT, 66, 0)] = b"\x01"  # the process-data layout selector
        return model

    def start_peer(self, stack):
        self.model = self.demo_model()
        self.peer = _peer.closing(stack, IfmUsbPeer(self.model))
        _peer.plug_usb(stack, self.peer.listed())

    def base_driver(self):
        return _Corvane.IfmUsbSerialBaseDriver()

    def target(self):
        return self.peer.device

    def _item(self, name):
        return f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/{name}"

    def set_process_data_in(self, data):
        self.model.values[self._item("pdin")] = bytes(data).hex()

    def received_process_data(self):
        return bytes.fromhex(self.model.values[self._item("pdout")])

    def trigger_event(self, code):
        # a device warning that appears: instance, mode and type, source, code
        self.model.values[self._item("iolinkevent")] = (bytes([0x04, 0xC0, 0x20, 0x00, 0x00])
                                                       + code.to_bytes(2, "little")).hex()

    def data_storage_config(self, device):
        # an ifm master keeps data storage only with a device check
        return {"inspLevel": Master.InspectionLevel.COMPATIBLE, "vid": device.vendorId, "did": device.deviceId}


if __name__ == "__main__":
    main(IfmUsbTour, __doc__)
