// turck_streaming.cpp — TurckIpMasterDriver: the operations a Turck master does not offer, and process-data
// streaming by the framework's timer.
#include "vendors/turck/turck.hpp"

namespace vend::turck::streaming {

[[noreturn]] void refuse() {
  qv::raiseT("NotSupportedError");
}

py::object refuse1(py::object, py::object) {
  refuse();
}
py::object refuse2(py::object, py::object, py::object) {
  refuse();
}
py::object refuse3(py::object, py::object, py::object, py::object) {
  refuse();
}
py::object refuse0(py::object) {
  refuse();
}
py::object refuseSet(py::object, py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                     py::object) {
  refuse();
}

py::object getStreamingSpec(py::object) {
  bool windows = qv::compare(qv::global("platform").attr(QV_ID("system"))(), py::str("Windows"), Py_EQ);
  const long long scale = 1;
  return py::make_tuple(2147483647LL / scale, scale, -1, windows ? 50 : 1);
}

py::object streamProcessDataStartCmd(py::object self, py::object, py::object sampleTimeMs, py::object timedSampling) {
  py::tuple limits = self.attr(QV_ID("getStreamingSpec"))();
  py::tuple checked =
      self.attr(QV_ID("_checkStreamSetup"))(sampleTimeMs, limits[1], limits[0], limits[2], limits[3], timedSampling);
  if (qv::truthy(checked[2])) return py::make_tuple(-1, checked[0] * checked[1]);
  qv::raiseT("NotSupportedError", "Turck: only SW streaming available");
}

}  // namespace vend::turck::streaming

namespace vend::turck {

void bindTurckMasterStreaming(qv::ClassDef& c) {
  namespace s = streaming;
  using py::arg;
  py::object none = py::none();
  c.def("getStatusPdInvalid", s::refuse1, arg("port"),
        "Not offered by a Turck master: raises NotSupportedError.")
      .def("getDataStorage", s::refuse2, arg("port"), arg("iodd") = none,
           "Not offered by a Turck master: raises NotSupportedError.")
      .def("setDataStorage", s::refuseSet, arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
           arg("dsdata"), arg("ds0"), arg("iodd") = none,
           "Not offered by a Turck master: raises NotSupportedError.")
      .def("dataStorageCommand", s::refuse3, arg("port"), arg("cmd"), arg("iodd") = none,
           "Not offered by a Turck master: raises NotSupportedError.")
      .def("parseStreamProcessDataCmd", s::refuse2, arg("data"), arg("finish"),
           "Not offered by a Turck master (no master-side streaming): raises NotSupportedError.")
      .def("streamProcessDataStopCmd", s::refuse0,
           "Not offered by a Turck master (no master-side streaming): raises NotSupportedError.")
      .def("getStreamingSpec", s::getStreamingSpec,
           "Returns the streaming limits (minDt, scale, maxDt, minDtTimedMs): (2147483647, 1, -1, 1), with "
           "50 as the last on Windows.")
      .def("streamProcessDataStartCmd", s::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = none,
           "Checks the sample time against the streaming limits; returns (-1, sample time in ms) for "
           "streaming by the framework's timer.\n"
           "Raises NotSupportedError when timer streaming is not chosen, and the errors of the limits "
           "check.");
}

}  // namespace vend::turck
