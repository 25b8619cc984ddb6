// registry.cpp — DriverOptions and the process-wide driver registry CommonDriverManager.
#include "utility/registry/registry.hpp"

namespace tessaly {

void initRegistry(py::module_& m) {
  initDriverOptions(m);
  initDriverManager(m);
}

}  // namespace tessaly
