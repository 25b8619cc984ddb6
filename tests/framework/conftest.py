"""Fixtures shared by the framework tests: the loop TCP family of tcp_family.py and its fake master."""
import time

import pytest

import xdisplay
from peers.tcp import tcp_peer  # noqa: F401 (a fixture)
from quorvel.base import Tessaly
from tcp_family import B, LoopTcpBase, LoopTcpMaster, protocol


@pytest.fixture
def quick_sleeps(monkeypatch):
    """time.sleep keeps every pause asked for and lasts 10 ms at most: the library's fixed pauses are
    not what these tests measure, and the other threads still get their turn."""
    real = time.sleep
    asked = []

    def sleep(seconds):
        asked.append(seconds)
        real(min(seconds, 0.01))

    monkeypatch.setattr(time, "sleep", sleep)
    return asked


@pytest.fixture
def tcp_world(caller, recording_logger, monkeypatch):
    """The caller registered with a recording logger (its lines are returned) and statistics for the
    family; whatever of the family the test leaves registered is removed afterwards."""
    monkeypatch.setattr(B, "globalStat", Tessaly.Statistics([LoopTcpBase]))
    caller._logger = recording_logger
    yield recording_logger.lines
    registry = B.commonDrivers
    if registry.checkBaseDriverActive(LoopTcpBase):
        registry.removeBaseDriver(LoopTcpBase, force=True)


@pytest.fixture
def loop_base(tcp_world):
    drv = LoopTcpBase()
    yield drv
    drv.close()


@pytest.fixture
def loop_peer(tcp_peer):
    """A fake master speaking the family's protocol at 127.0.0.1."""
    return tcp_peer(protocol())


@pytest.fixture
def make_master(loop_base, loop_peer):
    """Masters of the family at the peer (or at `peer`), without event checking unless the options say
    so; each is disconnected with force after the test when it is still connected."""
    made = []

    def make(peer=None, options=None, **kwargs):
        peer = peer or loop_peer
        opts = {"eventCheckPeriod": 0, **(options or {})}
        master = LoopTcpMaster(loop_base, peer.address, peer.port, opts, **kwargs)
        made.append(master)
        return master

    yield make
    for master in made:
        if master.connected() or master._connected:
            master.disconnect(None, True)


@pytest.fixture
def virtual_display():
    """An Xvfb display for the test (its name, ":N")."""
    pytest.importorskip("tkinter")
    name, server = xdisplay.start()
    if name is None:
        pytest.skip(server)
    try:
        yield name
    finally:
        xdisplay.stop(server)
