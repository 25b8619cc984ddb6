"""The world of the simulated device tests: the real simulated master driver, masters and devices built
the way an application builds them, caller objects with chosen description facts, and generated
descriptions with many data-storage parameters.

Import the fixtures into a test module with `from sim_device_world import *`.
"""
import pathlib

import pytest

from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix

__all__ = ["sim_device_world", "sim_base", "new_master", "new_device", "described", "many_parameters",
           "real_iodds", "Mode", "DsCfg", "Ev", "registry", "DEMO_IODD", "REAL_IODD_DIR", "Varnix"]

REAL_MASTER = M.SimMasterDriver
Mode = F.IoddMasterDriver.Mode
DsCfg = F.IoddMasterDriver.DataStorageCfg
Ev = F.Corvane
registry = F.IoddBaseDriver.commonDrivers


def _find_iodd_dir():
    for parent in pathlib.Path(__file__).resolve().parents[2].parents:
        candidate = parent / "shared" / "data" / "iodd"
        if candidate.is_dir():
            return candidate
    return None


REAL_IODD_DIR = _find_iodd_dir()


def real_iodds():
    """Parameters for the real device descriptions, skipped when they are not at hand."""
    names = ["Balluff-BCS_R08RRE-PIM80C-20150206-IODD1.1.xml", "Balluff-BNI_IOL-727-S51-P012-20220211-IODD1.1.xml",
             "ifm-0002DD-20230324-IODD1.1.xml"]
    marks = [] if REAL_IODD_DIR is not None else [pytest.mark.skip(reason="real IODD files not available")]
    return [pytest.param(str(REAL_IODD_DIR / n) if REAL_IODD_DIR else n, id=n.split("-")[1], marks=marks)
            for n in names]


@pytest.fixture(autouse=True)
def sim_device_world(simulator_world, monkeypatch):
    """The module's own simulated master driver (other simulator tests put a stand-in there)."""
    monkeypatch.setattr(M, "SimMasterDriver", REAL_MASTER)


@pytest.fixture
def sim_base():
    """A simulation base driver without an initial master."""
    drv = M.SimBaseDriver(options={"initMaster": ""})
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def new_master(sim_base):
    """Builds simulated masters of `sim_base`, connected (every port OPERATE) without event checking
    unless told otherwise; every master left connected is disconnected with force afterwards."""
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


def described(ioddFile=DEMO_IODD, **facts):
    """A caller object whose description facts are replaced: properties of the caller class become
    class attributes of a subclass, other facts instance attributes set before any device is made."""
    props = {k: v for k, v in facts.items() if isinstance(getattr(Varnix, k, None), property)}
    obj = type("DescribedVarnix", (Varnix,), props)(ioddFile)
    for name, value in facts.items():
        if name not in props:
            setattr(obj, name, value)
    return obj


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
