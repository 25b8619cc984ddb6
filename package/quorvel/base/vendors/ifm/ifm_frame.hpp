// ifm_frame.hpp — the USB serial frame of ifm masters around one JSON request or reply text.
// No transport, no Python.
//
// Frame (requests and replies alike; no terminator, no checksum):
//   offset  0      1      2 ............ 11   12 ...
//         [0x01 ][0x01 ][ length field     ][body: N bytes]
//   length field: ten ASCII hexadecimal digits of (N XOR 0x1000000000), written upper case,
//   read in either case; for every N below 0x1000000000 it is "1" and N in nine digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ifm {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint64_t kLengthXor = 0x1000000000ULL;

// A header that cannot be taken as it is; what() is the driver's message.
struct FrameError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A length field that is empty or no hexadecimal number: a conversion error of the field's text, not a
// refused frame.
struct LengthError : FrameError {
  explicit LengthError(const std::string& text)
      : FrameError("invalid literal for int() with base 16: '" + text + "'"), field(text) {}
  std::string field;
};

// The frame of a body; FrameError when the length field has no room for it.
Bytes encodeFrame(const std::string& body);

// The body length a header of 2 to 12 bytes announces; the bytes after the first two are the length
// field, however many came. FrameError for a header that does not begin 01 01 ("Invalid header
// received: " and the bytes as dotted lower-case hex), LengthError for a field that is empty or not
// hexadecimal. A short header or a field not beginning with 1 announces 0x1000000000 bytes or more:
// nothing may be reserved for it up front.
std::uint64_t bodyLength(const std::uint8_t* header, std::size_t size);

// One frame from the front of a buffer: the body and the bytes used, or used 0 when more bytes are
// needed; FrameError as for bodyLength.
struct Decoded {
  std::string body;
  std::size_t used = 0;
};
Decoded decodeFrame(const std::uint8_t* data, std::size_t size);

// "02.01.31": lower-case hex pairs joined by ".".
std::string dottedHex(const std::uint8_t* data, std::size_t size);

}  // namespace ifm
