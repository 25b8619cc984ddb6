// backup_mode_test.cpp — backup modes from port validations and back.
#include "framework/common_master/backup_mode.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace iolink;
using std::nullopt;
using Opt = std::optional<long long>;

struct ForwardCase {
  Opt insp;
  Opt dsCfg;
  Opt iolVer;
  std::optional<int> mode;
};

class BackupModeOf : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(BackupModeOf, FirstMatchingRule) {
  const ForwardCase& c = GetParam();
  EXPECT_EQ(backupModeOf(c.insp, c.dsCfg, c.iolVer), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Combinations, BackupModeOf,
                         ::testing::Values(
                             // mode 0 does not look at the revision, not even an unknown one
                             ForwardCase{insp::kNoCheck, ds::kDisabled, nullopt, 0},
                             ForwardCase{insp::kNoCheck, ds::kDisabled, iolrev::kIol10, 0},
                             ForwardCase{insp::kCompatible, ds::kDisabled, iolrev::kIol10, 1},
                             ForwardCase{insp::kCompatible, ds::kDisabled, iolrev::kIol11, 2},
                             ForwardCase{insp::kCompatible, ds::kUploadDownload, iolrev::kIol11, 3},
                             ForwardCase{insp::kCompatible, ds::kDownload, iolrev::kIol11, 4},
                             // no mode for these
                             ForwardCase{insp::kCompatible, ds::kUploadDownload, iolrev::kIol10, nullopt},
                             ForwardCase{insp::kCompatible, ds::kDisabled, nullopt, nullopt},
                             ForwardCase{insp::kNoCheck, ds::kDownload, iolrev::kIol11, nullopt},
                             ForwardCase{insp::kIdentical, ds::kDisabled, iolrev::kIol11, nullopt},
                             ForwardCase{insp::kFamilyCompatible, ds::kDisabled, iolrev::kIol11, nullopt},
                             ForwardCase{insp::kCompatible, ds::kEnabled, iolrev::kIol11, nullopt},
                             ForwardCase{insp::kCompatible, ds::kUpload, iolrev::kIol11, nullopt},
                             ForwardCase{nullopt, ds::kDisabled, iolrev::kIol11, nullopt},
                             ForwardCase{insp::kCompatible, nullopt, iolrev::kIol11, nullopt}));

TEST(ValidationOf, EveryModeAndBack) {
  for (int mode = 0; mode <= 4; ++mode) {
    std::optional<PortValidation> v = validationOf(mode);
    ASSERT_TRUE(v.has_value()) << mode;
    EXPECT_EQ(v->revisionOpen, mode == 0);
    EXPECT_EQ(backupModeOf(v->inspLevel, v->dsCfg, v->iolVer), mode);
  }
  EXPECT_EQ(validationOf(0)->iolVer, iolrev::kIol11);
  EXPECT_EQ(validationOf(1)->iolVer, iolrev::kIol10);
  EXPECT_EQ(validationOf(3)->dsCfg, ds::kUploadDownload);
  EXPECT_EQ(validationOf(4)->dsCfg, ds::kDownload);
}

TEST(ValidationOf, UnknownModes) {
  for (long long mode : {-1LL, 5LL, 7LL, 255LL}) EXPECT_FALSE(validationOf(mode).has_value()) << mode;
}

}  // namespace
