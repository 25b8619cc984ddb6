// ip_device.hpp — the framework's shared device class (framework/device/ip_device.hpp) under the name
// the Turck, IQ2 and vi-Vod families still include it by; the other families include the framework
// header themselves.
#pragma once
#include "framework/device/ip_device.hpp"

namespace vend::ip_device {
using namespace fw::ip_device;
// The driver registry by the name these families call it.
inline py::object registry() {
  return qv::commonDrivers();
}
}  // namespace vend::ip_device
