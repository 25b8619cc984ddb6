"""A fake ifm USB master on a pseudo-terminal: the ifm master model (`ifm_model.IfmModel`) behind the
USB frame (01 01, ten hexadecimal characters of the length XOR 0x1000000000, the JSON text), with the
shared fault description on its replies."""
from .faults import NONE
from .ifm_model import IfmModel
from .pty import PtyPeer, port_info

LENGTH_XOR = 0x1000000000


def frame(body: bytes) -> bytes:
    return b"\x01\x01" + b"%010X" % (len(body) ^ LENGTH_XOR) + body


def frames(buffer: bytes):
    """USB framing: (one request body, the rest), or (None, buffer) for more bytes."""
    if len(buffer) < 12:
        return None, buffer
    n = int(buffer[2:12], 16) ^ LENGTH_XOR
    if len(buffer) < 12 + n:
        return None, buffer
    return buffer[12:12 + n], buffer[12 + n:]


class IfmUsbPeer(PtyPeer):
    """The model answering framed requests; `quiet` set: no answer at all."""

    def __init__(self, model=None, fault=NONE):
        self.model = model if model is not None else IfmModel()
        self.quiet = False
        super().__init__(self._answer, split=frames, fault=fault)

    def _answer(self, body):
        if self.quiet:
            return None
        return frame(self.model.handle(body).encode())

    def listed(self, **kwargs):
        return port_info(self.device, **dict(dict(vid=0x2630, pid=0x1060, manufacturer="ifm electronic gmbh",
                                                   serial_number="000174", product="AL1060"), **kwargs))
