// backup_mode.cpp — the port backup mode (0 to 4) and the port validation it stands for.
#include "framework/common_master/backup_mode.hpp"

namespace iolink {

namespace {

struct Row {
  int mode;
  PortValidation validation;
};

// Tried in this order when a validation is turned into a mode.
constexpr Row kRows[] = {
    {0, {insp::kNoCheck, ds::kDisabled, iolrev::kIol11, true}},
    {1, {insp::kCompatible, ds::kDisabled, iolrev::kIol10, false}},
    {2, {insp::kCompatible, ds::kDisabled, iolrev::kIol11, false}},
    {3, {insp::kCompatible, ds::kUploadDownload, iolrev::kIol11, false}},
    {4, {insp::kCompatible, ds::kDownload, iolrev::kIol11, false}},
};

bool matches(const PortValidation& v, std::optional<long long> inspLevel, std::optional<long long> dsCfg,
             std::optional<long long> iolVer) {
  return inspLevel == v.inspLevel && dsCfg == v.dsCfg && (v.revisionOpen || iolVer == v.iolVer);
}

}  // namespace

std::optional<int> backupModeOf(std::optional<long long> inspLevel, std::optional<long long> dsCfg,
                                std::optional<long long> iolVer) {
  for (const Row& r : kRows) {
    if (matches(r.validation, inspLevel, dsCfg, iolVer)) return r.mode;
  }
  return std::nullopt;
}

std::optional<PortValidation> validationOf(long long backupMode) {
  for (const Row& r : kRows) {
    if (r.mode == backupMode) return r.validation;
  }
  return std::nullopt;
}

}  // namespace iolink
