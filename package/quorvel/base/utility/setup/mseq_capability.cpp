// mseq_capability.cpp — decoding of the IO-Link M-sequence capability octet.
#include "utility/setup/mseq_capability.hpp"

namespace tessaly {

namespace {

struct PreoperateEntry {
  const char* type;
  long long isduByteLength;
  long long minRecoveryBitTime;
};

constexpr PreoperateEntry kPreoperate[4] = {
    {"TYPE_0", 1, 100},
    {"TYPE_1_2", 2, 100},
    {"TYPE_1_V", 8, 210},
    {"TYPE_1_V", 32, 550},
};

// On-request data octets of the OPERATE codes a device without process data may announce
// (0: TYPE_0, 1: TYPE_1_2, 6 and 7: TYPE_1_V); the other codes are reserved there.
long long operateIsduLengthWithoutPd(long long code) {
  switch (code) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 6:
      return 8;
    case 7:
      return 32;
    default:
      return 0;
  }
}

MseqMode operateWithoutPd(long long mSeqCap) {
  MseqMode mode;
  mode.isduByteLength = operateIsduLengthWithoutPd((mSeqCap >> 1) & 7);
  if (mode.isduByteLength == 1) mode.type = "TYPE_0";
  if (mode.isduByteLength == 2) mode.type = "TYPE_1_2";
  return mode;
}

MseqMode operateWithPd(long long pdIn, long long pdOut) {
  if (pdIn > 2 || pdOut > 2) return {std::string("TYPE_1_1/1_2"), 2};
  long long a = pdIn > 0 ? 1 : 0;
  long long b = pdOut > 0 ? 1 : 0;
  // b is 1 only for pdOut of 1 or 2, so no overflow for any pdIn.
  long long n = pdIn + (b != 0 ? pdOut + 2 + a : 0);
  return {"TYPE_2_" + std::to_string(n), 1};
}

}  // namespace

MseqCapability parseMseqCapability(long long mSeqCap, long long pdIn, long long pdOut) {
  MseqCapability cap;
  cap.isduSupport = (mSeqCap & 1) > 0;
  cap.operate = (pdIn == 0 && pdOut == 0) ? operateWithoutPd(mSeqCap) : operateWithPd(pdIn, pdOut);
  const PreoperateEntry& pre = kPreoperate[(mSeqCap >> 4) & 3];
  cap.preoperate = {std::string(pre.type), pre.isduByteLength};
  cap.minRecoveryBitTime = pre.minRecoveryBitTime;
  return cap;
}

}  // namespace tessaly
