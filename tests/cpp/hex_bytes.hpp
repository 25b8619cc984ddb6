// hex_bytes.hpp — octets from hexadecimal text ("0B 00 02"), as the vector tables write them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::uint8_t> hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits.push_back(c);
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace qvtest
