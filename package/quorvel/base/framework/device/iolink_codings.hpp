// iolink_codings.hpp — IO-Link direct parameter page 1: the octet codings and the decoding of the page.
//
// Page 1 (ISDU index 0), the octets read when the whole page is decoded:
//
//   octet   0     1          2         3         4        5         6          7-8        9-11
//        [ -- ][MasterCT][MinCT   ][MseqCap][Revision][PD in  ][PD out  ][Vendor ID][Device ID ]
//                                                                          big-endian  big-endian
//
// Process-data length octet (5: in, 6: out):
//   bit 7 octets flag, bit 6 SIO supported (process data in only), bit 5 unused, bits 4-0 length:
//   octets flag 0: the length in bits, 0 meaning none; octets flag 1: the number of octets minus one.
//
// Cycle-time octet (1: master cycle time, 2: minimum cycle time):
//   bits 7-6 time base, bits 5-0 multiplier m; the octet 0 means no cycle time.
//   base 0: 0.1 ms * m   base 1: 6.4 ms + 0.4 ms * m   base 2: 32 ms + 1.6 ms * m   base 3: invalid
//
// Revision octet (4): bits 7-4 major, bits 3-0 minor.
//
// The single-octet decoders take any integer and mask it as the driver's Python callers do, so an
// out-of-range value decodes like its low bits (the invalid cycle-time text shows the whole value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace iolink {

// A value that a coding cannot express, or a page too short to decode.
class CodingError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct PdLength {
  std::string type;  // "16 bits", "4 octets" or "none"
  long long byteLength = 0;
  long long bitLength = 0;
  bool sioSupported = false;  // bit 6; only meaningful for process data in
};

PdLength decodePdLength(long long octet);

// The octet for a process-data length in bits: the bit form up to 16 bits, whole octets above
// (rounded up); 0 bits give 0 whatever `sio` says. Throws CodingError beyond 256 bits or below 0.
int encodePdLength(long long bits, bool sio);

struct CycleTime {
  enum class Kind { None, Invalid, Time };
  Kind kind = Kind::None;
  double ms = 0.0;   // the time when kind is Time
  std::string text;  // "3.0ms", "none" or "invalid (192)"
};

// Milliseconds as the double Python computes them (no rounding): 0x3F gives 6.300000000000001.
CycleTime decodeCycleTime(long long octet);

// "1.1" for 0x11; neither part padded.
std::string revisionText(long long octet);

struct Page1 {
  long long deviceId = 0;
  long long vendorId = 0;
  std::string revision;
  CycleTime masterCycleTime;
  CycleTime minCycleTime;
  PdLength pdIn;
  PdLength pdOut;
  std::uint8_t mseqCapability = 0;  // decoded with the process-data byte lengths by the caller
};

// Octets 12 to 15 are not read; octets 7 to 11 (the IDs) are read as far as the page goes.
constexpr std::size_t kPage1MinLength = 7;
constexpr std::size_t kPage1ReadLength = 12;

// Throws CodingError for a page shorter than kPage1MinLength (without the process-data lengths).
Page1 decodePage1(const std::vector<std::uint8_t>& page);

}  // namespace iolink
