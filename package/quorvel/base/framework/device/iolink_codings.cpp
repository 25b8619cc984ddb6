// iolink_codings.cpp — IO-Link direct parameter page 1: the octet codings and the decoding of the page.
#include "framework/device/iolink_codings.hpp"

#include <cstdio>

namespace iolink {

namespace {

constexpr long long kMaxPdBits = 256;

std::string oneDecimal(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

long long bigEndian(const std::vector<std::uint8_t>& page, std::size_t from, std::size_t to) {
  long long v = 0;
  // a slice: the octets that exist, none (0) when the page ends before `from`
  for (std::size_t i = from; i < to && i < page.size(); ++i) v = (v << 8) | page[i];
  return v;
}

}  // namespace

static PdLength computePdLength(long long octet) {
  PdLength pd;
  long long length = octet & 0x1F;
  if ((octet & 0x80) > 0) {
    pd.byteLength = length + 1;
    pd.bitLength = pd.byteLength * 8;
    pd.type = std::to_string(pd.byteLength) + " octets";
  } else if (length > 0) {
    pd.byteLength = (length + 7) / 8;
    pd.bitLength = length;
    pd.type = std::to_string(length) + " bits";
  } else {
    pd.type = "none";
  }
  pd.sioSupported = (octet & 0x40) > 0;
  return pd;
}

int encodePdLength(long long bits, bool sio) {
  if (bits < 0 || bits > kMaxPdBits)
    throw CodingError("process data length of " + std::to_string(bits) + " bits cannot be coded (0 to 256)");
  if (bits == 0) return 0;
  int octet = bits <= 16 ? static_cast<int>(bits) : 0x80 + static_cast<int>((bits + 7) / 8) - 1;
  return sio ? octet + 0x40 : octet;
}

static CycleTime computeCycleTime(long long octet) {
  CycleTime ct;
  if (octet == 0) {
    ct.text = "none";
    return ct;
  }
  long long m = octet & 0x3F;
  long long base = (octet >> 6) & 3;
  if (base > 2) {
    ct.kind = CycleTime::Kind::Invalid;
    ct.ms = -1;
    ct.text = "invalid (" + std::to_string(octet) + ")";
    return ct;
  }
  // Evaluated like the Python expressions (no fused multiply-add: the build uses -ffp-contract=off).
  double dm = static_cast<double>(m);
  ct.ms = base == 0 ? 0.1 * dm : base == 1 ? 6.4 + 0.4 * dm : 32 + 1.6 * dm;
  ct.kind = CycleTime::Kind::Time;
  ct.text = oneDecimal(ct.ms) + "ms";
  return ct;
}

// Every octet decoded once: callers decode the same few octets over and over, and formatting the
// texts (a float among them) costs far more than the look-up.
template <typename T, typename F>
const std::vector<T>& octetTable(F compute) {
  static const std::vector<T> table = [&] {
    std::vector<T> t;
    t.reserve(256);
    for (int o = 0; o < 256; ++o) t.push_back(compute(o));
    return t;
  }();
  return table;
}

PdLength decodePdLength(long long octet) {
  return octetTable<PdLength>(computePdLength)[static_cast<size_t>(octet & 0xFF)];
}

CycleTime decodeCycleTime(long long octet) {
  if (octet < 0 || octet > 255) return computeCycleTime(octet);  // the invalid text shows the whole value
  return octetTable<CycleTime>(computeCycleTime)[static_cast<size_t>(octet)];
}

std::string revisionText(long long octet) {
  return std::to_string(octet >> 4) + "." + std::to_string(octet & 0x0F);
}

Page1 decodePage1(const std::vector<std::uint8_t>& page) {
  if (page.size() < kPage1MinLength)
    throw CodingError("direct parameter page 1 too short: " + std::to_string(page.size()) + " octets, " +
                      std::to_string(kPage1MinLength) + " needed");
  Page1 p;
  p.pdIn = decodePdLength(page[5]);
  p.pdOut = decodePdLength(page[6]);
  p.masterCycleTime = decodeCycleTime(page[1]);
  p.deviceId = bigEndian(page, 9, 12);
  p.vendorId = bigEndian(page, 7, 9);
  p.revision = revisionText(page[4]);
  p.minCycleTime = decodeCycleTime(page[2]);
  p.mseqCapability = page[3];
  return p;
}

}  // namespace iolink
