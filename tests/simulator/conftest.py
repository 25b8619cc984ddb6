"""Fixtures of the simulator tests: a clean driver registry around every test; the stand-in master
driver and devices for tests of the parts that use them; real simulated masters and devices built the way
an application builds them."""
import pathlib

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix
from sim_fakes import FakeSim, FakeSimMasterDriver
from sim_master_world import FakeSim as FakeSimDevice


def _dropSimulatorFamily():
    drivers = F.IoddBaseDriver.commonDrivers
    for drvType in list(drivers._drivers):
        if issubclass(drvType, M.SimBaseDriver):
            drivers.removeBaseDriver(drvType, force=True)


def close_base(drv):
    """Closes a simulation base driver after a test. The close removes every master of its registry
    with the master's own operations; where a test left a master in a state of its own making (a core
    replaced or made invalid by hand, stand-in devices half linked, patched steps), the masters still
    registered are left to the driver manager's removal of the family instead."""
    try:
        drv.close()
    except Exception:
        drv._simMasterDrivers.clear()
        drv.close()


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
    close_base(drv)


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


# ------------------------------------------------------------------ real simulated masters and devices


@pytest.fixture
def sim_base():
    """A simulation base driver without an initial master, building real simulated masters."""
    drv = M.SimBaseDriver(options={"initMaster": ""})
    yield drv
    if drv.isValid():
        close_base(drv)


@pytest.fixture
def make_master(sim_base):
    """Builds masters of `sim_base` with the master's own constructor; every master left connected is
    disconnected with force afterwards."""
    made = []

    def make(address="sim", numPorts=4, mode="RIR", options=None, connect=False):
        master = M.SimMasterDriver(sim_base, address, options, connect, numPorts, mode)
        sim_base.addSimMasterDriver(master)
        made.append(master)
        return master

    yield make
    for master in made:
        if master.connected():
            master.disconnect(None, True)


@pytest.fixture
def drv(make_master):
    """A four-port master "sim" (event mode "RIR"), connected without event checking."""
    master = make_master()
    master.connect(check=True)
    return master


@pytest.fixture
def plug():
    """Plugs a new stand-in device into `master` at `port`; returns the device driver."""

    def make(master, port, **kwargs):
        return FakeSimDevice(**kwargs).plugin(master, port)

    return make


@pytest.fixture
def new_master(sim_base):
    """Builds simulated masters of `sim_base` as the base driver does, connected (every port OPERATE)
    without event checking unless told otherwise; every master left connected is disconnected with force
    afterwards."""
    made = []

    def make(address="m", numPorts=4, mode="RIR", connect=True):
        master = sim_base.createSimMasterDriver(address, numPorts, mode)
        made.append(master)
        if connect:
            master.connect(check=True)
        return master

    yield make
    for master in made:
        if master.connected():
            master.disconnect(None, True)


@pytest.fixture
def new_device(sim_base):
    """Builds a simulated device of `sim_base` as the caller object does (description file, None for
    none, or a caller object), plugged into `master` at `port` when a port is given."""

    def make(description=DEMO_IODD, master=None, port=None, driverOptions=None):
        iodd = description if isinstance(description, Varnix) else Varnix(description)
        if driverOptions is not None:
            iodd.driverOptions = driverOptions
        return iodd.createSimDevice(master, port, sim_base)

    return make


_PARAMETER = ('<Variable id="V_P{i}" index="{index}" accessRights="rw" defaultValue="{value}">'
              '<Datatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_P"/></Variable>')


@pytest.fixture
def many_parameters(tmp_path):
    """Writes the demo description with `n` more 8-bit parameters (indexes 200 on, default i % 256)
    that data storage keeps; returns the file name."""

    def write(n):
        text = pathlib.Path(DEMO_IODD).read_text(encoding="utf-8")
        extra = "".join(_PARAMETER.format(i=i, index=200 + i, value=i % 256) for i in range(n))
        text = text.replace("</VariableCollection>", extra + "</VariableCollection>")
        text = text.replace("</PrimaryLanguage>", '<Text id="T_P" value="Parameter"/></PrimaryLanguage>')
        path = tmp_path / ("many_%d.xml" % n)
        path.write_text(text, encoding="utf-8")
        return str(path)

    return write
