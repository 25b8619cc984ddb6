// rir_usb_frame.hpp — RIR telegrams on a USB serial line: cutting the byte stream into telegrams by
// their 16-bit length field, telling unsolicited telegrams (events, stream samples) from answers,
// and the stray master-information answer of an event poll. No I/O, no Python.
//
// On the line telegrams follow each other without gaps:
//   [length LE (whole telegram)][0x02][code][port][data ...]
// A length below 4 cuts a telegram too short to read (at least one byte, so that a length of 0 does
// not stop the line for good), which the link refuses; the bytes behind it stay. A longer telegram
// whose byte 2 is not 0x02 leaves no way to find the next boundary, so everything buffered is flushed
// and the stream starts over with the next bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vendors/rir/rir_telegram.hpp"

namespace rir::usb {

// The shortest telegram the link reads; a shorter one is cut by its length and refused.
constexpr std::size_t kMinTelegram = 4;
constexpr std::uint8_t kEventCode = 0x04;
constexpr std::uint8_t kInfoCode = 0x67;

// What the link does with a telegram from the master.
enum class Kind { Event, StreamSample, Answer };
// A telegram under kMinTelegram bytes counts as an answer.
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

  // The next whole telegram, cut off the front (a short one under kMinTelegram bytes included);
  // nullopt while bytes are missing. A broken front flushes the buffer (the bytes are kept in flushed()
  // until the next flush).
  std::optional<Bytes> next();

  // Bytes to read next for the telegram begun: 0 while its length is not known yet, 1 while its
  // marker byte is not there yet, else what completes it.
  std::size_t missing() const;
  // The declared length of the telegram begun; 0 while not known.
  std::size_t expected() const;

  const Bytes& pending() const { return buf_; }
  const Bytes& flushed() const { return flushed_; }
  std::size_t flushes() const { return flushes_; }

 private:
  Bytes buf_;
  Bytes flushed_;
  std::size_t flushes_ = 0;
};

}  // namespace rir::usb
