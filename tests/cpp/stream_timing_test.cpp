// stream_timing_test.cpp — stream timer periods, lock waits and the bounds of a waiting stop.
#include "framework/streaming/stream_timing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pdstream;

struct PeriodCase {
  double sampleTimeMs;
  bool timedReading;
  double period;
};

class TimerPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(TimerPeriod, FollowsTheSampleTime) {
  const PeriodCase& c = GetParam();
  EXPECT_DOUBLE_EQ(derivedTimerPeriod(c.sampleTimeMs, c.timedReading), c.period);
}

INSTANTIATE_TEST_SUITE_P(Modes, TimerPeriod,
                         ::testing::Values(
                             // timer reading: one read per sample
                             PeriodCase{100, true, 0.1}, PeriodCase{2000, true, 2.0},
                             PeriodCase{0.5, true, 0.0005},
                             // hardware-timed: half a sample time, capped at 0.2 s
                             PeriodCase{100, false, 0.05}, PeriodCase{50, false, 0.025},
                             PeriodCase{400, false, 0.2}, PeriodCase{1000, false, 0.2}));

TEST(CommLockWait, HalfAPeriodAtMostOneSecond) {
  EXPECT_DOUBLE_EQ(commLockWait(0.2), 0.1);
  EXPECT_DOUBLE_EQ(commLockWait(2.0), 1.0);
  EXPECT_DOUBLE_EQ(commLockWait(5.0), 1.0);
}

struct WaitsCase {
  double sampleTimeMs;
  double poll;
  double firstSample;
  double stall;
};

class StopWaitBounds : public ::testing::TestWithParam<WaitsCase> {};

TEST_P(StopWaitBounds, ScaleWithTheSampleTime) {
  const WaitsCase& c = GetParam();
  StopWaits w = stopWaits(c.sampleTimeMs);
  EXPECT_DOUBLE_EQ(w.poll, c.poll);
  EXPECT_DOUBLE_EQ(w.firstSample, c.firstSample);
  EXPECT_DOUBLE_EQ(w.stall, c.stall);
}

INSTANTIATE_TEST_SUITE_P(SampleTimes, StopWaitBounds,
                         ::testing::Values(WaitsCase{10, 0.02, 0.45, 2.0}, WaitsCase{100, 0.2, 0.6, 2.0},
                                           WaitsCase{1000, 0.2, 6.0, 6.0}));

}  // namespace
