"""One connected master per vendor family against its fake master from tests/peers/, with the demo
sensor on a port and connected through the caller object, set up as the family's conformance tests
do; and the bare transport to the same peer (wire.py). Event checking is off, so that no timer's poll
falls into a timed call.

Each world is a context manager yielding a `World`; everything it opened is closed afterwards.
"""
import contextlib
import dataclasses
import pathlib
import sys
import threading
from typing import Callable, Optional

import pytest

from wire import BleRaw, HttpRaw, PtyRaw, TcpRaw, UdpRaw, Wire

TESTS = pathlib.Path(__file__).resolve().parents[1] / "tests"
if str(TESTS) not in sys.path:
    sys.path.append(str(TESTS))

LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
VENDOR, DEVICE = 65000, 54017  # the demo sensor of the caller stand-in
PD_IN = b"\x00\x10\x00\x01"


@dataclasses.dataclass
class World:
    device: object  # the device driver on the sensor's port
    master: object
    wire: Wire
    parameter: tuple = (64, 0)
    before_stream: Optional[Callable[[], None]] = None  # what the peer needs to stream (pushed data)
    push_process_data: Optional[Callable[[], None]] = None  # a master that pushes its process data


def _framework():
    from quorvel.base import Tessaly
    from quorvel.base import _Corvane as V
    from quorvel.base import _CorvaneBase as F
    from quorvel.varnix import DEMO_IODD, Varnix

    return Tessaly, V, F, DEMO_IODD, Varnix


class _Stack:
    """Closes what a world opened in reverse order, each step on its own."""

    def __init__(self):
        self.steps = []

    def push(self, step):
        self.steps.append(step)

    def close(self):
        errors = []
        for step in reversed(self.steps):
            try:
                step()
            except Exception as e:  # noqa: BLE001 (the other steps still run; the first failure is raised)
                errors.append(e)
        if errors:
            raise errors[0]


@contextlib.contextmanager
def _world(fresh_registry=False):
    """(monkeypatch, caller object, stack of closing steps) around one family's world."""
    Tessaly, V, F, DEMO_IODD, Varnix = _framework()
    stack = _Stack()
    with pytest.MonkeyPatch.context() as mp:
        if fresh_registry:
            mp.setattr(F.IoddBaseDriver, "commonDrivers", Tessaly.CommonDriverManager())
        mp.setattr(F.IoddBaseDriver, "globalStat", Tessaly.Statistics(list(V.driverlist)))
        before = Tessaly.CommonDriverManager.iodd
        caller = Varnix(DEMO_IODD).register()
        stack.push(lambda: setattr(Tessaly.CommonDriverManager, "iodd", before))
        try:
            yield mp, caller, stack
        finally:
            try:
                stack.close()
            finally:
                F.IoddBaseDriver.clearMasterIps()


def _open(stack, make, close):
    thing = make()
    stack.push(lambda: close(thing))
    return thing


def _onFreeAddress(make):
    """make(n) at the first 127.0.0.n from 200 on whose fixed port no other test holds now."""
    for n in range(200, 255):
        try:
            return make(n)
        except OSError:
            continue
    raise AssertionError("no loopback address with the port free")


def _closeBase(base):
    if base.isValid():
        base.close()


def _closeMaster(master):
    if master.connected() or getattr(master, "_connected", False):
        master.disconnect(None, True)


def _attach(stack, caller, master, port):
    """The device driver on `port`, connected through the caller object as an application does."""
    if caller.connect(master, port) is not True:
        raise AssertionError("the demo sensor did not connect on port %s" % port)
    stack.push(lambda: caller.connected and caller.disconnect())
    return caller._dev


# ------------------------------------------------------------------------------------ RIR


@contextlib.contextmanager
def rir_ip():
    from peers.rir_ip import MASTER_PORT, PAGE1, RirIpPeer, RirMasterModel

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        page1 = PAGE1[:5] + bytes([0x83, 0x81]) + VENDOR.to_bytes(2, "big") + DEVICE.to_bytes(3, "big") + PAGE1[12:]
        model = RirMasterModel(page1=page1)
        model.ports[1].params[(66, 0)] = b"\x01"  # the demo sensor's 32-bit process-data layout
        model.ports[1].pd_in = PD_IN
        peer = _open(stack, lambda: _onFreeAddress(lambda n: RirIpPeer(n, model)), lambda p: p.close())
        base = _open(stack, lambda: V.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": 0.3}),
                     _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.host, {"eventCheckPeriod": 0}, connect=True), _closeMaster)
        device = _attach(stack, caller, master, 1)
        raw = _open(stack, lambda: UdpRaw(peer.host, MASTER_PORT), lambda r: r.close())
        yield World(device, master, Wire(peer.fake, "handler", raw))


def _usbListing(mp, info):
    import serial.tools.list_ports

    mp.setattr(serial.tools.list_ports, "comports", lambda *a, **k: [info])


@contextlib.contextmanager
def rir_usb():
    from peers.pty import port_info
    from peers.rir_usb import Device, RirUsbModel, RirUsbPeer

    Tessaly, V, F, *_ = _framework()
    with _world(fresh_registry=True) as (mp, caller, stack):
        model = RirUsbModel()
        model.plug(1, Device(vendorId=VENDOR, deviceId=DEVICE, pdIn=PD_IN, pdOut=bytes(2),
                             parameters={(64, 0): (500).to_bytes(2, "big"), (66, 0): b"\x01"}))
        peer = _open(stack, lambda: RirUsbPeer(model), lambda p: p.close())
        _usbListing(mp, port_info(peer.device))
        base = _open(stack, V.RirUsbSerialBaseDriver, _closeBase)
        options = {"eventCheckPeriod": 0, "timeout": 0.3, "receiveRetries": 2}
        master = _open(stack, lambda: base.connect(peer.device, options), _closeMaster)
        device = _attach(stack, caller, master, 1)
        raw = _open(stack, lambda: PtyRaw(peer.handler, peer.split), lambda r: r.close())
        yield World(device, master, Wire(peer, "handler", raw))


# ------------------------------------------------------------------------------------ REST

# Page 1 of the demo sensor as the REST fake serves it: 4 bytes in, 2 bytes out, 2.3 ms cycle.
REST_PAGE1 = bytes([0x00, 0x17, 0x0A, 0x01, 0x11, 0x83, 0x81, 0x01, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0, 0, 0])


@contextlib.contextmanager
def rest(mac="00:02:72:11:22:33", vendor=None):
    from peers.rest import Device, Port, RestMaster

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        # The published-API check of the fake is a test aid; it would only slow both sides alike.
        peer = _open(stack, lambda: RestMaster(ports=4, mac=mac, vendor=vendor, check=False), lambda p: p.close())
        peer.ports[1] = Port("IOLINK_AUTOSTART", device=Device(
            vendor_id=VENDOR, device_id=DEVICE, pd_in=PD_IN,
            parameters={(0, 0): REST_PAGE1, (64, 0): b"\x00\x01", (65, 0): b"\x01", (66, 0): b"\x01"}))
        base = _open(stack, V.RestIpBaseDriver, _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}},
                                                     connect=True), _closeMaster)
        device = _attach(stack, caller, master, 1)
        raw = _open(stack, lambda: HttpRaw(peer.address), lambda r: r.close())
        yield World(device, master, Wire(peer.http, "route", raw))


def rest_balluff():
    return rest(mac="00:19:31:aa:bb:cc", vendor="balluff")


# ------------------------------------------------------------------------------------ ifm


def _ifmModel():
    """The ifm master's data tree with the demo sensor on port 1."""
    from peers.ifm_model import IfmModel

    model = IfmModel(numPorts=4)
    page1 = bytearray(model.params[(1, 0, 0)])
    page1[5], page1[6] = 0x83, 0x81
    page1[7:9], page1[9:12] = VENDOR.to_bytes(2, "big"), DEVICE.to_bytes(3, "big")
    model.params[(1, 0, 0)] = bytes(page1)
    model.params[(1, 64, 0)] = (100).to_bytes(2, "big")
    model.params[(1, 66, 0)] = b"\x01"
    model.values["/iolinkmaster/port[2]/iolinkdevice/pdin"] = PD_IN.hex()
    return model


@contextlib.contextmanager
def ifm_usb():
    from peers.ifm import IfmUsbPeer, frame

    Tessaly, V, F, *_ = _framework()
    with _world(fresh_registry=True) as (mp, caller, stack):
        model = _ifmModel()
        peer = _open(stack, lambda: IfmUsbPeer(model), lambda p: p.close())
        _usbListing(mp, peer.listed())
        base = _open(stack, V.IfmUsbSerialBaseDriver, _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.device, {"eventCheckPeriod": 0}, connect=True),
                       _closeMaster)
        device = _attach(stack, caller, master, 1)
        raw = _open(stack, lambda: PtyRaw(peer.handler, peer.split), lambda r: r.close())
        yield World(device, master, Wire(peer, "handler", raw, framing=frame))


@contextlib.contextmanager
def ifm_ip():
    from peers.ifm_ip import IfmIpMaster
    from peers.tcp import free_port

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        # Connections stay open while the world lives: the fake's close of a connection idle for 1 s
        # would meet the driver's first request after the 1 s stream, and fail it rather than time it.
        peer = _open(stack, lambda: IfmIpMaster(_ifmModel(), idle=60.0), lambda p: p.close())
        # the push listener on a free port: the fixed one may be held by a test running beside
        base = _open(stack, lambda: V.IfmIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET),
                                                               "eventListenerPort": free_port()}), _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.address, {"eventCheckPeriod": 0}, connect=True),
                       _closeMaster)
        device = _attach(stack, caller, master, 1)
        # No pushes: a 20 ms stream is below the master timers' 50 ms, so the driver samples by its own timer.
        raw = _open(stack, lambda: HttpRaw(peer.http.address), lambda r: r.close())
        yield World(device, master, Wire(peer.http, "route", raw))


# ------------------------------------------------------------------------------------ Turck

TURCK_PAGE1 = bytes([0x00, 0x20, 0x20, 0x11, 0x11, 0x83, 0x81, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0, 0, 0, 0])


@contextlib.contextmanager
def turck():
    from peers.tcp import at_fixed_port
    from peers.turck import TCP_PORT, Device, TurckModel

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        model = TurckModel(devices={1: Device(vid=VENDOR, did=DEVICE, pd_in=PD_IN,
                                              params={(0, 0): TURCK_PAGE1, (64, 0): b"\x00\x00", (66, 0): b"\x01"})})
        tcp = _open(stack, lambda: at_fixed_port(model.handle, TCP_PORT), lambda t: t.close())
        base = _open(stack, lambda: V.TurckIpBaseDriver(None, {"interfaces": dict(LOOPBACK_NET)}), _closeBase)
        options = {"general": {"eventCheckPeriod": 0, "tcpTimeout": 1.0}}
        master = _open(stack, lambda: base.getMaster(tcp.address, options, connect=True),
                       lambda m: (m.connected() or m._connected) and m.disconnect(None, True, True))
        device = _attach(stack, caller, master, 1)
        raw = _open(stack, lambda: TcpRaw(tcp.address, TCP_PORT), lambda r: r.close())
        yield World(device, master, Wire(tcp, "handler", raw))


# ------------------------------------------------------------------------------------ IQ2


@contextlib.contextmanager
def _iq2(link):
    from peers.iq2 import Device, Iq2Model, iqi_frames
    from peers.pty import PtyPeer, port_info
    from peers.tcp import at_fixed_port

    Tessaly, V, F, *_ = _framework()
    options = {"general": {"eventCheckPeriod": 0}}
    with _world() as (mp, caller, stack):
        model = Iq2Model(device=Device())
        model.pd_in = PD_IN
        if link == "ip":
            peer = _open(stack, lambda: at_fixed_port(model.handle, 10001), lambda t: t.close())
            base = _open(stack, lambda: V.Iq2IpBaseDriver(options={"interfaces": dict(LOOPBACK_NET)}), _closeBase)
            target, raw = peer.address, lambda: TcpRaw(peer.address, 10001)
        else:
            peer = _open(stack, lambda: PtyPeer(model.handle, split=iqi_frames), lambda p: p.close())
            _usbListing(mp, port_info(peer.device, vid=0x1A86, pid=0x7523, serial_number="IQ2-1", manufacturer="IQ2"))
            base = _open(stack, V.Iq2UsbSerialBaseDriver, _closeBase)
            target, raw = peer.device, lambda: PtyRaw(model.handle, iqi_frames)
        master = _open(stack, lambda: base.getMaster(target, options, connect=True), _closeMaster)
        device = _attach(stack, caller, master, 0)
        yield World(device, master, Wire(peer, "handler", _open(stack, raw, lambda r: r.close())))


def iq2_ip():
    return _iq2("ip")


def iq2_usb():
    return _iq2("usb")


# ------------------------------------------------------------------------------------ vi-Vod


@contextlib.contextmanager
def vivod_ip():
    from peers.vivod import PORT, ViVodNetwork, unasked

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        net = _open(stack, ViVodNetwork, lambda n: n.close())
        # an address no test uses: the masters' port is shared (SO_REUSEPORT) with whatever else binds it
        peer = net.master(217)
        peer.model.parameters[(66, 0)] = b"\x00"  # the description's process-data selector
        peer.model.pd_in = PD_IN
        base = _open(stack, lambda: V.ViVodIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": 0.5,
                                                                  "discoverRetries": 1}), _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.address, connect=True), _closeMaster)
        device = _attach(stack, caller, master, 0)
        driver = peer.host_addr  # the driver's socket; bare requests make the peer forget it

        def push():
            peer.host_addr = driver
            peer.send(unasked(0x03, peer.model.pd_in))

        def stream():
            # The master pushes its process data by itself, every 20 ms while a host listens.
            peer.host_addr = driver
            if peer._pd is None:
                peer._pd = threading.Thread(target=peer._send_pd, args=(0.02,), daemon=True, name="vivod pd")
                peer._pd.start()

        raw = _open(stack, lambda: UdpRaw(peer.address, PORT), lambda r: r.close())
        yield World(device, master, Wire(peer.fake, "handler", raw), before_stream=stream, push_process_data=push)


@contextlib.contextmanager
def vivod_ble():
    from peers.fake_bleak import FakeBleak
    from peers.vivod_ble import RW, ViVodBlePeer

    Tessaly, V, F, *_ = _framework()
    with _world() as (mp, caller, stack):
        radio = FakeBleak()  # the Bluetooth LE stack of the library, for this world
        radio.install(mp, F)
        peer = ViVodBlePeer(radio, "C0:FF:EE:00:00:B1")
        peer.model.parameters[(66, 0)] = b"\x00"  # the description's process-data selector
        peer.set_pd_in(PD_IN)
        base = _open(stack, lambda: V.ViVodBleBaseDriver(options={"timeout": 0.5}), _closeBase)
        master = _open(stack, lambda: base.getMaster(peer.address, connect=True), _closeMaster)
        device = _attach(stack, caller, master, 0)
        # The bare client links to a second fake master on the same model: notifications go to every
        # client of a peripheral, and the library's client must not see the bare replies.
        twin = ViVodBlePeer(radio, "C0:FF:EE:00:00:B2", model=peer.model)
        raw = _open(stack, lambda: BleRaw(radio, twin.address, RW), lambda r: r.close())
        yield World(device, master, Wire(peer.model, "answer", raw))
