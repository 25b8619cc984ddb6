// ifm_push.cpp — parsing one push request of an ifm master (layout in ifm_push.hpp).
#include "vendors/ifm/ifm_push.hpp"

#include <cctype>
#include <cstdio>

namespace ifm {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kMaxSizeLine = 256;  // a size line with an extension
constexpr std::size_t kMaxLengthDigits = 12;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value up to the first ';' (parameters of a media type, extensions of a chunk size), trimmed.
std::string_view beforeParameters(std::string_view value) {
  std::size_t semi = value.find(';');
  return trim(semi == std::string_view::npos ? value : value.substr(0, semi));
}

// The last item of a comma-separated list, trimmed.
std::string_view lastItem(std::string_view value) {
  std::size_t comma = value.rfind(',');
  return trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
}

std::size_t chunkSize(std::string_view line, std::size_t maxChunk) {
  std::string_view digits = beforeParameters(line);
  if (digits.empty()) throw PushError("invalid chunk size line");
  std::size_t n = 0;
  for (char c : digits) {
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

struct Head {
  std::size_t end = std::string_view::npos;  // after the empty line; npos while incomplete
  bool chunked = false;
  bool hasLength = false;
  std::size_t length = 0;
  bool keepAlive = true;
  bool json = false;  // a Content-Type line named application/json
};

std::size_t contentLength(std::string_view value, const PushLimits& limits) {
  value = trim(value);
  if (value.empty() || value.size() > kMaxLengthDigits) throw PushError("invalid content length");
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') throw PushError("invalid content length");
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > limits.maxRequest) throw tooLarge(limits);
  return n;
}

void header(std::string_view line, Head& head, const PushLimits& limits) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a header line: skipped
  std::string_view name = trim(line.substr(0, colon));
  std::string_view value = trim(line.substr(colon + 1));
  if (sameText(name, "Content-Type")) {
    if (!sameText(beforeParameters(value), "application/json")) throw PushUnparsed("request is not a JSON push");
    head.json = true;
  } else if (sameText(name, "Transfer-Encoding")) {
    if (!sameText(lastItem(value), "chunked")) throw PushUnparsed("unsupported transfer coding");
    head.chunked = true;
  } else if (sameText(name, "Content-Length")) {
    std::size_t n = contentLength(value, limits);
    if (head.hasLength && n != head.length) throw PushError("invalid content length");
    head.hasLength = true;
    head.length = n;
  } else if (sameText(name, "Connection")) {
    if (sameText(value, "close")) head.keepAlive = false;
    if (sameText(value, "keep-alive")) head.keepAlive = true;
  }
}

Head parseHeaders(std::string_view in, const PushLimits& limits) {
  Head head;
  std::size_t pos = 0;
  bool request = false;
  while (true) {
    std::size_t end = in.find(kCrLf, pos);
    // The cap counts every octet up to the line end, so a header is taken only where each of its
    // prefixes would have waited for more.
    if (end == std::string_view::npos || end + kCrLf.size() > limits.maxHeader) {
      if (in.size() > limits.maxHeader) throw PushError("request header too long");
      return head;
    }
    std::string_view line = in.substr(pos, end - pos);
    pos = end + kCrLf.size();
    if (!request) {
      request = line.substr(0, 5) == "POST ";  // lines before the request line are dropped
      if (request) {
        std::string_view version = line.size() >= 8 ? line.substr(line.size() - 8) : std::string_view();
        head.keepAlive = version != "HTTP/1.0";
      }
      continue;
    }
    if (line.empty()) {
      if (!head.json) throw PushUnparsed("request is not a JSON push");
      head.end = pos;
      return head;
    }
    header(line, head, limits);
  }
}

// The chunked body from `pos`; out.used stays 0 while it is incomplete.
void chunkedBody(std::string_view in, std::size_t pos, const PushLimits& limits, PushRequest& out) {
  std::string body;
  while (true) {
    std::size_t end = in.find(kCrLf, pos);
    if (end == std::string_view::npos) {
      if (in.size() - pos > kMaxSizeLine) throw PushError("invalid chunk size line");
      break;
    }
    if (end - pos > kMaxSizeLine) throw PushError("invalid chunk size line");
    std::size_t n = chunkSize(in.substr(pos, end - pos), limits.maxChunk);
    std::size_t dataAt = end + kCrLf.size();
    // the cap holds for the request as received: headers, size lines and line ends count too
    if (dataAt + n + kCrLf.size() > limits.maxRequest) throw tooLarge(limits);
    if (n == 0) {
      // trailer lines, then the empty line that ends the request
      std::size_t at = dataAt;
      while (true) {
        std::size_t lineEnd = in.find(kCrLf, at);
        if (lineEnd == std::string_view::npos) {
          if (in.size() > limits.maxRequest) throw tooLarge(limits);
          return;
        }
        if (lineEnd + kCrLf.size() > limits.maxRequest) throw tooLarge(limits);
        if (lineEnd == at) {
          out.body = std::move(body);
          out.used = lineEnd + kCrLf.size();
          return;
        }
        at = lineEnd + kCrLf.size();
      }
    }
    if (in.size() < dataAt + n + kCrLf.size()) break;
    if (in.substr(dataAt + n, kCrLf.size()) != kCrLf) {
      std::size_t lineEnd = in.find(kCrLf, dataAt + n);
      std::size_t got = (lineEnd == std::string_view::npos ? in.size() : lineEnd) - dataAt;
      throw PushUnparsed("chunk longer than its size line says", true, got, n);
    }
    body.append(in.substr(dataAt, n));
    pos = dataAt + n + kCrLf.size();
  }
  if (in.size() > limits.maxRequest) throw tooLarge(limits);
}

}  // namespace

PushRequest parsePushRequest(const std::uint8_t* data, std::size_t size, const PushLimits& limits) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  PushRequest out;
  Head head = parseHeaders(in, limits);
  if (head.end == std::string_view::npos) return out;
  out.keepAlive = head.keepAlive;
  if (head.chunked) {
    chunkedBody(in, head.end, limits, out);
    return out;
  }
  std::size_t length = head.hasLength ? head.length : 0;
  if (head.end + length > limits.maxRequest) throw tooLarge(limits);
  if (in.size() < head.end + length) return out;
  out.body = std::string(in.substr(head.end, length));
  out.used = head.end + length;
  return out;
}

std::string pushBodySoFar(const std::uint8_t* data, std::size_t size, const PushLimits& limits) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Head head;
  try {
    head = parseHeaders(in, limits);
  } catch (const PushError&) {
    return {};
  }
  if (head.end == std::string_view::npos) return {};
  if (!head.chunked) return std::string(in.substr(head.end, head.hasLength ? head.length : std::string_view::npos));
  std::string body;
  std::size_t pos = head.end;
  while (true) {
    std::size_t end = in.find(kCrLf, pos);
    if (end == std::string_view::npos) return body;
    std::size_t n = 0;
    try {
      n = chunkSize(in.substr(pos, end - pos), limits.maxChunk);
    } catch (const PushError&) {
      return body;
    }
    std::size_t dataAt = end + kCrLf.size();
    if (n == 0 || in.size() < dataAt + n) return body;
    body.append(in.substr(dataAt, n));
    pos = dataAt + n + kCrLf.size();
    if (pos > in.size()) return body;
  }
}

std::size_t pushEndMarker(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view marker = "}}}}\r\n0\r\n\r\n";
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t at = in.find(marker, 1);
  return at == std::string_view::npos ? 0 : at + marker.size();
}

std::string pushAnswer(int status, bool close) {
  const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : status == 503 ? "Service Unavailable"
                                                                                          : "Error";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 0\r\n";
  if (close) out += "Connection: close\r\n";
  return out + "\r\n";
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace ifm
