// abstract.cpp — the UDP discovery hooks that each family judging its own replies supplies.
#include "framework/ip/ops.hpp"

namespace fw::ip::udp_base_driver {

py::object _processDiscoverRet(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object _processDiscoverData(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::ip::udp_base_driver
