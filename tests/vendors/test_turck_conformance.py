"""The shared conformance flow against a fake Turck master: discovery over the loopback broadcast relay,
the master on TCP port 58554 with the demo sensor on port 1."""
import pytest
from turck_world import LOOPBACK, MD, Base, Master

from peers.conformance import LinkedMasterConformance
from peers.tcp import at_fixed_port
from peers.turck import TCP_PORT, Device, TurckModel, discovery_responder
from peers.udp import LoopbackNetwork
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

MAC = b"\x00\x07\x46\x0a\x0b\x0c"
# Direct parameter page 1 of the demo sensor: 4 bytes PD in, 2 bytes PD out, vendor 65000, device 54017.
PAGE1 = bytes([0x00, 0x20, 0x20, 0x11, 0x11, 0x83, 0x81, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0, 0, 0, 0])


class TestTurckConformance(LinkedMasterConformance):
    IDLE_MODE = MD.Mode.SIO_INPUT
    REFUSED_PORT_MODES = (MD.Mode.INACTIVE,)
    # one send and one receive of 0.3 s per exchange; event checks off (test_events turns them on): a
    # disconnect waits out a check that is running, up to 7 x 0.5 s
    MASTER_OPTIONS = {"general": {"eventCheckPeriod": 0, "tcpTimeout": 0.3, "sendRetries": 1, "receiveRetries": 1}}
    TIMEOUT, RETRIES = 0.3, 0
    CONNECTION_ERRORS = (ConnectionError,)  # the socket's own, when the master refuses a new connection
    # a disconnected master stays registered: a second one for its address is refused
    KEPT_MASTER = (Tessaly.DriverException, 'master already active for "{target}"$')
    # A reply names its command alone; a read is the ISDU request (an object write) and two polls of
    # the ISDU object (object reads). The copy of the last poll's reply meets the next read's object
    # write, and the reply check refuses a reply to another command.
    REQUESTS_PER_READ = 3
    LATE_COPY = (Tessaly.CommException, "^Invalid data: ")

    @pytest.fixture
    def peer_model(self):
        device = Device(vid=65000, did=54017, params={(0, 0): PAGE1, (64, 0): b"\x00\x00", (65, 0): b"\x07\x08\x09",
                                                       (66, 0): b"\x01"})
        return TurckModel(devices={self.DEVICE_PORT: device})

    @pytest.fixture
    def conformance_base(self, peer_model, turck_world, monkeypatch):
        tcp = at_fixed_port(peer_model.handle, TCP_PORT)
        net = LoopbackNetwork()
        net.add(tcp.address, discovery_responder(tcp.address, MAC))
        # the host's neighbour table knows the fake master's MAC address
        monkeypatch.setattr(fw.HttpBaseDriver, "_getMac",
                            staticmethod(lambda addr: "00:07:46:0a:0b:0c" if addr == tcp.address else None))
        base = Base(None, {**LOOPBACK, "discoverRetries": 1, "udpTimeout": 0.25})
        base._udpport = net.port
        self._address = tcp.address
        self.tcp = tcp
        try:
            yield base
        finally:
            for master in list(fw.IoddBaseDriver.commonDrivers.getMasterDrivers()):
                if isinstance(master, Master) and (master.connected() or master._connected):
                    master.disconnect(None, True, True)
            if base.isValid():
                base.close()
            net.close()
            tcp.close()

    def target(self, base):
        return self._address

    @pytest.fixture(autouse=True)
    def _peer_device(self, peer_model):
        self.peer = peer_model

    def peer_device(self):
        return self.peer

    def set_process_data_in(self, model, data):
        model.devices[self.DEVICE_PORT].pd_in = data

    def received_process_data(self, model):
        return model.received_pd_out(self.DEVICE_PORT, len(self.PROCESS_DATA_OUT))

    def trigger_event(self, model, code):
        model.add_event(self.DEVICE_PORT, code)

    def unsupported(self, step, master, device):
        if step != "data storage":
            return []
        port, refused = self.DEVICE_PORT, (Tessaly.NotSupportedError, "Not supported by this master")
        return [(lambda: master.getDataStorage(port), *refused),
                (lambda: master.dataStorageCommand(port, MD.DataStorageCmd.UPLOAD), *refused),
                (lambda: master.setDataStorage(port, 1, 2, 3, [], b"", b""), *refused)]

    def plan_faults(self, *faults):
        self.tcp.plan(*faults)

    def peer_caught_up(self):
        return len(self.tcp.replies) >= len(self.tcp.requests)

    def unasked_frame(self):
        return None  # a Turck master answers requests only; events are read from its history

    def lose_link(self, model):
        self.tcp.close()
