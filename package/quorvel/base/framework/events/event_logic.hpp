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

// What a master event code says about the device on its port.
enum class CodeKind { WrongDevice, LostDevice, Other };

// The codes of a numbering: wrong-device codes are a range and one more code, lost-device codes up to two.
struct CodeSet {
  long long wrongFirst, wrongLast, wrongExtra;
  long long lost1, lost2;
};

const CodeSet& codeSet(MasterEventCodes codes);
CodeKind codeKind(MasterEventCodes codes, long long code);

// The flag changes of a master event of that kind (appeared: the event's mode is APPEARED). An
// appearing wrong-device event means a device is there (not lost); the end of a lost-device condition
// also ends a wrong-device state.
DeviceFlagChange deviceFlagChange(CodeKind kind, bool appeared);

inline DeviceFlagChange deviceFlagChange(MasterEventCodes codes, long long code, bool appeared) {
  return deviceFlagChange(codeKind(codes, code), appeared);
}

}  // namespace fw::events::logic
