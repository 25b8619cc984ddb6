// event_logic.cpp — device flags from master events.
#include "framework/events/event_logic.hpp"

namespace fw::events::logic {

namespace {

constexpr CodeSet kStandard{0x1802, 0x1803, 0x6001, 0x1800, 0x1800};
constexpr CodeSet kRir{0x40, 0x48, 0x1A, 0x10, 0x24};

}  // namespace

const CodeSet& codeSet(MasterEventCodes codes) {
  return codes == MasterEventCodes::Standard ? kStandard : kRir;
}

CodeKind codeKind(MasterEventCodes codes, long long code) {
  const CodeSet& set = codeSet(codes);
  if ((code >= set.wrongFirst && code <= set.wrongLast) || code == set.wrongExtra) return CodeKind::WrongDevice;
  if (code == set.lost1 || code == set.lost2) return CodeKind::LostDevice;
  return CodeKind::Other;
}

DeviceFlagChange deviceFlagChange(CodeKind kind, bool appeared) {
  DeviceFlagChange change;
  if (kind == CodeKind::WrongDevice) {
    change.wrongDevice = appeared;
    if (appeared) change.lostDevice = false;
  } else if (kind == CodeKind::LostDevice) {
    change.lostDevice = appeared;
    if (!appeared) change.wrongDevice = false;
  }
  return change;
}

}  // namespace fw::events::logic
