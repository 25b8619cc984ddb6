"""Shared fixtures for the Python tests."""
import threading

import pytest


@pytest.fixture(autouse=True)
def no_thread_left_behind():
    """Fails a test that leaves a thread running (timers, listeners, stream threads)."""
    before = set(threading.enumerate())
    yield
    leftover = [t for t in threading.enumerate() if t not in before]
    for t in leftover:
        t.join(2)
    names = [t.name for t in leftover if t.is_alive()]
    assert not names, f"threads left running: {names}"


@pytest.fixture
def pyrun():
    """Runs Python code in a fresh interpreter that finds the built package; returns the result."""
    import os
    import pathlib
    import subprocess
    import sys

    import quorvel

    package_root = str(pathlib.Path(quorvel.__file__).resolve().parent.parent)

    def run(code, check=True, env=None, timeout=60):
        full_env = dict(os.environ)
        full_env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root, full_env.get("PYTHONPATH")]))
        full_env.update(env or {})
        return subprocess.run(
            [sys.executable, "-c", code], capture_output=True, text=True, check=check, env=full_env, timeout=timeout
        )

    return run


@pytest.fixture
def caller():
    """The caller stand-in loaded with the demo sensor, registered as CommonDriverManager.iodd for the test."""
    from quorvel.base import Tessaly
    from quorvel.varnix import DEMO_IODD, Varnix

    before = Tessaly.CommonDriverManager.iodd
    obj = Varnix(DEMO_IODD).register()
    yield obj
    obj.unregister()
    Tessaly.CommonDriverManager.iodd = before
