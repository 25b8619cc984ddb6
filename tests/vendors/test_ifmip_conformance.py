"""The shared conformance flow against an ifm IP master: the ifm master model behind HTTP on
127.0.0.x:80, found by the MAC sweep of its loopback network, with the demo sensor on port 1. Events
and the process-data stream come by the master's pushes to the driver's listener."""
import types

import pytest
import urllib3
from peers.conformance import LinkedMasterConformance
from peers.faults import FaultPlan
from peers.ifm_ip import IfmIpMaster
from peers.ifm_model import IfmModel
from peers.tcp import free_port
from vendors import test_ifm_conformance as usb

from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until


class TestIfmIpConformance(LinkedMasterConformance):
    STREAM_SAMPLE_MS = 100  # a timer of the master pushes at this interval
    TIMEOUT, RETRIES = 0.5, 0  # the base driver's HTTP time-out
    TIMEOUT_ERROR = urllib3.exceptions.ReadTimeoutError
    ANSWER_FAULTS = ("duplicate", "split")  # a copy is an unasked answer on the kept-alive connection
    LATE_COPY = "taken"  # a copy that comes once the next request is out: HTTP cannot tell it from its answer
    COPY_LAGS_KEPT_CONNECTION = True

    @pytest.fixture
    def conformance_base(self, monkeypatch, request):
        model = IfmModel(numPorts=4)
        usb.demoDevice(model, self.DEVICE_PORT)
        # The lifetime check waits for every thread it saw start, the fake's connection threads too: there
        # the fake closes a kept-alive connection soon after its last answer, as a master may.
        lifetime = request.node.originalname == "test_lifetime_leaves_nothing_behind"
        self.peer = IfmIpMaster(model, idle=0.2) if lifetime else IfmIpMaster(model)
        self.peer.pushes = True
        self.peer.http.fault = FaultPlan(applies=lambda request: b"/iolreadacyclic" in request.body)
        address = self.peer.address
        monkeypatch.setattr(fw.icmplib, "ping", lambda host, **kw: types.SimpleNamespace(is_alive=host == address))
        monkeypatch.setattr(fw.getmac, "get_mac_address", lambda ip=None: "00:02:01:12:34:56" if ip == address else None)
        base = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port(), "timeout": self.TIMEOUT})
        base._addresses = [{"addr": address, "netmask": "255.255.255.224"}]
        yield base
        if base.isValid():
            base.close()
        self.peer.close()
        assert not self.peer.push_errors, self.peer.push_errors

    @pytest.fixture
    def conformance_caller(self, caller):
        return caller

    def target(self, base):
        return self.peer.address

    def open_master(self, base):
        """A master driver stays registered after its disconnect: that one connects again."""
        registry = fw.IoddBaseDriver.commonDrivers
        target = self.target(base)
        if not registry.checkMasterDriver(target):
            return super().open_master(base)
        master = registry.getMasterDriver(target)
        master.connect()
        return master

    def attach_device(self, master, caller, base):
        caller._dev = master.getDriverType()(master, self.DEVICE_PORT, caller)
        caller._master = master
        return self.peer

    def set_process_data_in(self, peer, data):
        peer.model.values[f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/pdin"] = data.hex()

    def received_process_data(self, peer):
        return bytes.fromhex(peer.model.values[f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/pdout"])

    def trigger_event(self, peer, code):
        # only pushed: the port's event item in the model stays empty, so polling would find nothing
        raw = bytes([0x04, 0xC0, 0x20, 0x00, 0x00]) + code.to_bytes(2, "little")
        peer.raise_event(self.DEVICE_PORT, raw)
        assert peer.pushed, "the master had no subscriber for the port's events"

    def plan_faults(self, *faults):
        self.peer.http.fault.plan(*faults)

    def unasked_frame(self):
        return None  # HTTP: answers only; what the master sends unasked goes to the driver's listener

    def lose_link(self, peer):
        peer.close()

    test_port_configuration = usb.TestIfmUsbConformance.test_port_configuration
    test_data_storage = usb.TestIfmUsbConformance.test_data_storage

    def test_stream_samples_come_by_timer_pushes(self, attached, conformance_caller):
        device, peer = attached
        self.set_process_data_in(peer, self.PROCESS_DATA_IN)
        device.streamProcessDataStart(sampleTimeMs=self.STREAM_SAMPLE_MS, iodd=conformance_caller)
        try:
            wait_until(lambda: len(peer.pushed) >= 3, what="three pushes of the master's timer")
        finally:
            table = device.streamProcessDataStop()
        timer_pushes = [body for _, body in peer.pushed if "/timer[" in body["data"]["srcurl"]]
        assert len(timer_pushes) >= 3 and len(table) >= 2
        assert not [key for key in peer.model.subscriptions if "timer[" in key[0]], "timer still subscribed"
