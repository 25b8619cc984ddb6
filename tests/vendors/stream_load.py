"""A stream of port 1 beside eight threads that read parameters of the same master."""
import threading


def eight_readers_beside_a_stream(master, params, sampleTimeMs):
    """Gives each of 8 readers a parameter of its own (index 100 + k of port 1, stored in `params`), streams
    port 1 while each reads its parameter 25 times; returns (the stream's table, the readers' failures:
    wrong values and exceptions)."""
    for k in range(8):
        params[(100 + k, 0)] = bytes([k, k, k])
    failures = []

    def reader(k):
        for _ in range(25):
            try:
                value = bytes(master.read(1, 100 + k, 0))
                if value != bytes([k, k, k]):
                    failures.append((k, value))
            except Exception as e:  # noqa: BLE001 (every failure is reported)
                failures.append((k, e))

    master.streamProcessDataStart(1, sampleTimeMs=sampleTimeMs)
    threads = [threading.Thread(target=reader, args=(k,), name=f"reader {k}") for k in range(8)]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
    finally:
        table = master.streamProcessDataStop()
    assert not any(t.is_alive() for t in threads), "a reader hangs"
    return table, failures
