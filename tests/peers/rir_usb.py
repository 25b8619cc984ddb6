"""A fake RIR master on a USB serial line: a model of the master's state (ports, their configuration,
the device on each port with its parameters and process data, events, data storage, streaming, the
sensor status byte) answering RIR telegrams, behind a pseudo-terminal (`PtyPeer`) that cuts the line
by the telegrams' 16-bit length field.

What the master sends of its own accord goes out ahead of the next answer: `queue_event(...)` and
`queue_raw(...)` (stray telegrams, garbage). `stream_sample(...)` writes a stream sample at once.
The harness faults of `tests/peers/faults.py` shape each answer (the pty peer's `faults`/`fault`).
"""
import dataclasses
import os
import threading

from .pty import PtyPeer, port_info  # noqa: F401 (port_info: the listing entry of the peer)

# C/Q mode codes of the port configuration; DI/DO ones below.
CQ_INACTIVE, CQ_PREOPERATE, CQ_SIO_IN, CQ_SIO_OUT, CQ_OPERATE = 0, 1, 3, 4, 12
DIO_DISABLED, DIO_INPUT, DIO_OUTPUT = 0, 3, 4

EVENT, STREAM_SAMPLE, INFO = 0x04, 0x20, 0x67
ISDU_READ, ISDU_WRITE, ISDU_READ_CONF, ISDU_WRITE_CONF = 0x02, 0x03, 0x09, 0x08
PD_IN, PD_OUT, SET_COMMAND, ACTUAL_MODE, SET_CONFIG, GET_CONFIG = 0x0A, 0x0B, 0x01, 0x0E, 0x0F, 0x10
DS_COMMAND, DS_READ, DS_CHUNK, DS_WRITE, STREAM_START, STREAM_STOP = 0x15, 0x16, 0x17, 0x18, 0x1E, 0x1F

SS_CONNECTED, SS_PDVALID = 0x01, 0x08


def frame(code, port, data=b""):
    """A telegram: length (16 bits, low byte first), 02, code, port, data."""
    return (len(data) + 5).to_bytes(2, "little") + bytes([2, code, port]) + bytes(data)


def split_telegrams(buffer: bytes):
    """The pty peer's framing: one whole request, or (None, buffer) while bytes are missing. A broken
    front is dropped whole, as the master would."""
    if len(buffer) < 2:
        return None, buffer
    length = int.from_bytes(buffer[:2], "little")
    if length < 5 or (len(buffer) > 2 and buffer[2] != 2):
        return None, b""
    if len(buffer) < length:
        return None, buffer
    return buffer[:length], buffer[length:]


def pd_length(n):
    """The PD length byte of page 1: bits up to 2 bytes, else octets - 1 with bit 7 set."""
    return n * 8 if n <= 2 else 0x80 | (n - 1)


def page1(vendorId, deviceId, pdIn, pdOut):
    """Direct parameter page 1 (16 bytes): master command, cycle times, M-sequence capability (ISDU),
    revision 1.1, PD lengths, vendor ID, device ID, function ID, reserved, system command."""
    return (bytes([0, 0, 0x32, 0x01, 0x11, pd_length(pdIn), pd_length(pdOut)]) + vendorId.to_bytes(2, "big")
            + deviceId.to_bytes(3, "big") + bytes(4))


@dataclasses.dataclass
class Device:
    vendorId: int = 0x0378
    deviceId: int = 0x050101
    parameters: dict = dataclasses.field(default_factory=lambda: {(64, 0): (300).to_bytes(2, "big")})
    pdIn: bytes = b"\x00\x10\x00\x01"
    pdOut: bytes = b"\x00\x00"
    received: list = dataclasses.field(default_factory=list)  # process data out that reached it

    def page1(self):
        return page1(self.vendorId, self.deviceId, len(self.pdIn), len(self.pdOut))


@dataclasses.dataclass
class Port:
    mode: int = CQ_INACTIVE
    detail: int = 0
    dio: int = DIO_INPUT
    ds: int = 0
    insp: int = 0
    vid: int = 0
    did: int = 0
    inBytes: int = 32
    outBytes: int = 32
    device: Device | None = None
    pdValid: bool = False
    dsImage: bytes = b""  # the data-storage buffer of the port


class RirUsbModel:
    """The master's state and its answer to each request (`__call__`, the pty peer's handler)."""

    def __init__(self, numPorts=4, firmware=b"320", vendorId=0x0378, deviceId=0x050100, chunkLen=64):
        self.ports = [Port() for _ in range(numPorts)]
        self.firmware = firmware
        self.vendorId = vendorId
        self.deviceId = deviceId
        self.chunkLen = chunkLen
        self.ahead = []  # telegrams (or raw bytes) sent before the next answer
        self.requests = []
        self.quiet = False  # answers nothing while set
        self.streaming = None  # port of a running stream
        self.samples_sent = 0  # stream samples written since the model was made
        self.peer = None
        self._download = None  # (port, bytearray) while a download runs
        self._lock = threading.Lock()

    @property
    def numPorts(self):
        return len(self.ports)

    # ------------------------------------------------------------------ what the test does

    def plug(self, port, device=None):
        self.ports[port].device = device if device is not None else Device()
        return self.ports[port].device

    @staticmethod
    def event(port, code, mode=0xC0, type_=0x20, master=False):
        """An event telegram: instance, mode bits, type bits, -, source, code (low byte first)."""
        return frame(EVENT, port, bytes([4, mode, type_, 0, 1 if master else 0]) + code.to_bytes(2, "little"))

    def queue_event(self, port, code, **kwargs):
        """An event of `port` that goes out ahead of the next answer."""
        self.queue_raw(self.event(port, code, **kwargs))

    def queue_raw(self, data):
        with self._lock:
            self.ahead.append(bytes(data))

    def stream_sample(self, port, data):
        """A stream sample, written at once."""
        self.peer.write(frame(STREAM_SAMPLE, port, bytes([0, len(data)]) + bytes(data)))

    # ------------------------------------------------------------------ answers

    def info_data(self):
        return (self.firmware[:3] + bytes(3) + self.vendorId.to_bytes(2, "big") + self.deviceId.to_bytes(3, "big")
                + b"\x01\x02\x03" + b"\x00")

    def __call__(self, request):
        self.requests.append(request)
        if self.quiet:
            return None
        reply = self.answer(request)
        with self._lock:
            ahead, self.ahead = b"".join(self.ahead), []
        if reply is None:
            return ahead or None
        return ahead + reply

    def _port(self, channel):
        """(port, is the DI/DO channel) of a telegram's channel byte."""
        if channel >= self.numPorts:
            return self.ports[channel - self.numPorts], True
        return self.ports[channel], False

    def answer(self, t):
        code, channel, data = t[3], t[4], t[5:]
        if code == INFO:
            return frame(INFO, 0, self.info_data())
        if code == PD_IN:
            return self.pd_in(channel)
        if channel >= 2 * self.numPorts and channel != 0xFF:
            return frame(2, channel, b"\x05")  # the master's own error: no such port
        handler = {
            GET_CONFIG: self.get_config, SET_CONFIG: self.set_config, ACTUAL_MODE: self.actual_mode,
            ISDU_READ: self.isdu_read, ISDU_WRITE: self.isdu_write, PD_OUT: self.pd_out,
            SET_COMMAND: self.set_command, DS_COMMAND: self.ds_command, DS_READ: self.ds_read,
            DS_WRITE: self.ds_write, DS_CHUNK: self.ds_chunk, STREAM_START: self.stream_start,
            STREAM_STOP: self.stream_stop,
        }.get(code)
        if handler is None:
            return frame(2, channel, b"\x01")
        return handler(channel, data)

    def status(self, port):
        s = SS_CONNECTED if port.device is not None and port.mode == CQ_OPERATE else 0
        return s | (SS_PDVALID if port.pdValid else 0)

    def pd_in(self, channel):
        if channel == 0xFF:
            records = b""
            for port in self.ports:
                pd = port.device.pdIn if port.device is not None and port.mode == CQ_OPERATE else b""
                records += bytes([len(pd) + 1]) + pd + bytes([self.status(port)])
            for _ in self.ports:
                records += b"\x02\x00\x00"
            return frame(PD_IN, 0xFF, records)
        port, dio = self._port(channel)
        if dio:
            return frame(PD_IN, channel, b"\x00\x00")
        pd = port.device.pdIn if port.device is not None and port.mode == CQ_OPERATE else b""
        return frame(PD_IN, channel, pd + bytes([self.status(port)]))

    def pd_out(self, channel, data):
        port, _ = self._port(channel)
        if port.device is not None:
            port.device.pdOut = bytes(data)
            port.device.received.append(bytes(data))
        return frame(PD_OUT, channel, b"\x00")

    def get_config(self, channel, _):
        port, dio = self._port(channel)
        block = bytearray(31)
        block[0:4] = bytes([0, port.dio if dio else port.mode, 0x11, port.ds])
        block[7] = port.insp
        block[8:10] = port.vid.to_bytes(2, "big")
        block[10:13] = port.did.to_bytes(3, "big")
        block[29:31] = bytes([port.inBytes, port.outBytes])
        return frame(GET_CONFIG, channel, b"\x00" + bytes(block))

    def set_config(self, channel, block):
        port, dio = self._port(channel)
        if dio:
            port.dio = block[1]
        else:
            port.detail, port.mode, port.ds, port.insp = block[0], block[1], block[3], block[7]
            port.vid = int.from_bytes(block[8:10], "big")
            port.did = int.from_bytes(block[10:13], "big")
            port.inBytes, port.outBytes = block[29], block[30]
        return frame(SET_CONFIG, channel)

    def actual_mode(self, channel, _):
        port, _ = self._port(channel)
        up = port.device is not None and port.mode == CQ_OPERATE
        mode = port.mode
        vid = port.device.vendorId if up else 0
        did = port.device.deviceId if up else 0
        return frame(ACTUAL_MODE, channel, bytes([0, mode, 0x1E if up else 0, 0, 0]) + vid.to_bytes(2, "big")
                     + did.to_bytes(3, "big"))

    def set_command(self, channel, data):
        port, _ = self._port(channel)
        cmd = data[1] if len(data) > 1 else 0
        if cmd in (6, 7):
            port.pdValid = cmd == 6
        return frame(SET_COMMAND, channel, b"\x00")

    def _device(self, channel):
        port, _ = self._port(channel)
        return port.device if port.mode == CQ_OPERATE else None

    def isdu_read(self, channel, data):
        device = self._device(channel)
        index, sub = int.from_bytes(data[0:2], "little"), data[2]
        if device is None:
            return frame(ISDU_READ, channel, b"\x80\x00")
        if index == 0:
            value = device.page1()
        else:
            value = device.parameters.get((index, sub))
        if value is None:
            return frame(ISDU_READ, channel, b"\x80\x11")
        return frame(ISDU_READ_CONF, channel, bytes([len(value)]) + value)

    def isdu_write(self, channel, data):
        device = self._device(channel)
        index, sub, n = int.from_bytes(data[0:2], "little"), data[2], data[3]
        if device is None:
            return frame(ISDU_WRITE, channel, b"\x80\x00")
        if (index, sub) not in device.parameters:
            return frame(ISDU_WRITE, channel, b"\x80\x11")
        device.parameters[(index, sub)] = bytes(data[4:4 + n])
        return frame(ISDU_WRITE_CONF, channel)

    # ------------------------------------------------------------------ data storage

    # The master's data-storage buffer is an image in the layout of its firmware generation; it is
    # coded with the driver's codec, whose own vector tests hold the layout.
    def _v3(self):
        return self.firmware.startswith(b"3")

    def ds_command(self, channel, data):
        from quorvel.base import _Corvane as corvane

        port, _ = self._port(channel)
        device = port.device
        cmd = data[0] if data else 0
        if device is None:
            return frame(2, channel, b"\x02")
        codec = corvane.RirMasterDriver
        if cmd == 1:  # upload: the device's parameters into the buffer
            keys = sorted(device.parameters)
            values = {}
            for (index, sub), value in device.parameters.items():
                values.setdefault(index, {})[sub] = value
            port.dsImage = codec._genDataStorageData(device.vendorId, device.deviceId, 1, keys, values, None,
                                                     self._v3())
        elif cmd == 2 and port.dsImage:  # download: the buffer into the device
            image = port.dsImage
            chunks = {0: image}
            _, _, _, indexList, dsdata, _ = codec._processDataStorageData(1, chunks, self._v3())
            for index, sub in indexList:
                device.parameters[(index, sub)] = bytes(dsdata[index][sub])
        return frame(DS_COMMAND, channel, b"\x00")

    def ds_read(self, channel, _):
        """The upload: every chunk of the port's buffer, the last one marked."""
        port, _ = self._port(channel)
        image = port.dsImage
        if not image:  # no content: a telegram without chunk fields
            return frame(DS_READ, channel, b"\x00")
        chunks = [image[i:i + self.chunkLen] for i in range(0, len(image), self.chunkLen)]
        out = b""
        for number, chunk in enumerate(chunks):
            mark = 0x80 if number == len(chunks) - 1 else 0
            out += frame(DS_READ, channel, bytes([number | mark]) + len(chunk).to_bytes(2, "little") + chunk)
        return out

    def ds_write(self, channel, _):
        self._download = (channel, bytearray())
        return frame(DS_WRITE, channel, b"\x00" + self.chunkLen.to_bytes(2, "little"))

    def ds_chunk(self, channel, data):
        cnt, n = data[0], int.from_bytes(data[1:3], "little")
        if self._download is None or self._download[0] != channel:
            return frame(2, channel, b"\x07")
        self._download[1].extend(data[3:3 + n])
        if not cnt & 0x80:
            return None
        port, _ = self._port(channel)
        port.dsImage = bytes(self._download[1])
        self._download = None
        return frame(DS_CHUNK, channel)

    # ------------------------------------------------------------------ streaming

    def stream_start(self, channel, data):
        dt = data[0] if data else 10
        self.stream_stop(channel, data)
        stop = threading.Event()
        self.streaming = (channel, stop)
        thread = threading.Thread(target=self._stream, args=(channel, dt / 1000.0, stop), daemon=True,
                                  name=f"rir usb stream {channel}")
        self._streamThread = thread
        thread.start()
        return frame(STREAM_START, channel, bytes([0, dt]))

    def _stream(self, channel, period, stop):
        port, _ = self._port(channel)
        while not stop.wait(period):
            pd = port.device.pdIn if port.device is not None else b""
            sample = pd + bytes([self.status(port)])
            try:
                self.peer.write(frame(STREAM_SAMPLE, channel, bytes([0, len(sample)]) + sample))
            except OSError:
                return
            self.samples_sent += 1

    def stream_stop(self, channel, data):
        """Ends a running stream; its confirmation follows the last sample."""
        running, self.streaming = self.streaming, None
        if running is None:
            return None
        running[1].set()
        self._streamThread.join(2)
        return frame(STREAM_STOP, running[0], b"\x00")


class RirUsbPeer(PtyPeer):
    """The model behind a pseudo-terminal; `write` sends bytes of the master's own accord."""

    def __init__(self, model=None, fault=None):
        self.model = model if model is not None else RirUsbModel()
        kwargs = {} if fault is None else {"fault": fault}
        super().__init__(self.model, split=split_telegrams, **kwargs)
        self.model.peer = self

    def write(self, data):
        with self._lock:
            if not self._closed:
                os.write(self._master, data)

    def close(self):
        self.model.stream_stop(None, b"")
        super().close()

    unplug = close
