"""Shared fixtures for the Python tests, and each test process in a network of its own."""
import threading

import pytest

_CLONE_NEWNET = 0x40000000
_CLONE_NEWUSER = 0x10000000


# The host interface the IP drivers find when no "interfaces" option is given: a second loopback
# address, so a subnet scan of it stays on this host.
HOST_INTERFACE = ("127.0.1.1", "255.255.255.0")


def _loopback_up():
    import fcntl
    import socket
    import struct

    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    SIOCSIFADDR, SIOCSIFNETMASK = 0x8916, 0x891C

    def ifreq(name, value):
        if isinstance(value, int):
            return struct.pack("16sH22x", name, value)
        return struct.pack("16sH2s4s16x", name, socket.AF_INET, b"", socket.inet_aton(value))

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, SIOCGIFFLAGS, ifreq(b"lo", 0)))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, ifreq(b"lo", flags | IFF_UP))
        address, netmask = HOST_INTERFACE
        fcntl.ioctl(s, SIOCSIFADDR, ifreq(b"lo:host", address))
        fcntl.ioctl(s, SIOCSIFNETMASK, ifreq(b"lo:host", netmask))


def _own_network():
    """Moves this thread (and so every thread and process it starts) into a new network namespace with
    only the loopback: the fake masters bind the protocols' fixed ports (1999, 58554, 80, ...) on
    127.0.0.x, so two runs, the workers of one run and a benchmark can share the host. Without
    privileges a user namespace comes first, which works only while the process has one thread (the
    controller of a parallel run; its workers then have the rights in it). Returns how, or None."""
    import ctypes
    import os

    if not hasattr(os, "uname") or os.uname().sysname != "Linux":
        return None
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNET) == 0:
        _loopback_up()
        return "network namespace"
    uid, gid = os.getuid(), os.getgid()
    if libc.unshare(_CLONE_NEWUSER | _CLONE_NEWNET) != 0:
        return None
    for name, text in (("setgroups", "deny"), ("uid_map", f"0 {uid} 1"), ("gid_map", f"0 {gid} 1")):
        with open(f"/proc/self/{name}", "w") as f:
            f.write(text)
    _loopback_up()
    return "user and network namespace"


def pytest_configure(config):
    config._network_isolation = _own_network()


def pytest_xdist_auto_num_workers(config):
    """Two workers a usable CPU: most of a test's time is spent waiting on a peer or a timer."""
    import os

    return 2 * len(os.sched_getaffinity(0))


def pytest_report_header(config):
    how = getattr(config, "_network_isolation", None)
    return f"network: {how or 'shared with the host (no namespace could be made): run one suite at a time'}"


def _registry_tables():
    """What the process-wide driver registry holds, table by table (keys only)."""
    import sys

    framework = sys.modules.get("quorvel.base._CorvaneBase")
    if framework is None:
        return {}
    registry = framework.IoddBaseDriver.commonDrivers
    return {name: sorted(map(repr, table)) for name, table in vars(registry).items() if isinstance(table, dict)}


def _open_sockets():
    import os

    fds = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}").startswith("socket:"):
                fds.add(fd)
        except OSError:
            pass
    return fds


@pytest.fixture(scope="session", autouse=True)
def vendor_module_loaded():
    """Loads the vendor module before the first test: its load sets the framework's driver statistics,
    and a first load inside a test that patches them is undone with the patch, leaving every later test
    of that process without statistics."""
    import quorvel.base._Corvane  # noqa: F401


@pytest.fixture(autouse=True)
def nothing_left_behind():
    """Fails a test that leaves a thread running (timers, listeners, stream threads), an entry in the
    driver registry or an open socket."""
    before = set(threading.enumerate())
    tables = _registry_tables()
    sockets = _open_sockets()
    yield
    leftover = [t for t in threading.enumerate() if t not in before]
    for t in leftover:
        t.join(2)
    names = [t.name for t in leftover if t.is_alive()]
    assert not names, f"threads left running: {names}"
    after = _registry_tables()
    changed = {name: after.get(name) for name in set(tables) | set(after)
               if tables.get(name, []) != after.get(name, [])}
    assert not changed or not tables and not any(after.values()), f"driver registry left changed: {changed}"
    assert _open_sockets() <= sockets, "sockets left open"


@pytest.fixture(autouse=True)
def fresh_discovery_registry():
    """Forgets the masters a test's discoveries registered: the registry is process-wide and a later
    subnet scan leaves out every address in it."""
    yield
    import sys

    framework = sys.modules.get("quorvel.base._CorvaneBase")
    if framework is not None:
        framework.IoddBaseDriver.clearMasterIps()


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


class _PrintRecorder:
    """Wraps the built-in print: keeps every line printed to standard output, then prints as usual."""

    def __init__(self, original):
        self._original = original
        self._partial = ""
        self._lock = threading.Lock()
        self.lines = []

    def __call__(self, *args, sep=" ", end="\n", file=None, flush=False):
        import sys

        if file is None or file is sys.stdout:
            text = (" " if sep is None else sep).join(map(str, args)) + ("\n" if end is None else end)
            with self._lock:
                *done, self._partial = (self._partial + text).split("\n")
                self.lines.extend(done)
        self._original(*args, sep=sep, end=end, file=file, flush=flush)


@pytest.fixture
def recording_logger():
    """A real Tessaly.Logger at threshold 11 with the debug levels open for the test.

    Every line printed to standard output through print during the test (the logger prints that
    way) is kept, without its newline, in the logger's attribute `lines`. The debug switch and the
    built-in print are restored afterwards.
    """
    import builtins

    from quorvel.base import Tessaly

    saved_dev = Tessaly.Logger._dev
    saved_print = builtins.print
    recorder = _PrintRecorder(saved_print)
    logger = Tessaly.Logger(11)
    logger.lines = recorder.lines
    Tessaly.Logger.enableDbg(Tessaly.Logger._debugAccessCode)
    builtins.print = recorder
    try:
        yield logger
    finally:
        builtins.print = saved_print
        Tessaly.Logger.enableDbg(saved_dev)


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
