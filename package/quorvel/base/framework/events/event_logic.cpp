// event_logic.cpp — device flags from master events.
#include "framework/events/event_logic.hpp"

namespace fw::events::logic {

namespace {

struct CodeSet {
  long long wrongFirst, wrongLast, wrongExtra;
  long long lost1, lost2;
};

// Wrong-device codes: a range and one more; lost-device codes: up to two.
constexpr CodeSet kStandard{0x1802, 0x1803, 0x6001, 0x1800, 0x1800};
constexpr CodeSet kRir{0x40, 0x48, 0x1A, 0x10, 0x24};

}  // namespace

DeviceFlagChange deviceFlagChange(MasterEventCodes codes, long long code, bool appeared) {
  const CodeSet& set = codes == MasterEventCodes::Standard ? kStandard : kRir;
  DeviceFlagChange change;
  if ((code >= set.wrongFirst && code <= set.wrongLast) || code == set.wrongExtra) {
    change.wrongDevice = appeared;
    if (appeared) change.lostDevice = false;
  } else if (code == set.lost1 || code == set.lost2) {
    change.lostDevice = appeared;
    if (!appeared) change.wrongDevice = false;
  }
  return change;
}

}  // namespace fw::events::logic
