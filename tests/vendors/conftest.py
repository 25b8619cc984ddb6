"""Fixtures that several vendor test files share, named after their family (a generic name such as
`master` means another thing in each family). The plain helpers stay in the family's module
(turck_world, iq2_world, rir_ip_world, rir_scripted, rir_usb_bench), imported by name."""
import types

import pytest

import iq2_world
import rir_ip_world
import rir_scripted
import turck_world as turck
from peers.iq2 import Device as Iq2Device
from peers.iq2 import Iq2Model
from peers.rir_ip import LOOPBACK_NET, RirIpNetwork
from peers.tcp import at_fixed_port
from peers.tcp import tcp_peer  # noqa: F401 - the fake TCP masters a test makes, shared here
from peers.turck import TCP_PORT, TurckModel
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from rir_usb_bench import Bench

# ------------------------------------------------------------------ RIR (scripted transports, RIR-IP, RIR-USB)


@pytest.fixture
def rir_log(monkeypatch, recording_logger):
    """The drivers' logger records its lines (returned); the application object answers what the
    drivers ask."""
    app = types.SimpleNamespace(_logger=recording_logger, _getIndexVar=lambda index: {"name": f"var{index}"})
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", app)
    return recording_logger.lines


@pytest.fixture
def rir_stats(monkeypatch):
    """Statistics views by (master, port), recorded without the process-wide statistics."""
    return rir_scripted.recorded_stats(monkeypatch)


@pytest.fixture
def rir(rir_stats, rir_log):
    return rir_scripted.ScriptedRir()


@pytest.fixture
def rir_usb(rir_stats, rir_log):
    return rir_scripted.ScriptedRirUsb()


@pytest.fixture
def rir_ip(rir_stats, rir_log):
    return rir_scripted.ScriptedRirIp()


@pytest.fixture
def rir_ip_net():
    """The fake RIR-IP masters' network."""
    n = RirIpNetwork()
    yield n
    n.close()


@pytest.fixture
def rir_ip_base(rir_log):
    """An open RIR-IP base driver on the loopback interface with a short receive time-out."""
    drv = corvane.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": rir_ip_world.TIMEOUT})
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def rir_ip_peer(rir_ip_net):
    return rir_ip_net.add(5)


@pytest.fixture
def rir_ip_master(rir_ip_base, rir_ip_peer):
    """The peer's master, connected, its ports left as they are."""
    m = rir_ip_base.getMaster(rir_ip_peer.host, rir_ip_world.OFF, connect=True)
    yield m
    if m.connected():
        m.disconnect(None, True)


@pytest.fixture
def rir_usb_bench(monkeypatch, caller):
    """Fake RIR-USB masters behind pseudo-terminals, listed as USB ports, with a fresh registry."""
    b = Bench(monkeypatch)
    yield b
    b.close()


# ------------------------------------------------------------------ Turck


@pytest.fixture
def turck_world(caller, recording_logger, monkeypatch):
    """The caller with a recording logger (its lines are returned) and statistics for the family."""
    monkeypatch.setattr(turck.B, "globalStat", Tessaly.Statistics([turck.Base]))
    caller._logger = recording_logger
    yield recording_logger.lines
    turck.drop_family()


@pytest.fixture
def turck_base(turck_world):
    drv = turck.Base(None, dict(turck.LOOPBACK))
    yield drv
    drv.close()


@pytest.fixture
def turck_model():
    return TurckModel()


@pytest.fixture
def turck_peer(turck_model):
    peer = at_fixed_port(turck_model.handle, TCP_PORT)
    yield peer
    peer.close()


@pytest.fixture
def turck_make_master(turck_base, turck_peer):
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
def turck_master(turck_make_master):
    return turck_make_master()


# ------------------------------------------------------------------ IQ2


@pytest.fixture
def iq2_model():
    return Iq2Model(device=Iq2Device())


@pytest.fixture
def iq2_ip_base(caller):
    base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(iq2_world.LOOPBACK_NET)})
    yield base
    if base.isValid():
        base.close()


@pytest.fixture
def iq2_peer(iq2_model):
    tcp = at_fixed_port(iq2_model.handle, 10001)
    yield tcp
    tcp.close()


@pytest.fixture
def iq2_master(caller, iq2_ip_base, iq2_peer, iq2_model):
    """A connected IQ2-IP master on the fake; the model's request log starts empty."""
    m = iq2_ip_base.getMaster(iq2_peer.address, iq2_world.QUIET, connect=True)
    iq2_model.requests.clear()
    yield m
    if m.connected():
        m.disconnect(None, True)


@pytest.fixture
def iq2_log(caller, recording_logger):
    """What the drivers log, at every level: a function giving the lines without their time stamps."""
    caller._logger = recording_logger
    return lambda: [line.split("] ", 1)[-1] for line in recording_logger.lines]
