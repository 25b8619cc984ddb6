"""ifm masters on an in-memory link: a recording link callable (the `sendRcvFnc` the codec gets) that
answers from the ifm master model or from scripted replies, and the link-independent ifm master driver
bound to it (what the USB and IP link classes add: `_commAddr`, `_sendRcv`, the callback URL)."""
import collections
import json
import types

import pytest

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from peers.ifm_model import IfmModel
from stat_doubles import PortStat


class Link:
    """The link contract: called as (address, request, stat, auth, noLock, timeout); records each call.
    Replies come from `script` (texts, bytes, callables of the request, exceptions) while it holds any,
    else from the model."""

    def __init__(self, model=None):
        self.model = model
        self.script = collections.deque()
        self.calls = []

    def __call__(self, address, request, stat, auth, noLock, timeout):
        self.calls.append(types.SimpleNamespace(address=address, request=request, stat=stat, auth=auth,
                                                noLock=noLock, timeout=timeout))
        if self.script:
            reply = self.script.popleft()
            if isinstance(reply, BaseException):
                raise reply
            return reply(request) if callable(reply) else reply
        if self.model is None:
            raise TimeoutError("scripted link: no reply left")
        return self.model.handle(request)

    def sent(self):
        """The requests as JSON objects, in order."""
        return [json.loads(c.request) for c in self.calls]


def reply(code=200, data=None, **extra):
    return json.dumps(dict(code=code, **({} if data is None else {"data": data}), **extra))


class ScriptedBase(corvane.IfmBaseDriver):
    """The ifm base-driver mixin with what a master asks of its base driver."""

    valid = True

    def isValid(self):
        return self.valid

    def getDriverInfo(self):
        return {"name": "ifm-Test", "version": "1", "build": None, "datum": None}


class ScriptedIfm(corvane.IfmMasterDriver):
    """The link-independent ifm master over a `Link`."""

    def __init__(self, model=None, numPorts=4, address="127.0.0.9", base=None):
        self.baseDrvLink = Link(model)
        corvane.IfmMasterDriver.__init__(self, base or ScriptedBase(), address, None, False, 0)
        self._commAddr = address
        self._netport = 8080
        self.numPorts = numPorts
        self._portModes = [None] * numPorts
        self._portsActivated = [False] * numPorts
        self._dioModes = [None] * numPorts
        self._inspLevels = [None] * numPorts
        self._status = [0] * numPorts
        self.commands = corvane.IfmMasterDriver.IfmMasterCommands(self)

    @staticmethod
    def driverName():
        return "ifm-Test"

    @property
    def link(self):
        return self.baseDrvLink

    def _sendRcv(self, address, data, stat, auth=None, noLock=False, timeout=0):
        return self.baseDrvLink(address, data, stat, auth, noLock, timeout)

    def _getSubscriptionCallback(self, callbackAddr):
        path = "/varnix" if callbackAddr is None else callbackAddr
        path = path if path.startswith("/") else "/" + path
        return "http://127.0.0.1:8080" + path

    def getMasterInfo(self, noLock=False):
        tree = self._getTree()
        self._masterInfo = corvane.IfmCommDriver._getMasterInfo(self._commAddr, tree, None, self._sendRcv,
                                                                self._getStat(-1), noLock)
        return self._masterInfo


@pytest.fixture
def stats(monkeypatch):
    views = {}

    def getStat(self, port):
        return views.setdefault((id(self), port), PortStat(port))

    monkeypatch.setattr(corvane.IfmMasterDriver, "_getStat", getStat)
    return views


@pytest.fixture
def log(monkeypatch, recording_logger):
    """The drivers' logger records its lines (and what is printed meanwhile)."""
    app = types.SimpleNamespace(_logger=recording_logger, _getIndexVar=lambda index: None,
                                _getErrorText=lambda code: "IO-Link error text %#06x" % code)
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", app)
    return recording_logger.lines


@pytest.fixture
def model():
    return IfmModel()


@pytest.fixture
def ifm(model, stats, log):
    return ScriptedIfm(model)
