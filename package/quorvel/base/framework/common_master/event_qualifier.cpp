// event_qualifier.cpp — the fields of an IO-Link event qualifier octet.
#include "framework/common_master/event_qualifier.hpp"

namespace iolink {

int eventModeCode(long long qualifier) {
  return static_cast<int>((qualifier & 0xC0) >> 6);
}

int eventTypeCode(long long qualifier) {
  return static_cast<int>((qualifier & 0x30) >> 4);
}

}  // namespace iolink
