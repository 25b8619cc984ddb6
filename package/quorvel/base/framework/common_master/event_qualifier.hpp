// event_qualifier.hpp — the fields of an IO-Link event qualifier octet.
//
//   bit   7   6   5   4   3        2   1   0
//       [ mode  ][ type  ][source][ instance ]
//
//   mode: 1 single shot, 2 disappeared, 3 appeared (0: none)
//   type: 1 notification, 2 warning, 3 error (0: none)
//
// The codes are the values of the device driver's EventMode and EventType members.
#pragma once

namespace iolink {

// Bits above bit 7 are ignored, as the qualifier is one octet.
int eventModeCode(long long qualifier);
int eventTypeCode(long long qualifier);

}  // namespace iolink
