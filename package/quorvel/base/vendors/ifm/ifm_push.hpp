// ifm_push.hpp — one push request of an ifm master (an HTTP POST with a JSON body) taken from the
// front of what a push connection has received. No socket, no Python.
//
//   [lines before the request line are skipped]
//   POST <target> [HTTP/1.x]\r\n
//   <header line>\r\n ...          names in any case; these are read, the others skipped:
//                                    Content-Type       application/json, parameters allowed
//                                                       (a charset, say); required
//                                    Transfer-Encoding  chunked
//                                    Content-Length     the body's size, when not chunked
//                                    Connection         close / keep-alive
//   \r\n                           end of headers
//   body                           chunked: <hex size>[;extension]\r\n<size octets>\r\n ... then
//                                  0\r\n, trailer lines, \r\n; else Content-Length octets (none
//                                  without it)
//
// The body is returned as octets: decoding (UTF-8, JSON) is the caller's, once the whole body is there.
// Sizes are capped, so a peer cannot make the listener hold more than `maxRequest` octets for one
// request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A request read on to its end but not parsed: another content type or none, a transfer coding other than
// chunked, or a chunk longer than its size line says (`length` octets where `expected` were due).
struct PushUnparsed : PushError {
  explicit PushUnparsed(const std::string& why, bool chunk = false, std::size_t got = 0, std::size_t due = 0)
      : PushError(why), chunkLength(chunk), length(got), expected(due) {}
  bool chunkLength;
  std::size_t length;
  std::size_t expected;
};

// Where the end marker of a push ("}}}}\r\n0\r\n\r\n", after the first octet) ends; 0: not there yet.
std::size_t pushEndMarker(const std::uint8_t* data, std::size_t size);

struct PushRequest {
  std::string body;        // the body's octets (the chunks' data joined)
  std::size_t used = 0;    // octets of the input that the request took; 0: more octets are needed
  bool keepAlive = true;   // false: the master closes after the answer (Connection: close, HTTP/1.0)
};

// The first push request of `data`. used == 0 while the request is incomplete; PushError when the
// input cannot become one (no request line, no JSON content type, an unknown transfer coding, a bad
// chunk size or length, a chunk not followed by "\r\n", a limit exceeded).
PushRequest parsePushRequest(const std::uint8_t* data, std::size_t size, const PushLimits& limits = {});

// What the body of an unfinished request holds so far: the data of its complete chunks (chunked), or
// the body octets that arrived; empty while the headers are not complete. Never throws: a request that
// stops coming is taken with what has arrived.
std::string pushBodySoFar(const std::uint8_t* data, std::size_t size, const PushLimits& limits = {});

// The answer to a push: "HTTP/1.1 <status> <reason>" with an empty body, and "Connection: close" when
// the connection ends after it.
std::string pushAnswer(int status, bool close);

// Text a peer sent, made safe for one log line: printable ASCII stays, a backslash is doubled, CR, LF
// and tab become \r, \n and \t, every other octet \xNN. No line break a peer sends reaches the log.
std::string printable(std::string_view text);

}  // namespace ifm
