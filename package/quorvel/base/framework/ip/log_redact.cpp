// log_redact.cpp — credentials taken out of bodies before they are logged (see log_redact.hpp).
#include "framework/ip/log_redact.hpp"

#include <cctype>
#include <optional>
#include <vector>

namespace fw::ip::logsafe {

namespace {

// Lower case. The names the drivers send and read credentials under (the REST login's "password" and
// its "JSESSIONID", ifm's "auth" with "user" and "passwd"), and the usual names of the same kinds.
constexpr std::string_view kNames[] = {
    "password",      "passwd",       "pwd",          "pass",          "secret",       "client_secret",
    "clientsecret",  "token",        "access_token", "accesstoken",   "refresh_token", "refreshtoken",
    "id_token",      "auth",         "authorization", "session",      "sessionid",    "session_id",
    "jsessionid",    "cookie",       "set-cookie",   "apikey",        "api_key",      "api-key",
    "x-api-key",     "credential",   "credentials"};
constexpr std::string_view kHidden = "\"***\"";
constexpr int kMaxDepth = 64;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A member name as the key it stands for, its escapes read; none when an escape cannot be read.
// Credential names are ASCII: any other character only has to stay unequal to them.
std::optional<std::string> keyOf(std::string_view raw) {
  std::string key;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      key += raw[i];
      continue;
    }
    if (++i >= raw.size()) return std::nullopt;
    switch (raw[i]) {
      case '"':
      case '\\':
      case '/':
        key += raw[i];
        break;
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        key += '\x01';  // a control character: no credential name holds one
        break;
      case 'u': {
        if (i + 4 >= raw.size()) return std::nullopt;
        int code = 0;
        for (int k = 1; k <= 4; ++k) {
          int d = hexDigit(raw[i + k]);
          if (d < 0) return std::nullopt;
          code = code * 16 + d;
        }
        i += 4;
        key += code < 0x80 ? static_cast<char>(code) : '\x01';
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return key;
}

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// True when a word of `text` is a credential's name (a plain or cut-off body).
bool holdsSecretWord(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (!isWordChar(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && isWordChar(text[end])) ++end;
    if (isSecretName(text.substr(at, end - at))) return true;
    at = end;
  }
  return false;
}

// A JSON text walked once: values are copied to `out`, or replaced when they belong to a secret member.
// Any syntax error makes the whole walk fail (nullopt from run()).
class Walker {
 public:
  explicit Walker(std::string_view text) : s_(text) {}

  std::optional<std::string> run() {
    space();
    if (!value(0)) return std::nullopt;
    space();
    if (pos_ != s_.size()) return std::nullopt;
    return out_;
  }

 private:
  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void space() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      out_ += s_[pos_++];
  }

  // A string from its opening quote; `raw` gets its text between the quotes.
  bool string(std::string_view* raw) {
    size_t start = pos_;
    if (atEnd() || peek() != '"') return false;
    ++pos_;
    while (!atEnd() && peek() != '"') {
      if (static_cast<unsigned char>(peek()) < 0x20) return false;
      if (peek() == '\\') ++pos_;
      ++pos_;
    }
    if (atEnd()) return false;
    ++pos_;
    if (raw) *raw = s_.substr(start + 1, pos_ - start - 2);
    out_ += s_.substr(start, pos_ - start);
    return true;
  }

  bool literal() {
    size_t start = pos_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '-' || peek() == '+' ||
                        peek() == '.'))
      ++pos_;
    std::string_view word = s_.substr(start, pos_ - start);
    if (word.empty()) return false;
    bool number = word[0] == '-' || std::isdigit(static_cast<unsigned char>(word[0]));
    if (!number && word != "true" && word != "false" && word != "null") return false;
    out_ += word;
    return true;
  }

  bool value(int depth) {
    if (atEnd() || depth > kMaxDepth) return false;
    switch (peek()) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        return string(nullptr);
      default:
        return literal();
    }
  }

  // A value that is not shown: walked in a scratch copy for its syntax, then replaced.
  bool hiddenValue(int depth) {
    std::string kept;
    kept.swap(out_);
    bool ok = value(depth);
    out_.swap(kept);
    out_ += kHidden;
    return ok;
  }

  bool object(int depth) {
    out_ += s_[pos_++];
    space();
    if (!atEnd() && peek() == '}') {
      out_ += s_[pos_++];
      return true;
    }
    while (true) {
      std::string_view name;
      if (!string(&name)) return false;
      space();
      if (atEnd() || peek() != ':') return false;
      out_ += s_[pos_++];
      space();
      std::optional<std::string> key = keyOf(name);
      bool secret = !key || isSecretName(*key);
      if (!(secret ? hiddenValue(depth) : value(depth))) return false;
      space();
      if (atEnd()) return false;
      char c = s_[pos_++];
      out_ += c;
      if (c == '}') return true;
      if (c != ',') return false;
      space();
    }
  }

  bool array(int depth) {
    out_ += s_[pos_++];
    space();
    if (!atEnd() && peek() == ']') {
      out_ += s_[pos_++];
      return true;
    }
    while (true) {
      if (!value(depth)) return false;
      space();
      if (atEnd()) return false;
      char c = s_[pos_++];
      out_ += c;
      if (c == ']') return true;
      if (c != ',') return false;
      space();
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string out_;
};

// A name is a credential's when, lower case and without its separators, it holds one of these
// ("userPassword", "new_password", "authToken", "x_api_key"), or when one of its words is one of
// kNameWords ("adminPass", "basicAuth"); "passive", "authority" and "compass" hold neither.
constexpr std::string_view kNameParts[] = {"password", "passwd", "passphrase", "secret",     "token",
                                          "credential", "apikey", "privatekey", "accesskey", "authkey",
                                          "sessionid", "sessionkey", "cookie",    "authorization"};
constexpr std::string_view kNameWords[] = {"pwd", "pass", "auth"};

// A name's words, lower case: split at camel-case humps and at every other character than a letter
// or digit ("newPassword", "new_password", "new-password", "APIToken").
std::vector<std::string> wordsOf(std::string_view name) {
  auto is = [](int (*f)(int), char c) { return f(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!is(std::isalnum, c)) {
      if (!word.empty()) words.push_back(std::move(word)), word.clear();
      continue;
    }
    bool hump = is(std::isupper, c) && !word.empty() &&
                (is(std::islower, name[i - 1]) || (i + 1 < name.size() && is(std::islower, name[i + 1])));
    if (hump) words.push_back(std::move(word)), word.clear();
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

bool isSecretName(std::string_view name) {
  std::string low = lower(name);
  for (std::string_view known : kNames)
    if (low == known) return true;
  std::string joined;
  for (const std::string& word : wordsOf(name)) {
    joined += word;
    for (std::string_view known : kNameWords)
      if (word == known) return true;
  }
  for (std::string_view part : kNameParts)
    if (joined.find(part) != std::string::npos) return true;
  return false;
}

std::string redactSecrets(std::string_view body) {
  size_t first = body.find_first_not_of(" \t\r\n");
  bool container = first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
  // A lone JSON string or number is judged like plain text.
  if (container)
    if (auto shown = Walker(body).run()) return *shown;
  if (!holdsSecretWord(body)) return std::string(body);
  return "<" + std::to_string(body.size()) + " characters not shown>";
}

}  // namespace fw::ip::logsafe
