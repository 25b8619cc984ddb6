// ipv4_net.hpp — IPv4 networks read the way the interpreter's address library reads them: dotted
// addresses, netmasks given as a prefix length, a dotted netmask or a dotted host mask, host bits
// allowed; and the network, broadcast and size of such a network.
//
// Every parser answers nullopt where the library refuses the text, so a caller can let the library
// word the refusal and otherwise trust these results to equal the library's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw::ip::net {

struct Network {
  uint32_t address;  // as given, host bits included
  int prefix;        // 0 .. 32
};

// Four decimal octets 0..255 of at most three ASCII digits, no leading zero.
std::optional<uint32_t> parseAddress(std::string_view text);

// A prefix length in ASCII digits (0..32), else a dotted netmask, else a dotted host mask.
std::optional<int> parseMask(std::string_view text);

// "address" (a network of the address alone) or "address/mask".
std::optional<Network> parseNetwork(std::string_view text);

// The network text of an interface: a non-empty netmask that does not begin with "/" gets one, so
// "24", "/24" and "255.255.255.0" all name the same network and an empty one names the address alone.
std::string joinMask(std::string_view address, std::string_view netmask);

uint32_t networkAddress(const Network& n);
uint32_t broadcastAddress(const Network& n);
// Addresses of the network, network and broadcast address included (1 .. 2^32).
uint64_t size(const Network& n);

std::string dotted(uint32_t address);

}  // namespace fw::ip::net
