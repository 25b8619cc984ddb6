"""The shared conformance flow against a fake RIR master on a pseudo-terminal, with the demo sensor on
the device port."""
import pytest
import serial

from peers.conformance import LinkedMasterConformance
from peers.rir_usb import CQ_OPERATE, STREAM_SAMPLE, Device, RirUsbModel
from quorvel.base import Tessaly
from rir_usb_bench import Bench


class TestRirUsbConformance(LinkedMasterConformance):
    KEPT_MASTER = (Tessaly.CouldNotOpenMasterException, '^RIR-USB master already active for "{target}"$')
    MASTER_OPTIONS = {"timeout": 0.3, "receiveRetries": 1}  # one read of 0.3 s for an answer
    TIMEOUT, RETRIES = 0.3, 0
    TIMEOUT_ERROR = serial.SerialTimeoutException
    CONNECTION_ERRORS = (serial.SerialException,)
    # a copy of a read's answer that comes while the next read waits: nothing in the answer names the
    # index, so that read takes it (no request waits for copies)
    LATE_COPY = "taken"

    @pytest.fixture
    def conformance_base(self, monkeypatch, conformance_caller):
        bench = Bench(monkeypatch)
        self.model = RirUsbModel()
        # A configured master keeps its device port in OPERATE: the connect does not wait out the
        # activation of ports that have no device
        # (tests/framework/test_common_master_activation.py tests the activation).
        self.model.ports[self.DEVICE_PORT].mode = CQ_OPERATE
        self.peer = bench.plug(self.model)
        self.samples = 0
        write = self.peer.write

        def counted(data):  # the stream samples the master sends
            self.samples += data[3] == STREAM_SAMPLE
            write(data)

        self.peer.write = counted
        yield bench.base
        bench.close()

    def target(self, base):
        return self.peer.device

    def attach_device(self, master, caller, base):
        device = self.model.plug(self.DEVICE_PORT, Device(
            vendorId=65000, deviceId=54017, parameters={(64, 0): (500).to_bytes(2, "big"), (65, 0): b"\x07\x08\x09", (66, 0): b"\x01"},
            pdIn=self.PROCESS_DATA_IN, pdOut=bytes(len(self.PROCESS_DATA_OUT))))
        super().attach_device(master, caller, base)
        return device

    def set_process_data_in(self, device, data):
        device.pdIn = bytes(data)

    def received_process_data(self, device):
        return device.received[-1]

    def trigger_event(self, device, code):
        self.model.queue_event(self.DEVICE_PORT, code)

    def plan_faults(self, *faults):
        self.peer.faults.extend(faults)

    def unasked_frame(self):
        return RirUsbModel.event(self.DEVICE_PORT, self.EVENT_CODE)

    def lose_link(self, device):
        self.peer.unplug()

    def stream_samples_sent(self, device):
        return self.samples
