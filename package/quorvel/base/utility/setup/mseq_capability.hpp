// mseq_capability.hpp — decoding of the IO-Link M-sequence capability octet with the process-data lengths.
//
//   bit   7   6   5   4   3   2   1   0
//       [ ignored][PREOP  ][ OPERATE   ][ISDU]
//
// With process data the OPERATE M-sequence type follows from the process-data lengths alone; only a
// device without process data in either direction is described by the OPERATE code (bits 1-3).
#pragma once

#include <optional>
#include <string>

namespace tessaly {

struct MseqMode {
  std::optional<std::string> type;  // M-sequence type name, empty where no name applies
  long long isduByteLength = 0;     // on-request data octets per M-sequence
};

struct MseqCapability {
  bool isduSupport = false;
  MseqMode operate;
  MseqMode preoperate;
  long long minRecoveryBitTime = 0;  // PREOPERATE minimum recovery time in bit times
};

// pdIn / pdOut: process-data input / output length in bytes.
MseqCapability parseMseqCapability(long long mSeqCap, long long pdIn, long long pdOut);

}  // namespace tessaly
