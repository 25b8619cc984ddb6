// internal.hpp — helpers shared by the binding files of the streaming side of IoddMasterDriver.
#pragma once
#include "framework/streaming/streaming.hpp"

namespace fw::streaming {

using namespace pybind11::literals;

// IoddBaseDriver as the module names it now: its class attributes are the process-wide plot and
// stream state.
inline py::object baseDriver() {
  return qv::global("IoddBaseDriver");
}

// IoddBaseDriver.<name> += delta. The read, the sum and the write run without releasing the GIL,
// so streams of several masters that start or stop together do not lose a count.
void addToCounter(const char* name, int delta);

// IoddBaseDriver._numStreamPlottingActive += delta.
void addPlottingStream(int delta);

// Waits for the thread of a cancelled stream timer to end: up to 10 times time.sleep(0.1) while it
// is alive. True when the thread has ended.
bool joinStreamTimer(py::object timer);
// Ends the recording to file after the file failed (`why`, an OSError): closes the file without
// raising, counts one stream error and logs it; the stream and its table go on.
void dropRecording(py::object self, py::handle why);

// The end steps of a stream (timer, master-side stream, recording, counters, plot refresh, event
// checking; a sampling failure is counted and logged) under the master's `_threadLock`, waited for at most `lockWait` seconds (below 0: without
// limit). A stream ended already is left as it is. False when the lock was not obtained.
bool endStream(py::object self, double lockWait);

// The failure that ends the stream's sampling (`_pdStreamFailure`); None while there is none.
py::object streamFailure(py::object self);
// Logs a failure that ends a stream with the caller's logger, or with Python's logging when the
// caller object is gone (which may be the failure itself).
void logStreamFailure(py::object self, py::handle failure, const char* what);

// The two values of `pair`, unpacked as Python unpacks `a, b = pair`.
std::pair<py::object, py::object> unpackPair(py::object pair);

// traceback.format_exc() for an exception caught in C++, as a Python handler of it would get it.
py::str formatExc(const py::error_already_set& e);

// The live-plot blocks of stream start and of the reader (plot_setup.cpp, plot_refresh.cpp,
// plot_data.cpp).
py::object setUpPlots(py::object self, py::object plot, py::object iodd, py::object maxPlotRows,
                      py::dict figKwArgs, py::object matlabFieldNaming);
void startPlotRefresh(py::object self);
void handOffPlotData(py::object self, py::dict cdata, py::int_ tableLen, py::int_ count);
// Forgets a plot batch that could not be handed off (stream start and stop).
void dropPendingPlotData(py::object self);

}  // namespace fw::streaming
