// ifm_push.hpp — one push request of an ifm master (an HTTP POST with a chunked JSON body) taken from
// the front of what a push connection has received. No socket, no Python.
//
//   [lines before the request line are skipped]
//   POST <anything>\r\n
//   <header line>\r\n ...          must hold, as whole lines, "Content-Type: application/json"
//                                  and "Transfer-Encoding: chunked"; others are skipped
//   \r\n                           end of headers
//   <hex size>\r\n<size octets>\r\n   one chunk, repeated
//   0\r\n\r\n                      last chunk: the request ends here
//
// The body is the chunks' data joined, returned as octets: decoding (UTF-8, JSON) is the caller's,
// once the whole body is there. Sizes are capped, so a peer cannot make the listener hold more than
// `maxRequest` octets for one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ifm {

struct PushLimits {
  std::size_t maxHeader = 8 * 1024;     // request line and header lines together
  std::size_t maxChunk = 64 * 1024;     // one chunk's data
  std::size_t maxRequest = 256 * 1024;  // the whole request as received
};

// A request that can never become a valid push; what() is the reason for the log line.
struct PushError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PushRequest {
  std::string body;       // the chunks' data joined
  std::size_t used = 0;   // octets of the input that the request took; 0: more octets are needed
};

// The first push request of `data`. used == 0 while the request is incomplete; PushError when the
// input cannot become one (no request line, a required header missing, a bad chunk size, a chunk not
// followed by "\r\n", a limit exceeded).
PushRequest parsePushRequest(const std::uint8_t* data, std::size_t size, const PushLimits& limits = {});

}  // namespace ifm
