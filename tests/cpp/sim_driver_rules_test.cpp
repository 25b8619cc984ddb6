// sim_driver_rules_test.cpp — the data-storage decisions of the simulated master driver.
#include <gtest/gtest.h>

#include <string>

#include "simulator/master_driver/driver_rules.hpp"

namespace {

using sim::DsCommand;
using sim::DsOutcome;
using sim::EventMode;

struct EffectiveCase {
  const char* name;
  DsCommand asked;
  bool dsInvalid;
  DsCommand runs;
};

const EffectiveCase kEffective[] = {
    {"upload_valid", DsCommand::Upload, false, DsCommand::Upload},
    {"download_valid", DsCommand::Download, false, DsCommand::Download},
    {"clear_valid", DsCommand::Clear, false, DsCommand::Clear},
    {"other_valid", DsCommand::Other, false, DsCommand::Other},
    {"upload_invalid", DsCommand::Upload, true, DsCommand::Upload},
    {"download_invalid_uploads", DsCommand::Download, true, DsCommand::Upload},
    {"other_invalid_uploads", DsCommand::Other, true, DsCommand::Upload},
    {"clear_invalid_uploads", DsCommand::Clear, true, DsCommand::Upload},
};

class Effective : public ::testing::TestWithParam<EffectiveCase> {};

TEST_P(Effective, AnEmptyUpDownloadPortUploadsWhateverWasAsked) {
  EXPECT_EQ(sim::dsEffectiveCommand(GetParam().asked, GetParam().dsInvalid), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, Effective, ::testing::ValuesIn(kEffective),
                         [](const auto& info) { return std::string(info.param.name); });

struct EventCase {
  const char* name;
  EventMode mode;
  DsOutcome outcome;
  std::optional<int> code;
};

const EventCase kEvents[] = {
    {"rir_clear", EventMode::Rir, DsOutcome::Cleared, 0x28},
    {"std_clear", EventMode::Std, DsOutcome::Cleared, std::nullopt},
    {"ifm_clear", EventMode::Ifm, DsOutcome::Cleared, std::nullopt},
    {"rir_upload", EventMode::Rir, DsOutcome::Uploaded, 0x33},
    {"std_upload", EventMode::Std, DsOutcome::Uploaded, 0xFF27},
    {"ifm_upload", EventMode::Ifm, DsOutcome::Uploaded, std::nullopt},
    {"rir_same_checksum", EventMode::Rir, DsOutcome::DownloadUnchanged, 0x28},
    {"std_same_checksum", EventMode::Std, DsOutcome::DownloadUnchanged, std::nullopt},
    {"rir_download", EventMode::Rir, DsOutcome::Downloaded, 0x32},
    {"std_download", EventMode::Std, DsOutcome::Downloaded, std::nullopt},
    {"ifm_download", EventMode::Ifm, DsOutcome::Downloaded, std::nullopt},
    {"rir_nothing", EventMode::Rir, DsOutcome::None, std::nullopt},
    {"std_nothing", EventMode::Std, DsOutcome::None, std::nullopt},
};

class DsEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(DsEvent, NotificationOfEachOutcomePerEventMode) {
  EXPECT_EQ(sim::dsEventCode(GetParam().mode, GetParam().outcome), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, DsEvent, ::testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
