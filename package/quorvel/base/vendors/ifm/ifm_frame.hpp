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
// A reply body this system accepts at most: the master announces the length, so a garbled or hostile
// header must not make the link wait for (or reserve) more.
constexpr std::size_t kMaxBody = 16u * 1024u * 1024u;

// A header that cannot be taken as it is; what() is the driver's message.
struct FrameError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A length field that is no hexadecimal number (a conversion error, not a refused frame).
struct LengthError : FrameError {
  using FrameError::FrameError;
};

// The frame of a body; FrameError when the length field has no room for it.
Bytes encodeFrame(const std::string& body);

// The body length a complete 12-byte header announces. FrameError for a header that does not begin
// 01 01 ("Invalid header received: " and the bytes as dotted lower-case hex), a length field that is
// not hexadecimal, or a length above `maxBody`.
std::size_t bodyLength(const std::uint8_t* header, std::size_t size, std::size_t maxBody = kMaxBody);

// One frame from the front of a buffer: the body and the bytes used, or used 0 when more bytes are
// needed; FrameError as for bodyLength.
struct Decoded {
  std::string body;
  std::size_t used = 0;
};
Decoded decodeFrame(const std::uint8_t* data, std::size_t size, std::size_t maxBody = kMaxBody);

// "02.01.31": lower-case hex pairs joined by ".".
std::string dottedHex(const std::uint8_t* data, std::size_t size);

}  // namespace ifm
