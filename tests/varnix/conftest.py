"""Fixtures of the caller stand-in tests: the demo description, the real IODD files, scripted peers."""
import pathlib

import pytest

from quorvel.base import Tessaly
from quorvel.varnix import DEMO_IODD, Varnix
from varnix_fakes import FakeDevice, FakeMaster


def _find_iodd_dir():
    """shared/data/iodd beside the repository (or beside one of its parent folders)."""
    for parent in pathlib.Path(__file__).resolve().parents[2].parents:
        candidate = parent / "shared" / "data" / "iodd"
        if candidate.is_dir():
            return candidate
    return None


IODD_DIR = _find_iodd_dir()


@pytest.fixture
def iodd_dir():
    """The folder of real IODD files; tests that need it skip when it is absent."""
    if IODD_DIR is None:
        pytest.skip("real IODD files not available")
    return IODD_DIR


@pytest.fixture
def demo():
    """The demo sensor's caller object, not registered."""
    return Varnix(DEMO_IODD)


@pytest.fixture
def iodd_file(tmp_path):
    """Writes an IODD text into a file and returns its path."""

    def write(text, name="device.xml"):
        path = tmp_path / name
        path.write_text(text, encoding="utf-8")
        return str(path)

    return write


@pytest.fixture
def attached(demo):
    """The demo caller object with a scripted device driver and master."""
    demo._dev, demo._master = FakeDevice(), FakeMaster()
    return demo



def pytest_configure(config):
    config.addinivalue_line("markers", "needs(*names): classes of quorvel.base the test needs (Tessaly.X or _CorvaneBase.X)")


def _missing(names):
    """The dotted names (module, class, attribute...) that quorvel.base does not have yet."""
    from quorvel.base import _CorvaneBase, _Mirelo

    mods = {"Tessaly": Tessaly, "_CorvaneBase": _CorvaneBase, "_Mirelo": _Mirelo}
    out = []
    for name in names:
        first, *rest = name.split(".")
        obj = mods[first]
        for attr in rest:
            obj = getattr(obj, attr, None)
        if obj is None:
            out.append(name)
    return out


def pytest_collection_modifyitems(config, items):
    """Tests of the stand-in that need classes still being built elsewhere skip, naming what is missing."""
    for item in items:
        names = [n for mark in item.iter_markers("needs") for n in mark.args]
        missing = _missing(names)
        if missing:
            item.add_marker(pytest.mark.skip(reason="not built yet: " + ", ".join(missing)))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A needed framework operation that exists but still raises NotImplementedYet skips the test too."""
    outcome = yield
    report = outcome.get_result()
    if (call.when == "call" and call.excinfo is not None and item.get_closest_marker("needs")
            and call.excinfo.errisinstance(Tessaly.NotImplementedYet)):
        report.outcome = "skipped"
        report.longrepr = (str(item.path), item.location[1], "not built yet: " + str(call.excinfo.value))
