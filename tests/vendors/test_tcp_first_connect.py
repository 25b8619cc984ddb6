"""The first connect of the TCP families' constructors (Turck, IQ2-IP): a master whose connect fails
leaves no socket behind, since the caller never gets the driver that holds it."""
import gc
import warnings

import pytest

import iq2_world
from quorvel.base import _CorvaneBase as fw


def unclosed_sockets(make):
    """Runs make() (which must fail) and returns the warnings of sockets closed only by the collector."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ResourceWarning)
        with pytest.raises(Exception) as info:
            make()
        del info
        gc.collect()
    return [str(w.message) for w in caught if issubclass(w.category, ResourceWarning)]


@pytest.mark.parametrize("stay", [False, True], ids=["probe", "connect"])
def test_a_turck_master_whose_first_connect_fails_leaves_no_socket_open(turck_base, turck_peer, stay):
    """Kept after the failure, the socket stayed open in a driver that no caller had to disconnect it."""
    turck_peer.handler = lambda request: None  # answers nothing
    opts = {"general": {"eventCheckPeriod": 0, "tcpTimeout": 0.2, "receiveRetries": 1, "sendRetries": 1}}
    assert unclosed_sockets(lambda: turck_base.getMaster(turck_peer.address, opts, connect=stay)) == []
    assert not fw.IoddBaseDriver.commonDrivers.checkActiveMasterDriver(turck_peer.address)


@pytest.mark.parametrize("stay", [False, True], ids=["probe", "connect"])
def test_an_iq2_master_whose_first_connect_fails_leaves_no_socket_open(caller, iq2_ip_base, iq2_peer, stay):
    iq2_peer.handler = lambda request: None  # answers nothing
    options = {"general": dict(iq2_world.QUIET["general"], tcpTimeout=0.2, receiveRetries=1)}
    assert unclosed_sockets(lambda: iq2_ip_base.getMaster(iq2_peer.address, options, connect=stay)) == []
