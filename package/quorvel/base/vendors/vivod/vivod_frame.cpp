// vivod_frame.cpp — vi-Vod request building, reply checks and unasked-frame reading (layout in the
// header). Tests: tests/cpp/vivod_frame_test.cpp.
#include "vendors/vivod/vivod_frame.hpp"

#include <algorithm>
#include <cstdio>

namespace vivod {

namespace {

std::uint8_t at(const Bytes& f, std::size_t i, const char* what) {
  if (i >= f.size())
    throw ShortFrame(std::string("frame of ") + std::to_string(f.size()) + " bytes has no " + what);
  return f[i];
}

Bytes slice(const Bytes& f, std::size_t from, std::size_t n) {
  if (from >= f.size()) return {};
  std::size_t end = from + n < f.size() ? from + n : f.size();
  return Bytes(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(end));
}

// Bytes from .. from + n, all of them there.
Bytes whole(const Bytes& f, std::size_t from, std::size_t n, const char* what) {
  if (f.size() < from + n)
    throw ShortFrame(std::string("frame of ") + std::to_string(f.size()) + " bytes is cut in its " +
                     std::to_string(n) + "-byte " + what);
  return slice(f, from, n);
}

}  // namespace

std::string hexCode(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", value);
  return buf;
}

std::string dottedHex(const Bytes& frame) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < frame.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", frame[i]);
    if (i) out += '.';
    out += buf;
  }
  return out;
}

Bytes request(std::uint8_t cmd, const Bytes& payload) {
  if (payload.size() > kMaxPayload)
    throw FieldRange("payload of " + std::to_string(payload.size()) + " bytes does not fit a frame");
  Bytes f{cmd, static_cast<std::uint8_t>(payload.size() + 2)};
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

Bytes isduPayload(std::uint16_t index, std::uint8_t subIdx, bool write, const Bytes& data) {
  if (data.size() > 255) throw FieldRange("ISDU data of " + std::to_string(data.size()) + " bytes");
  Bytes p{static_cast<std::uint8_t>(index & 0xFF),
          static_cast<std::uint8_t>(index >> 8),
          subIdx,
          static_cast<std::uint8_t>(write ? 0x00 : 0x01),
          0x00,
          static_cast<std::uint8_t>(data.size())};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

Bytes pdOutPayload(const Bytes& data) {
  if (data.size() > 255) throw FieldRange("process data of " + std::to_string(data.size()) + " bytes");
  Bytes p{0x00, static_cast<std::uint8_t>(data.size())};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

std::uint8_t commandOf(const Bytes& reply) {
  return at(reply, 0, "command byte");
}

std::uint8_t errorOf(const Bytes& reply) {
  return at(reply, 2, "error byte");
}

Bytes payloadOf(const Bytes& reply) {
  return slice(reply, 8, at(reply, 7, "payload length"));
}

Bytes wholePayloadOf(const Bytes& reply) {
  return whole(reply, 8, at(reply, 7, "payload length"), "payload");
}

IsduEcho isduEchoOf(const Bytes& reply) {
  std::uint8_t lo = at(reply, 3, "index");
  std::uint8_t hi = at(reply, 4, "index");
  return IsduEcho{static_cast<std::uint16_t>(lo | (hi << 8)), at(reply, 5, "sub-index")};
}

Bytes unaskedData(const Bytes& frame) {
  return slice(frame, 5, at(frame, 4, "data length"));
}

Bytes sampleOf(const Bytes& frame) {
  return whole(frame, 5, at(frame, 4, "data length"), "process data");
}

EventFields parseEvent(const Bytes& frame) {
  std::uint8_t kind = at(frame, 0, "kind");
  Bytes data = unaskedData(frame);
  EventFields ev{kind, {}, 0, 1, 1, 1};
  if (kind == kShortEvent) {
    ev.code = data;
    return ev;
  }
  if (data.size() < 6) throw ShortFrame("event data of " + std::to_string(data.size()) + " bytes, 6 needed");
  ev.instance = data[0];
  ev.typeBits = data[1] & 0x03;
  ev.modeBits = data[2] & 0x03;
  ev.code = Bytes{data[3], data[4]};
  ev.source = data[5];
  return ev;
}

}  // namespace vivod
