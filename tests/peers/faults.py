"""What a fake peer does to a reply on its way out: one description of the faults, used by every
transport's peer (UDP, TCP, HTTP, pseudo-terminal).

A `Fault` turns one reply into the writes the peer makes: a list of `(delay_seconds, chunk)`. The
transport decides what a write is (a datagram, a `sendall`, a pty write); connection-level faults
(reset, end of stream) are flags the transport acts on after the writes. When its writes are done the
transport sets the fault's `written` event, so a test can wait until a fault has fully happened (the
copy of a doubled answer is on the line) before it makes its next request; `taken` is set as soon as a
request gets the fault, so a test knows that request is under way at the peer.

A "held" fault keeps its reply back (and writes nothing, so its `written` is set at once); a later fault
given it as `ahead` writes that reply first, when the peer has the later request: an answer that comes
after its request was given up, once the next request went out. Transports with a connection per client
send it on the held request's own connection (`on_connection`).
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
      "late"       the reply after `delay` seconds (between two `unasked` frames when given)
      "duplicate"  the reply twice, the copy `gap` seconds later (after an `unasked` frame when given)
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
      "held"       no answer now: the reply is kept for the fault that names this one as `ahead`
      "echo"       the reply as it is, and a copy of it kept for the fault that names this one as
                   `ahead`: a copy of an answer that comes once the next request went out

    ahead: a "held" (or "echo") fault whose kept reply goes out first, between two of its `unasked` frames when it
    has one, then this fault's own writes.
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
    ahead: "Fault | None" = dataclasses.field(default=None, compare=False, repr=False)
    kept: list = dataclasses.field(default_factory=list, compare=False, repr=False)  # a held fault's reply

    KINDS = ("none", "silence", "late", "duplicate", "doubled", "split", "bytewise", "truncated", "garbage",
             "reset", "eof", "chatter", "held", "echo")

    def __post_init__(self):
        if self.kind not in self.KINDS:
            raise ValueError(f"unknown fault {self.kind!r}")
        if self.kind == "chatter" and (not self.unasked or self.gap <= 0 or self.delay <= 0):
            raise ValueError("chatter needs the unasked frame, a gap and a duration")
        if self.ahead is not None and self.ahead.kind not in ("held", "echo"):
            raise ValueError("only a held or echo fault's reply goes out ahead of another")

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
        if self.ahead is not None:
            return self._behind(self.ahead, self._own(reply))
        return self._own(reply)

    def _own(self, reply):
        kind = self.kind
        if kind in ("silence", "reset", "eof"):
            return []
        if kind == "held":
            self.kept.append(reply)
            return []
        if kind == "echo":
            self.kept.append(reply)
            return [(0.0, reply)]
        if kind == "chatter":
            return self._chatter()
        if kind == "late":
            if self.unasked:
                return [(self.delay, self.unasked), (0.0, reply), (0.0, self.unasked)]
            return [(self.delay, reply)]
        if kind == "duplicate":
            if self.unasked:
                return [(0.0, reply), (self.gap, self.unasked), (0.0, reply)]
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

    def late_writes(self):
        """A held fault's kept replies, as the fault that names it `ahead` writes them first."""
        frame = [self.unasked] if self.unasked else []
        return [(0.0, chunk) for reply in self.kept for chunk in (*frame, reply, *frame)]

    @staticmethod
    def _behind(held, own):
        yield from held.late_writes()
        yield from own

    def _chatter(self):
        for n in range(max(1, round(self.delay / self.gap))):
            if self.halted.is_set():
                return
            yield (0.0 if n == 0 else self.gap, self.unasked)


NONE = Fault()


def on_connection(fault, conn, held_on, write):
    """For transports with a connection per client (TCP, HTTP): a held answer goes out late on the
    connection of its own request, never on another one. `held_on` (a dict the transport keeps) notes
    where each held fault's request came; `write(conn, chunk)` writes there. Returns the fault to apply
    to the request on `conn`."""
    if fault.kind in ("held", "echo"):
        held_on[id(fault)] = (fault, conn)
    if fault.ahead is None:
        return fault
    _, then = held_on.pop(id(fault.ahead), (None, None))
    for _, chunk in fault.ahead.late_writes() if then is not None else []:
        try:
            write(then, chunk)
        except OSError:  # the client has left that connection
            break
    return dataclasses.replace(fault, ahead=None)  # the same events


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
