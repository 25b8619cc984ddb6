"""Live-plot test helpers: matplotlib on its Agg back end (no display), and stand-ins for Tk and Qt
frames, canvases, the Tk root window and Qt timers, recognised by the base driver as the toolkits'
own by their type names."""
import gc
import types

import matplotlib
import pytest

from stream_stubs import B, fw

P = fw.PlotBackendEnum

# pyplot windows cannot be shown on Agg, and an animation that never drew warns when it goes
pytestmark_filters = [
    pytest.mark.filterwarnings("ignore:FigureCanvasAgg is non-interactive:UserWarning"),
    pytest.mark.filterwarnings("ignore:Animation was deleted without rendering anything:UserWarning"),
]


@pytest.fixture
def agg(monkeypatch):
    """pyplot on Agg; the plot back end state of the base driver set by the test, restored afterwards."""
    import matplotlib.pyplot as plt

    if matplotlib.get_backend().lower() != "agg":
        plt.switch_backend("agg")
    monkeypatch.setattr(B, "_plotBackend", P.TK)
    monkeypatch.setattr(B, "FigureCanvas", None)
    monkeypatch.setattr(B, "QtCore", None)
    yield plt
    plt.close("all")
    gc.collect()


class Root:
    """The Tk toplevel window: `after` calls are kept and run by the test as Tk's loop would."""

    def __init__(self):
        self.pending = {}
        self.cancelled = []
        self._n = 0

    def after(self, ms, func):
        self._n += 1
        ident = "after#%d" % self._n
        self.pending[ident] = (ms, func)
        return ident

    def after_cancel(self, ident):
        self.cancelled.append(ident)
        self.pending.pop(ident, None)

    def run_pending(self):
        calls, self.pending = self.pending, {}
        for ms, func in calls.values():
            func()


class Widget:
    def __init__(self, name="widget", master=None, root=None):
        self.name = name
        self.master = master
        self.root = root
        self.destroyed = False

    def destroy(self):
        self.destroyed = True

    def winfo_toplevel(self):
        return self.root


def named(cls, module, name):
    """Gives a stand-in the type name the base driver recognises a toolkit's frame by."""
    cls.__module__, cls.__qualname__, cls.__name__ = module, name, name
    return cls


class TkFrame:
    def __init__(self, root, children=()):
        self.root = root
        self.kids = list(children)

    def winfo_children(self):
        return list(self.kids)


named(TkFrame, "tkinter", "Frame")


class TkCanvas:
    """matplotlib's Tk canvas as the plot set-up uses it."""

    def __init__(self, figure, master=None):
        self.figure = figure
        self.widget = Widget("canvas", master, master.root)

    def get_tk_widget(self):
        return self.widget


class QFrame:
    def __init__(self, children=()):
        self.kids = list(children)

    def children(self):
        return list(self.kids)


named(QFrame, "PySide6.QtWidgets", "QFrame")


class QtCanvas:
    def __init__(self, figure):
        self.figure = figure
        self.parent = None

    def setParent(self, parent):
        self.parent = parent
        parent.kids.append(self)


class Signal:
    def __init__(self):
        self.slots = []

    def connect(self, slot):
        self.slots.append(slot)


class QTimer:
    made = []

    def __init__(self):
        self.interval = None
        self.running = False
        self.timeout = Signal()
        QTimer.made.append(self)

    def setInterval(self, ms):
        self.interval = ms

    def start(self):
        self.running = True

    def stop(self):
        self.running = False


@pytest.fixture
def tk_backend(agg, monkeypatch):
    monkeypatch.setattr(B, "_plotBackend", P.TK)
    monkeypatch.setattr(B, "FigureCanvas", TkCanvas)
    return Root()


@pytest.fixture
def qt_backend(agg, monkeypatch):
    QTimer.made = []
    monkeypatch.setattr(B, "_plotBackend", P.PySide6)
    monkeypatch.setattr(B, "FigureCanvas", QtCanvas)
    monkeypatch.setattr(B, "QtCore", types.SimpleNamespace(QTimer=QTimer))
    return QTimer
