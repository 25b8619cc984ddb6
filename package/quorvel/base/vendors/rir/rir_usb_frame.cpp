// rir_usb_frame.cpp — cutting the USB line's byte stream into RIR telegrams.
#include "vendors/rir/rir_usb_frame.hpp"

#include <algorithm>

namespace rir::usb {

namespace {

std::size_t lengthField(const Bytes& b) {
  return static_cast<std::size_t>(b[0]) | static_cast<std::size_t>(b[1]) << 8;
}

// The bytes a telegram of length field `want` takes off the line: a short one at least its first byte.
std::size_t cutOf(std::size_t want) {
  return want < kMinTelegram ? std::max<std::size_t>(want, 1) : want;
}

}  // namespace

Kind kindOf(const std::uint8_t* t, std::size_t size) {
  if (size < 4 || t[2] != kMarker) return Kind::Answer;
  if (t[3] == kEventCode) return Kind::Event;
  if (t[3] == kStreamData) return Kind::StreamSample;
  return Kind::Answer;
}

Bytes infoRequest() {
  return request(kInfoCode, 0);
}

bool startsWithInfoAnswer(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t head[] = {0x14, 0x00, kMarker, kInfoCode};
  return size >= sizeof head && std::equal(head, head + sizeof head, data);
}

std::size_t Deframer::expected() const {
  return buf_.size() < 2 ? 0 : lengthField(buf_);
}

std::size_t Deframer::missing() const {
  if (buf_.size() < 2) return 0;
  const std::size_t want = cutOf(expected());
  // Byte 2 tells a telegram from garbage: it is awaited alone, before a long length is trusted.
  if (buf_.size() == 2 && want > 2) return 1;
  return want > buf_.size() ? want - buf_.size() : 0;
}

std::optional<Bytes> Deframer::next() {
  if (buf_.size() < 2) return std::nullopt;
  const std::size_t want = lengthField(buf_);
  if (want >= kMinTelegram && buf_.size() > 2 && buf_[2] != kMarker) {
    flushed_ = std::move(buf_);
    buf_.clear();
    ++flushes_;
    return std::nullopt;
  }
  const std::size_t cut = cutOf(want);
  if (buf_.size() < cut) return std::nullopt;
  Bytes telegram(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(cut));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(cut));
  return telegram;
}

}  // namespace rir::usb
