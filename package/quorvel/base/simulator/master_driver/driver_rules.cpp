// driver_rules.cpp — plain decisions of the simulated master driver (see driver_rules.hpp).
#include "simulator/master_driver/driver_rules.hpp"

namespace sim {

DsCommand dsEffectiveCommand(DsCommand asked, bool dsInvalid) {
  if (!dsInvalid) return asked;
  return DsCommand::Upload;
}

std::optional<int> dsEventCode(EventMode mode, DsOutcome outcome) {
  switch (outcome) {
    case DsOutcome::Cleared:
    case DsOutcome::DownloadUnchanged:
      if (mode == EventMode::Rir) return kRirDsNoAction;
      return std::nullopt;
    case DsOutcome::Uploaded:
      if (mode == EventMode::Rir) return kRirDsUploadDone;
      if (mode == EventMode::Std) return kStdDsUploadDone;
      return std::nullopt;
    case DsOutcome::Downloaded:
      if (mode == EventMode::Rir) return kRirDsDownloadDone;
      return std::nullopt;
    case DsOutcome::None:
      break;
  }
  return std::nullopt;
}

}  // namespace sim
