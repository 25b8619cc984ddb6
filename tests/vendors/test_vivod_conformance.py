"""The shared conformance flow run against a fake vi-Vod master on 127.0.0.2:5010 through viVod-IP. The
master has one port, whose configuration is fixed; it has no data storage and its events are not
read: those steps check the family's refusals."""

import pytest
from waiting import wait_until
from vivod_world import FAST, ViVodConformanceParts, clock, sent_apart  # noqa: F401 - fixtures

from peers.conformance import LinkedMasterConformance, closing
from peers.faults import FaultPlan
from peers.vivod import PAGE1, ViVodNetwork, unasked
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw


def stale(master):
    """Whether the master's last sample is no longer current: its read fails with the time-out."""
    try:
        master.readProcessData(0, None)
    except TimeoutError:
        return True
    return False


class TestViVodIpConformance(ViVodConformanceParts, LinkedMasterConformance):
    DEVICE_PORT = 0
    FREE_PORT = 0  # the one port is the device's
    DEVICE_DISCONNECT_ENDS_MASTER = True
    KEPT_MASTER = (Tessaly.DriverException, '^viVod-IP master already active for "{target}"$')
    # one send, one receive of 0.5 s: the device's cycle time (2.1 ms) keeps the time-out from growing
    # to 232 cycles when the master or the device connects
    TIMEOUT, RETRIES = 0.5, 0
    ANSWER_FAULTS = ("duplicate",)
    # an ISDU answer echoes its index: a copy of another read's answer is dropped and waited past
    LATE_COPY = "own"

    @pytest.fixture
    def peer(self):
        net = ViVodNetwork()
        peer = net.master(2, pd_period=0.05)
        peer.model.parameters[(66, 0)] = b"\x00"  # the description's process-data selector
        peer.model.parameters[(65, 0)] = b"\x07\x08\x09"
        peer.model.page1 = PAGE1[:1] + bytes([0x15, 0x15]) + PAGE1[3:]  # cycle times 2.1 ms
        peer.fake.fault = FaultPlan(applies=lambda request: request[:1] == b"\x04")  # ISDU, not the keep-alive
        yield peer
        net.close()

    @pytest.fixture
    def conformance_base(self, peer):
        self.peer_master = peer
        yield from closing(corvane.ViVodIpBaseDriver(
            options=dict(FAST, timeout=self.TIMEOUT, sendRetries=1, receiveRetries=1)))

    def test_discover(self, conformance_base, clock):  # noqa: F811
        # The master's process data keeps the pass going until 2 s after its answer on the clock the
        # discovery reads: each datagram half a second.
        sent_apart(self.peer_master, clock, 0.5)
        super().test_discover(conformance_base)

    def target(self, base):
        return self.peer_master.address

    def peer_device(self):
        return self.peer_master

    def set_process_data_in(self, peer, data):
        peer.model.pd_in = data
        peer.send(unasked(0x03, data))

    def plan_faults(self, *faults):
        self.peer_master.fake.fault.plan(*faults)

    def lose_link(self, peer):
        # The master goes after its first sample (without one, a read has nothing to give: None). Its last
        # samples are taken in, and are current for the time-out, or four 250 ms frame intervals when
        # longer: calls after the loss come once that has passed.
        peer.sent.wait(5)
        peer.close()
        peer.fake.close()
        if peer.sent.is_set():
            master = fw.IoddBaseDriver.commonDrivers.getMasterDriver(peer.address)
            wait_until(lambda: stale(master), timeout=max(self.TIMEOUT, 1.0) + 5, what="the last sample to age")
