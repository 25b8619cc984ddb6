// hex_text.hpp — hexadecimal text of byte strings and integers, as Python's format(x, "02X") writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// Appends `value` as format(value, "02X") gives it: upper-case digits, at least two characters
// (sign included), a leading '-' for negative values ("0A", "100", "-1", "-FF").
void appendHex02X(std::string& out, long long value);

// Two upper-case hexadecimal digits per byte, `delim` between two bytes ("AB.CD.EF").
std::string hexBytes(const std::uint8_t* data, std::size_t size, std::string_view delim);

}  // namespace tessaly
