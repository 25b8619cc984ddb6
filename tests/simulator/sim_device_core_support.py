"""What the device-core tests build on: stand-ins for the device operations the core calls that are
built with the simulated device driver (reset, PD helpers, input helpers, plug check, commands), a
scripted master that records what the core asks of it, and device descriptions with the variable
shapes the ISDU tests need.

Each stand-in follows the documented behaviour of the operation it replaces, no more, and is
installed only while SimCore lacks that operation; once the real one exists, the tests run against it.
"""
import re
import types

import pytest

from quorvel.base import Tessaly
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix

# --------------------------------------------------------------------------------------------- stand-ins


def _reset(self):
    self.data.clear()
    self._blockWriteData.clear()
    self._dsUploadReq = False
    self._dsState = self._blockparamState = self.ParamState.INACTIVE
    identity = self.iodd._identity
    if identity:
        self.vendorId, self.deviceId = identity["vendorId"], identity["deviceId"]
    else:
        self.iodd._pdInLen = self.iodd._pdOutLen = 16
        self.vendorId, self.deviceId = 0xFFFF, 3
    self._isduSupport = True
    self._setPdLen()
    self._digitalInput = 0


def _setPdLen(self, pd=None):
    self.pdInByteLength = (self.iodd._pdInLen + 7) // 8
    self.pdOutByteLength = (self.iodd._pdOutLen + 7) // 8
    self._resetPdValues()


def _resetPdValues(self):
    self.pdIndex = -1
    self.pdIn = [bytearray(self.pdInByteLength)] if self.pdInByteLength else []
    if self.pluggedin():
        self.master.core.pdOut[self.port] = bytearray(self.pdOutByteLength) if self.pdOutByteLength else None


def _setReadInput(self, value, conv):
    self.checkValid()
    if callable(value):
        return value, -1
    if Tessaly.is_list(value):
        return tuple(conv(v) for v in value), -1
    return conv(value), -1


def _readDigitalInput(self, stat, sio=False):
    self.checkValid()
    source, pos = (self.pdIn, self.pdIndex) if sio else (self._digitalInput, self.diIndex)
    if callable(source):
        pos += 1
        value = source(pos)
    elif isinstance(source, (list, tuple)):
        if pos < len(source) - 1:
            pos += 1
        value = source[pos]
    else:
        value = source
    if sio:
        self.pdIndex = pos
        if not isinstance(value, int):
            value = int.from_bytes(value, "big")
    else:
        self.diIndex = pos
    return value


def _checkPluggedIn(self):
    if not (self._pluggedin and self.master is not None and self.master.pluggedin()):
        raise Tessaly.SimNotPluggedinException()


def _execSysCmd(self, cmd):
    if cmd not in self.iodd._getValues(2):
        raise Tessaly.IOLinkException("Function not available", self.iodd)


def _execDsCmd(self, cmd):
    if cmd not in self.iodd._getValues(3, 1):
        raise Tessaly.IOLinkException("Function not available", self.iodd)


def _updateDSchecksum(self):
    """Checksum refresh of index 3; the tests that care replace it with a recorder."""


STANDINS = {f.__name__: f for f in (_reset, _setPdLen, _resetPdValues, _setReadInput, _readDigitalInput,
                                     _checkPluggedIn, _execSysCmd, _execDsCmd, _updateDSchecksum)}


@pytest.fixture(autouse=True)
def device_standins(monkeypatch):
    for name, impl in STANDINS.items():
        if not hasattr(M.SimCore, name):
            monkeypatch.setattr(M.SimCore, name, impl, raising=False)


# --------------------------------------------------------------------------------------------- master


class ScriptedMaster:
    """The simulated master as the device core reaches it: per-port PD-out and status lists in its
    core, and the calls the core forwards, recorded."""

    def __init__(self, baseDrv, address="sim-m", numPorts=4):
        self.baseDrv, self.address = baseDrv, address
        self.core = types.SimpleNamespace(pdOut=[bytearray(1) for _ in range(numPorts)],
                                          evPdOutStatus=[[False, True] for _ in range(numPorts)])
        self.plugged = True
        self.calls = []

    def pluggedin(self):
        return self.plugged

    def getWriteProcessData(self, port, stat):
        self.calls.append(("getWriteProcessData", port, stat))
        return bytes(self.core.pdOut[port])

    def getStatusEventAvailable(self, port):
        self.calls.append(("getStatusEventAvailable", port))
        return self.core.evPdOutStatus[port][0]

    def triggerEvent(self, port, event, evtype, mode, source, delay=0):
        self.calls.append(("triggerEvent", port, event, evtype, mode, source, delay))


# --------------------------------------------------------------------------------------------- descriptions

# Records with and without sub-index access, a write-only item, nibbles, bit and byte arrays and a
# record with a string item, added to the demo sensor.
_EXTRA_VARIABLES = """
<Variable id="V_Packed" index="80" accessRights="rw">
  <Datatype xsi:type="RecordT" bitLength="16" subindexAccessSupported="false">
    <RecordItem subindex="1" bitOffset="8"><SimpleDatatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_X1"/></RecordItem>
    <RecordItem subindex="2" bitOffset="0"><SimpleDatatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_X2"/></RecordItem>
  </Datatype>
  <Name textId="T_X"/>
</Variable>
<Variable id="V_Mixed" index="81" accessRights="rw">
  <Datatype xsi:type="RecordT" bitLength="16" subindexAccessSupported="true">
    <RecordItem subindex="1" bitOffset="0"><SimpleDatatype xsi:type="UIntegerT" bitLength="3"/><Name textId="T_X1"/></RecordItem>
    <RecordItem subindex="2" bitOffset="8" accessRightRestriction="wo"><SimpleDatatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_X2"/></RecordItem>
  </Datatype>
  <Name textId="T_X"/>
</Variable>
<Variable id="V_Nibbles" index="82" accessRights="rw">
  <Datatype xsi:type="RecordT" bitLength="8" subindexAccessSupported="true">
    <RecordItem subindex="1" bitOffset="4"><SimpleDatatype xsi:type="UIntegerT" bitLength="4"/><Name textId="T_X1"/></RecordItem>
    <RecordItem subindex="2" bitOffset="0"><SimpleDatatype xsi:type="UIntegerT" bitLength="4"/><Name textId="T_X2"/></RecordItem>
  </Datatype>
  <Name textId="T_X"/>
</Variable>
<Variable id="V_Flags" index="83" accessRights="rw">
  <Datatype xsi:type="ArrayT" count="8" subindexAccessSupported="true"><SimpleDatatype xsi:type="BooleanT"/></Datatype>
  <Name textId="T_X"/>
</Variable>
<Variable id="V_Bytes" index="84" accessRights="rw">
  <Datatype xsi:type="ArrayT" count="4" subindexAccessSupported="true"><SimpleDatatype xsi:type="UIntegerT" bitLength="8"/></Datatype>
  <Name textId="T_X"/>
</Variable>
<Variable id="V_Labelled" index="85" accessRights="rw">
  <Datatype xsi:type="RecordT" bitLength="40" subindexAccessSupported="true">
    <RecordItem subindex="1" bitOffset="8"><SimpleDatatype xsi:type="StringT" fixedLength="4" encoding="UTF-8"/><Name textId="T_X1"/></RecordItem>
    <RecordItem subindex="2" bitOffset="0"><SimpleDatatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_X2"/></RecordItem>
  </Datatype>
  <Name textId="T_X"/>
</Variable>
"""

_EXTRA_TEXTS = """
<Text id="T_X" value="Test variable"/>
<Text id="T_X1" value="First"/>
<Text id="T_X2" value="Second"/>
"""


def demoText(profiles="1 49 32768"):
    """The demo sensor's description with the extra test variables and the given profiles."""
    with open(DEMO_IODD, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("</VariableCollection>", _EXTRA_VARIABLES + "</VariableCollection>")
    text = text.replace("</PrimaryLanguage>", _EXTRA_TEXTS + "</PrimaryLanguage>")
    return re.sub(r'profileCharacteristic="[^"]*"', 'profileCharacteristic="%s"' % profiles, text)


@pytest.fixture
def description(tmp_path):
    """Writes the extended demo description (with the given profiles) and returns its path."""

    def write(profiles="1 49 32768"):
        path = tmp_path / ("device_%s.xml" % profiles.replace(" ", "_"))
        path.write_text(demoText(profiles), encoding="utf-8")
        return str(path)

    return write


def attach(core):
    """Makes the core's caller object the one of a simulated device, so its reads reach this core."""
    core.iodd._simdrv = types.SimpleNamespace(core=core, master=core.master)
    return core


@pytest.fixture
def make_core(base, description):
    """Builds a SimCore on port 1 of a scripted master (or without master), plugged in unless told."""

    def make(ioddFile="extended", master=True, plugged=True, profiles="1 49 32768"):
        if ioddFile == "extended":
            ioddFile = description(profiles)
        iodd = Varnix(ioddFile)
        drv = ScriptedMaster(base) if master else None
        core = M.SimCore(drv, 1 if master else None, iodd, base)
        if plugged and master:
            core._pluggedin = True
        return core

    return make
