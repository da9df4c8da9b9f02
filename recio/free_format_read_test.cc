// recio/free_format_read_test.cc
// The three read statements on a real file: where each one leaves the unit,
// what reaches the target, and the report and exit status of a failure.
#include "recio/free_format_read.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "numbers/number_text.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_table.h"

namespace {

constexpr int32_t Unit = 31;

class FreeFormatStatements : public testing::Test {
 protected:
  FreeFormatStatements() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessel_free_XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    path_ = (dir_ / "values.txt").string();
  }
  ~FreeFormatStatements() override {
    DisconnectUnit(Unit);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Writes the file and connects the unit to it.
  void Connect(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
    ASSERT_EQ(ConnectUnit(Unit, path_.data(), path_.size()), 0);
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(FreeFormatStatements, EachStatementStartsOnTheRecordAfterItsValue) {
  Connect(
      "12.5\n"
      "\n"
      "7\n"
      "10 20\n"
      "10,20\n"
      "1.5\r\r\r\n"
      "3DFACE\n"
      ",\n"
      "2*4.5 8\n"
      "5*\n"
      "  'last one' x\n"
      "-3\n");
  float value = 0;
  ReadFreeReal(Unit, &value);
  EXPECT_EQ(value, 12.5f);
  ReadFreeReal(Unit, &value);  // passes over the empty line
  EXPECT_EQ(value, 7.0f);
  ReadFreeReal(Unit, &value);
  EXPECT_EQ(value, 10.0f);
  value = 0;
  ReadFreeReal(Unit, &value);  // "20" after the blank was discarded
  EXPECT_EQ(value, 10.0f);
  ReadFreeReal(Unit, &value);  // every carriage return at the end goes
  EXPECT_EQ(value, 1.5f);
  SkipRecord(Unit);
  ReadFreeReal(Unit, &value);  // null value: unchanged
  EXPECT_EQ(value, 1.5f);
  ReadFreeReal(Unit, &value);
  EXPECT_EQ(value, 4.5f);
  ReadFreeReal(Unit, &value);  // a count of null values: unchanged
  EXPECT_EQ(value, 4.5f);
  char field[12];
  ReadFreeText(Unit, field, sizeof field);
  EXPECT_EQ(std::string(field, sizeof field), "last one    ");
  ReadFreeReal(Unit, &value);
  EXPECT_EQ(std::bit_cast<uint32_t>(value), 0xc0400000u);
}

TEST_F(FreeFormatStatements, SkipRecordConsumesExactlyOneLineWhateverItHolds) {
  Connect("\n" + std::string(3000, 'x') + "\n3DFACE\n   \n5\n");
  for (int k = 0; k < 4; ++k) SkipRecord(Unit);
  float value = 0;
  ReadFreeReal(Unit, &value);
  EXPECT_EQ(value, 5.0f);
}

TEST_F(FreeFormatStatements, ANumberLineGivesItsOwnNumberWhateverFollowsIt) {
  // A value line's number is taken in the statement itself; whatever follows
  // it on the line, and the lines after it in the buffer, must never join it:
  // the value is what converting the number's text alone gives.
  const char* const followers[] = {"", " ", ",", "/", " x", ",7", "\t1"};
  std::mt19937_64 random(20261214);
  std::string bytes;
  std::vector<float> expected;
  for (int round = 0; round < 20'000; ++round) {
    uint64_t r = random();
    std::string number;
    if (r % 3 != 0) number += r % 3 == 1 ? '-' : '+';
    int digit_count = 1 + static_cast<int>((r >> 2) % 12);
    int point =
        static_cast<int>((r >> 8) % static_cast<uint64_t>(digit_count + 2)) - 1;
    for (int k = 0; k < digit_count; ++k) {
      if (k == point) number += '.';
      number += static_cast<char>('0' + random() % 10);
    }
    if (point == digit_count) number += '.';
    float value = 0;
    ASSERT_EQ(ConvertNumberText(number.data(), number.size(), &value), 0)
        << number;
    expected.push_back(value);
    bytes += number + followers[(r >> 20) % std::size(followers)] + "\n";
  }
  Connect(bytes);
  int mismatches = 0;
  for (float want : expected) {
    float got = 0;
    ReadFreeReal(Unit, &got);
    if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(want) &&
        ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << got << " read, " << want << " expected";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(FreeFormatStatements, ANullNameLeavesTheFieldAsItWas) {
  Connect("\n  \n, 'name'\n'a''b'\n");
  char field[100] = {};
  ReadFreeText(Unit, field, sizeof field);
  EXPECT_EQ(std::string(field, sizeof field), std::string(100, '\0'));
  ReadFreeText(Unit, field, sizeof field);
  EXPECT_EQ(std::string(field, 4), "a'b ");
}

TEST_F(FreeFormatStatements, AFailureEndsTheRunWithItsReportForTheUnit) {
  struct Case {
    const char* bytes;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 24, "end-of-file during read"},
      {"\n \n", 24, "end-of-file during read"},
      {"AcDbFace\n", 59, "list-directed I/O syntax error"},
      {"'unclosed\n", 59, "list-directed I/O syntax error"},
      {"INFX\n", 64, "input conversion error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Connect(c.bytes);
    float value = 0;
    EXPECT_EXIT(ReadFreeReal(Unit, &value), testing::ExitedWithCode(c.status),
                std::string("severe \\(") + std::to_string(c.status) +
                    "\\): " + c.message + ", unit 31, file " + path_);
    DisconnectUnit(Unit);
  }
  Connect("");
  EXPECT_EXIT(SkipRecord(Unit), testing::ExitedWithCode(24),
              "end-of-file during read, unit 31");
}

}  // namespace
