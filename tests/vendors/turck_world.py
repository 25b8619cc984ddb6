"""Fixtures of the Turck family's tests: the caller, statistics, an open Turck base driver and a fake
Turck master on TCP port 58554 of a loopback address.

Import them with `from turck_world import *`.
"""
import pytest

from peers.tcp import at_fixed_port
from peers.turck import TCP_PORT, Device, TurckModel
from quorvel.base import Tessaly
from quorvel.base import _Corvane as vendors
from quorvel.base import _CorvaneBase as fw

__all__ = ["B", "Base", "Master", "MD", "Device", "TurckModel", "turck_world", "turck_base", "model",
           "turck_peer", "make_master", "master", "LOOPBACK"]

B = fw.IoddBaseDriver
MD = fw.IoddMasterDriver
Base = vendors.TurckIpBaseDriver
Master = vendors.TurckIpMasterDriver
LOOPBACK = {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}}


def _drop_family():
    registry = B.commonDrivers
    for address in list(registry.getMasterAddresses()):
        if isinstance(registry.getMasterDriver(address), Master):
            registry.removeMasterDriver(address, force=True)
    if registry.checkBaseDriverActive(Base):
        registry.removeBaseDriver(Base, force=True)


@pytest.fixture
def turck_world(caller, recording_logger, monkeypatch):
    """The caller with a recording logger (its lines are returned) and statistics for the family."""
    monkeypatch.setattr(B, "globalStat", Tessaly.Statistics([Base]))
    caller._logger = recording_logger
    yield recording_logger.lines
    _drop_family()


@pytest.fixture
def turck_base(turck_world):
    drv = Base(None, dict(LOOPBACK))
    yield drv
    drv.close()


@pytest.fixture
def model():
    return TurckModel()


@pytest.fixture
def turck_peer(model):
    peer = at_fixed_port(model.handle, TCP_PORT)
    yield peer
    peer.close()


@pytest.fixture
def make_master(turck_base, turck_peer):
    """Connected masters at the peer, without event checking unless the options say so; each is
    disconnected after the test when it is still connected."""
    made = []

    def make(options=None, connect=True, peer=None):
        opts = {"general": {"eventCheckPeriod": 0, "tcpTimeout": 1.0, **(options or {})}}
        master = turck_base.getMaster((peer or turck_peer).address, opts, connect=connect)
        made.append(master)
        return master

    yield make
    for master in made:
        if master.connected() or master._connected:
            master.disconnect(None, True, True)


@pytest.fixture
def master(make_master):
    return make_master()
