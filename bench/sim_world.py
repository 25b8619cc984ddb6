"""A simulated master with the demo device plugged in and connected, as an application sets it up, for
the benchmarks that run on the simulator."""
import contextlib

from harness import Unavailable

PORT = 1


@contextlib.contextmanager
def simulatedDevice():
    """Yields (caller object, Sim device driver, simulated master driver); all closed afterwards."""
    try:
        from quorvel.base import Tessaly
        from quorvel.base import _CorvaneBase as F
        from quorvel.base import _Mirelo as M
        from quorvel.varnix import DEMO_IODD, Varnix
    except ImportError as e:
        raise Unavailable("modules not built: %s" % e)
    if F.IoddBaseDriver.globalStat is None:
        # The vendor module sets it once its driver list holds the simulator.
        F.IoddBaseDriver.globalStat = Tessaly.Statistics([M.SimBaseDriver])
    before = Tessaly.CommonDriverManager.iodd
    made = {}
    try:
        try:
            made["caller"] = caller = Varnix(DEMO_IODD).register()
            made["base"] = base = M.SimBaseDriver(options={"initMaster": ""})
            made["master"] = master = base.createSimMasterDriver("bench", 4, "RIR")
            master.connect()
            sim = caller.createSimDevice(master, PORT, base)
            if caller.connect() is not True:
                raise Unavailable("the demo device did not connect")
        except (Tessaly.NotImplementedYet, Tessaly.NotImplementedAbstract) as e:
            raise Unavailable("simulator not complete: %s: %s" % (type(e).__name__, e))
        yield caller, sim, master
    finally:
        _close(made)
        Tessaly.CommonDriverManager.iodd = before


def _close(made):
    """Disconnects and closes what was made, each step on its own: a failing one leaves no timer running."""
    steps = [
        ("caller", lambda c: c.connected and c.disconnect()),
        ("master", lambda m: m.connected() and m.disconnect(None, True)),
        ("base", lambda b: b.isValid() and b.close()),
    ]
    for name, step in steps:
        if name in made:
            try:
                step(made[name])
            except Exception:  # noqa: BLE001 (the benchmark's own failure is what gets reported)
                pass
