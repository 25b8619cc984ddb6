// hex_text.cpp — hexadecimal text of byte strings and integers.
#include "utility/setup/hex_text.hpp"

namespace tessaly {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

void appendHex02X(std::string& out, long long value) {
  // Magnitude in unsigned arithmetic, so the most negative value has one too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char buf[24];
  int n = 0;
  do {
    buf[n++] = kDigits[magnitude & 0xF];
    magnitude >>= 4;
  } while (magnitude != 0);
  if (value < 0) {
    out.push_back('-');  // "-1" already fills the width of two
  } else if (n < 2) {
    out.push_back('0');
  }
  while (n > 0) out.push_back(buf[--n]);
}

std::string hexBytes(const std::uint8_t* data, std::size_t size, std::string_view delim) {
  std::string out;
  if (size == 0) return out;
  out.reserve(size * 2 + (size - 1) * delim.size());
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) out.append(delim);
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}

}  // namespace tessaly
