"""Callers that queue for a healthy Turck or IQ2-IP master all get their answers: the master's locks are
waited for without a bound, since every holder ends by its own exchange's deadline. The fake masters
answer each request 20 ms late, with a TCP time-out of 0.1 s, so a queue of ten callers lasts longer
than any one exchange may."""
import threading
import time

import pytest

import iq2_world

ANSWER_DELAY = 0.02
TCP_TIMEOUT = 0.1


def slow(peer, handle):
    def answer(request):
        time.sleep(ANSWER_DELAY)
        return handle(request)

    peer.handler = answer


@pytest.fixture
def turck_slow(turck_make_master, turck_peer, turck_model):
    turck_model.isdu_polls = 0
    master = turck_make_master({"tcpTimeout": TCP_TIMEOUT, "readRetries": 1})
    slow(turck_peer, turck_model.handle)
    return master, 1


@pytest.fixture
def iq2_slow(caller, iq2_ip_base, iq2_peer, iq2_model):
    iq2_model.state, iq2_model.pd_in = 5, b"\x00\x10\x00\x01"
    options = {"general": {**iq2_world.QUIET["general"], "tcpTimeout": TCP_TIMEOUT}}
    master = iq2_ip_base.getMaster(iq2_peer.address, options, connect=True)
    slow(iq2_peer, iq2_model.handle)
    yield master, 0
    if master.connected():
        master.disconnect(None, True)


def all_at_once(calls):
    """Runs the calls on threads of their own, released together; returns what each returned or raised."""
    results = [None] * len(calls)
    start = threading.Barrier(len(calls))

    def run(k):
        start.wait(10)
        try:
            results[k] = calls[k]()
        except Exception as error:  # noqa: BLE001 - every failure is a finding
            results[k] = error

    threads = [threading.Thread(target=run, args=(k,), daemon=True) for k in range(len(calls))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert not any(thread.is_alive() for thread in threads), "a queued call never ended"
    return results


@pytest.mark.parametrize("family, callers, call", [
    ("turck_slow", 10, "readProcessData"),
    ("iq2_slow", 10, "readProcessData"),
    ("turck_slow", 16, "read"),
])
def test_queued_callers_of_a_healthy_master_all_succeed(request, family, callers, call):
    master, port = request.getfixturevalue(family)
    calls = {"readProcessData": lambda: bytes(master.readProcessData(port, None)),
             "read": lambda: bytes(master.read(port, 64))}[call]
    expected = calls()  # the first call in the process makes its look-ups alone
    results = all_at_once([calls] * callers)
    assert results == [expected] * callers
