// The report of a broken internal rule, made in a death test since it is
// severe and ends the process.
#include "diag/broken_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportBrokenRule, NamesTheCallersFileWithoutItsFolderAndTheLine) {
  std::string expected =
      "\\(8\\): internal consistency check failure, file "
      "broken_rule_test\\.cc, line ";
  // The report names the line of the call, two lines down; the stack report
  // begins at the caller, not in the report's own file.
  expected += std::to_string(__LINE__ + 2) +
              "\r+\n[^\n]*Source *\r+\n[^\n]*broken_rule_test\\.cc\r+\n";
  EXPECT_EXIT(ReportBrokenRule(), testing::ExitedWithCode(8), expected);
}

}  // namespace
