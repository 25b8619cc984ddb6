"""What the IQ2 tests share: the fake master model, an IQ2-IP base driver on loopback and a master
connected to the model over TCP (no port activation, no event timer), with the caller's logger."""
import pytest

from peers.iq2 import Device, Iq2Model
from peers.tcp import at_fixed_port
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
QUIET = {"general": {"activatePorts": "off", "eventCheckPeriod": 0}}


@pytest.fixture
def model():
    return Iq2Model(device=Device())


@pytest.fixture
def ip_base(caller):
    base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
    yield base
    if base.isValid():
        base.close()


@pytest.fixture
def peer(model):
    tcp = at_fixed_port(model.handle, 10001)
    yield tcp
    tcp.close()


@pytest.fixture
def master(caller, ip_base, peer, model):
    """A connected IQ2-IP master on the fake; the model's request log starts empty."""
    m = ip_base.getMaster(peer.address, QUIET, connect=True)
    model.requests.clear()
    yield m
    if m.connected():
        m.disconnect(None, True)


@pytest.fixture
def log(caller, recording_logger):
    """What the drivers log, at every level: a function giving the lines without their time stamps."""
    caller._logger = recording_logger
    return lambda: [line.split("] ", 1)[-1] for line in recording_logger.lines]


def wire(model, command=None):
    """The data of the requests the model received (all, or of one command)."""
    return [data for _, cmd, data in model.requests if command is None or cmd == command]


def commands(model):
    return [cmd for _, cmd, _ in model.requests]
