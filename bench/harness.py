"""Timing primitives of the benchmarks: repeated, interleaved measurements and their summaries.

Every figure is a list of repeats summarised by its median and spread (quartiles, extremes). Ratios
are taken per repeat between measurements made side by side in that repeat, so load that comes and
goes on a shared machine affects both sides of a ratio alike.
"""
import dataclasses
import gc
import statistics
import timeit


class Unavailable(Exception):
    """A benchmark whose subject the library does not offer (yet); the run reports it as missing."""


# Single cases of a group that could not run here (a tool or package absent): name -> why. The run
# lists them under "missing" beside the groups that could not run at all.
MISSING = {}


def missing(name, why):
    MISSING[name] = why


# Single cases of a group that failed while the group's other cases ran: name -> traceback. The run
# lists them under "failed" and exits with 1.
FAILED = {}


def failed(name, why):
    FAILED[name] = why


@dataclasses.dataclass(frozen=True)
class Config:
    repeats: int  # repeats per measurement (medians and spreads are over these)
    target: float  # seconds one timed batch of a micro-benchmark should last
    quick: bool


QUICK = Config(repeats=5, target=0.002, quick=True)
FULL = Config(repeats=21, target=0.02, quick=False)


def summary(values):
    """Median, quartiles and extremes of a list of numbers."""
    values = sorted(values)
    if len(values) > 1:
        q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    else:
        q1 = q3 = values[0]
    return {
        "n": len(values),
        "median": statistics.median(values),
        "q1": q1,
        "q3": q3,
        "min": values[0],
        "max": values[-1],
    }


def row(group, name, unit, values, ratioTo=None, ratios=None, **extra):
    """One result: the summary of `values` (in `unit`) and, when given, of the per-repeat `ratios`
    of this measurement to the one named `ratioTo`, measured beside it."""
    r = {"group": group, "name": name, "unit": unit, **summary(values)}
    r["ratio"] = dict(to=ratioTo, **summary(ratios)) if ratios else None
    if extra:
        r["extra"] = extra
    return r


def _batchSize(timer, target):
    """How many executions of a statement fill one batch of about `target` seconds."""
    number = 1
    while True:
        took = timer.timeit(number)
        if took >= target / 5 or number >= 1 << 24:
            return max(1, int(number * target / max(took, 1e-9)))
        number *= 10


def statementMeasure(stmt, g, cfg):
    """A measure (a function of no argument giving one value per call) of the seconds one execution
    of `stmt` takes, timed over a batch of about `cfg.target` seconds."""
    timer = timeit.Timer(stmt, globals=g)
    number = _batchSize(timer, cfg.target)
    return lambda: timer.timeit(number) / number


def interleave(measures, cfg, baseline=None):
    """Calls every measure of `measures` ({name: measure}) once per repeat, `cfg.repeats` times, in an
    order that rotates from repeat to repeat.

    Returns ({name: [value per repeat]}, {name: [ratio to `baseline` in the same repeat]}); the ratios
    are empty without a baseline.
    """
    names = list(measures)
    values = {name: [] for name in names}
    for rep in range(cfg.repeats):
        k = rep % len(names)
        for name in names[k:] + names[:k]:
            values[name].append(measures[name]())
    ratios = {}
    if baseline is not None:
        ratios = {name: [v / b for v, b in zip(values[name], values[baseline])] for name in names}
    return values, ratios


def sideBySide(cases, cfg, baseline):
    """Times the statements of `cases` ({name: (stmt, globals)}) interleaved: seconds per execution
    per repeat, and ratios to `baseline`, as `interleave` gives them."""
    measures = {name: statementMeasure(stmt, g, cfg) for name, (stmt, g) in cases.items()}
    return interleave(measures, cfg, baseline)


def timeBatch(fn):
    """Seconds one call of fn() takes, with the garbage collector held off as timeit does."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        start = timeit.default_timer()
        fn()
        return timeit.default_timer() - start
    finally:
        if enabled:
            gc.enable()


def methodCallStatement():
    """The plain Python method call every road ratio is taken against: (stmt, globals)."""

    class Plain:
        def read(self, index, subIdx=0):
            return b"\x00"

    return "obj.read(index)", {"obj": Plain(), "index": 24}
