// The REST error-message table, path-segment escaping and help marks: one table of descriptions with
// the entries they must give, one of segments with their escaped form, one of help requests.
#include <gtest/gtest.h>

#include "vendors/rest/rest_text.hpp"

namespace rest {
// Found by argument-dependent look-up from the comparisons of the vectors.
bool operator==(const ErrorText& a, const ErrorText& b) {
  return a.code == b.code && a.text == b.text && a.remark == b.remark;
}
}  // namespace rest

namespace {

using rest::ErrorText;

struct ScanCase {
  const char* name;
  const char* description;
  std::vector<ErrorText> expected;
};

const ScanCase kScanCases[] = {
    {"entry with remark", "## Error messages\n* [101] HTTP Status 500: Internal\n- Remark: why\n\n",
     {{"101", "Internal", "why"}}},
    // The folded YAML of the published document has no empty line between entries.
    {"entries back to back", "## Error messages\n* [101] S: one\n* [102] S: two\n",
     {{"101", "one", ""}, {"102", "two", ""}}},
    {"entry still open at the end", "## Error messages\n* [702] S: one\n\n* [703] S: last", {{"702", "one", ""}}},
    {"continuation lines", "## Error messages\n* [1] S: t\nfirst\nsecond\n\n", {{"1", "t", " first second"}}},
    {"remark replaces continuation", "## Error messages\n* [1] S: t\nx\n- Remark: r\ny\n\n",
     {{"1", "t", "r y"}}},
    {"indented lines", "## Error messages\n   * [5] S: t\n     - Remark: r\n", {{"5", "t", "r"}}},
    {"heading closes entry", "## Error messages\n* [1] S: t\n### Next\n* [2] S: u\n",
     {{"1", "t", ""}, {"2", "u", ""}}},
    {"an item that is no entry is remark", "## Error messages\n* [1] S: t\n* Errors [101] hint\nmore\n",
     {{"1", "t", " * Errors [101] hint more"}}},
    {"version ends scan", "## Error messages\n* [1] S: t\n\nversion: 2\n* [2] S: u\n", {{"1", "t", ""}}},
    {"version inside an entry is remark", "## Error messages\n* [1] S: t\nversion: 2\n* [2] S: u\n",
     {{"1", "t", " version: 2"}, {"2", "u", ""}}},
    {"no section", "# Description\n* [1] S: t\n", {}},
    {"later duplicate kept in order", "## Error messages\n* [1] S: a\n* [1] S: b\n",
     {{"1", "a", ""}, {"1", "b", ""}}},
    {"colon in text", "## Error messages\n* [9] HTTP Status 400: a: b\n", {{"9", "a: b", ""}}},
    {"empty description", "", {}},
};

TEST(RestErrorSection, Table) {
  for (const ScanCase& c : kScanCases) {
    EXPECT_EQ(rest::scanErrorSection(c.description), c.expected) << c.name;
  }
}

TEST(RestErrorSection, CarriageReturns) {
  std::vector<ErrorText> expected = {{"1", "t", "r"}};
  EXPECT_EQ(rest::scanErrorSection("## Error messages\r\n* [1] S: t\r\n- Remark: r\r\n"), expected);
}

struct EscapeCase {
  const char* in;
  const char* out;
};

const EscapeCase kEscapeCases[] = {
    {"master1port2", "master1port2"}, {"a-b_c.d~e", "a-b_c.d~e"}, {"../x", "..%2Fx"},
    {"a b?c#d", "a%20b%3Fc%23d"},     {"%41", "%2541"},           {"\xC3\xA4", "%C3%A4"},
    {"", ""},
    // Placeholders of the API's path patterns stay as they are; a dot segment cannot climb the path.
    {"{portNumber}", "{portNumber}"}, {"..", "%2E%2E"}, {".", "%2E"}, {"...", "..."},
};

TEST(RestEscapeSegment, Table) {
  for (const EscapeCase& c : kEscapeCases) EXPECT_EQ(rest::escapeSegment(c.in), c.out) << c.in;
}

struct HelpCase {
  const char* request;
  const char* address;
  int mode;
  bool descr;
  bool vals;
};

const HelpCase kHelpCases[] = {
    {"", "", 1, false, false},
    {"?", "", 1, false, false},
    {"??", "", 2, false, false},
    {"????", "", 4, false, false},
    {"#", "", 1, true, false},
    {"gateway??#", "gateway", 2, true, false},
    {"=", "", 3, false, true},
    {"=??", "", 3, false, true},  // "=" wins over the question marks
    {"x=?#", "x", 3, true, true},
    {"a?=", "a?", 3, false, true},  // a "?" before the "=" belongs to the address
    {"a#?", "a#", 1, false, false},
    {"a==", "a=", 3, false, true},
    {"##", "#", 1, true, false},
    {"status", "status", 1, false, false},
};

TEST(RestHelpRequest, Table) {
  for (const HelpCase& c : kHelpCases) {
    rest::HelpRequest r = rest::parseHelpRequest(c.request);
    EXPECT_EQ(r.address, c.address) << c.request;
    EXPECT_EQ(r.mode, c.mode) << c.request;
    EXPECT_EQ(r.descr, c.descr) << c.request;
    EXPECT_EQ(r.vals, c.vals) << c.request;
  }
}

}  // namespace
