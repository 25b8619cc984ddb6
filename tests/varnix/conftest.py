"""Fixtures of the caller stand-in tests: the demo description, the real IODD files, scripted peers."""
import pathlib

import pytest

from quorvel.base import Tessaly
from quorvel.varnix import DEMO_IODD, Varnix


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


class FakeDevice:
    """A device driver whose ISDU answers are scripted by (index, sub-index); records every write."""

    def __init__(self, port=2, vendorId=65000, deviceId=54017):
        self.port, self.vendorId, self.deviceId = port, vendorId, deviceId
        self.answers = {}
        self.writes = []
        self.writeResult = 0
        self.isConnected = True

    def read(self, index, subIdx=0):
        answer = self.answers[(index, subIdx)]
        if isinstance(answer, Exception):
            raise answer
        return answer

    def write(self, index, subIdx, data):
        self.writes.append((index, subIdx, bytes(data)))
        if isinstance(self.writeResult, Exception):
            raise self.writeResult
        return self.writeResult

    def connected(self):
        return self.isConnected


class FakeMaster:
    """A master driver that answers the state queries the caller object forwards, and records them."""

    def __init__(self, address="10.0.0.5"):
        self.address = address
        self.calls = []
        self.answers = {}

    def _answer(self, name, *args):
        self.calls.append((name,) + args)
        return self.answers[name]

    def hasIolink(self, port):
        return self._answer("hasIolink", port)

    def hasConnectionError(self):
        return self._answer("hasConnectionError")

    def getLostDeviceInfo(self, port):
        return self._answer("getLostDeviceInfo", port)

    def checkWrongDevice(self, port, vid, did):
        return self._answer("checkWrongDevice", port, vid, did)

    def _parseEvent(self, drvev, dioEvent, iodd):
        self.calls.append(("_parseEvent", drvev, dioEvent, iodd))
        return ("name", drvev[0], "WARNING", "APPEARED", "DEVICE", drvev[4], "12:00:00.000"), "descr"


@pytest.fixture
def attached(demo):
    """The demo caller object with a scripted device driver and master."""
    demo._dev, demo._master = FakeDevice(), FakeMaster()
    return demo


def error_class(name):
    return getattr(Tessaly, name)

