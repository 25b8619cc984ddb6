"""A stream of a port beside threads that read parameters of the same master."""
import threading
import time

ROWS_BESIDE = 5  # rows the stream records while the readers read
BUDGET = 20.0  # s for the readers' reads and those rows together


def readers_beside_a_stream(master, port, values, reads, sampleTimeMs):
    """Streams `port` from the library's timer every `sampleTimeMs` while a thread for each index of
    `values` reads that parameter of `port`: at least `reads` times, and on until the stream's table
    holds ROWS_BESIDE rows recorded since the readers' first read. Every read gets its own value, none
    fails, nor does any stream read. Returns the stream's table."""
    failures, done = [], {index: 0 for index in values}
    first = threading.Lock()
    base = []  # the table's rows when the first read began
    stop = threading.Event()

    def beside():
        return bool(base) and len(master._pdTable) - base[0] >= ROWS_BESIDE

    def reader(index):
        while not stop.is_set() and (done[index] < reads or not beside()):
            with first:
                if not base:
                    base.append(len(master._pdTable))
            try:
                got = bytes(master.read(port, index, 0))
                if got != values[index]:
                    failures.append((index, got))
            except Exception as e:  # noqa: BLE001 (every failure is reported)
                failures.append((index, e))
            done[index] += 1

    master.streamProcessDataStart(port, sampleTimeMs=sampleTimeMs)
    threads = [threading.Thread(target=reader, args=(i,), name=f"reader {i}", daemon=True) for i in values]
    deadline = time.monotonic() + BUDGET
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join(max(0.0, deadline - time.monotonic()))
        stop.set()
        for t in threads:
            t.join(30)  # the read under way ends by its own deadline
        rows = len(master._pdTable) - base[0] if base else 0
    finally:
        stop.set()
        table = master.streamProcessDataStop()
    errors = master.streamProcessDataGetNumErrors()
    assert not any(t.is_alive() for t in threads), "a reader hangs"
    assert failures == [], failures[:5]
    assert errors == 0, f"{errors} stream reads failed"
    assert min(done.values()) >= reads, f"the readers read {done} times, not {reads} each, within {BUDGET:.0f} s"
    assert rows >= ROWS_BESIDE, f"the stream recorded {rows} of {ROWS_BESIDE} rows beside the readers within {BUDGET:.0f} s"
    return table


def eight_readers_beside_a_stream(master, params, sampleTimeMs):
    """Gives each of 8 readers a parameter of its own (index 100 + k of port 1, stored in `params`) and
    streams port 1 beside them, each reading its parameter at least 25 times (readers_beside_a_stream);
    returns the stream's table."""
    values = {100 + k: bytes([k, k, k]) for k in range(8)}
    for index, value in values.items():
        params[(index, 0)] = value
    return readers_beside_a_stream(master, 1, values, 25, sampleTimeMs)
