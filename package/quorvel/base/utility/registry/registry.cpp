// registry.cpp — DriverOptions and the process-wide driver registry CommonDriverManager.
#include "utility/init.hpp"

namespace tessaly {

void initRegistry(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
