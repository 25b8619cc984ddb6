// rir_usb_frame.cpp — cutting the USB line's byte stream into RIR telegrams.
#include "vendors/rir/rir_usb_frame.hpp"

#include <algorithm>

namespace rir::usb {

namespace {

std::size_t lengthField(const Bytes& b) {
  return static_cast<std::size_t>(b[0]) | static_cast<std::size_t>(b[1]) << 8;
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
  // Byte 2 tells a telegram from garbage: it is awaited alone, before a long length is trusted.
  if (buf_.size() == 2) return 1;
  std::size_t want = expected();
  // An impossible length is flushed by next(); until then one more byte is as good as any.
  if (want < kMinTelegram) return 0;
  return want > buf_.size() ? want - buf_.size() : 0;
}

std::optional<Bytes> Deframer::next() {
  if (buf_.size() < 2) return std::nullopt;
  std::size_t want = lengthField(buf_);
  bool broken = want < kMinTelegram || (buf_.size() > 2 && buf_[2] != kMarker);
  if (broken) {
    flushed_ = std::move(buf_);
    buf_.clear();
    ++flushes_;
    return std::nullopt;
  }
  if (buf_.size() < want) return std::nullopt;
  Bytes telegram(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(want));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(want));
  return telegram;
}

bool Deframer::dropInfoAnswer() {
  if (!startsWithInfoAnswer(buf_.data(), buf_.size())) return false;
  std::size_t n = std::min(lengthField(buf_), buf_.size());
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}

}  // namespace rir::usb
