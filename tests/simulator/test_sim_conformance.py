"""The shared conformance flow run against the simulator: the simulation base driver's initial master
"sim" with the demo sensor simulated on port 1."""
import pytest

from peers.conformance import MasterConformance, closing
from quorvel.base import _Mirelo as M


class TestSimConformance(MasterConformance):
    @pytest.fixture(autouse=True)
    def sampling_steps(self, monkeypatch):
        """Counts the simulated master's own sampling steps: a late step is one late sample, so the
        samples due are the steps the master ran, not the periods of the wall clock."""
        self.steps = 0
        step = M.SimMasterCore._pdGenStreamTimerCallback

        def counted(core, *args):
            self.steps += 1
            return step(core, *args)

        monkeypatch.setattr(M.SimMasterCore, "_pdGenStreamTimerCallback", counted)

    def stream_samples_sent(self, sim):
        return self.steps

    @pytest.fixture
    def conformance_base(self):
        yield from closing(M.SimBaseDriver())

    def target(self, base):
        return "sim"

    def attach_device(self, master, caller, base):
        return caller.createSimDevice(master, self.DEVICE_PORT, base)

    def set_process_data_in(self, sim, data):
        sim.core.setReadProcessData([data])

    def received_process_data(self, sim):
        return sim.core.getWriteProcessData()

    def trigger_event(self, sim, code):
        sim.triggerEvent(code, M.Sim.EventType.WARNING, M.Sim.EventMode.APPEARED, M.Sim.EventSource.DEVICE)
