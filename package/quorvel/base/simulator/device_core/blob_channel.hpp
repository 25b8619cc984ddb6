// blob_channel.hpp — the IO-Link BLOB transfer of a simulated device over ISDU index 0x32.
//
// Every write and every reply starts with one control byte; integers are unsigned big-endian.
//
//   host writes                          device replies (reads)
//   F0                abort              10 len(4)              start reply, BLOB the host reads
//   F1 id(2)          start (select ID)  11 max(4) isdu(1)      start reply, BLOB the host writes
//   F2                end                2n data(isdu-1)        data segment, counter n = 0..15
//   2n data(isdu-1)   data segment       30 data(0..isdu-1)     last segment
//   30 data(0..)      last segment       40 crc(4)              check value (state 18)
//   40 crc(4)         check value
//
// A negative ID names a BLOB the host reads, a positive one a BLOB it writes; both directions of
// one ID share the content stored under its absolute value.
//
// States: 0 idle (no ID), 1 selected (start reply due), 2..17 segments (counter = state - 2),
// 18 done (check value readable, end allowed), 19 written BLOB complete, check value due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sim::blob {

using Bytes = std::vector<uint8_t>;

// IO-Link ISDU error codes of the channel.
constexpr uint16_t kServiceUnavailable = 0x8020;   // nothing to read in this state
constexpr uint16_t kDeviceControlBusy = 0x8022;    // start while a BLOB is selected
constexpr uint16_t kValueOutOfRange = 0x8030;      // unknown ID, wrong counter, out of order
constexpr uint16_t kInvalidParameterSet = 0x8040;  // check value wrong, or a write of no known form

constexpr int kIdle = 0;
constexpr int kSelected = 1;
constexpr int kFirstSegment = 2;
constexpr int kLastSegment = 17;
constexpr int kDone = 18;
constexpr int kAwaitCheck = 19;

// Default maximum sizes of a BLOB the host writes: ID 1 (the profile's own BLOB) and every other.
constexpr uint32_t kMaxSizeId1 = 4000000;
constexpr uint32_t kMaxSizeOther = 100000;

class ChannelError : public std::runtime_error {
 public:
  explicit ChannelError(uint16_t code);
  uint16_t code() const { return code_; }

 private:
  uint16_t code_;
};

// The transfer state a device keeps between requests.
struct State {
  int id = 0;             // selected BLOB ID, signed 16-bit; 0 = none
  int state = kIdle;      // 0..19
  long long pointer = 0;  // content offset of the next segment a read hands out
};

// What the channel needs of the device: BLOB contents by key (the absolute ID), the IDs the device
// offers, size limits, the check value and the per-segment pause. Calls may throw; the channel
// then leaves its state unchanged.
class Device {
 public:
  virtual ~Device() = default;
  virtual std::size_t size(int key) = 0;
  // Bytes [from, to) of the content, to <= size(key).
  virtual Bytes slice(int key, std::size_t from, std::size_t to) = 0;
  virtual void clear(int key) = 0;
  virtual void append(int key, const uint8_t* data, std::size_t n) = 0;
  // Replaces the last n bytes of the content (n <= size(key)).
  virtual void replaceTail(int key, const uint8_t* data, std::size_t n) = 0;
  virtual uint32_t checkValue(int key) = 0;
  // The description lists `id` for the BLOB ID variable; the description declares profile 49.
  virtual bool listed(int id) = 0;
  virtual bool hasBlobProfile49() = 0;
  // A maximum size set by the user for `id`, if any.
  virtual std::optional<uint32_t> maxSize(int id) = 0;
  // Imitates the transfer time of one data segment.
  virtual void pause() = 0;
  // The device's own test that a BLOB is selected, made before an abort, a data segment, a last
  // segment and a check value; it throws to refuse. The channel refuses those without an ID as well.
  virtual void checkStarted() {}
};

// The maximum size of a BLOB the host writes under `id` (defaults as above). It is only reported in
// the start reply; what the host writes is taken whatever its size.
uint32_t maxBlobSize(Device& dev, int id);

// Reply to a read of the channel. `isdu` is the transfer size: one control byte and up to isdu - 1
// payload bytes; its low byte is what the start reply of a written BLOB carries. Below a size of 1
// a data segment ends before its pointer: its content is sliced by the interpreter's rules.
Bytes read(State& st, Device& dev, long long isdu);

// Takes a write of the channel. A refused write throws ChannelError and changes nothing.
void write(State& st, Device& dev, const uint8_t* data, std::size_t n, long long isdu);

}  // namespace sim::blob
