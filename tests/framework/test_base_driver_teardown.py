"""Closing a family whose master lost its link under a failed reconnect: the registry keeps nothing of it."""
import pytest
from quorvel.base import Tessaly
from usb_family import NO_EVENTS, bench, old_name_does_not_reopen  # noqa: F401


def test_closing_the_family_of_a_master_whose_port_would_not_reopen_frees_its_address(bench, monkeypatch):  # noqa: F811
    """A reconnect whose port would not reopen leaves the master registered as connected while it reports
    no link: closing its family left its connected entries behind, and the address could never be
    connected again ("Active master already registered")."""
    peer = bench.plug(serial_number="A1")
    master = bench.base.connect(peer.device, dict(NO_EVENTS))
    peer.unplug()
    old_name_does_not_reopen(master, peer, monkeypatch)
    with pytest.raises(Tessaly.DriverException, match=r"^Failed to reconnect: USB Master, serial A1$"):
        master.reconnect()
    assert bench.registry.checkActiveMasterDriver(peer.device) and not master.connected()
    bench.base.close()
    assert not bench.registry.checkActiveMasterDriver(peer.device)
    assert bench.registry.getActiveMasterAddresses() == [] and bench.registry.getPortDrivers(None) == []
    assert bench.registry.getMasterAddresses() == []
