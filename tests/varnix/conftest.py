"""Fixtures of the caller stand-in tests: the demo description, the real IODD files, scripted peers."""
import pathlib

import pytest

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
