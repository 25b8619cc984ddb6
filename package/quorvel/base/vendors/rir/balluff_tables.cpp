// balluff_tables.cpp — the Balluff web master's LED and log tables.
#include "vendors/rir/balluff_tables.hpp"

#include <cstdio>
#include <utility>

namespace balluff {

namespace {

using Pair = std::pair<const char*, const char*>;

const Pair kColours[] = {{"bkst", "off"},          {"gnst", "green"},         {"rdst", "red"},
                         {"yest", "yellow"},       {"rdfl", "red flashing"},  {"gnfl", "green flashing"}};

struct Meaning {
  const char* group;
  const char* colour;
  const char* meaning;
};

const Meaning kMeanings[] = {
    {"US", "green", "OK"},
    {"US", "red flashing", "Low"},
    {"US", "red", "Error"},
    {"SF", "off", "No Error"},
    {"SF", "red", "System Error"},
    {"SF", "red flashing", "DCP signal service"},
    {"BF", "off", "No Error"},
    {"BF", "red", "No link or slow speed"},
    {"BF", "red flashing", "No data exchange or no config"},
    {"cq", "off", "0"},
    {"cq", "yellow", "1"},
    {"cq", "green", "IO-Link"},
    {"cq", "green flashing", "n.C."},
    {"cq", "red", "short circuit"},
    {"cq", "red flashing", "wrong device or data management failed"},
    {"dio", "off", "0"},
    {"dio", "yellow", "1"},
    {"dio", "red", "> Imax"},
    {"dio", "red flashing", "short circuit"},
};

const char* const kSeverities[] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Informational",
                                   "Debug"};
const char* const kOrigins[] = {"ECT", "EIP",  "ETH", "HTTP", "IOL_DEVICE", "IOL_MASTER",
                                "LLDP", "PNS", "SNMP", "SYS", "UDP",        "WEB_IF"};

template <size_t N>
std::optional<std::string> named(const char* const (&names)[N], long long code) {
  if (code < 0 || code >= static_cast<long long>(N)) return std::nullopt;
  return std::string(names[code]);
}

}  // namespace

std::optional<std::string> ledColour(const std::string& code) {
  for (const Pair& p : kColours)
    if (code == p.first) return std::string(p.second);
  return std::nullopt;
}

std::string ledField(const std::string& key) {
  if (key == "MODST") return "SF";
  if (key == "NETST") return "BF";
  return key;
}

std::optional<std::string> ledMeaning(const std::string& group, const std::string& colour) {
  // The supply LEDs of both modules share one table.
  const std::string g = (group == "UA" || group == "US2" || group == "UA2") ? "US" : group;
  for (const Meaning& m : kMeanings)
    if (g == m.group && colour == m.colour) return std::string(m.meaning);
  return std::nullopt;
}

std::string portLedKey(int number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "p%02dLed", number);
  return buf;
}

std::optional<std::string> severityName(long long code) {
  return named(kSeverities, code);
}

std::optional<std::string> originName(long long code) {
  return named(kOrigins, code);
}

}  // namespace balluff
