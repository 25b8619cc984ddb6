"""An IQ2 master (one IO-Link port), end to end without hardware: a fake master with the demo sensor,
on TCP port 10001 of a loopback address found by its UDP discovery, or with --flavour usb on a
pseudo-terminal listed as the master's USB port. IQ2 masters have no data storage: the driver refuses it.

    python examples/iq2.py [--flavour ip|usb] [--stream-seconds S]
"""
import _peer
from _tour import Master, Tour, main

from peers.iq2 import Device, Iq2Model, discovery_responder, iqi_frames
from peers.pty import PtyPeer, port_info
from quorvel.base import _Corvane

UDP_PORT, TCP_PORT = 30718, 10001
DEVICE_WARNING_APPEARED = 0xE4  # event qualifier: device, warning, appears


class Iq2Tour(Tour):
    FLAVOURS = ("ip", "usb")
    DEVICE_PORT = FREE_PORT = 0  # the master's one port, configured before the device connects
    PORT_MODES = (Master.Mode.INACTIVE, Master.Mode.OPERATE)

    def start_peer(self, stack):
        self.model = Iq2Model(device=Device())
        if self.flavour == "usb":
            pty = _peer.closing(stack, PtyPeer(self.model.handle, split=iqi_frames))
            _peer.plug_usb(stack, port_info(pty.device, vid=0x1A86, pid=0x7523, serial_number="IQ2-1",
                                            manufacturer="IQ2"))
            self.address = pty.device
        else:
            tcp = _peer.tcp_master(stack, self.model.handle, TCP_PORT)
            # the driver listens on the discovery port itself, beside the fakes
            _peer.udp_network(stack, UDP_PORT, reuse_port=True).add(tcp.address, discovery_responder())
            self.address = tcp.address

    def base_driver(self):
        if self.flavour == "usb":
            return _Corvane.Iq2UsbSerialBaseDriver()
        return _Corvane.Iq2IpBaseDriver(options={"interfaces": dict(_peer.LOOPBACK_NET)})

    def target(self):
        return self.address

    def set_process_data_in(self, data):
        self.model.pd_in = bytes(data)

    def received_process_data(self):
        return self.model.pd_out

    def trigger_event(self, code):
        self.model.event(code, DEVICE_WARNING_APPEARED)


if __name__ == "__main__":
    main(Iq2Tour, __doc__)
