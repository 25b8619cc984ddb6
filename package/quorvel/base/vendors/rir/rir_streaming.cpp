// rir_streaming.cpp — RirMasterDriver: the master's process-data streaming limits, the stream start
// (or the fall back to timer reading) and the parsing of stream telegrams up to the stop confirmation.
// Tests: tests/vendors/test_rir_streaming.py.
#include "vendors/rir/master_parts.hpp"

namespace vend::rir::streaming {

using namespace pybind11::literals;

bool isIpMaster(py::handle self) {
  return py::isinstance(self, qv::global("RirIpMasterDriver"));
}

py::object getStreamingSpec(py::object self) {
  bool windows = qv::compare(qv::global("platform").attr(QV_ID("system"))(), py::str("Windows"), Py_EQ);
  bool ip = isIpMaster(self);
  int scale = ip ? 10 : 1;
  int numerator = ip ? 50 : 10;
  double minDtTimedMs = windows ? 50.0 : (ip ? 10.0 : 0.5);
  return py::make_tuple(numerator / scale, scale, 255, minDtTimedMs);
}

py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling) {
  py::tuple limits = self.attr(QV_ID("getStreamingSpec"))();
  py::object minDt = limits[0], scale = limits[1], maxDt = limits[2], minDtTimedMs = limits[3];
  auto setup = [&](py::object timed) {
    return py::tuple(
        self.attr(QV_ID("_checkStreamSetup"))(sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timed));
  };
  py::tuple checked = setup(timedSampling);
  py::object dt = checked[0];
  scale = checked[1];
  qv::callMethod(self, QV_ID("clearStreamBuffer"));
  self.attr(QV_ID("_pdStreamEnd")) = false;
  if (qv::truthy(checked[2])) return py::make_tuple(-1, dt * scale);
  ::rir::Bytes request =
      ::rir::streamStart(wire::portByte(self, port), static_cast<std::uint8_t>(wire::field(dt, 8)));
  wire::Triple t = wire::triple(self.attr(QV_ID("_processRIR"))(
      wire::toBytes(request), qv::stat(self, port), "retPort"_a = true, "noLock"_a = true));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, py::none());
  if (payload.empty()) {
    qv::raiseT("DriverException",
               qv::pformat("%s: stream start confirmed without status", self.attr(QV_ID("address"))));
  }
  if (timedSampling.is_none() && payload[0] != 0) {
    py::tuple timed = setup(py::bool_(true));
    qv::log("info", "%s: PD streaming failed, switch to timed sampling", self.attr(QV_ID("address")));
    return py::make_tuple(-1, timed[0] * timed[1]);
  }
  if (payload.size() >= 2) dt = py::int_(payload[1]);
  return py::make_tuple(payload[0], dt * scale);
}

[[noreturn]] void notStreamData(const ::rir::Bytes& telegram) {
  qv::raiseT("DriverException",
             "Failed reading stream data: " + ::rir::hexText(telegram.data(), telegram.size(), " "));
}

py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object finish) {
  if (!qv::truthy(data)) {
    py::object buffer = qv::callMethod(self, QV_ID("getStreamBuffer"));
    if (qv::truthy(buffer.attr(QV_ID("empty"))())) {
      py::object st = qv::stat(self, self.attr(QV_ID("_pdPort")));
      data = self.attr(QV_ID("_recvRIR"))(st, "readStream"_a = true);
    } else {
      data = buffer.attr(QV_ID("get_nowait"))();
    }
  }
  py::object timer = self.attr(QV_ID("_pdTimer"));
  bool finishing = qv::truthy(finish) || (qv::truthy(timer) && qv::truthy(timer.attr(QV_ID("cancelled"))));
  ::rir::Bytes telegram = wire::bytesOf(data);
  if (telegram.size() < 4) notStreamData(telegram);
  if (finishing && telegram[2] == ::rir::kMarker && telegram[3] != ::rir::kStreamData) {
    int stopCode = isIpMaster(self) ? 0x1E : 0x1F;
    self.attr(QV_ID("_processTMGmsg"))(data, stopCode, "retPort"_a = true);  // a malformed frame raises
    self.attr(QV_ID("_pdStreamEnd")) = true;
    return py::none();
  }
  wire::Triple t =
      wire::triple(self.attr(QV_ID("_processTMGmsg"))(data, int(::rir::kStreamData), "retPort"_a = true));
  if (t.payload.is_none() || t.port.is_none()) notStreamData(telegram);
  py::object sample = t.payload;
  if (!isIpMaster(self)) {
    ::rir::Bytes raw = wire::bytesOf(sample);
    try {
      auto [offset, n] = ::rir::usbStreamSample(raw.data(), raw.size());
      sample = wire::toBytes(raw.data() + offset, n);
    } catch (const ::rir::TelegramError&) {
      notStreamData(telegram);
    }
  }
  return qv::callMethod(self, QV_ID("_processPdIn"), sample, t.port, int(::rir::kPdIn));
}

}  // namespace vend::rir::streaming

namespace vend::rir {

void bindRirMasterStreaming(qv::ClassDef& c) {
  namespace op = streaming;
  using py::arg;
  c.def("getStreamingSpec", op::getStreamingSpec,
        "Returns the streaming limits (minimum sample time, time scale in ms, maximum sample time, minimum "
        "timed-sampling period in ms) of this master.")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = py::none(),
           "Starts PD streaming of `port` every `sampleTimeMs`, falling back to timed sampling when the "
           "master refuses; returns (status, sample time in ms), status -1 for timed sampling.\n"
           "Raises DriverException when the start is confirmed without a status.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, arg("data"), arg("finish"),
           "Decodes one stream telegram (`data`, or the next one received); returns the PD sample, or None "
           "for the stop confirmation when `finish` is set.\n"
           "Raises DriverException for a telegram that is no stream data.");
}

}  // namespace vend::rir
