"""Helpers of the simulated device tests: caller objects with chosen description facts and the real
device descriptions (the fixtures `sim_base`, `new_master`, `new_device` and `many_parameters` are in
conftest.py)."""
import pathlib

import pytest

from quorvel.base import _CorvaneBase as F
from quorvel.varnix import DEMO_IODD, Varnix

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


def described(ioddFile=DEMO_IODD, **facts):
    """A caller object whose description facts are replaced: properties of the caller class become
    class attributes of a subclass, other facts instance attributes set before any device is made."""
    props = {k: v for k, v in facts.items() if isinstance(getattr(Varnix, k, None), property)}
    obj = type("DescribedVarnix", (Varnix,), props)(ioddFile)
    for name, value in facts.items():
        if name not in props:
            setattr(obj, name, value)
    return obj
