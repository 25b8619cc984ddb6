// matlab_names.cpp — text rules of MATLAB structure field names.
#include "utility/setup/matlab_names.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tessaly {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Replacement of the two-byte sequence 0xC3 `second`, or nullptr.
const char* asciiFor(unsigned char second) {
  switch (second) {
    case 0xA4:  // ä
      return "ae";
    case 0xB6:  // ö
      return "oe";
    case 0xBC:  // ü
      return "ue";
    case 0x84:  // Ä
      return "Ae";
    case 0x96:  // Ö
      return "Oe";
    case 0x9C:  // Ü
      return "Ue";
    case 0x9F:  // ß
      return "ss";
    case 0xA9:  // é
    case 0xA8:  // è
      return "e";
    case 0xA1:  // á
    case 0xA0:  // à
      return "a";
    default:
      return nullptr;
  }
}

bool isFieldChar(char c, bool dot) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (dot && c == '.');
}

}  // namespace

std::string convertToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = std::min(sequenceLength(lead), utf8.size() - i);
    const char* repl =
        (lead == 0xC3 && len == 2) ? asciiFor(static_cast<unsigned char>(utf8[i + 1])) : nullptr;
    if (repl) {
      out.append(repl);
    } else {
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string backslashesToUnderscores(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '_');
  return out;
}

std::string matlabFieldName(std::string_view utf8, bool index, bool dot) {
  // One underscore per character (not per byte), and no two in a row.
  std::string name;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = std::min(sequenceLength(lead), utf8.size() - i);
    char c = (len == 1 && isFieldChar(utf8[i], dot)) ? utf8[i] : '_';
    if (!(c == '_' && !name.empty() && name.back() == '_')) name.push_back(c);
    i += len;
  }
  std::size_t first = name.find_first_not_of('_');
  if (first == std::string::npos) return std::string();
  std::size_t last = name.find_last_not_of('_');
  name = name.substr(first, last - first + 1);
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    name.insert(0, index ? "index_" : "subIdx_");
  }
  return name;
}

}  // namespace tessaly
