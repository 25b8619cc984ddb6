"""A master of the IO-Link JSON REST integration, end to end without hardware: a fake gateway over HTTP
on 127.0.0.1 with the demo sensor on port 1.

With --flavour balluff or sick the gateway has the MAC address of that vendor, and the driver gives
the master that vendor's commands. REST masters take a data-storage upload but refuse a download.

    python examples/rest.py [--flavour plain|balluff|sick] [--stream-seconds S]
"""
import _peer
from _tour import Master, Tour, main, show

from peers.rest import Device, Port, RestMaster
from quorvel.base import _Corvane

# Page 1 of the demo sensor: vendor 65000, device 54017, 4 bytes in, 2 bytes out, 2.3 ms cycle.
DEMO_PAGE1 = bytes([0x00, 0x17, 0x0A, 0x01, 0x11, 0x83, 0x81, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0x00, 0x00, 0x00, 0x00])
MACS = {"plain": "00:02:72:11:22:33", "balluff": "00:19:31:aa:bb:cc", "sick": "00:06:77:aa:bb:cc"}


class RestTour(Tour):
    FLAVOURS = tuple(MACS)

    def start_peer(self, stack):
        vendor = None if self.flavour == "plain" else self.flavour
        self.peer = _peer.closing(stack, RestMaster(ports=4, mac=MACS[self.flavour], vendor=vendor))
        self.device = Device(vendor_id=65000, device_id=54017, pd_in=self.PROCESS_DATA_IN, parameters={
            (0, 0): DEMO_PAGE1, (64, 0): (500).to_bytes(2, "big"), (65, 0): b"\x01", (66, 0): b"\x01"})
        self.peer.ports[self.DEVICE_PORT] = Port("IOLINK_AUTOSTART", device=self.device)

    def base_driver(self):
        return _Corvane.RestIpBaseDriver(options={"interfaces": dict(_peer.LOOPBACK_NET)})

    def target(self):
        return self.peer.address

    def discover(self, base):
        # The fake listens on a port of its own, which is no plain IP address: the address check is off.
        return [base.discover(self.target(), {"addrCheck": False})]

    def connect(self, base):
        master = super().connect(base)
        show("master commands", type(master.commands).__name__)
        return master

    def set_process_data_in(self, data):
        self.device.pd_in = bytes(data)

    def received_process_data(self):
        return self.device.pd_out

    def trigger_event(self, code):
        self.peer.add_event(self.DEVICE_PORT, code, device=True)

    def data_storage_config(self, device):
        # a REST master keeps data storage only with a device check
        return {"inspLevel": Master.InspectionLevel.COMPATIBLE, "vid": device.vendorId, "did": device.deviceId}

    def after_upload(self, device):
        # what the gateway holds once the device has uploaded its parameters
        index = 64
        value = self.device.parameters[(index, 0)]
        content = index.to_bytes(2, "little") + bytes([0, len(value)]) + value
        self.peer.ports[self.DEVICE_PORT].datastorage = self.peer.datastorage_of(device.vendorId, device.deviceId,
                                                                                 content)


if __name__ == "__main__":
    main(RestTour, __doc__)
