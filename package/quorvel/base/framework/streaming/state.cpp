// state.cpp — the stream set-up check against a family's limits, the timer-period override, the
// stream accessors and the helpers every streaming file shares. Tests:
// tests/framework/test_streaming_state.py.
#include "framework/streaming/internal.hpp"

namespace fw::streaming {

namespace state {

// A stream longer than this is not read by the timer (ms).
constexpr int kMaxTimedMs = 60000;
// Unit of the timer's sample times (ms).
constexpr double kTimedScale = 0.1;

// `limit` in ms; hw is the flag of hardware-timed streaming.
[[noreturn]] void refuseSampleTime(const char* head, py::object limit, py::object timed, py::object address) {
  py::object hw = py::bool_(!qv::truthy(timed));
  qv::raiseT("DriverException", qv::pformat("%s%s ms, hw=%s): %s", head, limit, hw, address));
}

// Whether the timer is to read the stream: given by the caller, or when the requested time lies
// outside what the master samples by itself but within what the timer accepts.
py::object choseTimedReading(py::object sampleTimeMs, py::object scale, py::object minDt, py::object maxDt,
                             py::object minDtTimedMs, py::object timedSampling) {
  if (qv::truthy(timedSampling)) return timedSampling;
  if (!timedSampling.is_none()) return py::bool_(false);
  py::object longest = maxDt * scale;
  py::int_ zero(0);
  if (sampleTimeMs > longest && longest > zero) return py::bool_(true);
  return py::bool_(minDtTimedMs <= sampleTimeMs && sampleTimeMs < minDt * scale);
}

py::object _checkStreamSetup(py::object self, py::object sampleTimeMs, py::object scale, py::object minDt,
                             py::object maxDt, py::object minDtTimedMs, py::object timedSampling) {
  py::object timed = choseTimedReading(sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling);
  if (qv::truthy(timed)) {
    scale = py::float_(kTimedScale);
    minDt = minDtTimedMs / scale;
    maxDt = py::int_(kMaxTimedMs) / scale;
  }
  py::object dt = py::int_(sampleTimeMs / scale);
  py::object address = self.attr(QV_ID("address"));
  if (maxDt < py::int_(0)) {
    qv::raiseT("NotSupportedError", py::str("Hardware streaming not available: ") + py::str(address));
  }
  if (minDt.equal(maxDt)) {
    qv::raiseT("DriverException", py::str("Hardware streaming not implemented yet: ") + py::str(address));
  }
  if (dt < minDt) refuseSampleTime("Too low sample time (min. is ", minDt * scale, timed, address);
  if (dt > maxDt) refuseSampleTime("Too high sample time (max. is ", maxDt * scale, timed, address);
  return py::make_tuple(dt, scale, timed);
}

py::object getStreamPdInterval() {
  return py::int_(0);
}

py::object streamProcessDataGetNumErrors(py::object self) {
  return self.attr(QV_ID("_pdErrors"));
}

py::object getStreamTable(py::object self) {
  return self.attr(QV_ID("_pdTable"));
}

py::object getPlotCanvas(py::object self) {
  return py::list(self.attr(QV_ID("_plotCanvas")).attr(QV_ID("values"))());
}

}  // namespace state

void addToCounter(const char* name, int delta) {
  py::object cls = baseDriver();
  cls.attr(name) = py::object(cls.attr(name)) + py::int_(delta);
}

void addPlottingStream(int delta) {
  addToCounter("_numStreamPlottingActive", delta);
}

std::pair<py::object, py::object> unpackPair(py::object pair) {
  py::tuple values = py::tuple(qv::builtin("tuple")(pair));
  size_t n = py::len(values);
  if (n < 2)
    qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 2, got %d)", n));
  if (n > 2) qv::raiseBuiltin("ValueError", py::str("too many values to unpack (expected 2)"));
  return {values[0], values[1]};
}

py::str formatExc(const py::error_already_set& e) {
  return qv::whileHandling(e, [] { return py::str(qv::global("traceback").attr(QV_ID("format_exc"))()); });
}

// Tests: tests/framework/test_streaming_state.py.
void bindIoddMasterDriverStreamState(qv::ClassDef& c) {
  namespace op = state;
  py::object none = py::none();
  c.def("streamProcessDataGetNumErrors", op::streamProcessDataGetNumErrors,
        "Returns the number of read errors the stream timer met in the current or last stream.")
      .def("getPlotCanvas", op::getPlotCanvas,
           "Returns a new list of the figure canvases of the live plots set "
           "up so far (empty without plots).")
      .def("getStreamTable", op::getStreamTable,
           "Returns the ProcessDataStreamTable of the current or last "
           "stream, None before the first stream.")
      .def("_checkStreamSetup", op::_checkStreamSetup, py::arg("sampleTimeMs"), py::arg("scale"),
           py::arg("minDt"), py::arg("maxDt"), py::arg("minDtTimedMs"), py::arg("timedSampling") = none)
      .def_static("getStreamPdInterval", op::getStreamPdInterval,
                  "Returns the fixed stream timer period in seconds of hardware-timed "
                  "streams: 0 here (derived from the\n"
                  "sample time); families may override it.");
}

}  // namespace fw::streaming
