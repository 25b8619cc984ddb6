// abstract.cpp — the streaming hooks of IoddMasterDriver: every concrete class supplies them.
#include "framework/streaming/ops.hpp"

namespace fw::streaming {

py::object getStreamingSpec(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object clearStreamBuffer(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getStreamBuffer(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object streamProcessDataStartCmd(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object parseStreamProcessDataCmd(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object streamProcessDataStopCmd(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object _hasData(py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::streaming
