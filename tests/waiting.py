"""One bounded wait for a condition that nothing signals (a log line, a peer's counter, a cache)."""
import threading
import time

_pause = threading.Event()  # never set: its wait is the pause between two looks


def waited(done, timeout):
    """Whether done() became true within `timeout` seconds; for waits that go on either way."""
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() >= deadline:
            return False
        _pause.wait(0.005)
    return True


def wait_until(done, timeout=10.0, what="the condition"):
    """Returns once done() is true; fails the test when `timeout` seconds pass first. `what` names the
    condition in the failure, or is called then for a text that tells how far it got."""
    assert waited(done, timeout), f"timed out waiting for {what() if callable(what) else what}"
