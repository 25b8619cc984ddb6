"""Fake vi-Vod masters on UDP 127.0.0.<n>:5010: the master's state as plain Python (`ViVodModel`) and
the loopback peer that speaks the frames for it (`ViVodPeer`), with the harness faults.

Request: [cmd][len = payload + 2][payload]. Reply: [cmd][0][err][index LE][subIdx][0][n][payload].
Unasked: [kind][0 0 0][n][data]: 0x03 process data in, 0x05 short event, 0x07 event.
Discovery: the 20 bytes FF FE ... EC; the answer ends with the one-byte datagram "0".
"""
import dataclasses
import threading
import time

from peers.faults import NONE
from peers.udp import LoopbackNetwork

PORT = 5010
DISCOVERY = bytes(range(0xFF, 0xEB, -1))
NOT_AVAILABLE = b"\x80\x11"


def reply(cmd, payload=b"", err=0, index=0, sub=0):
    return bytes([cmd, 0, err, index & 0xFF, index >> 8, sub, 0, len(payload)]) + payload


def unasked(kind, data):
    return bytes([kind, 0, 0, 0, len(data)]) + data


def short_event(code):
    return unasked(0x05, code.to_bytes(2, "little"))


def device_event(code, type_=2, mode=3, instance=4, master=False):
    return unasked(0x07, bytes([instance, type_, mode]) + code.to_bytes(2, "little") + bytes([int(master)]))


# Direct parameter page 1 of the device: master cycle time byte 0x49 (10 ms), ISDU supported, revision
# 1.1, 4 bytes in, 2 bytes out, vendor 0x0123, device 0x040506.
PAGE1 = bytes([0x00, 0x49, 0x49, 0x01, 0x11, 0x83, 0x81, 0x01, 0x23, 0x04, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00])


@dataclasses.dataclass
class ViVodModel:
    """What one vi-Vod master holds and how it answers."""

    serial: bytes = b"\x01\xa2\xff"
    product: str = "Wi-Fi Master"
    vendor: str = "viVod"
    stack: str = "2.1"
    firmware: str = "1.0.7"
    page1: bytes = PAGE1
    page_chunk: int = 16  # page bytes per 0x01 reply
    parameters: dict = dataclasses.field(default_factory=lambda: {
        (16, 0): b"viVod\x00", (18, 0): b"Sensor", (23, 0): b"1.2", (64, 0): b"\x01\x2c"})
    pd_in: bytes = b"\x00\x10\x00\x01"
    errors: dict = dataclasses.field(default_factory=dict)  # cmd -> error byte
    received_pd: list = dataclasses.field(default_factory=list)
    valid_cmds: list = dataclasses.field(default_factory=list)

    def isdu(self, payload):
        index, sub, direction, m = payload[0] | payload[1] << 8, payload[2], payload[3], payload[5]
        if direction == 0x01:
            if (index, sub) not in self.parameters:
                return reply(0x04, NOT_AVAILABLE, 1, index, sub)
            return reply(0x04, self.parameters[(index, sub)], 0, index, sub)
        self.parameters[(index, sub)] = bytes(payload[6:6 + m])
        return reply(0x04, b"", 0, index, sub)

    def answer(self, data):
        """The reply frame to one request, or None."""
        if len(data) < 2:
            return None
        cmd, payload = data[0], data[2:]
        if cmd in self.errors:
            return reply(cmd, b"", self.errors[cmd])
        if cmd == 0x01:
            at = payload[0]  # the keep-alive's rolling value runs to 16, past the page
            return reply(cmd, self.page1[at:at + self.page_chunk] if at < 16 else b"\x00")
        if cmd == 0x04:
            return self.isdu(payload)
        if cmd == 0x06:
            self.received_pd.append(bytes(payload[2:2 + payload[1]]))
            return reply(cmd, b"\x01")
        if cmd == 0x08:
            self.valid_cmds.append(payload[0])
            return reply(cmd, b"\x01")
        texts = {0x21: self.product, 0x22: self.vendor, 0x23: self.stack, 0x24: self.firmware}
        if cmd == 0x20:
            return reply(cmd, self.serial)
        if cmd in texts:
            return reply(cmd, texts[cmd].encode())
        if cmd == 0x30:
            return reply(cmd)
        return None


class ViVodPeer:
    """One fake master at 127.0.0.<n>:5010 on `network`: answers requests, the discovery (after
    `chatter` datagrams, or never when `answers_discovery` is false), and sends process data every
    `pd_period` s to the last host that spoke to it while `pd_period` is set."""

    def __init__(self, network, n, model=None, fault=NONE, chatter=(), answers_discovery=True, pd_period=None):
        self.model = model or ViVodModel()
        self.chatter = list(chatter)
        self.answers_discovery = answers_discovery
        self.host_addr = None
        self.requests = []
        self.discoveries = 0  # discovery requests seen, answered or not
        self.fake = network.add(n, self._handle, fault)
        self._stop = threading.Event()
        self.last_sent = None  # time.monotonic() of the last unasked datagram
        self.sent = threading.Event()  # set by the first unasked datagram
        self.pd_frames = 0  # process-data frames sent on the period
        self._pd = None
        if pd_period:
            self._pd = threading.Thread(target=self._send_pd, args=(pd_period,), daemon=True, name="vivod pd")
            self._pd.start()

    @property
    def address(self):
        return self.fake.host

    def _handle(self, data, sender):
        self.host_addr = sender
        if data == DISCOVERY:
            self.discoveries += 1
            if not self.answers_discovery:
                return None
            for chunk in self.chatter:
                self.fake.send(chunk, sender)
            return b"0"
        self.requests.append(bytes(data))
        return self.model.answer(data)

    def _send_pd(self, period):
        while not self._stop.wait(period):
            if self.host_addr:
                self.send(unasked(0x03, self.model.pd_in))
                self.pd_frames += 1

    def send(self, datagram):
        """An unasked datagram to the host that spoke last."""
        self.fake.send(datagram, self.host_addr)
        self.last_sent = time.monotonic()
        self.sent.set()

    def commands(self, cmd):
        return [r for r in self.requests if r[0] == cmd]

    def close(self):
        self._stop.set()
        if self._pd:
            self._pd.join(2)


class ViVodNetwork(LoopbackNetwork):
    """Fake vi-Vod masters on port 5010 beside the driver's socket, and the broadcast relay."""

    def __init__(self):
        super().__init__(PORT, reuse_port=True)
        self.peers = []

    def master(self, n, **kwargs):
        peer = ViVodPeer(self, n, **kwargs)
        self.peers.append(peer)
        return peer

    def close(self):
        for p in self.peers:
            p.close()
        super().close()
