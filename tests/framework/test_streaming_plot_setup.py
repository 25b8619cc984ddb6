"""Setting up live plots at stream start: the plot configuration, pyplot windows on the Agg back end,
subplots for record fields, figures, axes and caller lines as handles, canvases in (stand-in) Tk and
Qt frames, and the tick formats of time axes."""
import datetime

import pytest
from matplotlib.animation import FuncAnimation
from matplotlib.figure import Figure

from plot_stubs import (P, QFrame, QtCanvas, Root, TkCanvas, TkFrame, Widget, agg, pytestmark_filters,  # noqa: F401
                        qt_backend, tk_backend)
from quorvel.base import Tessaly
from stream_stubs import B, M, ScriptedMaster, fw, master, stream_counters  # noqa: F401

pytestmark = pytestmark_filters
LONG = 60000


def start(m, plot, iodd=None, **kwargs):
    m.streamProcessDataStart(0, sampleTimeMs=LONG, iodd=iodd, plot=plot, **kwargs)
    return m._pdPlot


def test_true_without_a_device_plots_the_value_in_a_new_window(master, agg):
    plot = start(master, True)
    try:
        (line, x, y), = plot
        assert (x, y) == ("index", "value") and type(plot[0]) is list
        fig = line.figure
        assert agg.get_fignums() == [fig.number] and len(fig.axes) == 1 and list(fig.axes[0].lines) == [line]
        assert fig.axes[0].get_title() == "" and fig.axes[0].get_xlabel() == "index"
        assert list(master._plotQueues) == [line] and len(master._plotQueues[line]) == 0
        assert isinstance(master._plotUpdateTimer, FuncAnimation)
        assert (B._numStreamingActive, B._numStreamPlottingActive, B._numPlotApps) == (1, 1, 0)
        assert fig.get_layout_engine().__class__.__name__ == "ConstrainedLayoutEngine"
    finally:
        master.streamProcessDataStop()
    assert master._plotUpdateTimer is None and master._plotQueues == {}
    assert (B._numStreamingActive, B._numStreamPlottingActive) == (0, 0)


def test_a_record_device_gets_one_subplot_per_field(master, agg, caller):
    caller.selectProcessData("PD_Full")
    plot = start(master, True, iodd=caller, maxPlotRows=2)
    queues = dict(master._plotQueues)
    master.streamProcessDataStop()
    assert [e[1:] for e in plot] == [["index", "Temperature"], ["index", "Status"], ["index", "Switch"]]
    axes = [e[0].axes for e in plot]
    assert len({ax.figure for ax in axes}) == 1 and len(agg.get_fignums()) == 1
    assert [ax.get_subplotspec().get_geometry() for ax in axes] == [(2, 2, 0, 0), (2, 2, 1, 1), (2, 2, 2, 2)]
    assert [ax.get_title() for ax in axes] == ["Temperature", "Status", "Switch"]
    assert all(ax.get_title("center") and ax.title.get_fontweight() == "bold" for ax in axes)
    assert list(queues) == [e[0] for e in plot]


def test_a_list_of_names_stands_in_one_column(master, agg, caller):
    caller.selectProcessData("PD_Full")
    plot = start(master, ["Temperature", "Switch"], iodd=caller)
    master.streamProcessDataStop()
    assert [e[2] for e in plot] == ["Temperature", "Switch"]
    assert [e[0].axes.get_subplotspec().get_geometry() for e in plot] == [(2, 1, 0, 0), (2, 1, 1, 1)]


def test_a_name_plots_that_value_titled_with_it(master, agg, caller):
    caller.selectProcessData("PD_Full")
    plot = start(master, "Temperature", iodd=caller)
    master.streamProcessDataStop()
    (line, x, y), = plot
    assert (x, y) == ("index", "Temperature") and line.axes.get_title() == "Temperature"


def test_entries_given_as_tuples_are_lists_with_their_lines(master, agg, caller):
    caller.selectProcessData("PD_Full")
    plot = start(master, [(None, "time", "Temperature"), (None, "minutes", "Status", 20), (None, None, "Switch", 5)],
                 iodd=caller)
    master.streamProcessDataStop()
    assert all(type(e) is list for e in plot) and len(agg.get_fignums()) == 3
    time_axes, minutes_axes, numbered_axes = (e[0].axes for e in plot)
    assert time_axes.xaxis.get_major_formatter().func is M._timeFormat
    assert minutes_axes.xaxis.get_major_formatter().func is M._minutesFormat
    assert minutes_axes.get_xlabel() == "minutes" and numbered_axes.get_xlabel() == ""
    assert numbered_axes.get_xlim() == (1, 5) and plot[1][3] == 20


def test_two_entries_on_one_figure_keep_only_the_second_line(master, agg, caller):
    caller.selectProcessData("PD_Full")
    fig = agg.figure()
    plot = start(master, [[fig, "index", "Temperature"], [fig, "index", "Status"]], iodd=caller)
    queues = dict(master._plotQueues)
    master.streamProcessDataStop()
    assert list(fig.axes[0].lines) == [plot[1][0]] and list(queues) == [plot[0][0], plot[1][0]]
    assert plot[0][0].figure is None  # the first line went with the cleared figure


def test_lines_join_what_an_axes_shows_already(master, agg, caller):
    fig = agg.figure()
    ax = fig.add_subplot()
    earlier, = ax.plot([0, 1], [0, 1])
    ax.set_title("mine")
    caller.selectProcessData("PD_Full")
    plot = start(master, [[ax, "index", "value"]], iodd=caller)
    master.streamProcessDataStop()
    assert len(plot) == 3 and list(ax.lines) == [earlier] + [e[0] for e in plot]
    assert ax.get_title() == "mine"


def test_a_figure_of_its_own_gets_axes_of_its_own(master, agg):
    """Axes asked for through pyplot (`add_axes(plt.axes())`) are made in pyplot's current figure: a
    figure that is not that one (a handle of its own, a frame's figure) refused them ("The Axes must
    have been created in the present figure"), after pyplot had opened a stray window for them."""
    fig = Figure()
    plot = start(master, [[fig, "index", "value"]])
    master.streamProcessDataStop()
    line = plot[0][0]
    assert line.figure is fig and list(fig.axes) == [line.axes] and agg.get_fignums() == []


def test_a_caller_line_is_kept(master, agg):
    class MyLine:
        figure = None

    mine = MyLine()
    plot = start(master, [[mine, "index", "value"]])
    try:
        assert plot == [[mine, "index", "value"]] and list(master._plotQueues) == [mine]
        assert master._plotUpdateTimer is None  # no figure to animate
    finally:
        master.streamProcessDataStop()


@pytest.mark.parametrize("kwargs, engine", [({}, "ConstrainedLayoutEngine"), ({"layout": "tight"}, "TightLayoutEngine")])
def test_figure_keyword_arguments(master, agg, kwargs, engine):
    plot = start(master, True, figsize=(3, 2), **kwargs)
    master.streamProcessDataStop()
    fig = plot[0][0].figure
    assert fig.get_layout_engine().__class__.__name__ == engine and tuple(fig.get_size_inches()) == (3, 2)


def test_a_figure_number_is_made_or_reused(master, agg):
    plot = start(master, 7)
    master.streamProcessDataStop()
    assert plot[0][0].figure.number == 7 and agg.get_fignums() == [7]


def test_matlab_naming_converts_the_value_names(master, agg):
    class Device:
        info = {"type": "RecordT", "name": "PD",
                "record": {"Temp Out": {"type": "IntegerT"}, "Temp_Out": {"type": "IntegerT"}}}

        def getProcessDataSelection(self):
            return "PD"

        def _getProcessDataInfoEx(self, selection, direction):
            return self.info

    plot = start(master, "Temp Out", iodd=Device(), matlabFieldNaming=True)
    master.streamProcessDataStop()
    assert plot[0][2] == "Temp_Out" and plot[0][0].axes.get_title() == "Temp Out"


def test_without_matplotlib_plots_are_refused(master, monkeypatch):
    monkeypatch.setattr(fw, "plt", None)
    master._plotQueues["old"] = "queue"
    with pytest.raises(Tessaly.VarnixException) as info:
        start(master, True)
    assert str(info.value) == "Please install `matplotlib` library to use the plot functionality"
    assert master._plotQueues == {} and master._pdTimer is None and not master._threadLock.locked()


def test_an_automatic_back_end_is_chosen_from_the_first_frame(master, agg, monkeypatch):
    chosen = []
    monkeypatch.setattr(B, "_plotBackend", P.AUTO)
    monkeypatch.setattr(B, "setPlotBackend", staticmethod(lambda backend, init=False: chosen.append((backend, init))))
    monkeypatch.setattr(B, "isPlotFrame", staticmethod(lambda obj: obj == "frame"))
    start(master, [[None, "index", "value"], ["frame", "index", "value"]])
    master.streamProcessDataStop()
    start(master, True)
    master.streamProcessDataStop()
    assert chosen == [("frame", True), (P.AUTO, True)]


# ---------------------------------------------------------------------------------------------
# Frames of the user interface

def test_a_tk_frame_gets_a_canvas_of_its_own_once(master, tk_backend):
    root = tk_backend
    old = [Widget("label"), Widget("button")]
    frame = TkFrame(root, old)
    plot = start(master, frame)
    try:
        canvas, = master.getPlotCanvas()
        assert type(canvas) is TkCanvas and canvas.widget.master is frame and master._plotCanvas == {frame: canvas}
        assert all(w.destroyed for w in old) and plot[0][0].figure is canvas.figure
        assert canvas.figure.dpi == 100 and master._plotRoot is root
        assert master._plotUpdateTimer == [root, "after#1"] and root.pending["after#1"][0] == 200
        assert B._numPlotApps == 1
    finally:
        master.streamProcessDataStop()
    assert root.cancelled == ["after#1"] and master._plotUpdateTimer is None
    # the next stream on the same frame reuses the canvas and leaves the frame's widgets alone
    newer = Widget("status")
    frame.kids.append(newer)
    plot = start(master, frame)
    master.streamProcessDataStop()
    assert master.getPlotCanvas() == [canvas] and not newer.destroyed and plot[0][0].figure is canvas.figure
    assert B._numPlotApps == 2


def test_a_tk_canvas_given_directly_counts_for_its_frame(master, tk_backend):
    frame = TkFrame(tk_backend)
    canvas = TkCanvas(Figure(), master=frame)
    start(master, canvas)
    master.streamProcessDataStop()
    assert master._plotCanvas == {frame: canvas}


def test_a_later_pyplot_stream_still_refreshes_through_tk(master, tk_backend):
    start(master, TkFrame(tk_backend))
    master.streamProcessDataStop()
    start(master, True)
    try:
        assert type(master._plotUpdateTimer) is list
    finally:
        master.streamProcessDataStop()


@pytest.mark.parametrize("frame_of, backend, message", [
    (lambda: TkFrame(Root()), P.PySide6, "Cannot plot on Tk frame. Backend is 'PySide6'"),
    (lambda: QFrame(), P.TK, "Cannot plot on Qt frame. Backend is 'Tk'"),
])
def test_a_frame_of_another_toolkit_is_refused(master, agg, monkeypatch, frame_of, backend, message):
    monkeypatch.setattr(B, "_plotBackend", backend)
    with pytest.raises(Tessaly.DriverException) as info:
        start(master, frame_of())
    assert str(info.value) == message and master._pdTimer is None


def test_a_qt_frame_gets_a_canvas_and_a_timer(master, qt_backend):
    frame = QFrame()
    plot = start(master, frame, figsize=(2, 2))
    timer, = qt_backend.made
    try:
        canvas, = master.getPlotCanvas()
        assert canvas.parent is frame and frame.kids == [canvas] and plot[0][0].figure is canvas.figure
        assert timer.interval == 200 and timer.running and timer.timeout.slots == [master._updatePlots]
        assert master._plotUpdateTimer is timer and B._numPlotApps == 1
    finally:
        master.streamProcessDataStop()
    assert not timer.running and master._plotUpdateTimer is None
    # a frame that holds a canvas already: its first child is drawn on
    start(master, frame)
    master.streamProcessDataStop()
    assert master.getPlotCanvas() == [canvas] and frame.kids == [canvas]


def test_a_figure_in_a_frame_refuses_a_dpi_of_its_own(master, qt_backend):
    with pytest.raises(TypeError):
        start(master, QFrame(), dpi=50)
    assert master._pdTimer is None


# ---------------------------------------------------------------------------------------------
# Tick formats

@pytest.mark.parametrize("x, text", [(125.7, "02:05"), (59.9, "00:59"), (3600, "60:00"), (0, "00:00"),
                                     (6000, "100:00")])
def test_minutes_ticks(x, text):
    assert M._minutesFormat(x, None) == text


def test_time_ticks_are_local_clock_times():
    stamp = datetime.datetime(2024, 3, 4, 14, 3, 7, 500000).timestamp()
    assert M._timeFormat(stamp, 3) == "14:03:07"


def test_two_starts_racing_leave_the_winner_its_own_plots(caller, stream_counters, agg, monkeypatch):
    """The plot set-up ran before the master's lock was taken: a second start made meanwhile cleared the
    first one's plot queues and categories, and a start that lost added its queues to the stream that won."""
    import threading

    waiting = threading.Event()

    class Lock:
        """The master's lock; tells when a caller has to wait for it."""

        def __init__(self):
            self._lock = threading.Lock()

        def __enter__(self):
            if not self._lock.acquire(False):
                waiting.set()
                self._lock.acquire()

        def __exit__(self, *exc):
            self._lock.release()

        def acquire(self, blocking=True, timeout=-1):
            return self._lock.acquire(blocking, timeout)

        def release(self):
            self._lock.release()

        def locked(self):
            return self._lock.locked()

    monkeypatch.setattr(B, "getThreadingLock", staticmethod(Lock))
    in_set_up, go = threading.Event(), threading.Event()

    class SlowRecord:
        """The application object, whose process-data description takes its time."""

        def __getattr__(self, name):
            return getattr(caller, name)

        def getProcessDataInfo(self, *args):
            in_set_up.set()
            go.wait()
            return caller.getProcessDataInfo(*args)

    m = ScriptedMaster()
    outcome = {}

    def start(name, iodd):
        try:
            m.streamProcessDataStart(0, sampleTimeMs=LONG, iodd=iodd, plot=True)
            outcome[name] = "started"
        except Tessaly.VarnixException as e:
            outcome[name] = str(e)
        finally:
            waiting.set()                # the second start has ended, or has to wait for the lock

    first = threading.Thread(target=start, args=("first", SlowRecord()))
    second = threading.Thread(target=start, args=("second", None))
    first.start()
    assert in_set_up.wait(5)
    second.start()
    assert waiting.wait(5)
    go.set()
    first.join(10)
    second.join(10)
    try:
        assert sorted(outcome.values()) == ["Process data streaming already running", "started"]
        assert list(m._plotQueues) == [entry[0] for entry in m._pdPlot]
    finally:
        m.streamProcessDataStop()
