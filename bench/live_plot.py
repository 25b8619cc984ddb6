"""A 10 ms master-timed stream of the simulated master with a live plot in a Tk window, on a virtual
display (Xvfb) that the benchmark starts and stops. The plot redraws on Tk's event loop in the main
thread, as in an application; the stream samples and records on its own threads meanwhile.

Run in a fresh interpreter (`python live_plot.py SECONDS REPEATS`, DISPLAY set): prints one JSON line,
per repeat the share of the expected samples that were recorded (per cent) and the largest gap between
two sampling instants (in sample periods); or {"missing": why} without tkinter.
"""
import json
import pathlib
import sys
import time

sys.path.append(str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
import xdisplay  # noqa: E402  (the tests' virtual displays)

PERIOD_S = 0.01


def display():
    """Starts Xvfb on a display of its own; (display name, server process), or (None, why)."""
    return xdisplay.start(size="800x600x24")


def stop(server):
    xdisplay.stop(server)


def _repeat(tk, root, caller, sim, clock, seconds):
    frame = tk.Frame(root)
    frame.pack()
    clock.expect(1 << 30)
    start = time.perf_counter()
    sim.streamProcessDataStart(sampleTimeMs=PERIOD_S * 1000, plot=frame, iodd=caller)
    root.after(int(seconds * 1000), root.quit)
    root.mainloop()
    rows = len(sim.streamProcessDataStop())
    elapsed = time.perf_counter() - start
    instants = list(clock.instants)
    frame.destroy()
    gaps = [b - a for a, b in zip(instants, instants[1:])]
    return {"recorded": 100.0 * rows / int(elapsed / PERIOD_S), "maxGap": max(gaps) / PERIOD_S}


def main(seconds, repeats):
    try:
        import tkinter as tk
    except ImportError as e:
        print(json.dumps({"missing": "tkinter: %s" % e}))
        return
    from bench_stream import SamplingClock
    from sim_world import simulatedDevice

    with simulatedDevice() as (caller, sim, master):
        root = tk.Tk()
        try:
            with SamplingClock(master.core) as clock:
                results = [_repeat(tk, root, caller, sim, clock, seconds) for _ in range(repeats)]
        finally:
            root.destroy()
    print(json.dumps({"repeats": results}))


if __name__ == "__main__":
    main(float(sys.argv[1]), int(sys.argv[2]))
