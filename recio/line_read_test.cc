// recio/line_read_test.cc
// Whole-line reads into fixed-width fields from real files.
#include "recio/line_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_table.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/program_run.h"

namespace {

// Each fixture test writes its bytes to a real file, connects it to unit 44 and calls ReadLine
// until the data, the mark or a forced error ends the reading. Reads continue from where the last
// one stopped, so the order of the calls in a test matters.
constexpr int32_t Unit = 44;

class LineFile : public ProgramFolder {
 protected:
  // Runs before the base class's destructor, and frees unit 44 for the next test's connection.
  ~LineFile() override { DisconnectUnit(Unit); }
  // A failed ASSERT_EQ here returns from Open only; the calling test carries on.
  void Open(const std::string& bytes) {
    WriteFile("drawing", bytes);
    std::string path = (dir_ / "drawing").string();
    ASSERT_EQ(ConnectUnit(Unit, path.data(), path.size()), 0);
  }
};

TEST_F(LineFile, FillsTheFieldPaddedOrCutAndStartsEachCallOnANewRecord) {
  const std::string hundred(100, 'h');
  const std::string long_line = std::string(100, 'L') + std::string(50, 'r');
  // The explicit length 7 keeps the zero byte, where a plain literal would stop.
  Open("3DFACE\r\n\n" + hundred + "\n" + long_line + "\r\n3DFACE\t\r\n" +
       "two CRs\r\r\n" + std::string(" \x01\xff\0z \n", 7) + "last");
  const std::string expected[] = {
      "3DFACE" + std::string(94, ' '),
      std::string(100, ' '),  // an empty line
      hundred,
      std::string(100, 'L'),  // the other 50 bytes are dropped
      "3DFACE\t" + std::string(93, ' '),
      "two CRs\r" + std::string(92, ' '),  // one CR removed, one kept
      std::string(" \x01\xff\0z ", 6) + std::string(94, ' '),
      "last" + std::string(96, ' '),  // no terminator at the end
  };
  char field[100];
  for (const std::string& line : expected) {
    SCOPED_TRACE(testing::PrintToString(line.substr(0, 10)));
    ASSERT_EQ(ReadLine(Unit, field, sizeof field), 0);
    // ReadLine adds no terminating zero, so the comparison passes the size.
    EXPECT_EQ(std::string(field, sizeof field), line);
  }
  // The end: -1, again and again, and the field keeps the last line.
  EXPECT_EQ(ReadLine(Unit, field, sizeof field), -1);
  EXPECT_EQ(ReadLine(Unit, field, sizeof field), -1);
  EXPECT_EQ(std::string(field, sizeof field), expected[7]);
}

TEST_F(LineFile, TakesFieldsOfAnyLength) {
  Open("abcdef\nxy\n");
  char wide[9000];
  ASSERT_EQ(ReadLine(Unit, wide, sizeof wide), 0);
  EXPECT_EQ(std::string(wide, sizeof wide),
            "abcdef" + std::string(sizeof wide - 6, ' '));
  char narrow[1];
  // With length 1, n is 1: 'x' is copied, 'y' dropped, and no padding is written.
  ASSERT_EQ(ReadLine(Unit, narrow, sizeof narrow), 0);
  EXPECT_EQ(narrow[0], 'x');
  // The dropped 'y' is not a record of its own: the next read meets the end, even with a
  // zero-length field.
  EXPECT_EQ(ReadLine(Unit, narrow, 0), -1);
}

TEST_F(LineFile, TheMarkLineEndsTheReading) {
  Open("first\n\x1A\nnever read\n");
  char field[10];
  ASSERT_EQ(ReadLine(Unit, field, sizeof field), 0);
  EXPECT_EQ(ReadLine(Unit, field, sizeof field), -1);
  EXPECT_EQ(std::string(field, sizeof field), "first     ");
}

TEST_F(LineFile, AFailedReadEndsTheRunWith39ForTheUnit) {
  Open("line\n");
  // Set up after Open, so the failure is armed only once the unit is connected.
  FakePlatform fake;
  fake.FailNextRead(EIO);
  char field[100];
  // EXPECT_EXIT runs the call in a child process, so the exit leaves the test program running.
  EXPECT_EXIT(ReadLine(Unit, field, sizeof field), testing::ExitedWithCode(39),
              "^tessel: Input/output error\r\r\ntessel: severe \\(39\\): "
              "error during read, unit 44, file /.*/drawing\r");
}

TEST(ReadLine, AnUnconnectedUnitIsABrokenRule) {
  char field[10];
  // Unit 45 has no connection, so ReadLine stops before it takes a record.
  EXPECT_EXIT(ReadLine(45, field, sizeof field), testing::ExitedWithCode(8),
              "internal consistency check failure, file .*line_read.cc");
}

}  // namespace
