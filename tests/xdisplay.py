"""Virtual X displays (Xvfb) for the tests and the benchmarks that open real Tk windows."""
import os
import shutil
import socket
import subprocess
import time


def _listening(number):
    """Whether a server takes connections on the display's abstract socket (this network namespace's)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect("\0/tmp/.X11-unix/X%d" % number)
        except OSError:
            return False
    return True


def start(size="640x480x24", timeout=20, first=20, count=200):
    """Starts Xvfb on a display number of its own; returns (":N", server process) or (None, why).

    The number is asked for explicitly, so the server's lock file in /tmp keeps every run on the host
    apart, whatever network namespace it is in (Xvfb locks nothing when it picks the number itself,
    and its listening socket is unique only within one namespace). A number that is taken makes the
    server exit; the next one is tried. The server listens on the abstract socket alone, which belongs
    to the caller's network namespace."""
    if not shutil.which("Xvfb"):
        return None, "Xvfb is not installed"
    offset = os.getpid() % count
    for n in range(count):
        number = first + (offset + n) % count
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0",
                                   size], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while server.poll() is None and not _listening(number):
            if time.monotonic() > deadline:
                stop(server)
                return None, "Xvfb did not start within %d s" % timeout
            time.sleep(0.01)
        if server.poll() is None:
            return ":%d" % number, server
    return None, "no free display number for Xvfb"


def stop(server):
    server.terminate()
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(10)
