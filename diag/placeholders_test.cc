// Placeholder filling, with the user data the report texts carry.
#include "diag/placeholders.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(FormatReportText, FillsEachPlaceholderKindFromTheArgumentsInOrder) {
  struct Case {
    const char* text;
    std::vector<ReportArgument> arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"unit %d, file %s",
       {10, "/w/in put.txt"},
       "unit 10, file /w/in put.txt"},
      {"(%i)", {-24}, "(-24)"},
      {"0x%lx (%ld)", {0xC0000005L, 0xC0000005L}, "0xc0000005 (3221225477)"},
      {"%ld", {LONG_MIN}, "-9223372036854775808"},  // no overflow on negation
      {"%lx", {-1L}, "ffffffffffffffff"},           // hex of the bit pattern
      // A file name is data: its own % signs are never read as placeholders.
      {"file %s", {"50%d %s.dxf"}, "file 50%d %s.dxf"},
      // A placeholder without an argument, and unknown ones, stay as written.
      {"%d and %d", {1}, "1 and %d"},
      {"100% %x %l", {5}, "100% %x %l"},
      {"no placeholders", {}, "no placeholders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[128];
    size_t n = FormatReportText(c.text, c.arguments, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.expected);
  }
}

TEST(FormatReportText, CutsAtTheRoomButCountsTheWholeText) {
  char out[8] = {};
  const std::vector<ReportArgument> arguments = {12345, "abcdef"};
  size_t n = FormatReportText("%d-%s", arguments, out, 4);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(std::string(out, 4), "1234");
  EXPECT_EQ(out[4], '\0');
}

}  // namespace
