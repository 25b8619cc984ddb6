"""A fake IQ2 master (one IO-Link port) speaking IQI telegrams, and its discovery responder.

`Iq2Model` is the master's state: its parameters, the port's state code, the device on the port
(direct parameter page 1, ISDU parameters, process data), the event queue and the status bits. Its
`handle(data)` takes the bytes of one or more request telegrams and returns the answers. The same
model is served on TCP (`FakeTcpMaster` with `model.handle`) and on a pseudo-terminal
(`PtyPeer(model.handle, split=iqi_frames)`).

Things a test can script on the model:
  od_polls        status reads that still show the od bit after an ISDU start
  od_hold[index]  an event: while the last ISDU started is of that index, the od bit stays set until
                  the event is set (a device slow over that ISDU)
  pd_out_polls    status reads that still show the PD-out set bit after a process-data write
  mode_lag        status reads before a new port mode shows
  fail[cmd]       an IQI error code answered to the command `cmd` (once)
  raw[cmd]        answer bytes (whole telegram) sent instead of the answer to `cmd` (once)
Every request is logged in `requests` as (channel, command, data).
"""
import collections
import threading

DISCOVERY_REQUEST = b"\x00\x01\x00\xF6"


def checksum(telegram):
    """The 6-bit checksum of a whole telegram (count byte first), as the master computes it."""
    x = 0x52 ^ (telegram[1] & 0xC0)
    for b in telegram[2:]:
        x ^= b
    bit = [(x >> i) & 1 for i in range(8)]
    c5 = bit[7] ^ bit[5] ^ bit[3] ^ bit[1]
    c4 = bit[6] ^ bit[4] ^ bit[2] ^ bit[0]
    c3 = bit[7] ^ bit[6]
    c2 = bit[5] ^ bit[4]
    c1 = bit[3] ^ bit[2]
    c0 = bit[1] ^ bit[0]
    return c5 << 5 | c4 << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0


def telegram(channel, body):
    """count, channel|checksum, body (command and data)."""
    t = bytearray([len(body) + 1, channel]) + bytes(body)
    t[1] = channel | checksum(t)
    return bytes(t)


def confirmation(channel, command, data=b""):
    return telegram(channel, bytes([command | 0x80]) + data)


def error_answer(code):
    return telegram(0x00, code.to_bytes(2, "big"))


def iqi_frames(buffer):
    """Framing of a byte stream by the count byte: (one telegram, rest), or (None, buffer)."""
    if not buffer or len(buffer) < buffer[0] + 1:
        return None, buffer
    n = buffer[0] + 1
    return buffer[:n], buffer[n:]


# Page 1 of the demo sensor: vendor 65000, device 54017, cycle 2.3 ms, PD in 4 bytes, PD out 1 byte, ISDU.
DEMO_PAGE1 = bytes.fromhex("0017 0A 2B 11 83 80 FD E8 00 D3 01 00 00 00 00".replace(" ", ""))


class Refused(Exception):
    """The master answers the request with an IQI error code."""

    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Device:
    """The device on the port: page 1 and the ISDU parameters by (index, sub-index)."""

    def __init__(self, page1=DEMO_PAGE1, params=None):
        self.page1 = page1
        self.params = dict(params or {(64, 0): (500).to_bytes(2, "big"), (66, 0): b"\x01", (16, 0): b"Vendor\x00",
                                       (18, 0): b"Sensor", (21, 0): b"SN1"})
        self.commands = []  # system commands written to index 2


class Iq2Model:
    MODE_STATE = {0: 0, 1: 1, 2: 2, 4: 4, 5: 5}

    def __init__(self, serial=b"A1234", stack=b"\x01\x01", device=None):
        self.params = {0x05: serial, 0x10: stack, 0x18: b"\x11", 0x19: b"\x00", 0x1A: b"\x00\x00",
                       0x1B: b"\x00\x00\x00", 0x3C: b"\x01", 0x3D: b"\x00", 0x3E: b"\x00"}
        self.device = device
        self.state = 0
        self.pending_state = None
        self.mode_lag = 0
        self.pd_in = b""
        self.pd_out = None
        self.pd_out_polls = 0
        self.pd_out_left = 0
        self.od_polls = 0
        self.od_left = 0
        self.od_hold = {}
        self.isdu_index = None
        self.result = None
        self.events = collections.deque()
        self.power = None
        self.fail = {}
        self.raw = {}
        self.requests = []
        self.lock = threading.Lock()

    # ------------------------------------------------------------------ scripting

    def event(self, code, qualifier):
        with self.lock:
            self.events.append((code, qualifier))

    def commands(self, command=None):
        return [r for r in self.requests if command is None or r[1] == command]

    # ------------------------------------------------------------------ serving

    def handle(self, data):
        """Answers every whole telegram in `data`."""
        out = b""
        while data:
            one, data = iqi_frames(data)
            if one is None:
                break
            out += self.answer(one)
        return out or None

    def answer(self, t):
        with self.lock:
            channel, command, payload = t[1] & 0xC0, t[2], bytes(t[3:])
            self.requests.append((channel, command, payload))
            if checksum(t) != t[1] & 0x3F:
                return error_answer(0x1203)
            if command in self.raw:
                return self.raw.pop(command)
            if command in self.fail:
                return error_answer(self.fail.pop(command))
            if channel == 0xC0:
                return confirmation(channel, command) if command == 0x7F else error_answer(0x1802)
            handler = self.COMMANDS.get(command)
            if handler is None:
                return error_answer(0x1204)
            try:
                return confirmation(channel, command, handler(self, payload))
            except Refused as refused:
                return error_answer(refused.code)

    def _status(self):
        if self.pending_state is not None:
            if self.mode_lag > 0:
                self.mode_lag -= 1
            else:
                self.state, self.pending_state = self.pending_state, None
        status = self.state
        status |= 0x20 if self.events else 0
        hold = self.od_hold.get(self.isdu_index)
        if hold is not None and not hold.is_set():
            status |= 0x40
        elif self.od_left > 0:
            status |= 0x40
            self.od_left -= 1
        if self.pd_out_left > 0:
            status |= 0x80
            self.pd_out_left -= 1
        return status

    def _iolink(self):
        return self.device is not None and self.state in (3, 4, 5)

    def _write_param(self, payload):
        self.params[payload[0]] = payload[1:]
        return b""

    def _read_param(self, payload):
        if payload[0] not in self.params:
            raise Refused(0x1501)
        return self.params[payload[0]]

    def _power(self, payload):
        self.power = payload[0]
        return b""

    def _mode(self, payload):
        self.pending_state = self.MODE_STATE.get(payload[0], self.state)
        return b""

    def _status_pd(self, payload):
        status = self._status()
        return bytes([status]) + (self.pd_in if self._iolink() else b"")

    def _pd_out(self, payload):
        self.pd_out = payload
        self.pd_out_left = self.pd_out_polls
        return b""

    def _isdu(self, index, sub, value=None):
        if not self._iolink():
            return b"\x10\x00"
        if value is None:
            if index == 0:
                return b"\x00" + self.device.page1
            if (index, sub) not in self.device.params:
                return b"\x80\x11"
            return b"\x00" + self.device.params[(index, sub)]
        if index == 2:
            self.device.commands.append(value)
            return b"\x00"
        if (index, sub) not in self.device.params:
            return b"\x80\x11"
        self.device.params[(index, sub)] = value
        return b"\x00"

    def _isdu_start(self, payload, write):
        index, sub = int.from_bytes(payload[:2], "big"), payload[2]
        self.isdu_index = index
        self.result = self._isdu(index, sub, payload[3:] if write else None)
        self.od_left = self.od_polls
        return b""

    def _isdu_fetch(self, payload):
        result, self.result = self.result, None
        if result is None:
            raise Refused(0x1601)
        return result

    def _event(self, payload):
        if not self.events:
            raise Refused(0x1601)
        code, qualifier = self.events.popleft()
        return b"\x00" + code.to_bytes(2, "big") + bytes([qualifier])

    COMMANDS = {
        0x11: _write_param,
        0x12: _read_param,
        0x13: _power,
        0x21: _mode,
        0x22: _status_pd,
        0x23: _pd_out,
        0x24: lambda self, p: self._isdu_start(p, True),
        0x25: _isdu_fetch,
        0x26: lambda self, p: self._isdu_start(p, False),
        0x27: _isdu_fetch,
        0x28: _event,
    }


def discovery_answer(mac=bytes.fromhex("0200 00AB CDEF".replace(" ", "")), size=30):
    """A discovery answer of `size` bytes with the MAC address at bytes 24-29."""
    body = bytearray(max(size, 30))
    body[24:30] = mac
    return bytes(body[:size])


def discovery_responder(answer=None):
    """The UDP handler of a master that answers the discovery request."""
    reply = discovery_answer() if answer is None else answer
    return lambda data, sender: reply if data == DISCOVERY_REQUEST else None
