// transport_classes.cpp — IP, Bluetooth LE, USB serial and communication classes.
#include "framework/init.hpp"

namespace fw {

void initTransportClasses(py::module_& m) {
  (void)m;
}

}  // namespace fw
