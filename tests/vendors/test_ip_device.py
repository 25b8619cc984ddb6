"""The device classes of the IP families share one implementation; this table pins where their printable
forms differ, against a master stand-in that records what it is asked: the "mode" of a port the master
has no mode for, and whether the master is asked for missing information while its lock is held."""
import json
import threading

import pytest

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw

OPERATE = fw.IoddMasterDriver.Mode.OPERATE


class FakeBase:
    @staticmethod
    def driverName():
        return "fake"

    def getDriverInfo(self):
        return {"name": "fake"}

    def isValid(self):
        return True


class FakeMaster:
    """A connected one-port master in OPERATE; `asked` lists the information requests."""

    def __init__(self, connected=True):
        self.address = "127.0.0.9"
        self.baseDrv = FakeBase()
        self._threadLock = threading.Lock()
        self._masterInfo = None
        self._portModes = [OPERATE]
        self._connected = connected
        self.asked = []

    def connected(self):
        return self._connected

    def isValid(self):
        return True

    def getMasterInfo(self):
        self.asked.append("master")
        self._masterInfo = {"Product Name": "fake"}

    def getDeviceInfo(self, port):
        self.asked.append("device")
        return {"port": port}


# class, "mode" of a port beyond the master's modes (an exception class: the look-up raises), asks while locked
FORMS = [
    (V.RirIp, IndexError, False),
    (V.RestIp, "undefined", True),
    (V.TurckIp, "None", False),
    (V.Iq2Ip, "None", False),
    (V.ViVodIp, IndexError, False),
    (V.IfmIp, "undefined", False),
]


@pytest.mark.parametrize("cls, missing_mode, asks_while_locked", FORMS)
def test_printable_form(cls, missing_mode, asks_while_locked):
    master = FakeMaster()
    shown = json.loads(repr(cls(master, 0, None)))["IoddDriver"]
    assert list(shown) == ["address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"]
    assert (shown["mode"], shown["masterInfo"], shown["deviceInfo"]) == ("OPERATE", {"Product Name": "fake"},
                                                                         {"port": 0})
    assert shown["connected"] is False

    beyond = cls(FakeMaster(), 3, None)
    if isinstance(missing_mode, str):
        assert json.loads(repr(beyond))["IoddDriver"]["mode"] == missing_mode
    else:
        with pytest.raises(missing_mode):
            repr(beyond)

    locked = FakeMaster()
    device = cls(locked, 0, None)
    with locked._threadLock:
        shown = json.loads(repr(device))["IoddDriver"]
    assert locked.asked == (["master", "device"] if asks_while_locked else [])
    assert (shown["masterInfo"] == "undefined") is not asks_while_locked


@pytest.mark.parametrize("cls", [form[0] for form in FORMS])
def test_state_checks(cls):
    with pytest.raises(Tessaly.MasterNotConnectedException, match="^Master not connected$"):
        cls(FakeMaster(connected=False), 0, None)
    master = FakeMaster()
    device = cls(master, 0, None)
    for call in (lambda: device.read(16), lambda: device.write(64, 0, b"\x01")):
        with pytest.raises(Tessaly.NotConnectedException, match="^not connected$"):
            call()
    master._connected = False
    with pytest.raises(Tessaly.MasterNotConnectedException):
        device.connect()
    assert device.connected() is False
