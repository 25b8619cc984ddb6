// plug_events.hpp — the port events a simulated master raises when a simulated device is plugged
// into a port or pulled out of it.
#pragma once

namespace sim_plug {

// The device missing at a port: DISAPPEARED when a device arrives, APPEARED when it is pulled.
constexpr int kRirNoDevice = 0x10;
constexpr int kStdNoDevice = 0x1800;

struct Event {
  int code;
  bool appeared;  // event mode APPEARED, else DISAPPEARED
};

// The event of plugging a device into a port configured PREOPERATE or higher. With the identity
// compared (inspection level set and IO-Link at the port), a wrong vendor ID and then a wrong
// device ID appear; otherwise the missing device disappears.
Event plugged(bool rirEvents, bool compared, bool vendorMatches, bool deviceMatches);

// The event of pulling a connected device out of such a port.
Event pulled(bool rirEvents);

}  // namespace sim_plug
