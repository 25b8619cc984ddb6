// usb_names.cpp — the table of known USB IO-Link masters.
#include "framework/serial_ble/usb_names.hpp"

#include <array>

namespace codec {

namespace {

constexpr std::int64_t kRirVid = 0x2843;
constexpr std::int64_t kIfmVid = 0x2630;
constexpr const char* kRirMaster = "RIR IO-Link USB Master 2.0";

struct KnownProduct {
  std::int64_t pid;
  const char* name;
  const char* code;  // null: generated from the IDs
};

struct KnownVendor {
  std::int64_t vid;
  const char* shortName;
  const KnownProduct* products;
  std::size_t numProducts;
};

constexpr KnownProduct kIfmProducts[] = {{0x1060, "ifm IO-Link USB Master", "AL1060"}};

constexpr std::array<KnownVendor, 2> kVendors = {{
    {kRirVid, "RIR", nullptr, 0},
    {kIfmVid, "ifm", kIfmProducts, 1},
}};

bool isRirMaster20(std::int64_t vid, std::int64_t pid) {
  if (vid != kRirVid) return false;
  return (pid >= 0x0100 && pid < 0x0300) || pid == 0x0507 || pid == 0x0607 || pid == 0x0707;
}

UsbMasterName fromTable(std::int64_t vid, std::int64_t pid) {
  for (const KnownVendor& vendor : kVendors) {
    if (vendor.vid != vid) continue;
    for (std::size_t i = 0; i < vendor.numProducts; ++i) {
      const KnownProduct& p = vendor.products[i];
      if (p.pid != pid) continue;
      if (p.code) return {p.name, std::string(p.code)};
      return {p.name, std::nullopt};
    }
    return {unknownUsbMaster(vendor.shortName), std::nullopt};
  }
  return {unknownUsbMaster(""), std::nullopt};
}

}  // namespace

std::string unknownUsbMaster(const std::string& shortName) {
  std::string name = "Unknown";
  if (!shortName.empty()) name += " " + shortName;
  return name + " USB master";
}

UsbMasterName usbMasterName(std::int64_t vid, std::int64_t pid) {
  if (isRirMaster20(vid, pid)) return {kRirMaster, std::nullopt};
  return fromTable(vid, pid);
}

}  // namespace codec
