// device.cpp — the helpers the bodies of SimCore's second half and of Sim share: the parameter
// states read at call time and pair unpacking.
// Tests: tests/simulator/test_sim_device_*.py, tests/simulator/test_sim_driver*.py.
#include "simulator/device/device.hpp"

#include <vector>

namespace sim {

namespace dev {

py::object paramState(const char* name) {
  return qv::global("SimCore").attr(QV_ID("ParamState")).attr(name);
}

std::pair<py::object, py::object> unpackPair(py::handle item) {
  std::vector<py::object> values;
  for (py::handle v : py::iter(item)) {
    values.push_back(py::reinterpret_borrow<py::object>(v));
    if (values.size() > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
  }
  if (values.size() < 2)
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected 2, got %d)", values.size()));
  return {values[0], values[1]};
}

}  // namespace dev

}  // namespace sim
