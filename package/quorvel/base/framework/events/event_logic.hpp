// event_logic.hpp — plain event rules of the master event service: device state from master events.
#pragma once

#include <optional>

namespace fw::events::logic {

// Which numbering a master family gives its own events.
enum class MasterEventCodes { Standard, Rir };

// What one master event does to a port's flags; an empty member leaves that flag alone.
struct DeviceFlagChange {
  std::optional<bool> wrongDevice;
  std::optional<bool> lostDevice;
};

// The flag changes of master event `code` (appeared: the event's mode is APPEARED). An appearing
// wrong-device event means a device is there (not lost); the end of a lost-device condition also
// ends a wrong-device state.
DeviceFlagChange deviceFlagChange(MasterEventCodes codes, long long code, bool appeared);

}  // namespace fw::events::logic
