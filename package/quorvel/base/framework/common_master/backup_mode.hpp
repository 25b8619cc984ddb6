// backup_mode.hpp — the port backup mode (0 to 4) and the port validation it stands for.
//
//   mode  inspection level  data storage      IO-Link revision
//    0    NO_CHECK          DISABLED          any (1.1 unless the device says 1.0)
//    1    COMPATIBLE        DISABLED          1.0
//    2    COMPATIBLE        DISABLED          1.1
//    3    COMPATIBLE        UPLOAD_DOWNLOAD   1.1
//    4    COMPATIBLE        DOWNLOAD          1.1
//
// Codes are the values of the master's InspectionLevel, DataStorageCfg and IolVersion members.
#pragma once

#include <optional>

namespace iolink {

namespace insp {
constexpr long long kNoCheck = 0, kCompatible = 1, kIdentical = 2, kFamilyCompatible = 3;
}
namespace ds {
constexpr long long kDisabled = 0, kEnabled = 0x80, kUpload = 0x81, kDownload = 0x82, kUploadDownload = 0x83;
}
namespace iolrev {
constexpr long long kIol10 = 0x10, kIol11 = 0x11;
}

struct PortValidation {
  long long inspLevel;
  long long dsCfg;
  long long iolVer;
  bool revisionOpen;  // mode 0: the revision is not part of the mode
};

// The backup mode of a port validation; nullopt for a combination that no mode expresses. An unknown
// value (nullopt) of any field matches no mode, except the revision of mode 0, which is not looked at.
std::optional<int> backupModeOf(std::optional<long long> inspLevel, std::optional<long long> dsCfg,
                                std::optional<long long> iolVer);

// The port validation of a backup mode; nullopt for a value outside 0 to 4.
std::optional<PortValidation> validationOf(long long backupMode);

}  // namespace iolink
