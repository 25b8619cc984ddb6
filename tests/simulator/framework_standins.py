"""Stand-ins for the framework operations the simulator calls while their own builders are still at work.

Each stand-in follows the documented behaviour of the framework operation it replaces, no more. It is
installed only while the real operation still raises Tessaly.NotImplementedYet; once the real one has
landed, the simulator tests run against it and the stand-in is never used again.
"""
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F


def checkStreamSetup(self, sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling=None):
    """The framework's check of a stream's sample time: (dt, scale, timedReading)."""
    if timedSampling is None:
        timedReading = (sampleTimeMs > maxDt * scale and maxDt * scale > 0) or (
            minDtTimedMs <= sampleTimeMs < minDt * scale)
    else:
        timedReading = timedSampling
    if timedReading:
        scale, minDt, maxDt = 0.1, minDtTimedMs / 0.1, 60000 / 0.1
    if maxDt < 0:
        raise Tessaly.DriverException("Hardware streaming not available: %s" % self.address)
    if minDt == maxDt:
        raise Tessaly.DriverException("Hardware streaming not implemented yet: %s" % self.address)
    dt = int(sampleTimeMs / scale)
    if dt < minDt:
        raise Tessaly.DriverException("Too low sample time (min. is %s ms)" % (minDt * scale))
    if dt > maxDt:
        raise Tessaly.DriverException("Too high sample time (max. is %s ms)" % (maxDt * scale))
    return dt, scale, timedReading


def _pending(call):
    try:
        call()
    except Tessaly.NotImplementedYet:
        return True
    except Exception:
        return False
    return False


def _plan():
    """(owner, name, stand-in, probe) for every framework operation that may still be pending."""
    M = F.IoddMasterDriver
    probe = M.__new__(type("ProbeMaster", (M,), {}))
    return [(M, "_checkStreamSetup", checkStreamSetup, lambda: M._checkStreamSetup(probe, 100, 1, 10, 2550, 0.5))]


_NEEDED = None


def needed():
    """The stand-ins whose real operations are still pending (probed once per test session)."""
    global _NEEDED
    if _NEEDED is None:
        _NEEDED = [(owner, name, impl) for owner, name, impl, probe in _plan() if _pending(probe)]
    return _NEEDED


def install(monkeypatch):
    for owner, name, impl in needed():
        monkeypatch.setattr(owner, name, impl)
