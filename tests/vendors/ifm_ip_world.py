"""Fixtures of the ifm IP tests: the fake master on 127.0.0.x:80, a base driver whose push listener
takes a free loopback port, and the drivers' logger recording its lines."""
import types

import psutil
import pytest
from peers.ifm_ip import IfmIpMaster
from peers.ifm_model import IfmModel
from peers.tcp import free_port

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane


@pytest.fixture
def log(monkeypatch, recording_logger):
    """The drivers' logger (CommonDriverManager.iodd._logger) keeps its lines; returns the lines."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    return recording_logger.lines


def logged(lines, level, text):
    """The lines of `level` ("DEBUG", "WARNING", ...) that hold `text`."""
    return [line for line in lines if f"{level}" in line and text in line]


def listening(netAddr):
    """Whether a socket of this process listens on netAddr: a push listener's thread makes its socket
    listen once it runs, a push before that is refused."""
    return any(c.status == psutil.CONN_LISTEN and tuple(c.laddr) == tuple(netAddr)
               for c in psutil.Process().net_connections(kind="tcp"))


@pytest.fixture
def masters():
    """Makes fake ifm IP masters (model, fault) that are closed after the test."""
    made = []

    def make(model=None, **kwargs):
        made.append(IfmIpMaster(model if model is not None else IfmModel(), **kwargs))
        return made[-1]

    yield make
    for m in made:
        m.close()


@pytest.fixture
def peer(masters):
    return masters()


@pytest.fixture
def base(log):
    """An ifm IP base driver with its push listener on a free port of 127.0.0.1."""
    drv = corvane.IfmIpBaseDriver(options={"eventListenerPort": free_port(), "timeout": 2.0})
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def master(base, peer):
    """The peer's master, connected through the test's base driver; disconnected afterwards."""
    m = base.getMaster(peer.address, connect=True)
    yield m
    if m.connected():
        m.disconnect(None, True)
