"""What a fake peer does to a reply on its way out: one description of the faults, used by every
transport's peer (UDP, TCP, HTTP, pseudo-terminal).

A `Fault` turns one reply into the writes the peer makes: a list of `(delay_seconds, chunk)`. The
transport decides what a write is (a datagram, a `sendall`, a pty write); connection-level faults
(reset, end of stream) are flags the transport acts on after the writes.
"""
import dataclasses


@dataclasses.dataclass(frozen=True)
class Fault:
    """One way to answer.

    kind:
      "none"       the reply as it is
      "silence"    no answer at all
      "late"       the reply after `delay` seconds
      "duplicate"  the reply twice
      "split"      the reply in two writes, cut at `at` (stream transports)
      "bytewise"   one write per byte (stream transports)
      "truncated"  only the first `at` bytes (default: all but the last)
      "garbage"    `garbage` instead of the reply
      "reset"      no answer; the transport resets the connection (RST)
      "eof"        no answer; the transport closes its side (end of stream)
    """

    kind: str = "none"
    delay: float = 0.0
    at: int | None = None
    garbage: bytes = b"\xde\xad\xbe\xef"
    gap: float = 0.002

    KINDS = ("none", "silence", "late", "duplicate", "split", "bytewise", "truncated", "garbage", "reset", "eof")

    def __post_init__(self):
        if self.kind not in self.KINDS:
            raise ValueError(f"unknown fault {self.kind!r}")

    @property
    def closes(self):
        """What the transport does after the writes: None, "reset" or "eof"."""
        return self.kind if self.kind in ("reset", "eof") else None

    def shape(self, reply: bytes):
        """The writes for `reply`: [(delay before this write, chunk), ...]."""
        kind = self.kind
        if kind in ("silence", "reset", "eof"):
            return []
        if kind == "late":
            return [(self.delay, reply)]
        if kind == "duplicate":
            return [(0.0, reply), (self.gap, reply)]
        if kind == "split":
            at = len(reply) // 2 if self.at is None else self.at
            return [(0.0, reply[:at]), (self.gap, reply[at:])]
        if kind == "bytewise":
            return [(0.0 if i == 0 else self.gap, reply[i:i + 1]) for i in range(len(reply))]
        if kind == "truncated":
            at = len(reply) - 1 if self.at is None else self.at
            return [(0.0, reply[:at])]
        if kind == "garbage":
            return [(0.0, self.garbage)]
        return [(0.0, reply)]


NONE = Fault()


def splits(reply: bytes):
    """A `split` fault for every cut inside `reply` (1 .. len-1)."""
    return [Fault("split", at=i) for i in range(1, len(reply))]
