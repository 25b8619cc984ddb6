"""Import time of the four modules, each repeat in fresh interpreters.

A fresh interpreter imports the modules in load order and times each step from inside, so every
step shows the module's own cost (the dependencies it brings in first included). The ratio is to
the start-up of a bare interpreter (`python -c pass`, wall time), run beside it in the same repeat.
"""
import json
import os
import subprocess
import sys
import time

from harness import Unavailable, interleave, row

GROUP = "import"
MODULES = ("Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane")

_STEPS = """
import json, time
steps = {}
t = time.perf_counter()
for name in %r:
    s = time.perf_counter()
    __import__("quorvel.base." + name)
    steps[name] = time.perf_counter() - s
steps["all four"] = time.perf_counter() - t
print(json.dumps(steps))
""" % (MODULES,)


def _env(packageRoot):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [packageRoot, env.get("PYTHONPATH")]))
    return env


def _python(code, env):
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)
    if done.returncode != 0:
        raise Unavailable("fresh interpreter failed: %s" % done.stderr.strip().splitlines()[-1:])
    return done.stdout


def run(cfg, packageRoot):
    env = _env(packageRoot)
    steps = []

    def bare():
        start = time.perf_counter()
        _python("pass", env)
        return time.perf_counter() - start

    def imports():
        steps.append(json.loads(_python(_STEPS, env)))
        return steps[-1]["all four"]

    values, _ = interleave({"bare": bare, "imports": imports}, cfg)
    rows = [row(GROUP, "bare interpreter start-up", "s", values["bare"])]
    for name in MODULES + ("all four",):
        took = [s[name] for s in steps]
        ratios = [t / b for t, b in zip(took, values["bare"])]
        rows.append(row(GROUP, name, "s", took, "bare interpreter start-up", ratios))
    return rows
