// plug_events.cpp — port events of plugging simulated devices (see plug_events.hpp).
#include "simulator/device/plug_events.hpp"

#include "simulator/master_core/port_rules.hpp"

namespace sim_plug {

Event plugged(bool rirEvents, bool compared, bool vendorMatches, bool deviceMatches) {
  if (compared && !vendorMatches) return {rirEvents ? sim::kRirVendorIdWrong : sim::kStdVendorIdWrong, true};
  if (compared && !deviceMatches) return {rirEvents ? sim::kRirDeviceIdWrong : sim::kStdDeviceIdWrong, true};
  return {rirEvents ? kRirNoDevice : kStdNoDevice, false};
}

Event pulled(bool rirEvents) {
  return {rirEvents ? kRirNoDevice : kStdNoDevice, true};
}

}  // namespace sim_plug
