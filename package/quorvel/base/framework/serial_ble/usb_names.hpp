// usb_names.hpp — the product name (and, for a few masters, the product code) of a USB IO-Link
// master, from its USB vendor and product ID alone.
//
// Known masters: vendor 0x2843 with product 0x0100..0x02FF, 0x0507, 0x0607 or 0x0707 is the
// "RIR IO-Link USB Master 2.0"; vendor 0x2630 with product 0x1060 is ("ifm IO-Link USB Master",
// "AL1060"). Any other product of a known vendor is "Unknown <short name> USB master", any other
// vendor "Unknown USB master". Where no code is known the caller generates it from the IDs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace codec {

struct UsbMasterName {
  std::string name;
  std::optional<std::string> code;  // empty: the caller builds the code from the IDs
};

UsbMasterName usbMasterName(std::int64_t vid, std::int64_t pid);

// The name of a master that is not in the table: "Unknown", the vendor's short name (if any), " USB master".
std::string unknownUsbMaster(const std::string& shortName);

}  // namespace codec
