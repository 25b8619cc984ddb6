"""Import time of the four modules, each repeat in fresh interpreters.

A fresh interpreter imports the modules in load order and times each step from inside, so every
step shows the module's own cost (the dependencies it brings in first included). A second fresh
interpreter imports the plotting library first, which splits off its share. The ratio is to the
start-up of a bare interpreter (`python -c pass`, wall time), run beside them in the same repeat.
"""
import dataclasses
import json
import os
import subprocess
import sys
import time

from harness import Unavailable, interleave, row

GROUP = "import"
MODULES = ("Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane")

_STEPS = """
import json, sys, time
steps = {}
if sys.argv[1:] == ["plots-first"]:
    s = time.perf_counter()
    import matplotlib.pyplot, matplotlib.animation
    steps["plots"] = time.perf_counter() - s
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


def _python(code, env, *args):
    done = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True, env=env,
                          timeout=120)
    if done.returncode != 0:
        raise Unavailable("fresh interpreter failed: %s" % done.stderr.strip().splitlines()[-1:])
    return done.stdout


def _hasPlots(env):
    return _python("import importlib.util as u; print(bool(u.find_spec('matplotlib')))", env).strip() == "True"


def run(cfg, packageRoot):
    env = _env(packageRoot)
    cfg = dataclasses.replace(cfg, repeats=3 if cfg.quick else 11)
    steps, afterPlots = [], []

    def bare():
        start = time.perf_counter()
        _python("pass", env)
        return time.perf_counter() - start

    def imports():
        steps.append(json.loads(_python(_STEPS, env)))
        return steps[-1]["all four"]

    def importsAfterPlots():
        afterPlots.append(json.loads(_python(_STEPS, env, "plots-first")))
        return afterPlots[-1]["all four"]

    measures = {"bare": bare, "imports": imports}
    if _hasPlots(env):
        # The framework imports the plotting library at load; this pair shows its share.
        measures["after plots"] = importsAfterPlots
    values, _ = interleave(measures, cfg)
    rows = [row(GROUP, "bare interpreter start-up", "s", values["bare"])]

    def add(name, took):
        rows.append(row(GROUP, name, "s", took, "bare interpreter start-up",
                        [t / b for t, b in zip(took, values["bare"])]))

    for name in MODULES + ("all four",):
        add(name, [s[name] for s in steps])
    if afterPlots:
        add("matplotlib.pyplot and .animation alone", [s["plots"] for s in afterPlots])
        add("all four, matplotlib already imported", [s["all four"] for s in afterPlots])
    return rows
