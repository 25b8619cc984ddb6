"""Harness: the gateway event log of a JSON REST master as a master's event read takes it. The answer
to the log request comes from the input; its first byte says how (mod 4): 1 a list of records built
from the rest with every field of any JSON type, 3 an error answer built likewise, else the rest as
JSON text. A read gives an event or none, or is refused with one of the system's exceptions (an answer
that is no list with the error taking its records gives); a record that cannot be taken never stops the
read of the others."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# pyfuzz and the family's fake master; quorvel comes from PYTHONPATH
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "tests"), os.path.join(HERE, "..", "..", "tests", "vendors")]

import pyfuzz  # noqa: E402
from quorvel.base import Tessaly  # noqa: E402

_state = {}

# Values a field may take: the texts the integration uses, near misses, and every JSON type.
TEXTS = ["NOTICE", "WARNING", "ERROR", "APPEARS", "DISAPPEARS", "SINGLE_SHOT", "2024-05-01T10:00:00",
         "P1DT2H", "PT-1S", "10:00:00.5", "3:10:00:00.25", "x:1:2:3", "99999999999:00:00:00.0", "T", "P",
         "::", ":::", "", "2024-13-45T99:99:99", "9" * 40, "\u00e4"]
KEYS = ["time", "severity", "origin", "message", "code", "mode", "text", "portNumber", "deviceAlias",
        "masterNumber", "gateway"]


class Reader(pyfuzz.Choices):
    """Records and JSON values chosen by the input."""

    def value(self, depth=0):
        kind = self.byte() % 10
        if kind == 0:
            return self.pick(TEXTS)
        if kind == 1:
            return self.byte() - 2
        if kind == 2:
            return (self.byte() << 24 | self.byte() << 16 | self.byte() << 8 | self.byte()) * (1 << self.byte() % 80)
        if kind == 3:
            return [None, True, False, 1.5, float("nan"), -0.0][self.byte() % 6]
        if kind == 4 and depth < 3:
            return [self.value(depth + 1) for _ in range(self.byte() % 3)]
        if kind == 5 and depth < 3:
            return {self.pick(KEYS): self.value(depth + 1) for _ in range(self.byte() % 4)}
        if kind == 6:
            n = self.byte() % 12
            return bytes(self.byte() for _ in range(n)).decode("latin-1")
        return self.pick(TEXTS)

    def record(self):
        """A record that is mostly right: each field is kept, dropped or replaced by the input."""
        rec = {"time": "2024-05-01T10:00:00", "severity": "NOTICE",
               "origin": {"portNumber": 1 + self.byte() % 4},
               "message": {"code": 0x1800 + self.byte(), "mode": "APPEARS", "text": "Port event"}}
        for _ in range(self.byte() % 4):
            where = rec if self.byte() % 2 else rec.get(self.pick(["origin", "message"]))
            if not isinstance(where, dict):
                continue
            key = self.pick(KEYS)
            if self.byte() % 4 == 0:
                where.pop(key, None)
            else:
                where[key] = self.value()
        return rec


def setup():
    from quorvel.base import _Corvane
    from quorvel.varnix import DEMO_IODD, Varnix

    Varnix(DEMO_IODD, logLevel=0).register()  # refused records are logged: not thousands of lines
    from rest_world import make_peer

    # The fake master serves the connect; the event log's answers then come from the input.
    peer = make_peer(check=False)
    base = _Corvane.RestIpBaseDriver()
    master = base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    master._sendRcv = lambda *args, **kwargs: _state["answer"]
    _state.update(base=base, master=master, address=peer.address)


def one_input(data):
    r = Reader(data)
    way = r.byte() % 4
    if way == 1:
        _state["answer"] = json.dumps([r.record() for _ in range(1 + r.byte() % 4)])
    elif way == 3:  # an error answer, maybe with the IO-Link error of the request
        answer = {"code": r.value(), "message": r.value()}
        if r.byte() % 2:
            answer["iolinkError"] = {r.pick(KEYS): r.value() for _ in range(r.byte() % 3)}
        _state["answer"] = json.dumps(answer)
    else:
        _state["answer"] = data[1:].decode("utf-8", "replace")
    base, master = _state["base"], _state["master"]
    base._statusEvents.clear()
    base._lastEvent[_state["address"]] = None  # primed on an empty log: every record is new
    port = r.pick([None, 0, 1, 2, 3])
    try:
        result = master.readEvent(port)
    except (KeyError, TypeError) as error:
        # A log answer that is no list fails as taking its records does: an object has no first
        # record, anything else no records at all.
        if "gateway events answer" not in str(error) or isinstance(_decoded(_state["answer"]), list):
            raise
        return
    assert isinstance(result, tuple) and len(result) == 3, result


def _decoded(answer):
    try:
        return json.loads(answer)
    except ValueError:
        return None


if __name__ == "__main__":
    sys.exit(pyfuzz.main(one_input, (Tessaly.VarnixException,), setup))
