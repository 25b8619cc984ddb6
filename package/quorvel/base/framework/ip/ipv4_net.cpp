// ipv4_net.cpp — IPv4 address, netmask and network arithmetic (see ipv4_net.hpp).
#include "framework/ip/ipv4_net.hpp"

namespace fw::ip::net {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

std::optional<uint32_t> parseOctet(std::string_view s) {
  if (!allDigits(s) || s.size() > 3) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  uint32_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint32_t>(c - '0');
  if (v > 255) return std::nullopt;
  return v;
}

uint32_t maskOf(int prefix) {
  return prefix == 0 ? 0u : ~uint32_t{0} << (32 - prefix);
}

// The prefix of a contiguous netmask (ones then zeros), nullopt for any other pattern.
std::optional<int> prefixOfNetmask(uint32_t mask) {
  for (int prefix = 0; prefix <= 32; ++prefix)
    if (maskOf(prefix) == mask) return prefix;
  return std::nullopt;
}

std::optional<int> parsePrefixDigits(std::string_view s) {
  if (!allDigits(s)) return std::nullopt;
  int v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > 32) return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<uint32_t> parseAddress(std::string_view text) {
  uint32_t value = 0;
  int octets = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto octet = parseOctet(part);
    if (!octet || ++octets > 4) return std::nullopt;
    value = value << 8 | *octet;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (octets != 4) return std::nullopt;
  return value;
}

std::optional<int> parseMask(std::string_view text) {
  if (auto prefix = parsePrefixDigits(text)) return prefix;
  if (allDigits(text)) return std::nullopt;  // digits beyond 32 are no dotted mask either
  auto bits = parseAddress(text);
  if (!bits) return std::nullopt;
  if (auto prefix = prefixOfNetmask(*bits)) return prefix;
  return prefixOfNetmask(~*bits);
}

std::optional<Network> parseNetwork(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    auto address = parseAddress(text);
    if (!address) return std::nullopt;
    return Network{*address, 32};
  }
  std::string_view maskText = text.substr(slash + 1);
  if (maskText.find('/') != std::string_view::npos) return std::nullopt;
  auto address = parseAddress(text.substr(0, slash));
  auto prefix = parseMask(maskText);
  if (!address || !prefix) return std::nullopt;
  return Network{*address, *prefix};
}

std::string joinMask(std::string_view address, std::string_view netmask) {
  std::string text(address);
  if (!netmask.empty() && netmask.front() != '/') text += '/';
  text += netmask;
  return text;
}

uint32_t networkAddress(const Network& n) {
  return n.address & maskOf(n.prefix);
}

uint32_t broadcastAddress(const Network& n) {
  return n.address | ~maskOf(n.prefix);
}

uint64_t size(const Network& n) {
  return uint64_t{1} << (32 - n.prefix);
}

std::string dotted(uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string(address >> shift & 0xFF);
  }
  return text;
}

}  // namespace fw::ip::net
