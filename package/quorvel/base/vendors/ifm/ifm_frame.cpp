// ifm_frame.cpp — the ifm USB serial frame: building it, reading its header, splitting one frame off
// a buffer. Tests: tests/cpp/ifm_frame_test.cpp.
#include "vendors/ifm/ifm_frame.hpp"

namespace ifm {

namespace {

// Takes either case and gives -1 for anything else, a sign, a space or an 'x' included, so
// bodyLength refuses fields that a lenient number parser would accept.
int hexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string dottedHex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out.push_back('.');
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0F]);
  }
  return out;
}

Bytes encodeFrame(const std::string& body) {
  // Below this limit the XOR only sets a bit that the size leaves clear, so the field begins with
  // 1 and fits its ten digits.
  if (body.size() >= kLengthXor) throw FrameError("ifm: request too long for a USB frame");
  static const char digits[] = "0123456789ABCDEF";
  std::uint64_t field = static_cast<std::uint64_t>(body.size()) ^ kLengthXor;
  Bytes out{0x01, 0x01};
  out.resize(kHeaderSize);
  // Runs from index 11 down to 2, lowest digit first: a body of 5 bytes gives 0x1000000005,
  // written "1000000005".
  for (std::size_t i = kHeaderSize; i-- > 2;) {
    out[i] = static_cast<std::uint8_t>(digits[field & 0x0F]);
    field >>= 4;
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::uint64_t bodyLength(const std::uint8_t* header, std::size_t size) {
  if (size < 2 || header[0] != 0x01 || header[1] != 0x01)
    throw FrameError("Invalid header received: " + dottedHex(header, size < kHeaderSize ? size : kHeaderSize));
  const std::size_t end = size < kHeaderSize ? size : kHeaderSize;
  const std::string text(reinterpret_cast<const char*>(header + 2), end - 2);
  if (text.empty()) throw LengthError(text);
  std::uint64_t field = 0;
  for (char c : text) {
    int d = hexDigit(static_cast<std::uint8_t>(c));
    if (d < 0) throw LengthError(text);
    field = (field << 4) | static_cast<std::uint64_t>(d);
  }
  // The same XOR undoes itself: "1000000005" gives 5, while a field cut to "10" gives
  // 0x1000000010.
  return field ^ kLengthXor;
}

Decoded decodeFrame(const std::uint8_t* data, std::size_t size) {
  Decoded out;
  // a wrong start byte is known before the whole header is there
  if ((size >= 1 && data[0] != 0x01) || (size >= 2 && data[1] != 0x01))
    throw FrameError("Invalid header received: " + dottedHex(data, size < kHeaderSize ? size : kHeaderSize));
  if (size < kHeaderSize) return out;
  std::uint64_t n = bodyLength(data, kHeaderSize);
  // Compared in 64 bits before the cast to size_t below, so a huge announced length only asks for
  // more bytes and is never truncated.
  if (static_cast<std::uint64_t>(size - kHeaderSize) < n) return out;
  out.body.assign(reinterpret_cast<const char*>(data + kHeaderSize), static_cast<std::size_t>(n));
  // Header and body together, 17 for a body of 5 bytes; whatever follows in the buffer is left to
  // the caller.
  out.used = kHeaderSize + static_cast<std::size_t>(n);
  return out;
}

}  // namespace ifm
