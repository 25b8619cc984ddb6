// rest_text.hpp — text work of the IO-Link JSON REST masters without Python: the error-message table
// of the integration's OpenAPI description and the escaping of path segments.
#pragma once
#include <string>
#include <vector>

namespace rest {

struct ErrorText {
  std::string code;    // the digits between the brackets
  std::string text;    // the rest of the entry line after ": "
  std::string remark;  // "" when the entry has none
};

// The entries of the "## Error messages" section of the description, in the order they stand. An
// entry ends at an empty line, at the next entry, at a heading, at a list item that is no entry, at a
// "version:" line or at the end of the text, so an entry never takes another one's lines. A
// "- Remark: " line sets the remark; other lines of an entry continue it after one blank.
std::vector<ErrorText> scanErrorSection(const std::string& description);

// One path segment with every byte outside the unreserved set (RFC 3986), other than the braces of a
// placeholder, written as %XX, and the dots of a "." or ".." segment too, so an alias or a port given
// as text cannot change the path it is put into.
std::string escapeSegment(const std::string& segment);

// A help request split into its address and the marks at its end, read from the end: "#" asks for
// descriptions, each "?" raises the level of detail (none counts as one), and "=" asks for values and
// ranges at the most detailed level (3). A mark anywhere else stays part of the address.
struct HelpRequest {
  std::string address;
  int mode = 1;
  bool descr = false;
  bool vals = false;
};

HelpRequest parseHelpRequest(const std::string& request);

}  // namespace rest
