"""A TCP master family for the tests of the TCP transport, composed like the vendor families
(`TcpMasterDriver` first, then the protocol class), speaking a tiny text protocol with the loopback fake
master of `peers.tcp`:

    b"INFO"   -> the master information as JSON
    b"PORTS"  -> the number of ports as text
    b"EVENT"  -> b"none" (no event waiting)
    anything else is echoed back with b"re:" in front

Its fixtures (tcp_world, loop_base, loop_peer, make_master) are in this folder's conftest.py.
"""
import json

from quorvel.base import _CorvaneBase as fw

B = fw.IoddBaseDriver
INFO = {"Vendor Name": "Loop", "Product Name": "Loop master", "Product Code": "LM-1", "Serial Number": "7"}


def protocol(info=INFO, ports=4):
    """The peer side of the text protocol."""

    def answer(request):
        if request == b"INFO":
            return json.dumps(info).encode()
        if request == b"PORTS":
            return str(ports).encode()
        if request == b"EVENT":
            return b"none"
        return b"re:" + request

    return answer


class LoopTcpBase(B, fw.IpCommDriver):
    """The family's base driver: the registry entry, the shared lock and the connection-error flags."""

    def __init__(self, options=None):
        B.__init__(self, None, options)
        fw.IpCommDriver.__init__(self)
        self._hasConnErr = {}
        self._active = True
        B.commonDrivers.addBaseDriver(self)

    @staticmethod
    def driverName():
        return "Loop-TCP"

    @staticmethod
    def getMasterDriverType():
        return LoopTcpMaster


class LoopTcpMaster(fw.TcpMasterDriver, fw.CommonMasterDriver):
    """A master of the family: its information, port count and events come over the TCP exchange."""

    def __init__(self, baseDrv, address, port, options=None, connect=False):
        fw.TcpMasterDriver.__init__(self, baseDrv, address, port, options, connect)
        self.calls = []
        B.commonDrivers.addMasterDriver(self.address, self)

    @staticmethod
    def driverName():
        return "Loop-TCP"

    @staticmethod
    def getBaseDriverType():
        return LoopTcpBase

    @classmethod
    def getMinEventCheckPeriod(cls):
        return 0.1

    @classmethod
    def getDefaultEventCheckPeriod(cls):
        return 0.5

    def getMasterInfo(self):
        self.calls.append("getMasterInfo")
        self._masterInfo = json.loads(self._tcpWriteRead(b"INFO"))
        return self._masterInfo

    def _getNumPorts(self, options):
        self.calls.append("_getNumPorts")
        self.numPorts = int(self._tcpWriteRead(b"PORTS"))

    def _activatePorts(self, ports=None, options=None, noLock=False):
        self.calls.append(("_activatePorts", ports, options))

    def readEvent(self, port=None, timeout=0, noLock=False):
        reply = self._tcpWriteRead(b"EVENT", noLock=noLock)
        assert reply == b"none", reply
        return None, None, False

    def getStatusEventAvailable(self, port=None, noLock=False):
        return [False] * self.numPorts

