"""Handing the samples of a reader call to the live plots: the queue entry of each line, windows of
the newest samples, text values as categories, time axes, and a batch that misses the plot lock."""
import collections
import datetime
import threading

import numpy as np
import pytest

from quorvel.base import Tessaly
from stream_stubs import app_logger, arm, master, messages, stream_counters  # noqa: F401

START = datetime.datetime(2024, 5, 6, 7, 8, 9)


class Line:
    """What the hand-off reads of a plotted line: the data it shows."""

    def __init__(self, x=(), y=()):
        self.x, self.y = np.array(x, dtype=float), np.array(y, dtype=float)

    def get_xdata(self):
        return self.x

    def get_ydata(self):
        return self.y

    def show(self, entry):  # what the refresh does with a queue entry
        self.x, self.y = np.asarray(entry[0]), np.asarray(entry[1])


def plotted(m, *entries, rows=0):
    """Arms a hardware-timed stream with the given plot entries (handles are Line objects)."""
    arm(m, False, plot=[list(e) for e in entries])
    for e in entries:
        m._plotQueues[e[0]] = collections.deque()
    for n in range(rows):
        m._pdTable.add_row([START, bytearray([n])])
    return m


def read(m, *values):
    m.feed(*[bytearray([v]) for v in values])
    return m.readStreamProcessData()


def only(m, line):
    queue = m._plotQueues[line]
    assert len(queue) == 1
    return queue[0]


def test_the_first_samples_replace_the_placeholder(master):
    line = Line([np.nan], [np.nan])
    plotted(master, (line, "index", "value"))
    read(master, 7, 8, 9)
    x, y = only(master, line)
    assert type(x) is np.ndarray and type(y) is np.ndarray
    assert x.tolist() == [1, 2, 3] and y.tolist() == [7, 8, 9] and master._plotDataAvail


def test_a_drawn_entry_is_continued_from_the_line(master):
    line = Line([np.nan], [np.nan])
    plotted(master, (line, "index", "value"))
    read(master, 7, 8, 9)
    line.show(master._plotQueues[line].pop())
    read(master, 10, 11)
    x, y = only(master, line)
    assert x.tolist() == [1, 2, 3, 4, 5] and y.tolist() == [7, 8, 9, 10, 11]


def test_an_entry_not_drawn_yet_is_replaced_not_added_to(master):
    line = Line([np.nan], [np.nan])
    plotted(master, (line, "index", "value"))
    read(master, 7, 8, 9)
    read(master, 10, 11)
    x, y = only(master, line)
    assert x.tolist() == [1, 2, 3, 4, 5] and y.tolist() == [7, 8, 9, 10, 11]


def test_a_window_keeps_the_newest_samples(master):
    line = Line(range(1, 21), range(101, 121))
    plotted(master, (line, "index", "value", 10), rows=20)
    read(master, 21, 22, 23, 24)
    x, y = only(master, line)
    assert list(x) == [15, 16, 17, 18, 19, 20, 21, 22, 23, 24]
    assert list(y) == [115, 116, 117, 118, 119, 120, 21, 22, 23, 24]


def test_a_window_smaller_than_the_batch_shows_its_end(master):
    line = Line([np.nan], [np.nan])
    plotted(master, (line, "index", "value", 10))
    read(master, *range(1, 13))
    x, y = only(master, line)
    assert list(x) == list(range(3, 13)) and list(y) == list(range(3, 13))


def test_numbered_x_data_within_a_window(master):
    line = Line()
    plotted(master, (line, None, "value", 5))
    read(master, *range(12))
    x, y = only(master, line)
    assert x.tolist() == [1, 2, 3, 4, 5] and list(y) == [7, 8, 9, 10, 11]


def test_listed_x_data_follow_the_sample_count(master):
    xs = [0.5 * n for n in range(100)]
    line = Line(xs[:4], [0, 1, 2, 3])
    plotted(master, (line, xs, "value"), rows=4)
    read(master, 4, 5, 6)
    x, y = only(master, line)
    assert x == xs[:7] and list(y) == [0, 1, 2, 3, 4, 5, 6]


def test_text_values_become_categories(master):
    class States:
        def _parseProcessDataIn(self, data, readNamedValues=None):
            return ["on", "off"][data[0]]

    line = Line()
    arm(master, False, iodd=States(), header=["time", "State (StringT)"], plot=[[line, "index", "value"]])
    master._plotQueues[line] = collections.deque()
    read(master, 0, 1, 0)
    assert master._plotCategories[line] == ["on", "off"] and list(only(master, line)[1]) == [0, 1, 0]
    read(master, 1)
    assert master._plotCategories[line] == ["on", "off"] and list(only(master, line)[1]) == [0, 1, 0, 1]


@pytest.mark.parametrize("name", ["seconds", "minutes"])
def test_seconds_and_minutes_count_from_the_stream_start(master, name):
    line = Line()
    plotted(master, (line, name, "value"))
    master._pdDelta = datetime.timedelta(seconds=1)
    master._pdStartTime = master._pdInitialTime + datetime.timedelta(seconds=0.5)
    read(master, 1, 2)
    assert list(only(master, line)[0]) == [1.5, 2.5]


def test_time_axes_get_posix_stamps(master):
    line = Line()
    plotted(master, (line, "time", "index"))
    read(master, 1, 2)
    x, y = only(master, line)
    stamps = [(START + datetime.timedelta(milliseconds=100 * n)).timestamp() for n in (2, 3)]
    assert list(x) == stamps and list(y) == [1, 2]


def test_a_batch_that_misses_the_plot_lock_reaches_the_next_hand_off(master, app_logger):
    """Dropped, the batch's samples were counted by x data made from the total count (x None, or an x
    list) and missing from the y data: 5 x values against 3, and every refresh after it failed in
    matplotlib ("shape mismatch")."""
    line = Line([np.nan], [np.nan])
    numbered = Line()
    plotted(master, (line, "index", "value"), (numbered, None, "value"))
    held = threading.Event()
    done = threading.Event()
    lock, waits = master._plotMutex, []

    class ShortWaits:
        """The plot lock; a wait for it is noted and lasts 10 ms at most."""

        def acquire(self, blocking=True, timeout=-1):
            waits.append(timeout)
            return lock.acquire(blocking, timeout if timeout < 0 else min(timeout, 0.01))

        def release(self):
            lock.release()

        def __enter__(self):
            return lock.__enter__()

        def __exit__(self, *exc):
            return lock.__exit__(*exc)

    def refresh_holding_the_lock():
        with lock:
            held.set()
            done.wait(5)

    t = threading.Thread(target=refresh_holding_the_lock)
    t.start()
    master._plotMutex = ShortWaits()
    try:
        held.wait(5)
        read(master, 1, 2, 3)
    finally:
        done.set()
        t.join(5)
        master._plotMutex = lock
    assert waits == [0.5]  # the reader waited its bound for the lock, then gave up
    assert "DEBUG: Stream plot failed to get lock: 127.0.0.9" in messages(app_logger)
    assert not master._plotQueues[line] and not master._plotDataAvail
    read(master, 4, 5)
    x, y = only(master, line)
    assert x.tolist() == [1, 2, 3, 4, 5] and y.tolist() == [1, 2, 3, 4, 5]
    x, y = only(master, numbered)
    assert len(x) == len(y) == 5


def test_a_name_the_samples_do_not_have_fails_the_read(master):
    line = Line()
    plotted(master, (line, "index", "Pressure"))
    with pytest.raises(KeyError):
        read(master, 1)
    assert not master._plotMutex.locked() and len(master._pdTable) == 1
