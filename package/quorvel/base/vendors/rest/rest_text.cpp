// rest_text.cpp — error-message table of the OpenAPI description, path-segment escaping and the marks
// of a help request.
// Tests: tests/cpp/rest_text_test.cpp.
#include "vendors/rest/rest_text.hpp"

#include <regex>

namespace rest {

namespace {

std::string stripped(const std::string& line) {
  const char* blanks = " \t\r\f\v";
  std::size_t begin = line.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  std::size_t end = line.find_last_not_of(blanks);
  return line.substr(begin, end - begin + 1);
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool entryOf(const std::string& line, ErrorText* entry) {
  static const std::regex pattern(R"(\* \[([0-9]+)\][^:]*: (.*))");
  std::smatch m;
  if (!std::regex_match(line, m, pattern)) return false;
  *entry = ErrorText{m[1].str(), m[2].str(), ""};
  return true;
}

}  // namespace

std::vector<ErrorText> scanErrorSection(const std::string& description) {
  std::vector<ErrorText> out;
  ErrorText open;
  bool isOpen = false;
  bool inSection = false;
  auto close = [&] {
    if (isOpen) out.push_back(open);
    isOpen = false;
  };
  std::size_t pos = 0;
  while (pos <= description.size()) {
    std::size_t nl = description.find('\n', pos);
    if (nl == std::string::npos) nl = description.size();
    std::string line = stripped(description.substr(pos, nl - pos));
    pos = nl + 1;
    if (!inSection) {
      inSection = line == "## Error messages";
      continue;
    }
    // Inside an entry such a line is part of its remark.
    if (!isOpen && startsWith(line, "version:")) break;
    ErrorText entry;
    // The folded text of the published document puts entries and headings right below the entry
    // before them: each ends the entry above it.
    if (entryOf(line, &entry)) {
      close();
      open = entry;
      isOpen = true;
    } else if (line.empty() || startsWith(line, "#")) {
      close();
    } else if (isOpen && startsWith(line, "- Remark: ")) {
      open.remark = line.substr(10);
    } else if (isOpen) {
      open.remark += " " + line;
    }
  }
  // An entry still open at the end is not stored.
  return out;
}

std::string escapeSegment(const std::string& segment) {
  static const char* hex = "0123456789ABCDEF";
  // "." and ".." would name the folder itself or the one above it.
  const bool dotSegment = segment == "." || segment == "..";
  std::string out;
  for (unsigned char c : segment) {
    // Braces pass, so that the placeholders of the API's path patterns stay readable.
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || (c == '.' && !dotSegment) || c == '_' || c == '~' || c == '{' || c == '}';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

HelpRequest parseHelpRequest(const std::string& request) {
  HelpRequest r;
  std::size_t end = request.size();
  if (end > 0 && request[end - 1] == '#') {
    r.descr = true;
    --end;
  }
  int questions = 0;
  for (; end > 0 && request[end - 1] == '?'; --end) ++questions;
  if (end > 0 && request[end - 1] == '=') {
    r.vals = true;
    --end;
  }
  r.mode = r.vals ? 3 : (questions == 0 ? 1 : questions);
  r.address = request.substr(0, end);
  return r;
}

}  // namespace rest
