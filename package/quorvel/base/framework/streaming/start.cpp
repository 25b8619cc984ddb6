// start.cpp — starting the process-data stream of one port: argument sorting, resets, plot set-up,
// recording, the family's start hook and the stream timer; a start that fails undoes what it did.
// Tests: tests/framework/test_streaming_start.py.
#include <functional>

#include "framework/streaming/internal.hpp"
#include "framework/streaming/stream_timing.hpp"

namespace fw::streaming {

namespace {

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
  py::object callables = py::make_tuple(types.attr("FunctionType"), types.attr("MethodType"));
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
  self.attr("_plotDataAvail") = false;
  self.attr("_plotQueues").attr("clear")();
  self.attr("_plotCategories").attr("clear")();
  self.attr("_pdErrors") = 0;
  dropPendingPlotData(self);
}

// What a start has set going so far; on failure it is undone in reverse order.
struct Started {
  py::object self;
  bool recording = false;      // the recording file of this start is open
  bool eventsOff = false;      // event checking is suspended
  bool masterStreams = false;  // the master samples by itself
  py::object timer;            // the stream timer of this start, once made
  bool counted = false;
  bool countedPlot = false;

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
  if (countedPlot) undoStep("plot counter", [] { addToCounter("_numStreamPlottingActive", -1); });
  if (counted) undoStep("stream counter", [] { addToCounter("_numStreamingActive", -1); });
  if (timer) {
    undoStep("stream timer", [this] {
      self.attr("_pdTimer") = py::none();
      timer.attr("cancel")();
      joinStreamTimer(timer);
    });
  }
  if (masterStreams) undoStep("master stream stop", [this] { self.attr("streamProcessDataStopCmd")(); });
  if (eventsOff) undoStep("event checking", [this] { self.attr("enableEventChecking")(); });
  if (recording) {
    undoStep("recording file", [this] {
      py::object file = self.attr("_pdFile");
      self.attr("_pdFile") = py::none();
      self.attr("_pdWriter") = py::none();
      if (qv::truthy(file)) file.attr("close")();
    });
  }
}

// The family's answer to the start request: (code, granted sample time in ms).
std::pair<py::object, py::object> startOnMaster(py::object self, py::object port, py::object sampleTimeMs,
                                                py::object timedSampling) {
  return unpackPair(self.attr("streamProcessDataStartCmd")(port, sampleTimeMs, timedSampling));
}

// The period of the stream timer in seconds.
py::object timerPeriod(py::object self, py::object sampleTimeMs, bool timedReading) {
  if (!timedReading) {
    py::object fixed = self.attr("getStreamPdInterval")();
    if (qv::truthy(fixed)) return fixed;
  }
  return py::float_(pdstream::derivedTimerPeriod(py::float_(sampleTimeMs).cast<double>(), timedReading));
}

py::str timerName(py::object self, py::object port) {
  return qv::pformat("StreamTimer (%s: '%s', %s)", self.attr("driverName")(), self.attr("address"), port);
}

// Steps under the master's lock from the recording on; `s` records what is running.
void startLocked(py::object self, Started& s, py::object port, const StartArgs& args, py::object sampleTimeMs,
                 py::object timedSampling, py::object iodd, py::object format, py::object append,
                 py::object readNamedValues) {
  self.attr("_preparePdStream")(args.filename, iodd, format, append, args.plot);
  s.recording = qv::truthy(args.filename);
  self.attr("_pdPlot") = args.plot;
  self.attr("_pdCallback") = args.callback;
  self.attr("disableEventChecking")();
  s.eventsOff = true;

  py::object now = qv::global("datetime").attr("datetime").attr("now")();
  self.attr("_pdInitialTime") = now;
  self.attr("_pdStartTime") = now;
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
  self.attr("_pdSampleTimeMs") = grantedMs;
  py::object delta = qv::global("datetime").attr("timedelta")("milliseconds"_a = grantedMs);
  self.attr("_pdDelta") = delta;
  self.attr("_pdStartTime") = py::object(self.attr("_pdStartTime")) + delta;

  if (qv::truthy(self.attr("_pdTimer"))) qv::raiseT("DriverException", "Stream timer already running");
  self.attr("_pdTimedReading") = timedReading;
  py::object interval = timerPeriod(self, grantedMs, timedReading);
  self.attr("_pdMaxNum") = 0;
  self.attr("_pdIodd") = iodd;
  self.attr("_pdPort") = port;
  py::object logger = qv::logger();
  logger.attr("info")("Starting PD stream timer: %s (period %ss, sampleTime %sms, hw=%s)",
                      self.attr("address"), interval, grantedMs, py::bool_(!timedReading));
  self.attr("_pdStreamReadNamedValues") = readNamedValues;
  s.timer =
      qv::T("RepeatTimer")(timerName(self, port), interval, self.attr("_pdStreamTimerCallback"), logger);
  self.attr("_pdTimer") = s.timer;
  s.timer.attr("start")();
  addToCounter("_numStreamingActive", 1);
  s.counted = true;
  if (qv::truthy(self.attr("_pdPlot"))) {
    addToCounter("_numStreamPlottingActive", 1);
    s.countedPlot = true;
    startPlotRefresh(self);
  }
}

}  // namespace

py::object streamProcessDataStart(py::object self, py::object port, py::object filename,
                                  py::object sampleTimeMs, py::object timedSampling, py::object iodd,
                                  py::object format, py::object append, py::object plot, py::object callback,
                                  py::object matlabFieldNaming, py::object readNamedValues,
                                  py::object maxPlotRows, py::kwargs plotFigKwArgs) {
  if (sampleTimeMs <= py::int_(0)) qv::raiseBuiltin("ValueError", "Sample time should be > 0");
  self.attr("_checkRefreshConnection")();
  if (qv::truthy(iodd) && !qv::truthy(iodd.attr("getProcessDataSelection")()))
    iodd.attr("selectProcessData")();
  StartArgs args = sortArguments(filename, plot, callback);

  // A running stream is refused before anything of it is touched.
  qv::With lock(self.attr("_threadLock"));
  if (qv::truthy(self.attr("_pdTimer")))
    qv::raiseT("VarnixException", "Process data streaming already running");
  resetPlotState(self);
  if (qv::truthy(args.plot)) {
    args.plot = setUpPlots(self, args.plot, iodd, maxPlotRows, py::dict(plotFigKwArgs), matlabFieldNaming);
  }
  Started started{self, false, false, false, py::object(), false, false};
  try {
    startLocked(self, started, port, args, sampleTimeMs, timedSampling, iodd, format, append,
                readNamedValues);
  } catch (...) {
    started.undo();
    throw;
  }
  return py::none();
}

}  // namespace fw::streaming
