// ifm_push.cpp — parsing one chunked push request of an ifm master (layout in ifm_push.hpp).
#include "vendors/ifm/ifm_push.hpp"

#include <string_view>

namespace ifm {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kContentType = "Content-Type: application/json";
constexpr std::string_view kChunked = "Transfer-Encoding: chunked";
constexpr std::size_t kMaxSizeLine = 16;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t chunkSize(std::string_view line, std::size_t maxChunk) {
  if (line.empty() || line.size() > kMaxSizeLine) throw PushError("invalid chunk size line");
  std::size_t n = 0;
  for (char c : line) {
    int d = hexDigit(c);
    if (d < 0) throw PushError("invalid chunk size line");
    n = n * 16 + static_cast<std::size_t>(d);
    if (n > maxChunk) throw PushError("chunk larger than " + std::to_string(maxChunk) + " octets");
  }
  return n;
}

PushError tooLarge(const PushLimits& limits) {
  return PushError("request larger than " + std::to_string(limits.maxRequest) + " octets");
}

// Where the header section ends (after its empty line), or npos while it is incomplete.
std::size_t parseHeaders(std::string_view in, const PushLimits& limits) {
  std::size_t pos = 0;
  bool request = false, json = false, chunked = false;
  while (true) {
    std::size_t end = in.find(kCrLf, pos);
    if (end == std::string_view::npos || end > limits.maxHeader) {
      if (in.size() > limits.maxHeader) throw PushError("request header too long");
      return std::string_view::npos;
    }
    std::string_view line = in.substr(pos, end - pos);
    pos = end + kCrLf.size();
    if (!request) {
      request = line.substr(0, 5) == "POST ";  // lines before the request line are dropped
      continue;
    }
    if (line.empty()) {
      if (!json || !chunked) throw PushError("request is not a chunked JSON push");
      return pos;
    }
    json = json || line == kContentType;
    chunked = chunked || line == kChunked;
  }
}

}  // namespace

PushRequest parsePushRequest(const std::uint8_t* data, std::size_t size, const PushLimits& limits) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  PushRequest out;
  std::size_t pos = parseHeaders(in, limits);
  if (pos == std::string_view::npos) return out;
  std::string body;
  while (true) {
    std::size_t end = in.find(kCrLf, pos);
    if (end == std::string_view::npos) {
      if (in.size() - pos > kMaxSizeLine) throw PushError("invalid chunk size line");
      break;
    }
    std::size_t n = chunkSize(in.substr(pos, end - pos), limits.maxChunk);
    std::size_t dataAt = end + kCrLf.size();
    // the cap holds for the request as received: headers, size lines and line ends count too
    if (dataAt + n + kCrLf.size() > limits.maxRequest) throw tooLarge(limits);
    if (n == 0) {
      if (in.size() < dataAt + kCrLf.size()) break;
      if (in.substr(dataAt, kCrLf.size()) != kCrLf) throw PushError("trailer after the last chunk");
      out.body = std::move(body);
      out.used = dataAt + kCrLf.size();
      return out;
    }
    if (in.size() < dataAt + n + kCrLf.size()) break;
    if (in.substr(dataAt + n, kCrLf.size()) != kCrLf) throw PushError("chunk longer than its size line says");
    body.append(in.substr(dataAt, n));
    pos = dataAt + n + kCrLf.size();
  }
  if (in.size() > limits.maxRequest) throw tooLarge(limits);
  return out;
}

}  // namespace ifm
