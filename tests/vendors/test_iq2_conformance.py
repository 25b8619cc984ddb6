"""The shared conformance flow run against the fake IQ2 master: over the network (UDP discovery, TCP
10001) and on a pseudo-terminal as a USB serial port. The master has one port, with the demo sensor."""
import pytest
import serial
import serial.tools.list_ports

from peers.conformance import LinkedMasterConformance
from peers.iq2 import Device, Iq2Model, discovery_responder, iqi_frames
from peers.pty import PtyPeer, port_info
from peers.tcp import at_fixed_port
from peers.udp import LoopbackNetwork
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
# device, warning, appeared: the qualifier of the event the device raises
DEVICE_WARNING_APPEARED = 0xE4


class Iq2Conformance(LinkedMasterConformance):
    DEVICE_PORT = 0
    FREE_PORT = 0  # the master's only port; the flow's port configuration runs on it
    MASTER_INFO_KEY = "Serial Number"
    KEPT_MASTER = (Tessaly.DriverException, 'master already active for "{target}"$')
    # A read is an ISDU: a copy of its result fetch's answer comes ahead of the next read's ISDU start
    # confirmation, and the answer checks refuse it as the confirmation of another command.
    LATE_COPY = (Tessaly.DriverException, "^IQI command confirmation is absent$")
    REQUESTS_PER_READ = 3  # the ISDU start, one status poll and the result fetch
    # A copy right behind its answer is the same: it comes once the next telegram went out (on the
    # network the peer's TCP holds it back until the answer is acknowledged).
    ANSWER_FAULTS = ("doubled", "split")

    @pytest.fixture
    def model(self):
        device = Device()
        device.params[(65, 0)] = b"\x07\x08\x09"
        model = Iq2Model(device=device)
        # A configured master keeps its port in OPERATE: the connect does not wait out the activation
        # (tests/vendors/test_iq2_protocol.py tests the activation on connect).
        model.state = 5
        return model

    def peer_device(self):
        return self.peer_model

    def set_process_data_in(self, model, data):
        model.pd_in = data

    def received_process_data(self, model):
        return model.pd_out

    def trigger_event(self, model, code):
        model.event(code, DEVICE_WARNING_APPEARED)

    def unasked_frame(self):
        return None  # an IQ2 master answers requests only; its events are read by request

    def unsupported(self, step, master, device):
        if step != "data storage":
            return []
        port = self.DEVICE_PORT
        return [
            (lambda: master.getDataStorage(port), Tessaly.NotSupportedError, "Not supported by this master"),
            (lambda: master.setDataStorage(port, 1, 2, 0, [], b"", b""), Tessaly.NotSupportedError,
             "Not supported by this master"),
            (lambda: master.dataStorageCommand(port, MD.DataStorageCmd.DOWNLOAD), Tessaly.NotSupportedError,
             "Data Storage command not supported by Iq2 masters"),
        ]


class TestIq2IpConformance(Iq2Conformance):
    MASTER_OPTIONS = {"tcpTimeout": 0.3, "sendRetries": 1, "receiveRetries": 1}
    TIMEOUT = 2.0  # the 0.3 s above, raised by the device to its minimum
    CONNECTION_ERRORS = (ConnectionError,)  # the socket's own, when the master refuses a new connection

    @pytest.fixture
    def conformance_base(self, model):
        tcp = at_fixed_port(model.handle, 10001)
        net = LoopbackNetwork()
        base = None
        try:
            net.add(tcp.address, discovery_responder())
            base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
            base._udpport = net.port  # the fakes answer on their own port; the driver still binds 30718
            base._udpTimeout = 0.3  # the only answer comes at once: the discovery need not wait 2.3 s
            base.setUdpTimeout()
            self.peer_model = model
            self.peer_address = tcp.address
            self.tcp = tcp
            yield base
        finally:
            if base is not None and base.isValid():
                base.close()
            net.close()
            tcp.close()

    def target(self, base):
        return self.peer_address

    def plan_faults(self, *faults):
        self.tcp.plan(*faults)

    def lose_link(self, model):
        self.tcp.close()


class TestIq2UsbConformance(Iq2Conformance):
    MASTER_OPTIONS = {"timeout": 0.3, "receiveRetries": 1}
    TIMEOUT, RETRIES = 0.3, 0
    # a master silent to every try: no count byte, reported as "Invalid message size" (the link's own
    # tests pin it); a count byte without the rest times out
    TIMEOUT_ERROR = (Tessaly.DriverException, serial.SerialTimeoutException)
    CONNECTION_ERRORS = (serial.SerialException,)
    # An answer that comes only once the next request went out (past the wait for it before that
    # request) is that request's start confirmation; its own then meets a status poll and is refused.
    LATE_ANSWER_ERROR = (Tessaly.DriverException, "^IQI command confirmation is absent$")

    @pytest.fixture
    def conformance_base(self, model, monkeypatch):
        pty = PtyPeer(model.handle, split=iqi_frames)
        base = None
        try:
            listing = [port_info(pty.device, vid=0x1A86, pid=0x7523, serial_number="IQ2-1", manufacturer="IQ2")]
            monkeypatch.setattr(serial.tools.list_ports, "comports", lambda: listing)
            base = corvane.Iq2UsbSerialBaseDriver()
            self.peer_model = model
            self.peer_address = pty.device
            self.pty = pty
            yield base
        finally:
            if base is not None and base.isValid():
                base.close()
            pty.close()

    def target(self, base):
        return self.peer_address

    def plan_faults(self, *faults):
        self.pty.faults.extend(faults)

    def lose_link(self, model):
        self.pty.unplug()
