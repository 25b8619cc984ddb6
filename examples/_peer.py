"""Fake masters for the vendor examples, started in the example's own process in place of hardware.

They are the fake masters of the test suite (`tests/peers/`): loopback sockets on 127.0.0.0/8 and
pseudo-terminals standing in for USB serial ports. Importing this module puts the suite's `tests` folder
on the import path, so an example can import `peers.<family>`. The helpers here start the parts that
several families share, each one stopped when the example's `contextlib.ExitStack` closes.
"""
import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent / "tests"
if str(TESTS) not in sys.path:
    sys.path.insert(0, str(TESTS))

import pytest  # noqa: E402 (the fakes are the test suite's)

from peers.tcp import at_fixed_port  # noqa: E402 (needs the path above)
from peers.udp import LoopbackNetwork  # noqa: E402

# The host interface the IP families discover on: their broadcasts go to 127.0.0.255, where the fakes'
# relay receives them (driver option "interfaces").
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}


def patcher(stack):
    """Replaces attributes and entries (`setattr`, `setitem`) until `stack` closes: how a fake takes the
    place of a platform part (the serial port lister, the Bluetooth LE stack of `peers.fake_bleak`)."""
    patches = pytest.MonkeyPatch()
    stack.callback(patches.undo)
    return patches


def plug_usb(stack, *listed):
    """Shows fake USB masters to the serial port lister (`serial.tools.list_ports.comports`, which the
    USB families ask at discovery) until `stack` closes. `listed`: port listing entries
    (`peers.pty.port_info`, or a peer's own listing)."""
    import serial.tools.list_ports

    patcher(stack).setattr(serial.tools.list_ports, "comports", lambda *args, **kwargs: list(listed))


def udp_network(stack, port=None, reuse_port=False):
    """A loopback network of fake UDP masters and its broadcast relay, closed with `stack`. `port`: the
    family's discovery port; `reuse_port`: the family's driver binds that port itself."""
    net = LoopbackNetwork(port, reuse_port)
    stack.callback(net.close)
    return net


def tcp_master(stack, handler, port):
    """A fake TCP master at the family's fixed `port`, on the first loopback address where it is free."""
    peer = at_fixed_port(handler, port)
    stack.callback(peer.close)
    return peer


def closing(stack, peer):
    """`peer`, closed with `stack`."""
    stack.callback(peer.close)
    return peer
