"""A small USB master family for the tests of the USB serial transport, built as a vendor family builds
one on the framework classes, and the line protocol its fake master speaks on a pseudo-terminal.

Protocol (one request per line, one reply line): "INFO" -> JSON master information, "PORTS" -> port
count, "MODE p" / "DIO p" -> the port's C/Q and DI/DO mode numbers, "CFG p cq dio last" -> "OK",
"READ p index sub" -> hex data, "WRITE p index sub hex" -> "0", "PD p" -> hex process data,
"PAGE1 p" -> JSON page-1 answer, "DEVINFO p" -> JSON.
"""
import json
import termios
import threading

import pytest
import serial
from peers.pty import PtyPeer, port_info
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

Mode = fw.IoddMasterDriver.Mode
DioMode = fw.IoddMasterDriver.DioMode
NO_EVENTS = {"eventCheckPeriod": 0}  # options of a master without an event timer

INFO = {
    "Vendor ID": 0x0378,
    "Device ID": 0x050100,
    "Vendor Name": "RIR",
    "Product Name": "USB Master",
    "Product Code": "BNI0001",
    "Firmware Version": "1.2",
    "Serial Number": "protocol-serial",
}


class FakeMaster:
    """The master behind a pty: what it answers, and every configuration it received."""

    def __init__(self, info=None, numPorts=2, modes=None, dioModes=None):
        self.info = dict(INFO if info is None else info)
        self.numPorts = numPorts
        self.modes = list(modes if modes is not None else [Mode.OPERATE] * numPorts)
        self.dioModes = list(dioModes if dioModes is not None else [DioMode.INPUT] * numPorts)
        self.configs = []
        self.page1 = {"Vendor ID": 0x0378, "Device ID": 0x10, "Frame Capability": {"IsduSupport": True}}
        self.cycleMs = None
        self.pd = "0a0b"
        self.quiet = False  # answers nothing while set

    def __call__(self, request):
        if self.quiet:
            return None
        cmd, *args = request.decode().split(" ")
        n = None if cmd == "WRITE" else [int(a, 0) for a in args]
        if cmd == "INFO":
            out = json.dumps(self.info)
        elif cmd == "PORTS":
            out = str(self.numPorts)
        elif cmd == "MODE":
            out = str(int(self.modes[n[0]]))
        elif cmd == "DIO":
            out = str(int(self.dioModes[n[0]]))
        elif cmd == "CFG":
            port, cq, dio, last = n
            self.configs.append((port, cq, dio, last))
            self.modes[port] = Mode(cq)
            if dio >= 0:
                self.dioModes[port] = DioMode(dio)
            out = "OK"
        elif cmd == "READ":
            out = bytes([n[0], n[1], n[2]]).hex()
        elif cmd == "WRITE":
            out = "0"
        elif cmd == "PD":
            out = self.pd
        elif cmd == "PAGE1":
            out = json.dumps([self.page1, 2, 1, self.cycleMs])
        elif cmd == "DEVINFO":
            out = json.dumps({"Vendor Name": "dev", "port": n[0]})
        else:
            out = "ERR"
        return out.encode() + b"\n"


class LineBase(fw.SerialBaseDriver):
    usbvid = (0x2843,)
    usbpid = 0

    def __init__(self, driverPaths=None, options=None, portNumbering=0):
        fw.SerialBaseDriver.__init__(self, driverPaths, options, portNumbering)
        self._version, self._build, self._datum = "1.0", "1", "2026-01-01"
        self._active = True
        fw.IoddBaseDriver.commonDrivers.addBaseDriver(self)

    @staticmethod
    def driverName():
        return "LINE-USB"

    @staticmethod
    def getMasterDriverType():
        return LineMaster

    def discover(self, address=None, options=None, match=None, info=None, noLock=False):
        return self._getSerialMasters(self.usbvid, self.usbpid, address, options, match, info, noLock)


class LineMaster(fw.UsbSerialMasterDriver, fw.UsbCommDriver, fw.CommonMasterDriver):
    """The protocol side: every exchange is one line out, one line back, under `_threadLock` unless
    the caller holds it (`noLock`)."""

    def __init__(self, baseDrv, address, options=None, connect=False):
        options = {} if options is None else options
        self.polls = 0
        self.activations = []
        fw.UsbCommDriver.__init__(self)
        fw.CommonMasterDriver.__init__(self, baseDrv, address, options, connect, 0)
        fw.UsbSerialMasterDriver.__init__(self, baseDrv, address, options, connect)
        try:
            self.connect(options, check=not connect)
        finally:
            if not connect and self.connected():
                self.disconnect(options, check=True)
        fw.IoddBaseDriver.commonDrivers.addMasterDriver(self.address, self)

    @staticmethod
    def driverName():
        return "LINE-USB"

    @staticmethod
    def getBaseDriverType():
        return LineBase

    @staticmethod
    def getDriverType():
        return LineDevice

    def _xfer(self, text, noLock=False):
        if noLock:
            return self._xferNoLock(text)
        with self._threadLock:
            return self._xferNoLock(text)

    def _xferNoLock(self, text):
        # What is left of an answer that came too late is no answer to this request; a line that is
        # gone gives no answer either.
        try:
            self.handle.reset_input_buffer()
        except (OSError, termios.error) as e:
            self._hasConnErr = True
            raise Tessaly.DriverException(f"LINE-USB {self.address}: no answer to {text}") from e
        self.handle.write(text.encode() + b"\n")
        line = self.handle.readline()
        if not line.endswith(b"\n"):
            self._hasConnErr = True
            raise Tessaly.DriverException(f"LINE-USB {self.address}: no answer to {text}")
        self._hasConnErr = False
        return line[:-1].decode()

    def getMasterInfo(self, noLock=False):
        return json.loads(self._xfer("INFO", noLock))

    def _getNumPorts(self, options):
        self.numPorts = int(self._xfer("PORTS"))
        self._portModes = [None] * self.numPorts
        self._dioModes = [None] * self.numPorts

    def _readPortModes(self):
        for p in range(self.numPorts):
            self._portModes[p] = Mode(int(self._xfer(f"MODE {p}")))
            self._dioModes[p] = DioMode(int(self._xfer(f"DIO {p}")))

    def _activatePorts(self, ports=None, options=None, noLock=False):
        self.activations.append((ports, options))

    def getPortMode(self, port, noLock=False):
        return Mode(int(self._xfer(f"MODE {port}", noLock)))

    def getPortConfig(self, port, noLock=False):
        return {"modeCQ": Mode(int(self._xfer(f"MODE {port}", noLock))),
                "modeDIO": DioMode(int(self._xfer(f"DIO {port}", noLock)))}

    def setPortConfig(self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=None, iolVer=None,
                      inspLevel=None, vid=0, did=0, lastPort=True, noLock=False, check=True):
        dio = -1 if pinDIO is None else int(pinDIO)
        self._xfer(f"CFG {port} {int(pinCQ)} {dio} {int(lastPort)}", noLock)
        if port < len(self._portModes):
            self._portModes[port] = Mode(pinCQ)

    def read(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
        return bytes.fromhex(self._xfer(f"READ {port} {index} {subIdx}", noLock))

    def write(self, port, index, subIdx, data, stat, iodd=None):
        return int(self._xfer(f"WRITE {port} {index} {subIdx} {bytes(data).hex()}"))

    def readProcessData(self, ports, stat, noLock=False):
        return bytes.fromhex(self._xfer(f"PD {ports}", noLock))

    def readPage1(self, port, iodd):
        page, pdIn, pdOut, cycle = json.loads(self._xfer(f"PAGE1 {port}"))
        return page, pdIn, pdOut, cycle

    def getDeviceInfo(self, ports=None, identIndexes=None, logger=None):
        return json.loads(self._xfer(f"DEVINFO {ports}"))

    def _checkUpdateEvents(self, address=None):
        assert not self._threadLock.locked(), "the poll takes the lock itself"
        self.polls += 1


class LineDevice(fw.UsbSerial):
    @staticmethod
    def driverName():
        return "LINE-USB"

    @staticmethod
    def getBaseDriverType():
        return LineBase

    @staticmethod
    def getMasterDriverType():
        return LineMaster


class Bench:
    """Fake masters on pseudo-terminals, the port listing that shows them, and the family's base driver.

    `plug(...)` starts a fake master and lists its port; `listing` is what comports() returns (tests
    may add ports that no master stands behind, or drop one)."""

    def __init__(self, monkeypatch):
        import serial.tools.list_ports

        self.peers = []
        self.listing = []
        self.enumerations = 0
        monkeypatch.setattr(serial.tools.list_ports, "comports", self._comports)
        self.registry = Tessaly.CommonDriverManager()
        monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", self.registry)
        monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", Tessaly.Statistics([LineDevice]))
        self._base = None

    def _comports(self, *args, **kwargs):
        self.enumerations += 1
        return list(self.listing)

    @property
    def base(self):
        if self._base is None:
            self._base = LineBase()
        return self._base

    def plug(self, master=None, fault=None, **listed):
        master = master if master is not None else FakeMaster()
        peer = PtyPeer(master) if fault is None else PtyPeer(master, fault=fault)
        peer.master = master
        self.peers.append(peer)
        entry = port_info(peer.device, **listed)
        self.listing.append(entry)
        return peer

    def unlist(self, peer):
        self.listing = [p for p in self.listing if p.device != peer.device]

    def close(self):
        if self._base is not None and self._base._active:
            self._base.close()
        for peer in self.peers:
            peer.close()
        leftover = [t for t in threading.enumerate() if t.name.startswith("EventTimer")]
        for t in leftover:
            t.join(2)


@pytest.fixture
def bench(monkeypatch, caller):
    b = Bench(monkeypatch)
    yield b
    b.close()


@pytest.fixture
def sleeps(monkeypatch):
    """The seconds of every time.sleep, which returns at once."""
    import time

    calls = []
    monkeypatch.setattr(time, "sleep", calls.append)
    return calls


def old_name_does_not_reopen(master, peer, monkeypatch):
    """The port under the peer's name refuses to open, whatever holds that name now (a freed
    pseudo-terminal number may already belong to a line of another test process). The open handle
    reopens through its own class, so the refusal goes there, not only on ports made from now on."""
    real_open = type(master.handle).open

    def gone(port):
        if port.port == peer.device:
            raise serial.SerialException(f"could not open port {port.port}: [Errno 2] No such file")
        real_open(port)

    monkeypatch.setattr(type(master.handle), "open", gone)
