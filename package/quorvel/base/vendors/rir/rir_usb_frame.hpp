// rir_usb_frame.hpp — RIR telegrams on a USB serial line: cutting the byte stream into telegrams by
// their 16-bit length field, telling unsolicited telegrams (events, stream samples) from answers,
// and the stray master-information answer of an event poll. No I/O, no Python.
//
// On the line telegrams follow each other without gaps:
//   [length LE (whole telegram)][0x02][code][port][data ...]
// A front that cannot start a telegram (length below 5, byte 2 not 0x02) leaves no way to find the
// next boundary, so everything buffered is flushed and the stream starts over with the next bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vendors/rir/rir_telegram.hpp"

namespace rir::usb {

constexpr std::size_t kMinTelegram = 5;
constexpr std::uint8_t kEventCode = 0x04;
constexpr std::uint8_t kInfoCode = 0x67;

// What the link does with a telegram from the master.
enum class Kind { Event, StreamSample, Answer };
// `size` is at least 4 (every cut telegram has 5 bytes or more).
Kind kindOf(const std::uint8_t* t, std::size_t size);

// 05 00 02 67 00: the master-information request, which is also the event poll.
Bytes infoRequest();
// True when the bytes begin with a master-information answer: 14 00 02 67.
bool startsWithInfoAnswer(const std::uint8_t* data, std::size_t size);

class Deframer {
 public:
  Deframer() = default;
  explicit Deframer(Bytes pending) : buf_(std::move(pending)) {}

  void feed(const std::uint8_t* data, std::size_t size) { buf_.insert(buf_.end(), data, data + size); }

  // The next whole telegram, cut off the front; nullopt while bytes are missing. A front that cannot
  // start a telegram flushes the buffer (the bytes are kept in flushed() until the next flush).
  std::optional<Bytes> next();

  // Bytes to read next for the telegram begun: 0 while its length is not known yet, 1 while its
  // marker byte is not there yet, else what completes it.
  std::size_t missing() const;
  // The declared length of the telegram begun; 0 while not known.
  std::size_t expected() const;

  // Drops a master-information answer at the front: a poll answer that arrived behind the answer
  // of another request. Only the bytes already there go; true when something was dropped.
  bool dropInfoAnswer();

  const Bytes& pending() const { return buf_; }
  const Bytes& flushed() const { return flushed_; }
  std::size_t flushes() const { return flushes_; }

 private:
  Bytes buf_;
  Bytes flushed_;
  std::size_t flushes_ = 0;
};

}  // namespace rir::usb
