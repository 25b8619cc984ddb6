"""A RIR master on a scripted in-memory transport: the transport half that the RIR-IP and RIR-USB
masters supply (`_processRIR`, `_processTMGmsg`, `_sendTMGdata`, `_recvRIR`, `_setDataStorageChunk`, the
stream buffer), answering from a script of replies.

A reply is a telegram (bytes), a callable taking the request and giving one, or an exception to raise.
Helpers build confirmations and their faults: refused (another code), truncated, garbled.
"""
import collections
import queue

from stat_doubles import PortStat

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver
# int.to_bytes's refusals of a value its field cannot hold, as patterns of the whole text.
TOO_BIG = "^int too big to convert$"
NEGATIVE = "^can't convert negative int to unsigned$"
Mode = M.Mode
DioMode = M.DioMode


def frame(code, port, data=b""):
    """A telegram: length, 02, code, port, data."""
    return (len(data) + 5).to_bytes(2, "little") + bytes([2, code, port]) + bytes(data)


def truncated(telegram, keep=None):
    """The telegram cut short (declared length unchanged)."""
    return telegram[: len(telegram) - 1 if keep is None else keep]


class Script:
    """Replies in order; records every request and how it was made."""

    def __init__(self):
        self.replies = collections.deque()
        self.requests = []  # (name, bytes, keyword arguments)

    def add(self, *replies):
        self.replies.extend(replies)

    def next(self, request):
        if not self.replies:
            raise TimeoutError("scripted master: no reply left")
        reply = self.replies.popleft()
        if isinstance(reply, BaseException):
            raise reply
        return reply(request) if callable(reply) else reply

    def sent(self, name=None):
        return [r for n, r, _ in self.requests if name is None or n == name]


class ScriptedTransport:
    """The transport operations, checking confirmations as the RIR transports do. `splitsPort` False
    behaves like the USB link, which splits the port off only when asked."""

    splitsPort = True

    @staticmethod
    def driverName():
        return "RIR-Test"

    def _processTMGmsg(self, ret, confCode, retPort=None):
        if len(ret) < 5 or ret[2] != 2 or len(ret) < int.from_bytes(ret[:2], "little"):
            raise Tessaly.DriverException("scripted transport: malformed telegram " + ret.hex())
        codes = (confCode,) if isinstance(confCode, int) else tuple(confCode)
        if ret[3] not in codes:
            return None, ret[3:], None
        if retPort or self.splitsPort:
            return ret[5:], ret[3], ret[4]
        return ret[4:], ret[3], None

    def _processRIR(self, data, stat, confCode=None, wait=0.001, raiseErr=True, errStr=None, iodd=None, retPort=None,
                    noLock=False):
        data = bytes.fromhex(data) if isinstance(data, str) else data
        self.script.requests.append(("processRIR", data, dict(stat=stat, confCode=confCode, raiseErr=raiseErr,
                                                              errStr=errStr, iodd=iodd, retPort=retPort,
                                                              noLock=noLock)))
        answer = self.script.next(data)
        ret = self._processTMGmsg(answer, data[3] if confCode is None else confCode, retPort)
        if ret[0] is None and raiseErr:
            raise Tessaly.DriverException(errStr or "scripted transport: refused " + ret[1].hex())
        return ret

    def _sendTMGdata(self, data, wait=0):
        self.script.requests.append(("send", bytes(data), dict(wait=wait)))

    def _recvRIR(self, stat, readStream=False):
        self.script.requests.append(("recv", b"", dict(stat=stat, readStream=readStream)))
        return self.script.next(None)

    def _setDataStorageChunk(self, port, cnt, data, stat, iodd=None):
        telegram = corvane.RirMasterDriver._genDataStorageChunk(port, cnt, data)
        self.script.requests.append(("chunk", telegram, dict(stat=stat, iodd=iodd)))
        return self.script.next(telegram)

    def clearStreamBuffer(self):
        self.streamBuffer = queue.Queue()

    def getStreamBuffer(self):
        return self.streamBuffer


def size(master, numPorts):
    """The caches as the port count leaves them for `numPorts` ports."""
    master.numPorts = numPorts
    master._portsActivated = [False] * numPorts
    master._portModes = [None] * numPorts
    master._dioModes = [None] * numPorts
    master._status = [0] * (2 * numPorts)
    master._inspLevels = [None] * numPorts
    return master


class ScriptedRir(ScriptedTransport, corvane.RirMasterDriver):
    """The transport-independent RIR master over the scripted transport (a USB-like master)."""

    def __init__(self, numPorts=4, options=None, address="127.0.0.7"):
        corvane.RirMasterDriver.__init__(self, None, address, options, False, 0)
        self.script = Script()
        self.streamBuffer = queue.Queue()
        size(self, numPorts)


class ScriptedRirUsb(ScriptedRir):
    splitsPort = False


class ScriptedRirIp(ScriptedTransport, corvane.RirIpMasterDriver):
    """The same over an RIR-IP master's class (what tells the streaming limits and stop code apart)."""

    def __init__(self, numPorts=4, options=None, address="127.0.0.8"):
        corvane.RirMasterDriver.__init__(self, None, address, options, False, 0)
        self.script = Script()
        self.streamBuffer = queue.Queue()
        size(self, numPorts)


def recorded_stats(monkeypatch):
    """Statistics views by (master, port), recorded without the process-wide statistics."""
    views = {}

    def getStat(self, port):
        return views.setdefault((id(self), port), PortStat(port))

    monkeypatch.setattr(corvane.RirMasterDriver, "_getStat", getStat)
    return views


def logged(lines, head, text=""):
    return [line for line in lines if head in line and text in line]
