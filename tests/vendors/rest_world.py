"""Fixtures of the REST family's tests: the fake master (checked against the published API when it is
on this machine), a REST base driver and a connected master on it."""
import pytest
from peers.rest import Device, Port, RestMaster

from quorvel.base import _Corvane as V

# Direct parameter page 1 of the fake device: ISDU supported, revision 1.1, 2 bytes in, 1 byte out,
# vendor 310, device 1234, master cycle time 2.3 ms.
PAGE1 = bytes([0x00, 0x17, 0x0A, 0x01, 0x11, 0x81, 0x80, 0x01, 0x36, 0x00, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x00])
NO_EVENTS = {"general": {"eventCheckPeriod": 0}}


def make_peer(**kwargs):
    peer = RestMaster(**kwargs)
    peer.ports[0] = Port("IOLINK_AUTOSTART", device=Device(parameters={(0, 0): PAGE1, (64, 0): b"\x01\x2c"}))
    peer.ports[1] = Port("DEACTIVATED")
    peer.ports[2] = Port("DIGITAL_INPUT", iq="DIGITAL_OUTPUT")
    peer.ports[3] = Port("IOLINK_MANUAL")
    peer.ports[3].config["validationAndBackup"] = "NO_DEVICE_CHECK"
    return peer


@pytest.fixture
def peer():
    """The fake master; a test that sends a request the published API does not define fails."""
    made = make_peer()
    yield made
    made.close()
    assert not made.undefined, f"requests the published API does not define: {made.undefined}"


@pytest.fixture
def base(caller):
    """The REST base driver, with the caller object registered as an application does first."""
    drv = V.RestIpBaseDriver()
    yield drv
    if drv.isValid():
        drv.close()


@pytest.fixture
def master(base, peer):
    """The peer's master, connected, without an event timer."""
    m = base.getMaster(peer.address, NO_EVENTS, connect=True)
    yield m
    if m.connected():
        m.disconnect(None, True)
