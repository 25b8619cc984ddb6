"""Values the modules make once, on their first use, by steps that run Python code (an import, a look-up,
a new object). Made under a function-local static's guard, such a step let another thread run, which
then waited for the guard holding the GIL: the process hung. Each case holds that step until all 16
threads have come to their first use, as any Python code may let them."""
import textwrap

import pytest

HARNESS = """
import abc, builtins, os, sys, threading, time, types, weakref
from quorvel.base import Tessaly, _CorvaneBase
THREADS = 16
arrived, everyone = [], threading.Event()

def hold():
    if threading.current_thread().name.startswith("first"):
        everyone.wait(5)  # the step runs while every thread comes to its first use

real_import = builtins.__import__
def slow_import(name, *args, **kwargs):
    if name == SLOW_IMPORT:
        hold()
    return real_import(name, *args, **kwargs)

def serve_late(module, name):
    # module.<name> comes only through the module's __getattr__, which holds first
    value = getattr(module, name)
    delattr(module, name)
    def late(wanted):
        if wanted == name:
            hold()
            return value
        raise AttributeError(wanted)
    module.__getattr__ = late

SLOW_IMPORT = None
{setup}
builtins.__import__ = slow_import

start = threading.Barrier(THREADS)
made = []
def first():
    start.wait()
    arrived.append(1)
    if len(arrived) == THREADS:
        everyone.set()
{first}
    made.append(1)

threads = [threading.Thread(target=first, name=f"first-{{i}}", daemon=True) for i in range(THREADS)]
for t in threads: t.start()
deadline = time.monotonic() + 20
for t in threads: t.join(max(0, deadline - time.monotonic()))
print(sum(t.is_alive() for t in threads), len(made))
sys.stdout.flush()
os._exit(0)
"""

# A timer run on the calling thread: one call, which cancels it, then the wait sees the cancel.
RUN_A_TIMER = """
    box = []
    timer = Tessaly.RepeatTimer("first", 0, lambda: box[0].cancel())
    box.append(timer)
    timer.run()
"""

# A connected master whose every pass reads one event, for a callback that takes it.
EVENT_MASTER = """
Corvane = _CorvaneBase.Corvane
Tessaly.CommonDriverManager.iodd = types.SimpleNamespace(_logger=Tessaly.Logger(0))
EVENT = (0x8C10, Corvane.EventType.WARNING, Corvane.EventMode.APPEARED, Corvane.EventSource.DEVICE, 1, 1.7e9, None)
class EventMaster(_CorvaneBase.IoddMasterDriver):
    @staticmethod
    def driverName():
        return "Events"
    def readEvent(self, port=None, timeout=0):
        return (0, EVENT, False)
    def getStatusEventAvailable(self, port=None):
        return [False] * self.numPorts
    def hasConnectionError(self):
        return False
    def _startEventCallback(self):
        pass
    def _stopEventCallback(self, disconnect=False):
        pass
master = EventMaster(types.SimpleNamespace(debugEventTimer=False, driverName=lambda: "Events"), "127.0.0.1",
                     {"eventCheckPeriod": 0.5, "eventCollectionSize": 0})
master.numPorts, master._connected = 4, True
master.setEventCallback(callback=lambda event: None)
"""

CASES = {
    # the set of live timers that the stop at exit walks
    "live timers": (
        """
class SlowWeakSet(weakref.WeakSet):
    def __init__(self, *args):
        hold()
        super().__init__(*args)
weakref.WeakSet = SlowWeakSet
""",
        "    Tessaly.RepeatTimer('first', 60.0, print)",
    ),
    # threading's parts that the wait of a timer relies on
    "event wait": ("Tessaly.RepeatTimer('made', 60.0, print)\nSLOW_IMPORT = 'threading'", RUN_A_TIMER),
    # the clock that times each call of a timer
    "clock": ("Tessaly.RepeatTimer('made', 60.0, print)\nSLOW_IMPORT = 'time'", RUN_A_TIMER),
    # the JSON encoder of the printable forms
    "printable form": ("SLOW_IMPORT = 'json'", "    _CorvaneBase.BaseMaster.__repr__(None)"),
    # the coroutine type, registered as a Coroutine once
    "coroutine type": (
        """
real_register = abc.ABCMeta.register
def slow_register(cls, subclass):
    hold()
    return real_register(cls, subclass)
abc.ABCMeta.register = slow_register
""",
        "    _CorvaneBase.BleBaseDriver.checkBluetooth().close()",
    ),
    # the signature function that counts an event callback's parameters
    "callback parameters": (
        EVENT_MASTER + "SLOW_IMPORT = 'inspect'",
        "    master._eventTimerCallback()",
    ),
    # the logger class against which a line that the caller's logger drops is told
    "dropped lines": (
        """
Tessaly.CommonDriverManager.iodd = types.SimpleNamespace(_logger=Tessaly.Logger(0))
serve_late(Tessaly, "Logger")
family = type("Family", (), {"driverName": staticmethod(lambda: "Family")})
""",
        "    Tessaly.CommonDriverManager().addBaseDriver(family())",
    ),
    # the JSON parser of an ifm master's replies
    "ifm replies": (
        """
import json
from quorvel.base import _Corvane
serve_late(json, "loads")
def reply(address, request, stat, auth, noLock, timeout):
    return '{"code": 200, "data": {"value": "1"}}'
""",
        "    _Corvane.IfmCommDriver._getTlg('127.0.0.1', reply, '/x', None)",
    ),
}


@pytest.mark.parametrize("case", list(CASES))
def test_first_uses_of_many_threads_in_a_fresh_interpreter_all_end(pyrun, case):
    setup, first = CASES[case]
    code = HARNESS.format(setup=textwrap.dedent(setup), first=first)
    assert pyrun(code, timeout=40).stdout.split() == ["0", "16"]
