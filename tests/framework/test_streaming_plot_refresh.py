"""Redrawing live plots: one refresh draws the newest queued data of each line, Tk's one-shot timer is
armed again while the stream runs, drawing failures are logged, and the refresh timer stops with the
stream. The last test runs a real pyplot stream end to end on the Agg back end."""
import collections
import threading

import pytest
from matplotlib.animation import FuncAnimation

from plot_stubs import QTimer, Root, agg, pytestmark_filters, qt_backend, tk_backend  # noqa: F401
from stream_stubs import B, app_logger, arm, fw, master, messages, stream_counters, wait_for  # noqa: F401

pytestmark = pytestmark_filters


class Canvas:
    def __init__(self, fail=None):
        self.calls = []
        self.fail = fail

    def draw_idle(self):
        self.calls.append("draw_idle")
        if self.fail:
            raise self.fail

    def flush_events(self):
        self.calls.append("flush_events")


class Axes:
    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        return lambda *args: self.calls.append((name,) + args)


class Line:
    def __init__(self, canvas, fail=None):
        self.axes = Axes()
        self.figure = type("Fig", (), {"canvas": canvas})()
        self.data = None
        self.fail = fail

    def set_data(self, x, y):
        if self.fail:
            raise self.fail
        self.data = (x, y)


def refreshing(m, *lines, root=None, running=True):
    """A master whose plots are set up: queues per line, a Tk refresh timer when root is given."""
    for line in lines:
        m._plotQueues[line] = collections.deque()
    m._pdPlot = [[line, "index", "value"] for line in lines]
    m._pdTimer = object() if running else None
    if root is not None:
        m._plotUpdateTimer = [root, root.after(200, m._updatePlots)]
    return m


@pytest.fixture
def ended(master):
    yield master
    master._pdTimer = None


@pytest.mark.parametrize("args", [(), (5,)])
def test_a_refresh_draws_the_newest_entry_of_lines_with_data(ended, args):
    canvas = Canvas()
    fresh, idle = Line(canvas), Line(canvas)
    m = refreshing(ended, fresh, idle)
    m._plotQueues[fresh].extend([[[1], [10]], [[1, 2], [10, 20]]])
    m._plotDataAvail = True
    assert m._updatePlots(*args) is None
    assert fresh.data == ([1, 2], [10, 20]) and list(m._plotQueues[fresh]) == [[[1], [10]]]
    assert fresh.axes.calls == [("relim",), ("autoscale_view",)] and idle.data is None and idle.axes.calls == []
    assert canvas.calls == ["draw_idle", "flush_events"] and m._plotCbAct is False


def test_categories_label_the_y_ticks(ended):
    line = Line(Canvas())
    m = refreshing(ended, line)
    m._plotQueues[line].append([[1, 2], [0, 1]])
    m._plotCategories[line] = ["on", "off"]
    m._plotDataAvail = True
    m._updatePlots()
    assert line.axes.calls == [("set_yticks", range(2)), ("set_yticklabels", ["on", "off"]), ("relim",),
                               ("autoscale_view",)]


def test_nothing_is_drawn_before_data_came_but_tk_is_armed_again(ended):
    root = Root()
    canvas = Canvas()
    line = Line(canvas)
    m = refreshing(ended, line, root=root)
    m._plotQueues[line].append([[1], [2]])
    root.run_pending()
    assert line.data is None and canvas.calls == [] and len(m._plotQueues[line]) == 1
    assert m._plotUpdateTimer == [root, "after#2"] and list(root.pending) == ["after#2"]


def test_the_first_refresh_after_the_stream_ended_stops_the_tk_timer(master):
    root = Root()
    m = refreshing(master, Line(Canvas()), root=root, running=False)
    root.run_pending()
    assert m._plotUpdateTimer is None and root.pending == {} and root.cancelled == ["after#1"]


def test_no_flush_on_macos(ended, monkeypatch):
    monkeypatch.setattr(fw, "IS_DARWIN", True)
    canvas = Canvas()
    line = Line(canvas)
    m = refreshing(ended, line)
    m._plotQueues[line].append([[1], [2]])
    m._plotDataAvail = True
    m._updatePlots()
    assert canvas.calls == ["draw_idle"]


def test_a_failing_drawing_is_logged_and_the_refresh_goes_on(ended, app_logger):
    root = Root()
    line = Line(Canvas(fail=RuntimeError("canvas gone")))
    m = refreshing(ended, line, root=root)
    m._plotQueues[line].append([[1], [2]])
    m._plotDataAvail = True
    root.run_pending()
    assert "WARNING: Failed to update plot drawing: canvas gone" in messages(app_logger)
    assert line.data == ([1], [2]) and list(root.pending) == ["after#2"]


def test_other_failures_leave_the_refresh_after_arming_it_again(ended):
    root = Root()
    line = Line(Canvas(), fail=ValueError("x and y differ"))
    m = refreshing(ended, line, root=root)
    m._plotQueues[line].append([[1], [2, 3]])
    m._plotDataAvail = True
    with pytest.raises(ValueError, match="x and y differ"):
        m._updatePlots()
    assert m._plotCbAct is False and list(root.pending) == ["after#1", "after#2"]
    assert not m._plotMutex.locked()


def test_a_refresh_while_one_runs_returns_at_once(ended):
    canvas = Canvas()
    line = Line(canvas)
    m = refreshing(ended, line)
    m._plotQueues[line].append([[1], [2]])
    m._plotDataAvail = True
    m._plotCbAct = True
    m._updatePlots()
    assert line.data is None and m._plotCbAct is True


def test_stopping_each_kind_of_refresh_timer(master, qt_backend, monkeypatch):
    root = Root()
    master._plotUpdateTimer = [root, root.after(200, print)]
    master._stopPlotUpdateTimer()
    assert root.cancelled == ["after#1"] and master._plotUpdateTimer is None
    master._stopPlotUpdateTimer()  # nothing installed: nothing happens
    assert root.cancelled == ["after#1"]
    timer = QTimer()
    timer.start()
    master._plotUpdateTimer = timer
    master._stopPlotUpdateTimer()
    assert not timer.running and master._plotUpdateTimer is None
    paused = []
    monkeypatch.setattr(FuncAnimation, "pause", lambda self: paused.append(self))
    anim = FuncAnimation.__new__(FuncAnimation)
    master._plotUpdateTimer = anim
    master._stopPlotUpdateTimer()
    assert paused == [anim] and master._plotUpdateTimer is None
    other = object()
    master._plotUpdateTimer = other
    master._stopPlotUpdateTimer()  # an object of no known kind is left alone, and forgotten
    assert master._plotUpdateTimer is None


def test_a_pyplot_stream_shows_its_samples(master, agg):
    master.pdIn = lambda n: bytearray([n])
    master.streamProcessDataStart(0, sampleTimeMs=10, timedSampling=True, plot=[(None, "index", "value", 50)])
    line = master._pdPlot[0][0]
    try:
        wait_for(lambda: len(master._pdTable) >= 5, what="five samples")
        wait_for(lambda: master._plotDataAvail, what="plot data")
        master._updatePlots()
        x, y = line.get_data()
        assert len(x) == len(y) >= 5 and list(y[:5]) == [1, 2, 3, 4, 5] and list(x[:5]) == [1, 2, 3, 4, 5]
        assert line.axes.get_ylim()[1] >= 5  # rescaled to the data
    finally:
        master.streamProcessDataStop()
    assert master._plotUpdateTimer is None and B._numStreamPlottingActive == 0


def test_a_redraw_that_blocks_holds_neither_the_plot_lock_nor_the_samples(master, agg):
    # timer reading: every sample is a read of the stream timer, so a reader that waits for the plot
    # would lose samples
    import threading

    master.pdIn = lambda n: bytearray([n % 256])
    master.streamProcessDataStart(0, sampleTimeMs=10, timedSampling=True, plot=[(None, "index", "value")])
    line = master._pdPlot[0][0]
    drawing, release = threading.Event(), threading.Event()
    blocked = []

    def slow_draw():
        drawing.set()
        release.wait(10)

    line.figure.canvas.draw_idle = slow_draw
    gui = threading.Thread(target=lambda: blocked.append(master._updatePlots()), name="gui")
    try:
        wait_for(lambda: master._plotDataAvail, what="plot data")
        gui.start()
        assert drawing.wait(5)
        assert not master._plotMutex.locked()  # the data was taken; drawing holds no lock
        rows = len(master._pdTable)
        wait_for(lambda: len(master._pdTable) >= rows + 20, what="samples while the redraw is blocked")
        assert gui.is_alive()
        release.set()
        gui.join(5)
        assert blocked == [None]
        # the next refresh shows every sample taken meanwhile: plot updates were batched, none lost
        wait_for(lambda: len(master._plotQueues[line]) > 0, what="a new plot entry")
        master._updatePlots()
        assert len(line.get_ydata()) >= rows + 20
    finally:
        release.set()
        gui.join(5)
        master.streamProcessDataStop()


class WatchedLock:
    """The plot lock, telling whether the thread named "reader" found it free when it asked."""

    def __init__(self):
        self._lock = threading.Lock()
        self.readerAsked = threading.Event()
        self.readerFoundItFree = None

    def acquire(self, blocking=True, timeout=-1):
        if threading.current_thread().name != "reader":
            return self._lock.acquire(blocking, timeout)
        self.readerFoundItFree = self._lock.acquire(False)
        self.readerAsked.set()
        return self.readerFoundItFree or self._lock.acquire(blocking, timeout)

    def release(self):
        self._lock.release()

    def __enter__(self):
        self.acquire()
        return self

    def __exit__(self, *exc):
        self.release()


class SteppedLine(Line):
    """A line whose data change in two steps, x then y, as matplotlib's set_data does; `between` runs
    in between."""

    def __init__(self, canvas, between):
        super().__init__(canvas)
        self.x, self.y, self.between = [1, 2], [10, 20], between

    def get_xdata(self):
        return self.x

    def get_ydata(self):
        return self.y

    def set_data(self, x, y):
        self.x = x
        self.between()
        self.y = y


def test_a_hand_off_never_reads_a_line_whose_data_are_being_set(ended):
    """The refresh set a line's data after it had let the plot lock go: a hand-off in between built on
    the new x and the old y data, and from then on every entry of the line had more x than y values, so
    each refresh failed in matplotlib ("shape mismatch")."""
    failures = []

    def read():
        try:
            m.readStreamProcessData()
        except Exception as e:  # noqa: BLE001 - reported by the assertion below
            failures.append(e)

    reader = threading.Thread(target=read, name="reader")

    def hand_off_between():
        reader.start()
        assert lock.readerAsked.wait(5)
        if lock.readerFoundItFree:
            reader.join(5)  # its hand-off ran while x was new and y old

    line = SteppedLine(Canvas(), hand_off_between)
    m = arm(ended, True, plot=[[line, "index", "value"]])
    m.pdIn = [bytearray([7])]
    refreshing(m, line)
    m._plotMutex = lock = WatchedLock()
    for _ in range(3):
        m._pdTable.add_row([None, b""])
    m._plotQueues[line].append([[1, 2, 3], [10, 20, 30]])
    m._plotDataAvail = True
    m._updatePlots()
    reader.join(5)
    assert failures == [] and (line.x, line.y) == ([1, 2, 3], [10, 20, 30])
    x, y = m._plotQueues[line][0]
    assert list(x) == [1, 2, 3, 4] and list(y) == [10, 20, 30, 7]


def test_a_plotting_stream_leaves_the_interpreters_thread_switching_alone(master, agg):
    import sys

    before = sys.getswitchinterval()
    master.streamProcessDataStart(0, sampleTimeMs=10, timedSampling=True, plot=[(None, "index", "value")])
    try:
        assert sys.getswitchinterval() == before
    finally:
        master.streamProcessDataStop()
    assert sys.getswitchinterval() == before
