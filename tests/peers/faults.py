"""What a fake peer does to a reply on its way out: one description of the faults, used by every
transport's peer (UDP, TCP, HTTP, pseudo-terminal).

A `Fault` turns one reply into the writes the peer makes: a list of `(delay_seconds, chunk)`. The
transport decides what a write is (a datagram, a `sendall`, a pty write); connection-level faults
(reset, end of stream) are flags the transport acts on after the writes. When its writes are done the
transport sets the fault's `written` event, so a test can wait until a fault has fully happened (the
copy of a doubled answer is on the line) before it makes its next request; `taken` is set as soon as a
request gets the fault, so a test knows that request is under way at the peer.
"""
import collections
import dataclasses
import threading


@dataclasses.dataclass(frozen=True)
class Fault:
    """One way to answer.

    kind:
      "none"       the reply as it is
      "silence"    no answer at all
      "late"       the reply after `delay` seconds
      "duplicate"  the reply twice
      "doubled"    the reply twice in one write: the copy is there before the next request
      "split"      the reply in two writes, cut at `at` (stream transports)
      "bytewise"   one write per byte (stream transports)
      "truncated"  only the first `at` bytes (default: all but the last)
      "garbage"    `garbage` instead of the reply
      "reset"      no answer; the transport resets the connection (RST)
      "eof"        no answer; the transport closes its side (end of stream)
      "chatter"    no answer, but `unasked` (an event, a process-data sample, another request's
                   answer) every `gap` seconds, for `delay` seconds or until `halt()`: a master busy
                   with its own traffic; the transport serves no other request meanwhile
    """

    kind: str = "none"
    delay: float = 0.0
    at: int | None = None
    garbage: bytes = b"\xde\xad\xbe\xef"
    gap: float = 0.002
    unasked: bytes = b""
    written: threading.Event = dataclasses.field(default_factory=threading.Event, compare=False, repr=False)
    halted: threading.Event = dataclasses.field(default_factory=threading.Event, compare=False, repr=False)
    taken: threading.Event = dataclasses.field(default_factory=threading.Event, compare=False, repr=False)

    KINDS = ("none", "silence", "late", "duplicate", "doubled", "split", "bytewise", "truncated", "garbage",
             "reset", "eof", "chatter")

    def __post_init__(self):
        if self.kind not in self.KINDS:
            raise ValueError(f"unknown fault {self.kind!r}")
        if self.kind == "chatter" and (not self.unasked or self.gap <= 0 or self.delay <= 0):
            raise ValueError("chatter needs the unasked frame, a gap and a duration")

    def halt(self):
        """Ends the fault: a chatter at its next gap, a silence that holds a connection; a halted fault
        still planned is passed over (the answer goes out as it is)."""
        self.halted.set()

    @property
    def closes(self):
        """What the transport does after the writes: None, "reset" or "eof"."""
        return self.kind if self.kind in ("reset", "eof") else None

    def shape(self, reply: bytes):
        """The writes for `reply`: [(delay before this write, chunk), ...] (a chatter yields them as
        it goes, so that a halt ends it)."""
        self.taken.set()
        kind = self.kind
        if kind in ("silence", "reset", "eof"):
            return []
        if kind == "chatter":
            return self._chatter()
        if kind == "late":
            return [(self.delay, reply)]
        if kind == "duplicate":
            return [(0.0, reply), (self.gap, reply)]
        if kind == "doubled":
            return [(0.0, reply + reply)]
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

    def _chatter(self):
        for n in range(max(1, round(self.delay / self.gap))):
            if self.halted.is_set():
                return
            yield (0.0 if n == 0 else self.gap, self.unasked)


NONE = Fault()


def splits(reply: bytes):
    """A `split` fault for every cut inside `reply` (1 .. len-1)."""
    return [Fault("split", at=i) for i in range(1, len(reply))]


class FaultPlan:
    """A fault source for the transports that choose a fault per request (`UdpFake`, `HttpFake`): the
    planned faults for the next answers to the requests that `applies(request)` picks (by default all),
    one each, then `then` (a `Fault`, or a callable as the transport takes it)."""

    def __init__(self, then=NONE, applies=None):
        self.then = then
        self.applies = applies
        self._planned = collections.deque()
        self._lock = threading.Lock()

    def plan(self, *faults):
        with self._lock:
            self._planned.extend(Fault(f) if isinstance(f, str) else f for f in faults)

    def __call__(self, request):
        with self._lock:
            while self._planned and (self.applies is None or self.applies(request)):
                fault = self._planned.popleft()
                if not fault.halted.is_set():
                    return fault
        then = self.then
        return then(request) if callable(then) and not isinstance(then, Fault) else then
