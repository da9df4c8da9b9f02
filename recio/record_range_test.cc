// recio/record_range_test.cc
// Whole records handed over as byte ranges, from real files.
#include "recio/record_range.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_failures.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/program_run.h"

namespace {

constexpr int32_t Unit = 46;

class RangeFile : public ProgramFolder {
 protected:
  // Runs before the base class's destructor, and even after a failed assertion, so the next test
  // can connect the same unit afresh.
  ~RangeFile() override { DisconnectUnit(Unit); }
  void Open(const std::string& bytes) {
    WriteFile("drawing", bytes);
    std::string path = (dir_ / "drawing").string();
    // A fatal assertion here returns from Open only; the calling test carries on.
    ASSERT_EQ(ConnectUnit(Unit, path.data(), path.size()), 0);
  }
  // The next record as a string, or the result when it is not 0.
  std::string Next() {
    const char* record = nullptr;
    size_t length = 0;
    int result = ReadRecordRange(Unit, &record, &length);
    if (result != 0) return "result " + std::to_string(result);
    // Copied at once, because the range points into the unit's buffer and the next read may move
    // or overwrite it.
    return std::string(record, length);
  }
};

TEST_F(RangeFile, HandsOverEachWholeRecordWithoutItsLineEnd) {
  // The buffer doubles until the record and its line feed fit: 8192, 16384, then 32768 bytes.
  const std::string long_line(20000, 'L');  // longer than the buffer
  // The explicit length of 7 keeps the zero byte, which would otherwise end the literal; only the
  // line feed is cut, leaving 6 bytes with the trailing space.
  Open("  0\r\nSECTION\n\n two CRs\r\r\n" + long_line + "\n" +
       std::string(" \x01\xff\0z \n", 7) + "last");
  const std::string expected[] = {
      "  0",      "SECTION",
      "",
      " two CRs",  // every carriage return at the end goes
      long_line,  std::string(" \x01\xff\0z ", 6),
      "last",  // no terminator at the end
  };
  for (const std::string& record : expected) {
    SCOPED_TRACE(testing::PrintToString(record.substr(0, 10)));
    EXPECT_EQ(Next(), record);
  }
  EXPECT_EQ(Next(), "result 24");
  // Meeting the end leaves no read-ahead, so another call reads nothing again and gives the same
  // result.
  EXPECT_EQ(Next(), "result 24");
}

TEST_F(RangeFile, TheMarkLineEndsTheRecords) {
  // The third line shows that 24 comes from the mark, not from running out of bytes.
  Open("first\n\x1A\nnever read\n");
  EXPECT_EQ(Next(), "first");
  EXPECT_EQ(Next(), "result 24");
}

TEST_F(RangeFile, AFailedReadGives39AndLeavesTheReportToTheCaller) {
  Open("line\n");
  FakePlatform fake;
  // No read-ahead is held yet, so the first record needs a system read and meets this error.
  fake.FailNextRead(EIO);
  EXPECT_EQ(Next(), "result 39");
  EXPECT_EXIT(ReportUnitFailure(39, Unit, "line 1: a group code expected"),
              testing::ExitedWithCode(39),
              "^tessel: Input/output error\r\r\ntessel: severe \\(39\\): "
              "error during read, unit 46, file /.*/drawing, line 1: a group "
              "code expected\r");
}

TEST(ReadRecordRange, AnUnconnectedUnitIsABrokenRule) {
  const char* record = nullptr;
  size_t length = 0;
  EXPECT_EXIT(ReadRecordRange(47, &record, &length), testing::ExitedWithCode(8),
              "internal consistency check failure, file .*record_range.cc");
}

}  // namespace
