"""Harness: the vi-Vod receive dispatcher. A wait for one master's reply meets datagrams from the input
(each from that master or another one, registered or not): events, process data, replies, fillers and
anything else. The wait ends with a result, with the socket's time-out once the datagrams run out, or
with one of the system's exceptions; a datagram never breaks it otherwise."""
import os
import socket
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# pyfuzz and the family's fake masters; quorvel comes from PYTHONPATH
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "tests")]

import pyfuzz  # noqa: E402
from quorvel.base import Tessaly  # noqa: E402

_state = {}
OTHER = "127.0.0.250"  # a sender no driver knows


class ScriptedSocket:
    """Stands in for the driver's UDP socket: hands out the input's datagrams, then times out."""

    def __init__(self):
        self.datagrams = []
        self.timeout = None

    def recvfrom(self, size):
        if not self.datagrams:
            if self.timeout == 0.0:
                raise BlockingIOError(11, "Resource temporarily unavailable")
            raise socket.timeout("timed out")
        data, sender = self.datagrams.pop(0)
        return data[:size], (sender, 5010)

    def recvmsg(self, size, ancsize=0):
        data, sender = self.recvfrom(size)
        return data, [], 0, sender  # no receive stamp: the driver ages such a sample from its sorting

    def sendto(self, data, to):
        return len(data)

    def gettimeout(self):
        return self.timeout

    def settimeout(self, value):
        self.timeout = value


def setup():
    from peers.vivod import ViVodNetwork
    from quorvel.base import _Corvane
    from quorvel.varnix import DEMO_IODD, Varnix

    caller = Varnix(DEMO_IODD, logLevel=0).register()
    net = ViVodNetwork()
    peers = [net.master(2), net.master(3)]
    drv = _Corvane.ViVodIpBaseDriver(options={"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"},
                                              "timeout": 0.05, "discoverRetries": 1})
    for p in peers:
        drv.getMaster(p.address)
    # The masters stay registered; their sockets and the driver's go, so that a long run does not share
    # the family's fixed port with tests running beside it.
    net.close()
    drv._udp.close()
    _state.update(caller=caller, drv=drv, senders=[p.address for p in peers] + [OTHER], sock=ScriptedSocket())
    drv._udp = _state["sock"]


def one_input(data):
    """Byte 0: what the wait is for; byte 1: the way in (bit 0 stream read, bit 1 whole request, bit 2
    discovery); then datagrams as [sender][length][bytes]."""
    drv, sock, senders = _state["drv"], _state["sock"], _state["senders"]
    head = data[:2].ljust(2, b"\0")
    stopRet = (0x30, 0x04, 0x01, 0x21, 0x08)[head[0] % 5]
    rwIsdu = (0x40, 0, _state["caller"]) if stopRet == 0x04 else None
    sock.datagrams, at = [], 2
    while at < len(data) and len(sock.datagrams) < 32:
        sender = senders[data[at] % len(senders)]
        n = data[at + 1] if at + 1 < len(data) else 0
        sock.datagrams.append((data[at + 2:at + 2 + n], sender))
        at += 2 + n
    drv._readBuffer.clear()
    try:
        if head[1] & 2:  # a whole request: what waits is drained first, then the reply awaited
            drv._sendRcvNoLock(senders[0], b"\x21\x02", None, stopRet, rwIsdu, retries=1)
        elif head[1] & 4:  # what arrives while a discovery listens
            for frame, sender in sock.datagrams:
                drv._processDiscoverRet(frame, sender)
        else:
            drv._rcv(senders[0], None, stopRet, rwIsdu, bool(head[1] & 1), retries=1)
    except socket.timeout:
        pass


if __name__ == "__main__":
    sys.exit(pyfuzz.main(one_input, (Tessaly.VarnixException,), setup))
