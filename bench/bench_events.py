"""Events per second through the event timer's pass, on a master whose events come from a script.

One pass drains a burst of events spread over the ports: each is read, logged, collected and, in the
second variant, handed to a global callback. The per-event cost is also given as a ratio to a plain
Python method call timed beside it.
"""
import collections
import types

from harness import Unavailable, interleave, methodCallStatement, row, statementMeasure, timeBatch

GROUP = "events"
PORTS = 4


def _masterClass():
    from quorvel.base import _CorvaneBase

    Corvane = _CorvaneBase.Corvane
    event = (0x8C10, Corvane.EventType.WARNING, Corvane.EventMode.APPEARED, Corvane.EventSource.DEVICE, 1,
             1_700_000_000.25, None)

    class ScriptedMaster(_CorvaneBase.IoddMasterDriver):
        """A connected master whose readEvent pops (port, event, dioEvent) triples from a script."""

        @staticmethod
        def driverName():
            return "Bench"

        def __init__(self):
            base = types.SimpleNamespace(debugEventTimer=False, driverName=lambda: "Bench")
            # No event timer of its own: the benchmark runs the passes.
            super().__init__(base, "127.0.0.1", {"eventCheckPeriod": 0, "eventCollectionSize": 10})
            self.numPorts = PORTS
            self._connected = True
            self.script = collections.deque()

        def readEvent(self, port=None, timeout=0):
            return self.script.popleft() if self.script else (None, None, False)

        def getStatusEventAvailable(self, port=None):
            return [bool(self.script)] * PORTS

        def hasConnectionError(self):
            return False

        def fill(self, n):
            self.script.extend((k % PORTS, event, False) for k in range(n))

    return ScriptedMaster


def _caller():
    from quorvel.base import Tessaly
    from quorvel.varnix import DEMO_IODD, Varnix

    if Tessaly.CommonDriverManager.iodd is None:
        Varnix(DEMO_IODD).register()


def _passMeasure(master, burst):
    """A measure of the seconds per event of one pass that drains a burst of `burst` events."""

    def measure():
        master.fill(burst)
        took = timeBatch(master._eventTimerCallback)
        if master.script:
            raise AssertionError("a pass left %d of %d events unread" % (len(master.script), burst))
        return took / burst

    return measure


def run(cfg):
    try:
        _caller()
        master = _masterClass()()
    except Exception as e:  # noqa: BLE001 (any failure to build the subject means it is not there)
        raise Unavailable("scripted master: %s: %s" % (type(e).__name__, e))
    burst = 200 if cfg.quick else 2000
    seen = []
    rows = []
    call = statementMeasure(*methodCallStatement(), cfg)
    for label, callback in (("no callback", None), ("global callback", seen.append)):
        master.setEventCallback(None, callback)
        with master._threadLock:
            master._stopEventTimer()
        values, ratios = interleave({"call": call, "pass": _passMeasure(master, burst)}, cfg, baseline="call")
        rows.append(row(GROUP, "events/s, %s" % label, "events/s", [1 / e for e in values["pass"]]))
        rows.append(row(GROUP, "per event, %s" % label, "s/event", values["pass"], "plain method call",
                        ratios["pass"], burst=burst))
    if len(seen) != cfg.repeats * burst:
        raise AssertionError("callback saw %d of %d events" % (len(seen), cfg.repeats * burst))
    master.setEventCallback(None, None)
    return rows
