"""A fake Turck IO-Link master: a plain model of the master's objects and a TCP protocol handler that
speaks Turck frames with it (use with `peers.tcp.FakeTcpMaster` / `at_fixed_port`), and the answer to
Turck discovery datagrams (use with `peers.udp`).

The model holds what a master shows: name, product data, MAC and network settings, the port-data
object (6-byte header, one 16-byte record per port), per-port identification, statistics, diagnosis and
process data, and the devices' ISDU parameters. The ISDU object answers a request only after
`isdu_polls` empty reads, as a master does while the device is still busy.

The CRC here is written independently of the driver's (bitwise, reflected polynomial 0x8408).
"""
import dataclasses
import struct
import time

TCP_PORT = 58554
UDP_PORT = 58553

ISDU = b"\x09\x00\x3c"
IDENT = b"\x0e\x00\x3c"
PD_IN = b"\x07\x00\x3c"
PD_OUT = b"\x08\x00\x3c"
STATISTICS = b"\x0d\x00\x3c"
DIAG = b"\x13\x00\x3c"
PORT_DATA = b"\x39\x10\x44"
PD_IN_IMAGE = b"\x37\x10\x44"
PD_OUT_IMAGE = b"\x38\x10\x44"
NAME = b"\x01\x00\x2d"
REFRESH = b"\x10\x00\x0f"
NET_CFG = b"\x18\x00\x0f"
MASTER_TIME = b"\x05\x00\x1c"
EVENT_HISTORY = b"\x18\x00\x3c"
PER_PORT = {IDENT, PD_IN, PD_OUT, STATISTICS, DIAG}


def crc(data: bytes) -> int:
    value = 0xFFFF
    for b in data:
        value ^= b
        for _ in range(8):
            value = (value >> 1) ^ 0x8408 if value & 1 else value >> 1
    return value


def reply_frame(cmd: int, payload: bytes, marker: bytes = b"I") -> bytes:
    head = bytes([0xAA, cmd]) + marker + struct.pack("<H", len(payload)) + payload
    return head + struct.pack("<H", crc(head))


def request_frame(cmd: int, gom: bytes = b"", port: int = 0, data: bytes = b"") -> bytes:
    """A request as the master expects it (for building expected wire bytes in tests)."""
    if not gom:
        head = bytes([0xAA, cmd, 0x01, 0, 0])
    else:
        head = bytes([0xAA, cmd, 0x09]) + struct.pack("<H", 8 + len(data)) + gom + bytes([0, port, 0])
        head += struct.pack("<H", len(data) or 1) + data
    return head + struct.pack("<H", crc(head))


@dataclasses.dataclass
class Device:
    vid: int = 0x013D
    did: int = 0x000102
    serial: str = "SN0001"
    cycle: int = 0x20  # IO-Link cycle-time octet: 3.2 ms
    params: dict = dataclasses.field(default_factory=dict)  # (index, subIdx) -> bytes
    pd_in: bytes = b"\x00\x10\x00\x01"
    pd_out_len: int = 2  # bytes of process data the device takes


def record(code=0x30, vid=0, did=0):
    """A 16-byte port record: mode code and data storage in byte 0, validation IDs at 8-12."""
    return bytes([code, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<H", vid) + did.to_bytes(3, "little") + bytes(3)


class TurckModel:
    """The master's state; `handle(request)` is the TCP protocol."""

    def __init__(self, ports=4, devices=None, name="my tag", mac=b"\x00\x07\x46\x01\x02\x03"):
        self.ports = ports
        self.devices = dict(devices if devices is not None else {1: Device(params={(64, 0): b"\x01\x2c"})})
        self.objects = {
            NAME: name.encode() + b"\x00",
            b"\x03\x00\x06": b"TBEN-S2-4IOL\x00",
            b"\x16\x00\x42": struct.pack("<I", 6814024),
            b"\x01\x00\x42": bytes([4, 3, 2, 1]),
            b"\x1e\x00\x42": struct.pack("<H", 7),
            b"\x25\x00\x42": struct.pack("<H", 2),
            b"\x02\x00\x1c": bytes([0, 1]),
            NET_CFG: bytes([10, 1, 0, 127, 0, 255, 255, 255, 1, 1, 0, 127]),
            REFRESH: b"\x00" * 4,
        }
        self.port_data = bytearray(b"\x00" * 6 + b"".join(record() for _ in range(ports)))
        self.mac = mac
        self.isdu_polls = 1
        self.isdu_pending = None  # [polls left, answer]
        self.statistics = {p: bytes(69) for p in range(ports)}
        self.diag = {p: bytes(2) for p in range(ports)}
        self.pd_out = {p: b"" for p in range(ports)}
        self.writes = []  # (gom, port, data) of every object write
        self.reads = []  # (gom, port) of every object read
        self.refuse_isdu_request = False  # the request write is answered with a payload
        self.events = []  # event history records, oldest first: (ms time stamp, port, qualifier, code)
        self.history_size = 16
        self.pd_in_image_pins = 0
        self.pd_out_image = bytearray(2 + 32 * ports)
        self.started = time.monotonic()

    def now_ms(self):
        return int((time.monotonic() - self.started) * 1000) + 1000

    def add_event(self, port, code, quali=0xE4):
        """An event of the device on `port` (qualifier: device, warning, appeared by default)."""
        self.events.append((self.now_ms(), port, quali, code))
        del self.events[:-self.history_size]

    def history(self):
        """The ring as the master keeps it: the oldest record at slot `offs`."""
        n = len(self.events)
        offs = n // 2  # a ring that has wrapped
        slots = [None] * n
        for i, rec in enumerate(self.events):
            slots[(offs + i) % n if n else 0] = rec
        body = b"".join(struct.pack("<IBB", t, port + 1, quali) + struct.pack(">H", code)
                        for t, port, quali, code in slots)
        return struct.pack("<HH", offs if n else 0, n) + body

    def pd_in_image(self):
        image = bytearray(4 + 32 * self.ports)
        image[0] = self.pd_in_image_pins
        for port, dev in self.devices.items():
            image[4 + 32 * port:4 + 32 * port + len(dev.pd_in)] = dev.pd_in
        return bytes(image)

    def received_pd_out(self, port, length):
        """What the master passes to the device of `port`: the image block with its pairs swapped back."""
        block = self.pd_out_image[2 + 32 * port:2 + 32 * (port + 1)]
        swapped = bytearray()
        for i in range(0, 32, 2):
            swapped += bytes([block[i + 1], block[i]])
        return bytes(swapped[:length])

    # ------------------------------------------------------------------------------ objects

    def ident(self, port):
        dev = self.devices.get(port)
        if dev is None:
            return bytes(28)
        serial = dev.serial.encode()[:16].ljust(16, b"\x00")
        return (struct.pack(">H", dev.vid) + b"\x00" + dev.did.to_bytes(3, "big") + b"\x00\x00" + serial
                + b"\x00\x00\x00" + bytes([dev.cycle]))

    def read(self, gom, port):
        self.reads.append((gom, port))
        if gom == ISDU:
            return self.isdu_poll()
        if gom == IDENT:
            return self.ident(port)
        if gom == PORT_DATA:
            return bytes(self.port_data)
        if gom == STATISTICS:
            return self.statistics[port]
        if gom == DIAG:
            return self.diag[port]
        if gom == PD_IN:
            dev = self.devices.get(port)
            return b"\x00" + (dev.pd_in if dev else b"")
        if gom == PD_OUT:
            dev = self.devices.get(port)
            return b"\x00" + (self.received_pd_out(port, dev.pd_out_len) if dev else b"")
        if gom == PD_IN_IMAGE:
            return self.pd_in_image()
        if gom == PD_OUT_IMAGE:
            return bytes(self.pd_out_image)
        if gom == MASTER_TIME:
            return struct.pack("<I", self.now_ms())
        if gom == EVENT_HISTORY:
            return self.history()
        return self.objects.get(gom)

    def write(self, gom, port, data):
        self.writes.append((gom, port, data))
        if gom == ISDU:
            return self.isdu_request(data)
        if gom == PORT_DATA:
            self.port_data = bytearray(data)
            return b""
        if gom == NAME:
            self.objects[NAME] = data
            return b""
        if gom == PD_OUT_IMAGE:
            self.pd_out_image = bytearray(data)
            return b""
        self.objects[gom] = data
        return b""

    # ------------------------------------------------------------------------------ ISDU

    def isdu_request(self, data):
        if self.refuse_isdu_request:
            return b"\x01"
        port, code = data[1] - 1, data[4]
        index, sub = struct.unpack(">H", data[5:7])[0], data[7]
        head = bytes([0x08, data[1], 0xFE, 0x4A])
        dev = self.devices.get(port)
        key = (index, sub)
        if dev is None:
            answer = head + b"\x01" + data[5:8] + b"\x00\x00\x80\x00"
        elif code == 0x02:
            dev.params[key] = bytes(data[8:])
            answer = head + b"\x00" + data[5:8]
        elif key in dev.params:
            answer = head + b"\x00" + data[5:8] + dev.params[key]
        else:
            answer = head + b"\x01" + data[5:8] + b"\x00\x00\x80\x11"
        self.isdu_pending = [self.isdu_polls, answer]
        return b""

    def isdu_poll(self):
        if self.isdu_pending is None:
            return b""
        if self.isdu_pending[0] > 0:
            self.isdu_pending[0] -= 1
            return b""
        answer, self.isdu_pending = self.isdu_pending[1], None
        return answer

    # ------------------------------------------------------------------------------ protocol

    def handle(self, request: bytes):
        """One request frame in, one reply frame out (None: no answer to what is not a request)."""
        if len(request) < 7 or request[0] != 0xAA or crc(request[:-2]) != struct.unpack("<H", request[-2:])[0]:
            return None
        cmd, kind = request[1], request[2]
        if kind == 0x01:
            if cmd == 0x25:
                return reply_frame(cmd, self.mac[::-1], b"A")
            return reply_frame(cmd, b"", b"A")
        gom, port = request[5:8], request[9]
        n = struct.unpack("<H", request[11:13])[0]
        data = request[13:-2] if len(request) > 15 else b""
        assert len(request) == 15 or len(data) == n
        if cmd == 0x47:
            payload = self.read(gom, port)
            return reply_frame(cmd, payload if payload is not None else b"")
        if cmd == 0x48:
            return reply_frame(cmd, self.write(gom, port, data))
        return None


# ---------------------------------------------------------------------------------- discovery

def discovery_reply(address="127.0.1.10", mac=b"\x00\x07\x46\xab\xcd\xef", name="ABC", station="S1", rid=0x2D):
    r = bytearray(256)
    r[0:5] = b"\x5e\x13\x06\x03\x04"
    r[8:12] = bytes(int(x) for x in reversed(address.split(".")))
    r[20:26] = mac
    r[44:44 + len(name)] = name.encode()
    r[141] = rid
    r[148:148 + len(station)] = station.encode()
    return bytes(r)


def discovery_responder(address, mac=b"\x00\x07\x46\xab\xcd\xef", **kwargs):
    """The UDP protocol of one master: answers the broadcast form, and the addressed form naming its MAC
    (with the request id of the request)."""

    def answer(data, sender):
        if not data.startswith(b"\x5e\x13\x06\x03"):
            return None
        if data[4] == 0x02:
            return discovery_reply(address, mac, **kwargs)
        if data[4] == 0x04 and data[20:26] == mac:
            return discovery_reply(address, mac, **{"rid": data[141], **kwargs})
        return None

    return answer
