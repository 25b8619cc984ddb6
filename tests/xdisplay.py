"""Virtual X displays (Xvfb) for the tests and the benchmarks that open real Tk windows."""
import os
import select
import shutil
import subprocess


def start(size="640x480x24", timeout=20, first=20, count=200):
    """Starts Xvfb on a display number of its own; returns (":N", server process) or (None, why).

    The number is asked for explicitly, so the server's lock file in /tmp keeps every run on the host
    apart, whatever network namespace it is in (a display chosen by Xvfb itself is told apart by its
    listening socket only, which each namespace has anew). A number that is taken makes the server exit;
    the next one is tried."""
    if not shutil.which("Xvfb"):
        return None, "Xvfb is not installed"
    start_at = first + os.getpid() % count
    for n in range(count):
        number = first + (start_at - first + n) % count
        read_end, write_end = os.pipe()
        try:
            server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-nolisten", "tcp",
                                       "-screen", "0", size], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        try:
            ready, _, _ = select.select([read_end], [], [], timeout)
            told = os.read(read_end, 16).decode().strip() if ready else ""
        finally:
            os.close(read_end)
        if told:
            return ":" + told, server
        stop(server)
        if not ready:
            return None, "Xvfb did not start within %d s" % timeout
    return None, "no free display number for Xvfb"


def stop(server):
    server.terminate()
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(10)
