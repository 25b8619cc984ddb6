"""IoddBaseDriver's GUI side: the sleep that keeps plot windows alive, GUI detection and the choice of
the plot toolkit. The toolkits are faked in sys.modules; an import hook makes chosen ones missing."""
import sys
import textwrap
import types

import pytest

import quorvel.base._CorvaneBase as fw
from quorvel.base import Tessaly

B = fw.IoddBaseDriver
P = fw.PlotBackendEnum


@pytest.fixture
def plot_state(monkeypatch):
    """Fresh plot state of the class (restored afterwards) and a recording stand-in for matplotlib."""
    for name, value in [("_plotBackend", P.AUTO), ("FigureCanvas", None), ("QtCore", None), ("_numPlotApps", 0),
                        ("_numStreamPlottingActive", 0)]:
        monkeypatch.setattr(B, name, value)
    monkeypatch.setattr(B, "tk", None, raising=False)
    mpl = types.SimpleNamespace(used=[])
    mpl.use = lambda backend, force=False: mpl.used.append((backend, force))
    monkeypatch.setattr(fw, "matplotlib", mpl)
    return mpl


def frame_type(module, name):
    return type(name, (), {"__module__": module})


TkFrame = frame_type("tkinter", "Frame")
TtkFrame = frame_type("tkinter.ttk", "Frame")
PySideFrame = frame_type("PySide6.QtWidgets", "QFrame")
PyQtFrame = frame_type("PyQt6.QtWidgets", "QFrame")


# ---------------------------------------------------------------------------------------------
# Faked toolkits

class Missing:
    """Import hook: the named modules cannot be found."""

    def __init__(self, names):
        self.names = set(names)

    def find_spec(self, name, path=None, target=None):
        if name in self.names:
            raise ModuleNotFoundError(f"No module named '{name}'", name=name)
        return None


def module(name, **attrs):
    mod = types.ModuleType(name)
    mod.__dict__.update(attrs)
    return mod


class Toolkits:
    """The fake modules of each toolkit; make(...) installs the chosen ones and hides the rest."""

    def __init__(self, monkeypatch):
        self.monkeypatch = monkeypatch
        self.tkinter = module("tkinter")
        self.TkCanvas = type("FigureCanvasTkAgg", (), {})
        self.QtCanvas = type("FigureCanvasQTAgg", (), {})
        self.pyside_core = module("PySide6.QtCore")
        self.pyqt_core = module("PyQt6.QtCore")
        tkagg = module("matplotlib.backends.backend_tkagg", FigureCanvasTkAgg=self.TkCanvas)
        qtagg = module("matplotlib.backends.backend_qtagg", FigureCanvasQTAgg=self.QtCanvas)
        self.modules = {
            "tk": {"tkinter": self.tkinter, "matplotlib.backends.backend_tkagg": tkagg},
            "pyside6": {"PySide6": module("PySide6", QtCore=self.pyside_core), "PySide6.QtCore": self.pyside_core,
                        "matplotlib.backends.backend_qtagg": qtagg},
            "pyqt6": {"PyQt6": module("PyQt6", QtCore=self.pyqt_core), "PyQt6.QtCore": self.pyqt_core,
                      "matplotlib.backends.backend_qtagg": qtagg},
        }

    def make(self, *available, missing=()):
        installed = {}
        for kit in available:
            installed.update(self.modules[kit])
        for name in installed.keys() - set(missing):
            self.monkeypatch.setitem(sys.modules, name, installed[name])
        hidden = {name for mods in self.modules.values() for name in mods} - installed.keys() | set(missing)
        for name in hidden:
            self.monkeypatch.delitem(sys.modules, name, raising=False)
        self.monkeypatch.setattr(sys, "meta_path", [Missing(hidden)] + sys.meta_path)
        return self


@pytest.fixture
def toolkits(monkeypatch, plot_state):
    return Toolkits(monkeypatch)


def state():
    return B._plotBackend, B.FigureCanvas, B.QtCore, B.tk


# ---------------------------------------------------------------------------------------------
# Choosing the plot toolkit

@pytest.mark.parametrize("name, member", [
    ("Qt6", P.QT6), ("qt6", P.QT6), ("QT6", P.QT6), ("PySide6", P.PySide6), ("pyside6", P.PySide6),
    ("Tk", P.TK), ("TK", P.TK),
])
def test_a_name_chooses_and_loads_its_toolkit(toolkits, plot_state, name, member):
    kits = toolkits.make("tk", "pyside6", "pyqt6")
    assert B.setPlotBackend(name) is None
    expected = {
        P.TK: (P.TK, kits.TkCanvas, None, kits.tkinter, "TkAgg"),
        P.PySide6: (P.PySide6, kits.QtCanvas, kits.pyside_core, None, "QtAgg"),
        P.QT6: (P.QT6, kits.QtCanvas, kits.pyqt_core, None, "QtAgg"),
    }[member]
    assert state() == expected[:4] and B.getPlotBackend() is member
    assert plot_state.used == [(expected[4], True)]


@pytest.mark.parametrize("name", ["auto", "AUTO", "Auto"])
def test_auto_without_init_only_records_auto(toolkits, plot_state, name):
    toolkits.make("tk")
    B.setPlotBackend("tk")
    before = state()
    B.setPlotBackend(name)
    assert state() == (P.AUTO,) + before[1:]
    assert plot_state.used == [("TkAgg", True)]  # nothing loaded for auto


@pytest.mark.parametrize("name", ["tkinter", "Qt", "", "qt 6"])
def test_unknown_names_are_refused_as_passed(toolkits, name):
    toolkits.make("tk")
    with pytest.raises(Tessaly.VarnixException) as info:
        B.setPlotBackend(name)
    assert str(info.value) == "Invalid plot backend: " + name and info.value.code == -1
    assert state() == (P.AUTO, None, None, None)


@pytest.mark.parametrize("backend", [P.TK, TkFrame(), 5, None])
def test_without_init_anything_but_text_has_no_name_to_lower(toolkits, backend):
    toolkits.make("tk")
    with pytest.raises(AttributeError, match="has no attribute 'lower'"):
        B.setPlotBackend(backend)
    assert state() == (P.AUTO, None, None, None)


@pytest.mark.parametrize("available, member, canvas, core, tk, used", [
    (("tk", "pyside6", "pyqt6"), P.TK, "TkCanvas", None, "tkinter", ["TkAgg"]),
    (("pyside6", "pyqt6"), P.PySide6, "QtCanvas", "pyside_core", None, ["QtAgg"]),
    (("pyqt6",), P.QT6, "QtCanvas", "pyqt_core", None, ["QtAgg"]),
])
def test_automatic_choice_takes_the_first_toolkit_found(toolkits, plot_state, available, member, canvas, core,
                                                        tk, used):
    kits = toolkits.make(*available)
    B.setPlotBackend("auto", init=True)
    assert state() == (member, getattr(kits, canvas), core and getattr(kits, core), tk and getattr(kits, tk))
    assert plot_state.used == [(u, True) for u in used]


def test_automatic_choice_without_any_toolkit_fails_and_changes_nothing(toolkits, plot_state):
    toolkits.make()
    for backend in [P.AUTO, "auto"]:
        with pytest.raises(Tessaly.VarnixException) as info:
            B.setPlotBackend(backend, init=True)
        assert str(info.value) == "No plot backend found: install tkinter, PySide6 or Qt6"
    assert state() == (P.AUTO, None, None, None) and plot_state.used == []


@pytest.mark.parametrize("name, missing, message", [
    ("tk", ["tkinter"], "Please install `Tk` library to use the plot backend Tk:\nNo module named 'tkinter'\n"
                        " For Linux install python3-tk package or similar."),
    ("TK", ["matplotlib.backends.backend_tkagg"],
     "Please install `Tk` library to use the plot backend Tk:\n"
     "No module named 'matplotlib.backends.backend_tkagg'\n For Linux install python3-tk package or similar."),
    ("pyside6", ["PySide6"], "Please install `PySide6` library to use the plot backend PySide6:\n"
                             "No module named 'PySide6'"),
    ("qt6", ["PyQt6"], "Please install `Qt6` library to use the plot backend Qt6:\nNo module named 'PyQt6'"),
    ("qt6", ["matplotlib.backends.backend_qtagg"],
     "Please install `Qt6` library to use the plot backend Qt6:\n"
     "No module named 'matplotlib.backends.backend_qtagg'"),
])
def test_an_explicit_toolkit_that_cannot_load_is_refused(toolkits, plot_state, name, missing, message):
    toolkits.make("tk", "pyside6", "pyqt6", missing=missing)
    with pytest.raises(Tessaly.VarnixException) as info:
        B.setPlotBackend(name)
    assert str(info.value) == message
    assert state() == (P.AUTO, None, None, None) and plot_state.used == []


def test_a_missing_name_inside_a_toolkit_module_counts_as_missing(toolkits):
    toolkits.make("pyqt6")
    del toolkits.modules["pyqt6"]["PyQt6"].QtCore
    sys.modules.pop("PyQt6.QtCore")
    with pytest.raises(Tessaly.VarnixException, match="^Please install `Qt6` library"):
        B.setPlotBackend("qt6")


def test_an_explicit_toolkit_whose_backend_switch_fails_to_import_is_still_chosen(toolkits, plot_state):
    kits = toolkits.make("tk")

    def use(backend, force=False):
        raise ImportError("backend switch failed")

    plot_state.use = use
    B.setPlotBackend("tk")
    assert state() == (P.TK, kits.TkCanvas, None, kits.tkinter)


def test_what_a_failed_automatic_attempt_loaded_stays(toolkits, plot_state):
    kits = toolkits.make("tk", "pyside6")

    def use(backend, force=False):
        if backend == "TkAgg":
            raise ImportError("no Tk display")
        plot_state.used.append(backend)

    plot_state.use = use
    B.setPlotBackend(P.AUTO, init=True)
    assert state() == (P.PySide6, kits.QtCanvas, kits.pyside_core, kits.tkinter)
    assert plot_state.used == ["QtAgg"]


def test_errors_other_than_import_errors_pass_and_change_nothing(toolkits, plot_state):
    toolkits.make("tk", "pyside6")

    def use(backend, force=False):
        raise RuntimeError("broken matplotlib")

    plot_state.use = use
    with pytest.raises(RuntimeError, match="broken matplotlib"):
        B.setPlotBackend("auto", init=True)
    assert state() == (P.AUTO, None, None, None)


@pytest.mark.parametrize("target, member", [
    (TkFrame(), P.TK), (PySideFrame(), P.PySide6), (PyQtFrame(), P.QT6), (P.QT6, P.QT6), (P.TK, P.TK),
    ("Tk", P.TK),
])
def test_init_accepts_members_and_plot_frames(toolkits, target, member):
    toolkits.make("tk", "pyside6", "pyqt6")
    B.setPlotBackend(target, init=True)
    assert B.getPlotBackend() is member


@pytest.mark.parametrize("target", [TtkFrame(), frame_type(__name__, "Frame")(), type("MyFrame", (TkFrame,), {})(),
                                    42, None])
def test_init_refuses_other_objects(toolkits, target):
    toolkits.make("tk", "pyside6", "pyqt6")
    with pytest.raises(Tessaly.VarnixException) as info:
        B.setPlotBackend(target, init=True)
    assert str(info.value) == "Invalid plot frame: " + str(type(target))
    assert state() == (P.AUTO, None, None, None)


def test_while_plots_run_only_the_current_toolkit_can_be_chosen(toolkits, plot_state, monkeypatch):
    kits = toolkits.make("tk", "pyqt6")
    B.setPlotBackend("tk")
    monkeypatch.setattr(B, "_numStreamPlottingActive", 1)
    B.setPlotBackend("Tk")  # the same again: allowed, and loaded again
    assert plot_state.used == [("TkAgg", True), ("TkAgg", True)]
    for name in ["qt6", "auto"]:
        with pytest.raises(Tessaly.VarnixException) as info:
            B.setPlotBackend(name)
        assert str(info.value) == "Cannot change plot backend while plots are active"
    assert state() == (P.TK, kits.TkCanvas, None, kits.tkinter)


def test_plot_canvas_and_frame_tests(toolkits):
    kits = toolkits.make("tk")
    assert B.isPlotCanvas(kits.TkCanvas()) is None and B.isPlotCanvas(None) is None
    B.setPlotBackend("tk")
    assert B.isPlotCanvas(kits.TkCanvas()) is True
    assert B.isPlotCanvas(type("Sub", (kits.TkCanvas,), {})()) is True
    assert B.isPlotCanvas(kits.QtCanvas()) is False

    assert [B.isPlotFrame(x) for x in [TkFrame(), PySideFrame(), PyQtFrame(), TtkFrame(), "frame", 3]] == \
        [True, True, True, False, False, False]
    assert B._isQtType(str(PyQtFrame)) is True and B._isQtType(str(TkFrame)) is False
    assert B._isTkType("<class 'tkinter.Frame'>") and not B._isTkType("<class 'tkinter.FrameX'>")


# ---------------------------------------------------------------------------------------------
# Sleeping with open plots

class FakeQtCore:
    def __init__(self):
        self.events = []
        self.timers = []
        core = self

        class QEventLoop:
            def quit(self):
                core.events.append("quit")
                self.quitted = True

            def exec(self):
                core.events.append("exec")
                self.quitted = False
                while not self.quitted:  # a real loop processes events until the timer quits it
                    core.timers.pop(0)()
                core.events.append("exec returned")

        class QTimer:
            @staticmethod
            def singleShot(ms, callback):
                core.events.append(("singleShot", ms, type(ms)))
                core.timers.append(callback)

        self.QEventLoop, self.QTimer = QEventLoop, QTimer


class FakeTk:
    class IntVar:
        def __init__(self, value=None):
            self.value = value

        def set(self, value):
            self.value = value

        def get(self):
            return self.value

    def __init__(self, root):
        self._default_root = root


class FakeRoot:
    def __init__(self):
        self.calls = []
        self.pending = []

    def after(self, ms, callback):
        self.calls.append(("after", ms))
        self.pending.append(callback)

    def wait_variable(self, var):
        self.calls.append(("wait", var.get()))
        while var.get() == 0:  # Tk runs its event loop until the variable changes
            self.pending.pop(0)()
        self.calls.append(("woken", var.get()))


@pytest.fixture
def waits(monkeypatch, plot_state):
    """Records the plain sleeps and pyplot pauses instead of waiting."""
    rec = types.SimpleNamespace(slept=[], paused=[])
    monkeypatch.setattr(fw, "time", types.SimpleNamespace(sleep=rec.slept.append))
    monkeypatch.setattr(fw, "plt", types.SimpleNamespace(pause=rec.paused.append))
    return rec


def plots(monkeypatch, backend, apps=0, streams=0):
    monkeypatch.setattr(B, "_plotBackend", backend)
    monkeypatch.setattr(B, "_numPlotApps", apps)
    monkeypatch.setattr(B, "_numStreamPlottingActive", streams)


@pytest.mark.parametrize("backend, apps, streams", [
    (P.QT6, 0, 0), (P.TK, 0, 0), (P.AUTO, 0, 0), (P.QT6, 0, -1),
    (P.AUTO, 1, 0), (P.AUTO, 0, 2),  # plots open but no toolkit chosen: a plain wait, never a busy loop
])
def test_plain_sleep(monkeypatch, waits, backend, apps, streams):
    plots(monkeypatch, backend, apps, streams)
    monkeypatch.setattr(B, "QtCore", None)
    assert B.sleep(0.1) is None
    assert waits.slept == [0.1] and waits.paused == []


def test_plain_sleep_passes_the_interpreters_errors(plot_state):
    with pytest.raises(ValueError):
        B.sleep(-1)


@pytest.mark.parametrize("backend, apps, streams, secs, ms", [
    (P.QT6, 1, 0, 0.25, 250),
    (P.PySide6, 0, 1, 2, 2000),
    (P.QT6, 1, 1, 1.9999, 1999),
    (P.QT6, 1, 0, 0.0009, 0),
])
def test_qt_sleep_runs_an_event_loop_until_a_timer_quits_it(monkeypatch, waits, backend, apps, streams, secs, ms):
    plots(monkeypatch, backend, apps, streams)
    core = FakeQtCore()
    monkeypatch.setattr(B, "QtCore", core)
    B.sleep(secs)
    assert core.events == [("singleShot", ms, int), "exec", "quit", "exec returned"]
    assert waits.slept == []


def test_tk_sleep_waits_for_an_after_callback(monkeypatch, waits):
    plots(monkeypatch, P.TK, apps=1)
    root = FakeRoot()
    monkeypatch.setattr(B, "tk", FakeTk(root))
    B.sleep(2)
    assert root.calls == [("after", 2000), ("wait", 0), ("woken", 1)]
    assert waits.slept == [] and waits.paused == []


def test_tk_sleep_without_a_root_window_pauses_pyplot(monkeypatch, waits):
    plots(monkeypatch, P.TK, streams=1)
    monkeypatch.setattr(B, "tk", FakeTk(None))
    B.sleep(0.5)
    assert waits.paused == [0.5] and waits.slept == []


# ---------------------------------------------------------------------------------------------
# GUI detection

GUIS = ["PyQt5", "PyQt6", "PySide2", "PySide6", "tkinter", "wx"]


@pytest.mark.parametrize("loaded, expected", [
    ([], None),
    (["tkinter"], "tkinter"),
    (["tkinter", "PyQt6"], "PyQt6"),
    (["wx", "PySide2"], "PySide2"),
    (["wx"], "wx"),
])
def test_get_gui_names_the_first_loaded_toolkit(monkeypatch, loaded, expected):
    for name in GUIS:
        monkeypatch.delitem(sys.modules, name, raising=False)
    for name in loaded:
        monkeypatch.setitem(sys.modules, name, module(name))
    assert B.getGui() == expected
    assert [n for n in GUIS if n in sys.modules] == sorted(loaded, key=GUIS.index)  # nothing imported


# ---------------------------------------------------------------------------------------------
# The real Tk toolkit on a virtual display

def test_tk_sleep_keeps_real_tk_windows_alive(pyrun, virtual_display):
    out = pyrun(
        "import tkinter\n"
        "from quorvel.base import _CorvaneBase as fw\n"
        "B = fw.IoddBaseDriver\n"
        "B.setPlotBackend('tk')\n"
        "root = tkinter.Tk()\n"
        "ticks = []\n"
        "root.after(20, lambda: ticks.append('tick'))\n"
        "B._numPlotApps = 1\n"
        "B.sleep(0.2)\n"
        "print(B.getPlotBackend(), B.FigureCanvas.__name__, B.tk is tkinter, ticks, B.getGui())\n"
        "root.destroy()\n",
        env={"DISPLAY": virtual_display}, timeout=60)
    assert out.stdout.split() == ["Tk", "FigureCanvasTkAgg", "True", "['tick']", "tkinter"]


def test_automatic_choice_without_a_display_finds_no_backend(pyrun):
    # tkinter imports, but matplotlib refuses its interactive back end without a display: the attempt
    # fails like a missing toolkit, and so do the Qt ones
    pytest.importorskip("tkinter")
    code = textwrap.dedent("""
        from quorvel.base import Tessaly, _CorvaneBase as fw
        B = fw.IoddBaseDriver
        try:
            B.setPlotBackend("auto", init=True)
        except Tessaly.VarnixException as e:
            print(e)
        print(B.getPlotBackend(), B.FigureCanvas, B.QtCore)
    """)
    out = pyrun(code, env={"MPLBACKEND": "Agg", "DISPLAY": "", "WAYLAND_DISPLAY": ""}).stdout
    assert out.splitlines() == ["No plot backend found: install tkinter, PySide6 or Qt6", "auto None None"]
