// page1_fill.hpp — the octets of direct parameter page 1 that a simulated device fills in from its
// description: the minimum cycle time, the revision ID and the device identity.
//
//   octet   1         2        3        4          5       6        7-8          9-11
//        [MasterCT][MinCT  ][MseqCap][Revision][PD in ][PD out ][Vendor ID ][Device ID   ]
//                                                                big-endian  big-endian
//
// The cycle-time octet is what framework/device/iolink_codings.hpp decodes: bits 7-6 the time base,
// bits 5-0 the multiplier (base 0: 0.1 ms steps; base 1: 6.4 ms + 0.4 ms steps; base 2: 32 ms +
// 1.6 ms steps). The process-data length octets come from iolink::encodePdLength.
#pragma once

#include <stdexcept>

namespace sim_page1 {

// A cycle time that has no octet at all: not a finite number, or a multiplier beyond any integer.
class NoCycleTime : public std::domain_error {
 public:
  using std::domain_error::domain_error;
};

// The octet of a minimum cycle time in milliseconds: the finest time base whose multiplier, rounded
// to the nearest integer (a half to the even neighbour, in double arithmetic), stays within 63; the
// coarsest base takes whatever multiplier it gets, so times above 132.8 ms give values above 0xFF.
long long cycleTimeCode(double ms);

// The revision octet of a revision given in tenths (11 for revision 1.1): the decimal digits read as
// hexadecimal digits, 11 -> 0x11. A negative value keeps its sign (-11 -> -0x11). Throws
// std::out_of_range from 16 decimal digits on, whose reading no longer fits.
long long revisionId(long long tenths);

}  // namespace sim_page1
