// stream_timing.cpp — the timing rules of a process-data stream.
#include "framework/streaming/stream_timing.hpp"

#include <algorithm>

namespace pdstream {

namespace {
constexpr double kMaxBufferedPeriod = 0.2;
constexpr double kMaxLockWait = 1.0;
constexpr double kMinFirstSample = 0.45;
// A stall is judged over six sample times, but never over less than this: a loaded machine can
// hold a timer thread back for a while without the stream having ended.
constexpr double kMinStall = 2.0;
}  // namespace

double derivedTimerPeriod(double sampleTimeMs, bool timedReading) {
  if (timedReading) return sampleTimeMs / 1000;
  double half = sampleTimeMs / 1000 / 2;
  return kMaxBufferedPeriod < half ? kMaxBufferedPeriod : half;
}

double commLockWait(double timerPeriod) {
  return std::min(timerPeriod / 2, kMaxLockWait);
}

StopWaits stopWaits(double sampleTimeMs) {
  double twoSamples = sampleTimeMs / 500;
  double sixSamples = twoSamples * 3;
  return {std::min(twoSamples, kMaxBufferedPeriod), std::max(sixSamples, kMinFirstSample),
          std::max(sixSamples, kMinStall)};
}

}  // namespace pdstream
