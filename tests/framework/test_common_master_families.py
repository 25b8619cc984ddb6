"""The port activation sequence as a master family's connect runs it."""
import pytest
from peers.iq2 import Device as Iq2Device
from peers.iq2 import Iq2Model
from peers.tcp import at_fixed_port
from quorvel.base import _Corvane as corvane

LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}


@pytest.fixture
def iq2(caller):
    """An IQ2-IP base driver and a fake IQ2 master on the loopback interface."""
    peer = at_fixed_port(Iq2Model(device=Iq2Device()).handle, 10001)
    base = corvane.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)})
    yield base, peer
    if base.isValid():
        base.close()
    peer.close()


def test_a_connect_without_port_activation_on_a_master_whose_port_modes_are_unread(iq2):
    """IQ2 learns its port count before it reads any port mode: a connect with "activatePorts" off found
    None there and failed with the AttributeError of None.activated()."""
    base, peer = iq2
    m = base.getMaster(peer.address, {"general": {"activatePorts": "off", "eventCheckPeriod": 0}}, connect=True)
    try:
        assert m.connected() and m._portModes == [None]
    finally:
        m.disconnect(None, True)
