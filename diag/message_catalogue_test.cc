// The catalogue decides how a report ends: severity and text per number.
#include "diag/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/error_report.h"

namespace {

TEST(MessageCatalogue, SeverityDecidesWhetherTheRunGoesOn) {
  struct Case {
    int number;
    Severity severity;
  };
  const Case cases[] = {
      {8, Severity::Severe},     {24, Severity::Severe},
      {41, Severity::Severe},    {107, Severity::Severe},
      {157, Severity::Severe},   {172, Severity::Severe},
      {96, Severity::Warning},   // a malformed terminator: the run goes on
      {120, Severity::Warning},  // a malformed output form: the run goes on
      {121, Severity::Severe},   // binary output to a pipe: nothing written
      {122, Severity::Severe},   // --help or --version not written
      {200, Severity::Error},    // console events report, then end themselves
      {65, Severity::Error},     {140, Severity::Error},
      {450, Severity::TextOnly}, {455, Severity::TextOnly},
      {500, Severity::TextOnly}, {502, Severity::TextOnly},
      {504, Severity::TextOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const MessageEntry* entry = FindMessage(c.number);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, c.number);
    EXPECT_EQ(entry->severity, c.severity);
  }
}

TEST(MessageCatalogue, NumbersOutsideTheTableAreNotFound) {
  for (int number : {-1, 0, 7, 25, 123, 201, 449, 456, 503, 779, 65535}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(FindMessage(number), nullptr);
  }
}

TEST(MessageCatalogue, PrefixTemplatesFollowTheSeverityOrder) {
  // The report picks its prefix as entry 450 plus the severity.
  const char* const expected[] = {
      "tessel: ",
      "tessel: info (24): ",
      "tessel: warning (24): ",
      "tessel: error (24): ",
      "tessel: severe (24): ",
  };
  const std::vector<ReportArgument> number = {24};
  for (int severity = 0; severity <= 4; ++severity) {
    SCOPED_TRACE(severity);
    const MessageEntry* entry = FindMessage(450 + severity);
    ASSERT_NE(entry, nullptr);
    char out[64];
    size_t n = FormatReportText(entry->text, number, out, sizeof out);
    EXPECT_EQ(std::string(out, n), expected[severity]);
  }
  EXPECT_STREQ(FindMessage(455)->text, "tessel");
}

}  // namespace
