// ipv4_net_test.cpp — IPv4 network arithmetic: what the address library accepts, refuses and computes.
#include "framework/ip/ipv4_net.hpp"

#include <gtest/gtest.h>

namespace net = fw::ip::net;

namespace {

struct NetCase {
  const char* address;
  const char* netmask;
  const char* network;  // nullptr: refused
  const char* broadcast;
  uint64_t size;
};

// Interface address and netmask in every form an interface entry may hold.
const NetCase kNetworks[] = {
    {"192.168.1.20", "255.255.255.0", "192.168.1.0", "192.168.1.255", 256},
    {"192.168.1.20", "24", "192.168.1.0", "192.168.1.255", 256},
    {"192.168.1.20", "/24", "192.168.1.0", "192.168.1.255", 256},
    {"192.168.1.20", "0.0.0.255", "192.168.1.0", "192.168.1.255", 256},  // host mask
    {"10.0.0.5", "16", "10.0.0.0", "10.0.255.255", 65536},
    {"10.0.0.5", "255.0.0.0", "10.0.0.0", "10.255.255.255", 16777216},
    {"10.0.0.5", "", "10.0.0.5", "10.0.0.5", 1},  // the address alone
    {"10.0.0.5", "32", "10.0.0.5", "10.0.0.5", 1},
    {"10.0.0.5", "31", "10.0.0.4", "10.0.0.5", 2},
    {"10.0.0.5", "0", "0.0.0.0", "255.255.255.255", uint64_t{1} << 32},
    {"10.0.0.5", "0.0.0.0", "0.0.0.0", "255.255.255.255", uint64_t{1} << 32},
    {"172.16.5.4", "255.255.254.0", "172.16.4.0", "172.16.5.255", 512},
    {"172.16.5.4", "024", "172.16.5.0", "172.16.5.255", 256},
    {"127.0.0.1", "255.255.255.0", "127.0.0.0", "127.0.0.255", 256},
    // refused, as the library refuses them
    {"10.0.0.5", "33", nullptr, nullptr, 0},
    {"10.0.0.5", "/", nullptr, nullptr, 0},
    {"10.0.0.5", "255.0.255.0", nullptr, nullptr, 0},
    {"10.0.0.5", "+24", nullptr, nullptr, 0},
    {"10.0.0.5", " 24", nullptr, nullptr, 0},
    {"10.0.0.5", "24/24", nullptr, nullptr, 0},
    {"10.0.0.5/24", "24", nullptr, nullptr, 0},
    {"10.0.0.05", "24", nullptr, nullptr, 0},
    {"10.0.0.256", "24", nullptr, nullptr, 0},
    {"10.0.0", "24", nullptr, nullptr, 0},
    {"10.0.0.5.6", "24", nullptr, nullptr, 0},
    {"10..0.5", "24", nullptr, nullptr, 0},
    {"", "24", nullptr, nullptr, 0},
    {"host.local", "24", nullptr, nullptr, 0},
    {"1000.0.0.1", "24", nullptr, nullptr, 0},
};

TEST(Ipv4Net, NetworksOfInterfaces) {
  for (const auto& c : kNetworks) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.netmask);
    auto n = net::parseNetwork(net::joinMask(c.address, c.netmask));
    if (!c.network) {
      EXPECT_FALSE(n.has_value());
      continue;
    }
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(net::dotted(net::networkAddress(*n)), c.network);
    EXPECT_EQ(net::dotted(net::broadcastAddress(*n)), c.broadcast);
    EXPECT_EQ(net::size(*n), c.size);
  }
}

TEST(Ipv4Net, JoinMaskAddsTheSlashOnlyWhereMissing) {
  EXPECT_EQ(net::joinMask("1.2.3.4", "24"), "1.2.3.4/24");
  EXPECT_EQ(net::joinMask("1.2.3.4", "/24"), "1.2.3.4/24");
  EXPECT_EQ(net::joinMask("1.2.3.4", ""), "1.2.3.4");
}

TEST(Ipv4Net, AddressRoundTrip) {
  for (const char* text : {"0.0.0.0", "255.255.255.255", "127.0.0.255", "192.168.1.20", "10.0.100.1"}) {
    auto value = net::parseAddress(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(net::dotted(*value), text);
  }
  EXPECT_EQ(net::parseAddress("1.2.3.4"), 0x01020304u);
}

TEST(Ipv4Net, MasksInEveryForm) {
  struct {
    const char* text;
    int prefix;  // -1: refused
  } cases[] = {{"0", 0},
               {"32", 32},
               {"0000024", 24},
               {"255.255.255.255", 32},
               {"255.255.255.0", 24},
               {"0.255.255.255", 8},
               {"255.255.0.0", 16},
               {"", -1},
               {"99999999999", -1},
               {"255.255.255.1", -1},
               {"1.2.3", -1},
               {"２４", -1}};
  for (const auto& c : cases) {
    auto p = net::parseMask(c.text);
    if (c.prefix < 0)
      EXPECT_FALSE(p.has_value()) << c.text;
    else
      EXPECT_EQ(p, c.prefix) << c.text;
  }
}

}  // namespace
