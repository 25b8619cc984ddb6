// stop.cpp — ending a stream: the stop limit and its estimate, the bounded waits for the requested
// samples, the end of the timer, of master-side streaming and of the recording, and the counters.
// Tests: tests/framework/test_streaming_stop.py.
#include "framework/streaming/internal.hpp"
#include "framework/streaming/stream_timing.hpp"

namespace fw::streaming {

namespace stop {

// A stop looks this many times, kTimerPoll seconds apart, whether the cancelled stream timer's thread
// has ended.
constexpr int kTimerPolls = 10;
constexpr double kTimerPoll = 0.1;
// How long the end of a stream waits for the communication lock when the timer thread is still
// busy after that (s).
constexpr double kCommLockWaitAtStop = 5.0;

py::int_ rowCount(py::object self) {
  return py::int_(py::len(self.attr(QV_ID("_pdTable")).attr(QV_ID("rows"))));
}

double seconds() {
  return qv::now();
}

py::object sleepFor(double secs) {
  return baseDriver().attr(QV_ID("sleep"))(secs);
}

// A stream that ended on a sampling failure, or whose failure is recorded: the waits for samples end.
bool streamFailed(py::object self) {
  return !streamFailure(self).is_none() || !qv::truthy(self.attr(QV_ID("_pdTimer")));
}

// Waits for the first row of the stream, at most `bound` seconds after `t0`.
void waitForFirstRow(py::object self, const pdstream::StopWaits& w, double t0) {
  while (rowCount(self).equal(py::int_(0)) && !streamFailed(self)) {
    sleepFor(w.poll);
    if (seconds() - t0 >= w.firstSample) break;
  }
  if (rowCount(self).equal(py::int_(0)) && !streamFailed(self)) qv::raiseT("VarnixException", "No stream data found");
}

// Waits until the table holds `num` rows. A stream that delivers no row for the stall time has
// stopped delivering (a lost device, a master that ended its stream) and ends the wait with an error.
void waitForRows(py::object self, py::object num, const pdstream::StopWaits& w) {
  py::int_ seen = rowCount(self);
  double lastNew = seconds();
  while (seen < num && !streamFailed(self)) {
    sleepFor(w.poll);
    py::int_ now = rowCount(self);
    double t = seconds();
    if (!now.equal(seen)) {
      seen = now;
      lastNew = t;
    } else if (t - lastNew >= w.stall) {
      qv::raiseT("VarnixException", qv::pformat("Stream data stopped: %s of %s samples recorded", seen, num));
    }
  }
}

// Releases the recording and the stream timer fields. A file that fails to close (its last rows
// could not be written) counts as a stream error; the stop still gives its table.
void releaseRecording(py::object self) {
  self.attr(QV_ID("_pdTimer")) = py::none();
  self.attr(QV_ID("_pdIodd")) = py::none();
  py::object file = self.attr(QV_ID("_pdFile"));
  if (qv::truthy(file)) {
    try {
      file.attr(QV_ID("close"))();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_OSError)) throw;
      dropRecording(self, e.value());
    }
    self.attr(QV_ID("_pdFile")) = py::none();
    self.attr(QV_ID("_pdWriter")) = py::none();
  }
}

// What the timer stop did not get to (it failed before its clean-up): the timer is cancelled and
// the recording released all the same, so that no timer outlives the end of its stream.
void forceTimerEnd(py::object self) {
  py::object timer = self.attr(QV_ID("_pdTimer"));
  try {
    timer.attr(QV_ID("cancel"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  releaseRecording(self);
}

// The end of the stream, with the master's lock held. A stop that finds the stream ended already (a
// concurrent stop, or a sampling failure, was first) leaves everything, the counters included, as
// that left it.
void endStreamLocked(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_pdTimer")))) return;
  std::exception_ptr error;
  try {
    self.attr(QV_ID("_stopPdStreamTimer"))();
  } catch (...) {
    error = std::current_exception();
  }
  if (qv::truthy(self.attr(QV_ID("_pdTimer")))) forceTimerEnd(self);
  try {
    self.attr(QV_ID("_pdStreamStopped"))();
    self.attr(QV_ID("_plotQueues")).attr(QV_ID("clear"))();
    dropPendingPlotData(self);
    self.attr(QV_ID("enableEventChecking"))();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  // Once per stream, whoever ends it: the failure that ended the sampling (also one that the final
  // read of a hardware-timed stream found).
  py::object failure = streamFailure(self);
  if (!failure.is_none()) {
    self.attr(QV_ID("_pdErrors")) = py::object(self.attr(QV_ID("_pdErrors"))) + py::int_(1);
    logStreamFailure(self, failure, "sampling failed");
  }
  if (error) std::rethrow_exception(error);
}

// The stop's report of a sampling failure, raised once: the recorded failure is taken.
[[noreturn]] void raiseFailure(py::object self) {
  py::object failure = streamFailure(self);
  self.attr(QV_ID("_pdStreamFailure")) = py::none();
  py::object exc = qv::T("DriverException")(qv::pformat("Process data stream ended on a failure: %s", failure));
  exc.attr(QV_ID("__cause__")) = failure;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
  throw py::error_already_set();
}

bool isCallingThread(py::object thread) {
  return qv::global("threading").attr(QV_ID("current_thread"))().is(thread);
}

// The communication lock for the final read and the file close, so that a timer call that is still
// under way cannot overlap them. Null when there is none to take.
py::object takeCommLock(py::object self, py::object timer) {
  py::object lock = self.attr(QV_ID("_commThreadLock"));
  if (lock.is_none() || isCallingThread(timer)) return py::object();
  if (qv::truthy(lock.attr(QV_ID("acquire"))("timeout"_a = kCommLockWaitAtStop))) return lock;
  qv::log("warning", "PD stream (%s): Failed to get lock", self.attr(QV_ID("address")));
  return py::object();
}

py::object _streamProcessDataStopTime(py::object self, py::object, py::object maxNumber,
                                      py::object maxDurationSecs) {
  if (!qv::truthy(self.attr(QV_ID("_pdTimer")))) {
    qv::raiseT("VarnixException", "Process data streaming not started. Please start first.");
  }
  py::int_ zero(0);
  py::object sampleTimeMs = self.attr(QV_ID("_pdSampleTimeMs"));
  py::object num = zero;
  if (maxDurationSecs > zero) {
    PyObject* samples = PyNumber_FloorDivide((maxDurationSecs * py::int_(1000)).ptr(), sampleTimeMs.ptr());
    if (!samples) throw py::error_already_set();
    num = qv::builtin("max")(1, py::reinterpret_steal<py::object>(samples));
  }
  if (maxNumber > zero) num = num > zero ? qv::builtin("min")(maxNumber, num) : maxNumber;
  if (num <= zero || rowCount(self) >= num) return py::make_tuple(0, 0);
  return py::make_tuple(num, num * sampleTimeMs / py::int_(1000));
}

py::object streamProcessDataEstimatedTime(py::object self, py::object port, py::object maxNumber,
                                          py::object maxDurationSecs) {
  return self.attr(QV_ID("_streamProcessDataStopTime"))(port, maxNumber, maxDurationSecs)[py::int_(1)];
}

py::object streamProcessDataStop(py::object self, py::object port, py::object maxNumber,
                                 py::object maxDurationSecs) {
  // A stream that its sampling failure ended already: the stop reports that failure.
  if (!qv::truthy(self.attr(QV_ID("_pdTimer"))) && !streamFailure(self).is_none()) raiseFailure(self);
  py::object num = self.attr(QV_ID("_streamProcessDataStopTime"))(port, maxNumber, maxDurationSecs)[py::int_(0)];
  std::exception_ptr waitError;
  try {
    self.attr(QV_ID("_pdMaxNum")) = num;
    double t0 = seconds();
    pdstream::StopWaits w = pdstream::stopWaits(py::float_(self.attr(QV_ID("_pdSampleTimeMs"))).cast<double>());
    if (!num.equal(py::int_(0))) {
      waitForFirstRow(self, w, t0);
      waitForRows(self, num, w);
    }
  } catch (...) {
    waitError = std::current_exception();
  }
  // A timer-sampled stream's timer ends before the master's lock is taken: its sample under way holds
  // _commThreadLock and may then need the master's lock (a stream callback calling the master), which
  // held the stop up until its wait for _commThreadLock gave up and closed the recording under it.
  py::object timer = self.attr(QV_ID("_pdTimer"));
  if (qv::truthy(timer) && qv::truthy(self.attr(QV_ID("_pdTimedReading"))) && !stop::isCallingThread(timer)) {
    timer.attr(QV_ID("cancel"))();
    joinStreamTimer(timer);
  }
  endStream(self, -1);
  if (!streamFailure(self).is_none()) raiseFailure(self);
  if (waitError) std::rethrow_exception(waitError);
  return self.attr(QV_ID("_pdTable"));
}

py::object _stopPdStreamTimer(py::object self) {
  self.attr(QV_ID("_checkLock"))();
  py::object timer = self.attr(QV_ID("_pdTimer"));
  bool hardwareTimed = !qv::truthy(self.attr(QV_ID("_pdTimedReading")));
  if (!qv::truthy(timer)) {
    if (hardwareTimed) self.attr(QV_ID("streamProcessDataStopCmd"))();
    return py::none();
  }
  py::object logger = qv::logger();
  py::object commLock;
  std::exception_ptr error;
  try {
    logger.attr(QV_ID("debug"))("Stopping PD stream timer...");
    timer.attr(QV_ID("cancel"))();
    if (hardwareTimed) self.attr(QV_ID("streamProcessDataStopCmd"))();
    // The timer's last call normally ends here; should it still run, the communication lock keeps
    // it apart from the final read and the file close.
    if (!joinStreamTimer(timer)) commLock = takeCommLock(self, timer);
    if (hardwareTimed) self.attr(QV_ID("readStreamProcessData"))(true);
  } catch (...) {
    error = std::current_exception();
  }
  try {
    releaseRecording(self);
  } catch (...) {
    if (commLock) commLock.attr(QV_ID("release"))();
    throw;
  }
  if (commLock) commLock.attr(QV_ID("release"))();
  if (error) std::rethrow_exception(error);
  logger.attr(QV_ID("info"))("Stopped PD stream timer: %s (read %s values)", self.attr(QV_ID("address")), rowCount(self));
  return py::none();
}

py::object _pdStreamStopped(py::object self) {
  self.attr(QV_ID("_stopPlotUpdateTimer"))();
  addToCounter("_numStreamingActive", -1);
  if (qv::truthy(self.attr(QV_ID("_pdPlot")))) addPlottingStream(-1);
  return py::none();
}

}  // namespace stop

bool endStream(py::object self, double lockWait) {
  py::object lock = self.attr(QV_ID("_threadLock"));
  if (lockWait < 0) {
    qv::With held(lock);
    stop::endStreamLocked(self);
    return true;
  }
  if (!qv::truthy(lock.attr(QV_ID("acquire"))("timeout"_a = lockWait))) return false;
  qv::ReleaseOnExit release(lock, "releasing the master lock after a stream end");
  stop::endStreamLocked(self);
  return true;
}

py::object streamFailure(py::object self) {
  // a master that never streamed has none
  return py::getattr(self, QV_ID("_pdStreamFailure"), py::none());
}

void logStreamFailure(py::object self, py::handle failure, const char* what) {
  py::str text = qv::pformat("PD stream (%s): %s, stream ended: %s: %s", self.attr(QV_ID("address")), what,
                             py::type::of(failure).attr(QV_ID("__name__")), failure);
  try {
    qv::logger().attr(QV_ID("error"))("%s", text);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::import("logging").attr(QV_ID("getLogger"))("quorvel.base").attr(QV_ID("error"))("%s", text);
  }
}

void dropRecording(py::object self, py::handle why) {
  py::object file = self.attr(QV_ID("_pdFile"));
  self.attr(QV_ID("_pdFile")) = py::none();
  self.attr(QV_ID("_pdWriter")) = py::none();
  if (qv::truthy(file)) {
    // The close may fail again on a full disk (what is left in the buffer): nothing is raised.
    try {
      file.attr(QV_ID("close"))();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_OSError)) throw;
    }
  }
  self.attr(QV_ID("_pdErrors")) = py::object(self.attr(QV_ID("_pdErrors"))) + py::int_(1);
  qv::log("error", "PD stream (%s): recording to file stopped: %s", self.attr(QV_ID("address")), why);
}

bool joinStreamTimer(py::object timer) {
  for (int n = stop::kTimerPolls; n != 0 && qv::truthy(timer.attr(QV_ID("is_alive"))()); --n) qv::sleep(stop::kTimerPoll);
  return !qv::truthy(timer.attr(QV_ID("is_alive"))());
}

// Tests: tests/framework/test_streaming_stop.py.
void bindIoddMasterDriverStreamStop(qv::ClassDef& c) {
  namespace op = stop;
  py::object none = py::none();
  c.def("streamProcessDataEstimatedTime", op::streamProcessDataEstimatedTime, py::arg("port") = none,
        py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0,
        "Returns the recording time in seconds that streamProcessDataStop would wait for with maxNumber\n"
        "samples and/or maxDurationSecs (port is not used); changes nothing.")
      .def("streamProcessDataStop", op::streamProcessDataStop, py::arg("port") = none,
           py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0,
           "Stops the stream, first waiting until maxNumber samples or "
           "maxDurationSecs are recorded (0: at once);\n"
           "closes the file, resumes event checking and returns the stream table. Raises "
           "VarnixException when no stream\n"
           "runs or the samples stop coming, DriverException when the stream ended on a failure or the\n"
           "master does not confirm the stop (the rows recorded stay in the table).")
      .def("_pdStreamStopped", op::_pdStreamStopped)
      .def("_streamProcessDataStopTime", op::_streamProcessDataStopTime, py::arg("port") = none,
           py::arg("maxNumber") = 0, py::arg("maxDurationSecs") = 0)
      .def("_stopPdStreamTimer", op::_stopPdStreamTimer);
}

}  // namespace fw::streaming
