// driver_classes.cpp — the driver, master, device and common-master classes with their tables.
#include "framework/init.hpp"

namespace fw {

void initDriverClasses(py::module_& m) {
  (void)m;
}

void initEventTableMerge(py::module_& m) {
  (void)m;
}

}  // namespace fw
