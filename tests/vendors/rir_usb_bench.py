"""RIR-USB masters on fake masters behind pseudo-terminals: the port listing that shows them, a fresh
driver registry and statistics, and the family's base driver."""
import threading


from peers.pty import port_info
from peers.rir_usb import RirUsbModel, RirUsbPeer
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

FAST = {"eventCheckPeriod": 0, "timeout": 0.2, "receiveRetries": 2}


class Bench:
    def __init__(self, monkeypatch):
        import serial.tools.list_ports

        self.peers = []
        self.listing = []
        monkeypatch.setattr(serial.tools.list_ports, "comports", lambda *a, **k: list(self.listing))
        self.registry = Tessaly.CommonDriverManager()
        monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", self.registry)
        monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", Tessaly.Statistics([corvane.RirUsbSerial]))
        self._base = None

    @property
    def base(self):
        if self._base is None:
            self._base = corvane.RirUsbSerialBaseDriver()
        return self._base

    def plug(self, model=None, fault=None, **listed):
        peer = RirUsbPeer(model if model is not None else RirUsbModel(), fault=fault)
        self.peers.append(peer)
        self.listing.append(port_info(peer.device, **listed))
        return peer

    def connect(self, peer, options=None):
        return self.base.connect(peer.device, dict(FAST, **(options or {})))

    def close(self):
        for master in list(self.registry._openMasters.values()):
            if master.connected():
                master.disconnect(None, True)
        if self._base is not None and self._base._active:
            self._base.close()
        for peer in self.peers:
            peer.close()
        for t in [t for t in threading.enumerate() if t.name.startswith("EventTimer")]:
            t.join(2)

