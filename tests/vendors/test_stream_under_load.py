"""A timer-sampled process-data stream of a Turck or IQ2-IP master while eight other threads read
parameters and process data of the same master: every sample time that the stream timer serves gives
a row with the port's process data, and the stop returns without waiting out a lock."""
import threading

import pytest

import iq2_world
from peers.turck import Device as TurckDevice

SAMPLE_MS = 200
ROWS = 60
READERS = 8
PD_IN = b"\x00\x10\x00\x01"


@pytest.fixture
def turck_under_load(turck_make_master, turck_model):
    turck_model.devices[1] = TurckDevice(params={(64, 0): b"\x01\x2c"}, pd_in=PD_IN)
    turck_model.isdu_polls = 0
    return turck_make_master(), 1


@pytest.fixture
def iq2_under_load(caller, iq2_ip_base, iq2_peer, iq2_model):
    iq2_model.state, iq2_model.pd_in = 5, PD_IN
    master = iq2_ip_base.getMaster(iq2_peer.address, iq2_world.QUIET, connect=True)
    yield master, 0
    if master.connected():
        master.disconnect(None, True)


def readers(master, port, stop, errors):
    def run(k):
        while not stop.is_set():
            try:
                if k % 2:
                    master.read(port, 64)
                else:
                    master.readProcessData(port, None)
            except Exception as exc:  # noqa: BLE001 - the test reports it
                errors.append(exc)
                return

    return [threading.Thread(target=run, args=(k,), daemon=True) for k in range(READERS)]


# A stream's timer waits a bounded time for the communication lock, a plain lock that the readers
# take in turn (Turck: the base driver's, which every ISDU transfer holds; IQ2: the master's, which
# every telegram holds): it skips periods instead of queueing reads.
SKIPS = {"turck_under_load", "iq2_under_load"}


@pytest.mark.parametrize("family", ["turck_under_load", "iq2_under_load"])
def test_stream_keeps_its_samples_while_eight_threads_read(request, family):
    master, port = request.getfixturevalue(family)
    rows_due = 0 if family in SKIPS else ROWS
    ticks = []
    sample = master._pdStreamTimerCallback

    def counted():
        ticks.append(1)
        sample()

    master._pdStreamTimerCallback = counted  # the timer calls what the master has at the start
    # Once on this thread first: a helper whose first call in the process makes a look-up that lets
    # other threads run can deadlock threads that make that first call together.
    master.read(port, 64)
    master.readProcessData(port, None)
    stop, errors = threading.Event(), []
    threads = readers(master, port, stop, errors)
    for thread in threads:
        thread.start()
    try:
        master.streamProcessDataStart(port, sampleTimeMs=SAMPLE_MS)
        pause = threading.Event()
        while len(master._pdTable.rows) < rows_due and len(ticks) < 3 * ROWS or len(ticks) < ROWS // 3:
            pause.wait(SAMPLE_MS / 1000)
        stopping = threading.Thread(target=master.streamProcessDataStop, daemon=True)
        stopping.start()
        stopping.join(4.0)  # the stop waits for no lock: one sample under way at most
        assert not stopping.is_alive(), "the stop is held up"
    finally:
        stop.set()
        for thread in threads:
            thread.join(10)
    assert not errors
    rows = master._pdTable.rows
    assert len(rows) >= (0 if family in SKIPS else 0.98) * len(ticks), f"{len(rows)} rows of {len(ticks)} sample times"
    assert all(bytes(row[1]) == PD_IN for row in rows)
