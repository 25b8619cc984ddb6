// start.cpp — starting the process-data stream of one port: argument sorting, resets, plot set-up,
// recording, the family's start hook and the stream timer; a start that fails up to its check for a
// running timer undoes what it did.
// Tests: tests/framework/test_streaming_start.py.
#include <functional>

#include "framework/streaming/internal.hpp"
#include "framework/streaming/stream_timing.hpp"

namespace fw::streaming {

namespace start {

// Selects the device's process-data layout, which the samples are read in. A device that refuses the
// read of the layout selector answers with the IO-Link error alone; the error then also names the
// selector's index and what it was read for.
// The arguments that one stream start sorts out from what the caller passed.
struct StartArgs {
  py::object filename;
  py::object plot;
  py::object callback;
};

// A function or bound method given as the file name is the callback; any other object that is not
// text is the plot configuration.
StartArgs sortArguments(py::object filename, py::object plot, py::object callback) {
  py::object types = qv::global("types");
  py::object callables = py::make_tuple(types.attr(QV_ID("FunctionType")), types.attr(QV_ID("MethodType")));
  if (py::isinstance(filename, callables)) {
    if (qv::truthy(callback))
      qv::raiseBuiltin("ValueError", "Callback is specified twice. Use only one of both options!");
    return {py::none(), plot, filename};
  }
  if (!filename.is_none() && !py::isinstance<py::str>(filename)) {
    if (qv::truthy(plot))
      qv::raiseBuiltin("ValueError", "Plot is specified twice. Use only one of both options!");
    return {py::none(), filename, callback};
  }
  return {filename, plot, callback};
}

void resetPlotState(py::object self) {
  self.attr(QV_ID("_plotDataAvail")) = false;
  self.attr(QV_ID("_plotQueues")).attr(QV_ID("clear"))();
  self.attr(QV_ID("_plotCategories")).attr(QV_ID("clear"))();
  self.attr(QV_ID("_pdErrors")) = 0;
  self.attr(QV_ID("_pdStreamFailure")) = py::none();
  dropPendingPlotData(self);
}

// What a start has set going up to its check for a running timer; a failure there is undone in reverse
// order (no stop can end a stream without a timer: it refuses as not started, and a recording left open
// kept its header in the buffer). Past the check nothing is undone: the stop ends what runs.
struct Started {
  py::object self;
  bool recording = false;      // the recording file of this start is open
  bool eventsOff = false;      // event checking is suspended
  bool masterStreams = false;  // the master samples by itself

  void undo() const;
  void undoStep(const char* what, const std::function<void()>& step) const;
};

void Started::undoStep(const char* what, const std::function<void()>& step) const {
  try {
    step();
  } catch (py::error_already_set& e) {
    // The start's own failure is what the caller gets; a failing clean-up step is only reported.
    try {
      qv::log("warning", "PD stream start: %s failed: %s", what, e.value());
    } catch (py::error_already_set& logError) {
      logError.discard_as_unraisable("logging a failed stream start clean-up");
    }
  }
}

void Started::undo() const {
  if (masterStreams) undoStep("master stream stop", [this] { self.attr(QV_ID("streamProcessDataStopCmd"))(); });
  if (eventsOff) undoStep("event checking", [this] { self.attr(QV_ID("enableEventChecking"))(); });
  if (recording) {
    undoStep("recording file", [this] {
      py::object file = self.attr(QV_ID("_pdFile"));
      self.attr(QV_ID("_pdFile")) = py::none();
      self.attr(QV_ID("_pdWriter")) = py::none();
      if (qv::truthy(file)) file.attr(QV_ID("close"))();
    });
  }
}

// The family's answer to the start request: (code, granted sample time in ms).
std::pair<py::object, py::object> startOnMaster(py::object self, py::object port, py::object sampleTimeMs,
                                                py::object timedSampling) {
  return unpackPair(self.attr(QV_ID("streamProcessDataStartCmd"))(port, sampleTimeMs, timedSampling));
}

// The period of the stream timer in seconds.
py::object timerPeriod(py::object self, py::object sampleTimeMs, bool timedReading) {
  if (!timedReading) {
    py::object fixed = self.attr(QV_ID("getStreamPdInterval"))();
    if (qv::truthy(fixed)) return fixed;
  }
  return py::float_(pdstream::derivedTimerPeriod(py::float_(sampleTimeMs).cast<double>(), timedReading));
}

py::str timerName(py::object self, py::object port) {
  return qv::pformat("StreamTimer (%s: '%s', %s)", self.attr(QV_ID("driverName"))(), self.attr(QV_ID("address")), port);
}

// What the master granted: the sample time, and whether the stream timer reads the samples itself.
struct Granted {
  py::object sampleTimeMs;
  bool timedReading = false;
};

// Steps under the master's lock from the recording to the check for a running timer; `s` records what
// is running.
Granted startOnMasterLocked(py::object self, Started& s, py::object port, const StartArgs& args,
                            py::object sampleTimeMs, py::object timedSampling, py::object iodd,
                            py::object format, py::object append) {
  self.attr(QV_ID("_preparePdStream"))(args.filename, iodd, format, append, args.plot);
  s.recording = qv::truthy(args.filename);
  self.attr(QV_ID("_pdPlot")) = args.plot;
  self.attr(QV_ID("_pdCallback")) = args.callback;
  self.attr(QV_ID("disableEventChecking"))();
  s.eventsOff = true;

  py::object now = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
  self.attr(QV_ID("_pdInitialTime")) = now;
  self.attr(QV_ID("_pdStartTime")) = now;
  auto [code, grantedMs] = startOnMaster(self, port, sampleTimeMs, timedSampling);
  py::int_ zero(0);
  if (code > zero) {
    qv::raiseT("DriverException", qv::pformat("Failed to start process data stream: code 0x%X", code));
  }
  bool timedReading = code < zero;
  s.masterStreams = !timedReading;
  if (grantedMs.not_equal(sampleTimeMs)) {
    qv::log("warning", "Stream process data sample time set to %s ms (requested: %s ms)", grantedMs,
            sampleTimeMs);
  }
  self.attr(QV_ID("_pdSampleTimeMs")) = grantedMs;
  py::object delta = qv::global("datetime").attr(QV_ID("timedelta"))("milliseconds"_a = grantedMs);
  self.attr(QV_ID("_pdDelta")) = delta;
  self.attr(QV_ID("_pdStartTime")) = py::object(self.attr(QV_ID("_pdStartTime"))) + delta;

  if (qv::truthy(self.attr(QV_ID("_pdTimer")))) qv::raiseT("DriverException", "Stream timer already running");
  return {grantedMs, timedReading};
}

// The steps under the master's lock from the stream mode to the plot refresh.
void startTimerLocked(py::object self, py::object port, const Granted& granted, py::object iodd,
                      py::object readNamedValues) {
  bool timedReading = granted.timedReading;
  py::object grantedMs = granted.sampleTimeMs;
  self.attr(QV_ID("_pdTimedReading")) = timedReading;
  py::object interval = timerPeriod(self, grantedMs, timedReading);
  self.attr(QV_ID("_pdMaxNum")) = 0;
  self.attr(QV_ID("_pdIodd")) = iodd;
  self.attr(QV_ID("_pdPort")) = port;
  py::object logger = qv::logger();
  logger.attr(QV_ID("info"))("Starting PD stream timer: %s (period %ss, sampleTime %sms, hw=%s)",
                      self.attr(QV_ID("address")), interval, grantedMs, py::bool_(!timedReading));
  self.attr(QV_ID("_pdStreamReadNamedValues")) = readNamedValues;
  py::object timer =
      qv::T("RepeatTimer")(timerName(self, port), interval, self.attr(QV_ID("_pdStreamTimerCallback")), logger);
  // A stream left running must not keep the interpreter from exiting.
  timer.attr(QV_ID("daemon")) = true;
  self.attr(QV_ID("_pdTimer")) = timer;
  timer.attr(QV_ID("start"))();
  addToCounter("_numStreamingActive", 1);
  if (qv::truthy(self.attr(QV_ID("_pdPlot")))) {
    addPlottingStream(1);
    startPlotRefresh(self);
  }
}

py::object streamProcessDataStart(py::object self, py::object port, py::object filename,
                                  py::object sampleTimeMs, py::object timedSampling, py::object iodd,
                                  py::object format, py::object append, py::object plot, py::object callback,
                                  py::object matlabFieldNaming, py::object readNamedValues,
                                  py::object maxPlotRows, py::kwargs plotFigKwArgs) {
  if (sampleTimeMs <= py::int_(0)) qv::raiseBuiltin("ValueError", "Sample time should be > 0");
  self.attr(QV_ID("_checkRefreshConnection"))();
  if (qv::truthy(iodd) && !qv::truthy(iodd.attr(QV_ID("getProcessDataSelection"))())) iodd.attr(QV_ID("selectProcessData"))();
  StartArgs args = sortArguments(filename, plot, callback);

  // A running stream is refused before anything of it is touched.
  qv::With lock(self.attr(QV_ID("_threadLock")));
  if (qv::truthy(self.attr(QV_ID("_pdTimer"))))
    qv::raiseT("VarnixException", "Process data streaming already running");
  resetPlotState(self);
  if (qv::truthy(args.plot)) {
    args.plot = setUpPlots(self, args.plot, iodd, maxPlotRows, py::dict(plotFigKwArgs), matlabFieldNaming);
  }
  Started started{self, false, false, false};
  Granted granted;
  try {
    granted = startOnMasterLocked(self, started, port, args, sampleTimeMs, timedSampling, iodd, format, append);
  } catch (...) {
    started.undo();
    throw;
  }
  startTimerLocked(self, port, granted, iodd, readNamedValues);
  return py::none();
}

}  // namespace start

// Tests: tests/framework/test_streaming_start.py.
void bindIoddMasterDriverStreamStart(qv::ClassDef& c) {
  py::object none = py::none();
  c.def("streamProcessDataStart", start::streamProcessDataStart, py::arg("port"), py::arg("filename") = none,
        py::arg("sampleTimeMs") = 100, py::arg("timedSampling") = none, py::arg("iodd") = none,
        py::arg("format") = "", py::arg("append") = false, py::arg("plot") = none, py::arg("callback") = none,
        py::arg("matlabFieldNaming") = false, py::arg("readNamedValues") = none,
        py::arg("maxPlotRows") = none, py::arg("plotFigKwArgs"),
        "Starts recording the process data of port every sampleTimeMs into "
        "filename, the stream table, live\n"
        "plots (plot) and callback, sampled by the master or by a timer; returns "
        "None. Raises ValueError for a bad\n"
        "sample time or a doubled callback/plot, VarnixException or DriverException when a "
        "stream runs or the start fails.");
}

}  // namespace fw::streaming
