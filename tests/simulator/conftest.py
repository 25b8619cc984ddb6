"""Fixtures of the simulator tests: the stand-in master driver and devices, and a clean driver registry
around every test."""
import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from sim_fakes import FakeSim, FakeSimMasterDriver


def _dropSimulatorFamily():
    drivers = F.IoddBaseDriver.commonDrivers
    for drvType in list(drivers._drivers):
        if issubclass(drvType, M.SimBaseDriver):
            drivers.removeBaseDriver(drvType, force=True)


@pytest.fixture(autouse=True)
def simulator_world(monkeypatch):
    """Statistics for the simulator family, no caller object, and no simulator driver left registered
    afterwards."""
    monkeypatch.setattr(F.IoddBaseDriver, "globalStat", Tessaly.Statistics([M.SimBaseDriver]))
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    yield
    _dropSimulatorFamily()


@pytest.fixture
def fake_master_driver(monkeypatch):
    """The stand-in simulated master driver in place of the module's own, for tests of the parts it uses."""
    monkeypatch.setattr(M, "SimMasterDriver", FakeSimMasterDriver)
    return FakeSimMasterDriver


@pytest.fixture
def base(fake_master_driver):
    """A simulation base driver without an initial master."""
    drv = M.SimBaseDriver(options={"initMaster": ""})
    yield drv
    drv.close()


@pytest.fixture
def master(base):
    """A plugged-in, unconnected four-port master "m" (event mode "RIR") of `base`."""
    return base.createSimMasterDriver("m", 4, "RIR")


@pytest.fixture
def core(master):
    return master.core


@pytest.fixture
def device(base):
    """Makes a stand-in simulated device of `base`, plugged into `port` of `master` when given."""

    def make(master=None, port=None, **kwargs):
        sim = FakeSim(base, **kwargs)
        if master is not None:
            sim.plugin(master.address, port)
        return sim

    return make


@pytest.fixture
def logged(caller, recording_logger):
    """The caller stand-in registered with a recording logger; returns the logger's lines."""
    caller._logger = recording_logger
    return recording_logger.lines
