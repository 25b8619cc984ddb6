"""Fixtures for the RIR-IP tests: the fake masters' network and an open base driver with a short
receive time-out, on the loopback interface."""
import types

import pytest

from peers.rir_ip import LOOPBACK_NET, RirIpNetwork
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

TIMEOUT = 0.15
OFF = {"RIR-IP": {"activatePorts": "off"}}  # master options: leave the ports as they are


@pytest.fixture
def app(monkeypatch, recording_logger):
    """The caller object the drivers log through; its logger keeps the lines."""
    obj = types.SimpleNamespace(_logger=recording_logger, _getIndexVar=lambda index: {"name": f"var{index}"})
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", obj)
    return recording_logger.lines


@pytest.fixture
def net():
    n = RirIpNetwork()
    yield n
    n.close()


@pytest.fixture
def base(app):
    drv = corvane.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": TIMEOUT})
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def peer(net):
    return net.add(5)


@pytest.fixture
def master(base, peer):
    """The peer's master, connected, its ports left as they are."""
    m = base.getMaster(peer.host, OFF, connect=True)
    yield m
    if m.connected():
        m.disconnect(None, True)


def known(base, *peers):
    """Masters of the base driver for the peers (probed, registered, not connected)."""
    return [corvane.RirIpMasterDriver(base, p.host) for p in peers]


def logged(lines, head, text=""):
    return [line for line in lines if head in line and text in line]
