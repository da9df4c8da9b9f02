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
#include <string>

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
