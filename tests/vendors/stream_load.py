"""A stream of port 1 beside eight threads that read parameters of the same master."""
import threading


def readers_beside_a_stream(master, port, values, reads, sampleTimeMs):
    """Streams `port` from the library's timer every `sampleTimeMs` while a thread for each index of
    `values` reads that parameter of `port` `reads` times; returns (the stream's table, the readers'
    failures: wrong values and exceptions)."""
    failures = []

    def reader(index):
        for _ in range(reads):
            try:
                got = bytes(master.read(port, index, 0))
                if got != values[index]:
                    failures.append((index, got))
            except Exception as e:  # noqa: BLE001 (every failure is reported)
                failures.append((index, e))

    master.streamProcessDataStart(port, sampleTimeMs=sampleTimeMs)
    threads = [threading.Thread(target=reader, args=(i,), name=f"reader {i}", daemon=True) for i in values]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
    finally:
        table = master.streamProcessDataStop()
    assert not any(t.is_alive() for t in threads), "a reader hangs"
    return table, failures


def eight_readers_beside_a_stream(master, params, sampleTimeMs):
    """Gives each of 8 readers a parameter of its own (index 100 + k of port 1, stored in `params`), streams
    port 1 while each reads its parameter 25 times; returns (the stream's table, the readers' failures:
    wrong values and exceptions)."""
    values = {100 + k: bytes([k, k, k]) for k in range(8)}
    for index, value in values.items():
        params[(index, 0)] = value
    table, failures = readers_beside_a_stream(master, 1, values, 25, sampleTimeMs)
    return table, [(index - 100, e) for index, e in failures]
