"""A live plot in a real Tk frame on a virtual display: the back end is chosen from the frame, the
canvas is made in it, and Tk's event loop redraws the stream's samples. Runs in a fresh interpreter
against an Xvfb display the test starts."""

SCRIPT = r'''
import threading, time, tkinter
from quorvel.base import _CorvaneBase as fw
from quorvel.varnix import Varnix

Varnix().register()

class Base:
    def driverName(self):
        return "Tk"

class Master(fw.IoddMasterDriver):
    @staticmethod
    def driverName():
        return "Tk"
    @classmethod
    def getMinEventCheckPeriod(cls):
        return 0
    @classmethod
    def getDefaultEventCheckPeriod(cls):
        return 0
    def __init__(self):
        super().__init__(Base(), "tk-master")
        self._commThreadLock = threading.Lock()
        self.n = 0
    def disableEventChecking(self):
        pass
    def enableEventChecking(self):
        pass
    def _getStat(self, port):
        return None
    def readProcessData(self, ports, stat, noLock=False):
        self.n += 1
        return bytearray([self.n])
    def streamProcessDataStartCmd(self, port, sampleTimeMs=100, timedSampling=None):
        return -1, sampleTimeMs

root = tkinter.Tk()
frame = tkinter.Frame(root)
frame.pack()
tkinter.Label(frame, text="placeholder").pack()
m = Master()
m.streamProcessDataStart(0, sampleTimeMs=20, plot=frame)
line = m._pdPlot[0][0]
end = time.monotonic() + 20
while time.monotonic() < end and len(line.get_xdata()) < 10:
    root.update()
    time.sleep(0.01)
canvas, = m.getPlotCanvas()
timer = m._plotUpdateTimer
m.streamProcessDataStop()
root.update()
ys = list(line.get_ydata())
print(len(ys) >= 10, ys[:3] == [1, 2, 3], type(canvas).__name__, canvas.get_tk_widget().master is frame,
      len(frame.winfo_children()), timer[0] is root, fw.IoddBaseDriver._plotBackend, fw.IoddBaseDriver._numPlotApps,
      m._plotUpdateTimer)
root.destroy()
'''


def test_a_tk_frame_shows_the_stream(pyrun, virtual_display):
    result = pyrun(SCRIPT, env={"DISPLAY": virtual_display, "MPLBACKEND": ""}, timeout=60)
    assert result.stdout.split() == ["True", "True", "FigureCanvasTkAgg", "True", "1", "True", "Tk", "1", "None"]
