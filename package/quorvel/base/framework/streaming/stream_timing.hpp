// stream_timing.hpp — the timing rules of a process-data stream: timer period, lock wait, and the
// polling, first-sample and stall bounds of a stop that waits for samples. All times in seconds,
// sample times in milliseconds.
#pragma once

namespace pdstream {

// Period of the stream timer when the family fixes none: one sample time for timer reading; for
// hardware-timed streaming half the sample time, at most 0.2 s, since the master buffers samples.
double derivedTimerPeriod(double sampleTimeMs, bool timedReading);

// How long one timer call waits for the communication lock: half a period, at most 1 s.
double commLockWait(double timerPeriod);

// The waits of a stop with a sample limit.
struct StopWaits {
  double poll;         // between two looks at the table: two sample times, at most 0.2 s
  double firstSample;  // for the first row: six sample times, at least 0.45 s
  double stall;        // without a new row before the stream counts as stalled
};
StopWaits stopWaits(double sampleTimeMs);

}  // namespace pdstream
