"""A reader on a USB master while the main thread disconnects it: the disconnect takes no lock, so it
closes the port under the reader's exchange."""
import threading

from quorvel.base import Tessaly

ROUNDS = 4


def not_connected(e):
    return isinstance(e, Tessaly.MasterNotConnectedException)


def read_through_a_disconnect(master, read, allowed=not_connected, deadline=30.0):
    """Calls `read()` in a loop on a thread of its own; once it returned a value, disconnects the master
    (`disconnect(None, True)`). The reader stops at the first failure of a read begun after the
    disconnect returned. Every failure is `allowed` (the master not connected), no read succeeds after
    one failed or after the disconnect, the master reports no connection error, and the reader ends
    within `deadline` s. Returns the failures."""
    got, disconnected, stop = threading.Event(), threading.Event(), threading.Event()
    failures, late = [], []

    def reader():
        while not stop.is_set():
            after = disconnected.is_set()
            try:
                value = read()
            except Exception as e:  # noqa: BLE001 (every failure is looked at)
                failures.append(e)
                if after:
                    return
            else:
                if failures or after:
                    late.append(value)
                    return
                got.set()

    t = threading.Thread(target=reader, name="reader", daemon=True)
    t.start()
    try:
        assert got.wait(10), f"the reader got no value: {failures[:1]!r}"
        master.disconnect(None, True)
        disconnected.set()
    except BaseException:
        stop.set()
        raise
    finally:
        t.join(deadline)
    assert not t.is_alive(), "the reader hangs"
    wrong = [f for f in failures if not allowed(f)]
    assert wrong == [], f"{len(wrong)} failures not as expected, first {wrong[:3]!r}"
    assert late == [], f"reads succeeded after the line was dropped: {late[:3]!r}"
    assert master.hasConnectionError() is False, "the disconnect left a connection error"
    return failures
