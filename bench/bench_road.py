"""The whole simulated road of a parameter read and a process-data read: the device driver `Sim`, the
simulated master driver, the simulated master core and the device core, against a plain Python
method call timed beside them in the same repeats."""
from harness import methodCallStatement, row, sideBySide
from sim_world import simulatedDevice

GROUP = "road"
PARAMETER = 64  # the demo device's switch point, two octets


def run(cfg):
    with simulatedDevice() as (caller, sim, master):
        expected = sim.read(PARAMETER)
        if len(expected) != 2 or len(sim.readProcessData()) != sim.pdInByteLength:
            raise AssertionError("unexpected answers of the demo device: %r" % (expected,))
        g = {"sim": sim, "index": PARAMETER}
        times, ratios = sideBySide(
            {
                "call": methodCallStatement(),
                "parameter": ("sim.read(index)", g),
                "process data": ("sim.readProcessData()", g),
            },
            cfg,
            baseline="call",
        )
    rows = [row(GROUP, "plain method call", "s/op", times["call"])]
    rows.append(row(GROUP, "parameter read (Sim.read)", "s/op", times["parameter"], "plain method call",
                    ratios["parameter"]))
    rows.append(row(GROUP, "process-data read (Sim.readProcessData)", "s/op", times["process data"],
                    "plain method call", ratios["process data"]))
    return rows
