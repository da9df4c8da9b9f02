// recio/fixed_format_write_test.cc
// Write statements on a real file: one record per statement with the fields
// unchanged, the hand-over after the last item only, and the failures 47,
// 66 and 38 with nothing of the statement left in the file.
#include "recio/fixed_format_write.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_connections.h"
#include "tests/helpers/fake_platform.h"

namespace {

constexpr int32_t TestUnit = 30;

// A unit connected to a new file in a temporary folder of its own.
class FormattedWriteToFile : public testing::Test {
 protected:
  FormattedWriteToFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessel-write-XXXXXX")
            .string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ / "out.txt";
    std::string name = path_.string();
    EXPECT_EQ(ConnectUnit(TestUnit, name.data(), name.size()), 0);
  }
  ~FormattedWriteToFile() override {
    DisconnectUnit(TestUnit);
    std::filesystem::remove_all(dir_);
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Changes the connection the way the environment or a read-only open
  // would have set it.
  template <typename Change>
  void Adjust(Change change) {
    UnitConnection* c = BeginStatement(TestUnit);
    ASSERT_NE(c, nullptr);
    change(*c);
    EndStatement(c);
  }
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace

TEST_F(FormattedWriteToFile, WritesOneRecordPerStatementFieldsUnchanged) {
  const OutputItem keyword[] = {CharacterItem("solid sample  ", true)};
  EXPECT_EQ(FormattedWrite(TestUnit, KeywordFormat, keyword), 0);
  const OutputItem point[] = {CharacterItem("vertex"), SingleItem(1.0f),
                              SingleItem(-2.5f), SingleItem(0.0f, true)};
  EXPECT_EQ(FormattedWrite(TestUnit, PointFormat, point), 0);
  // Trailing blanks of an item stay; a point line is the keyword plus 36.
  EXPECT_EQ(Contents(),
            "solid sample  \r\n"
            "vertex   0.100E+01  -0.250E+01   0.000E+00\r\n");
}

TEST_F(FormattedWriteToFile, HandsTheRecordOverOnlyAfterTheLastItem) {
  WriteStatement statement;
  EXPECT_EQ(FormattedWrite(statement, TestUnit, PointFormat,
                           CharacterItem("facet normal")),
            0);
  EXPECT_EQ(FormattedWrite(statement, SingleItem(0x1p-149f)), 0);
  EXPECT_EQ(FormattedWrite(statement, SingleItem(-0.0f)), 0);
  EXPECT_EQ(Contents(), "");
  EXPECT_EQ(FormattedWrite(statement,
                           SingleItem(std::bit_cast<float>(0xff800000u), true)),
            0);
  EXPECT_EQ(Contents(), "facet normal   0.140E-44   0.000E+00   -Infinity\r\n");
}

TEST_F(FormattedWriteToFile, ReadOnlyConnectionGives47AndWritesNothing) {
  const OutputItem keyword[] = {CharacterItem("solid sample", true)};
  ASSERT_EQ(FormattedWrite(TestUnit, KeywordFormat, keyword), 0);
  Adjust([](UnitConnection& c) { c.read_only = true; });
  EXPECT_EQ(FormattedWrite(TestUnit, KeywordFormat, keyword), 47);
  const OutputItem point[] = {CharacterItem("vertex"), SingleItem(1.0f),
                              SingleItem(1.0f), SingleItem(1.0f, true)};
  EXPECT_EQ(FormattedWrite(TestUnit, PointFormat, point), 47);
  EXPECT_EQ(Contents(), "solid sample\r\n");
}

TEST_F(FormattedWriteToFile, FixedRecordLengthFailsTheFieldThatPassesIt) {
  Adjust([](UnitConnection& c) {
    c.record_length = 40;
    c.record_length_fixed = true;
  });
  const OutputItem header[] = {CharacterItem("solid sample", true)};
  EXPECT_EQ(FormattedWrite(TestUnit, KeywordFormat, header), 0);
  // "facet normal" and two fields end at 36; the third would end at 48.
  WriteStatement statement;
  EXPECT_EQ(FormattedWrite(statement, TestUnit, PointFormat,
                           CharacterItem("facet normal")),
            0);
  EXPECT_EQ(FormattedWrite(statement, SingleItem(0.0f)), 0);
  EXPECT_EQ(FormattedWrite(statement, SingleItem(0.0f)), 0);
  EXPECT_EQ(FormattedWrite(statement, SingleItem(1.0f, true)), 66);
  // The failed statement released the unit and left nothing behind.
  const OutputItem footer[] = {CharacterItem("endsolid sample", true)};
  EXPECT_EQ(FormattedWrite(TestUnit, KeywordFormat, footer), 0);
  EXPECT_EQ(Contents(), "solid sample\r\nendsolid sample\r\n");
}

TEST_F(FormattedWriteToFile, AFailedSystemWriteGives38AndFreesTheUnit) {
  FakePlatform fake;
  const OutputItem point[] = {CharacterItem("vertex"), SingleItem(1.0f),
                              SingleItem(-2.5f), SingleItem(0.0f, true)};
  fake.FailNextWrite(ENOSPC);
  EXPECT_EQ(FormattedWrite(TestUnit, PointFormat, point), 38);
  EXPECT_EQ(FormattedWrite(TestUnit, PointFormat, point), 0);
  // Each statement reaches the system as one write: its record and CR LF.
  EXPECT_EQ(fake.write_sizes, (std::vector<size_t>{44, 44}));
  EXPECT_EQ(Contents(), "vertex   0.100E+01  -0.250E+01   0.000E+00\r\n");
}

TEST_F(FormattedWriteToFile, AFieldFormattedBeforeTakesItsEFieldUnchanged) {
  char one[EFieldWidth], minus[EFieldWidth];
  FormatEField(1.0f, one);
  FormatEField(-2.5f, minus);
  const OutputItem point[] = {CharacterItem("vertex"), FormattedSingleItem(one),
                              SingleItem(0.0f),
                              FormattedSingleItem(minus, true)};
  EXPECT_EQ(FormattedWrite(TestUnit, PointFormat, point), 0);
  EXPECT_EQ(Contents(), "vertex   0.100E+01   0.000E+00  -0.250E+01\r\n");
}
