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
#include "tests/helpers/e_field_oracle.h"
#include "tests/helpers/fake_platform.h"

namespace {

std::string EField(float value) {
  char field[EFieldWidth + 4];
  std::memset(field, '#', sizeof field);
  FormatEField(value, field);
  // Nothing past the field's twelve characters is touched.
  EXPECT_EQ(std::string(field + EFieldWidth, 4), "####");
  return std::string(field, EFieldWidth);
}

}  // namespace

TEST(EField, WritesTheDocumentedValuesTiesAndLimits) {
  struct Case {
    float value;
    const char* field;
  };
  const Case cases[] = {
      {0x1p+0f, "   0.100E+01"},           // 1.0
      {-0x1.4p+1f, "  -0.250E+01"},        // -2.5: two blanks before a minus
      {0x1.e24p+16f, "   0.123E+06"},      // 123456
      {0x1.b7cdfep-34f, "   0.100E-09"},   // 1.0E-10 is 1.00000001E-10
      {0x1.99999ap-4f, "   0.100E+00"},    // 0.1: exponent zero takes a plus
      {0x1.fff2e4p-1f, "   0.100E+01"},    // 0.9999 rounds to 1000: next q
      {0x1.3fd70ap+3f, "   0.999E+01"},    // 9.995f is 9.99499989: below tie
      {0x1.8fccccp+6f, "   0.999E+02"},    // 99.95f is 99.9499969: below tie
      {0x1.2p+0f, "   0.112E+01"},         // 1.125: tie, down to even
      {0x1.6p+0f, "   0.138E+01"},         // 1.375: tie, up to even
      {0x1.414ap+16f, "   0.822E+05"},     // 82250: tie, down to even
      {0x1.3ef2p+16f, "   0.816E+05"},     // 81650: tie, down to even
      {0x1.f3cp+9f, "   0.100E+04"},       // 999.5: tie, up to 1000, next q
      {-0x1.02e7fp-13f, "  -0.123E-03"},   // -0.000123456
      {0x1p-1f, "   0.500E+00"},           // 0.5
      {0x1.dcd65p+29f, "   0.100E+10"},    // 1.0E+9, exact: two-digit q
      {0x1.fffffep+127f, "   0.340E+39"},  // largest finite value
      {-0x1.fffffep+127f, "  -0.340E+39"},
      {0x1p-126f, "   0.118E-37"},         // smallest normal value
      {0x1.fffffcp-127f, "   0.118E-37"},  // largest subnormal value
      {0x1p-149f, "   0.140E-44"},         // smallest subnormal value
      {-0x1p-149f, "  -0.140E-44"},
      {0x1.cp-147f, "   0.981E-44"},  // a subnormal just below 10^-43
      {0.0f, "   0.000E+00"},
      {-0.0f, "   0.000E+00"},  // no sign on zero
      {std::bit_cast<float>(0x7f800000u), "    Infinity"},
      {std::bit_cast<float>(0xff800000u), "   -Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
    EXPECT_EQ(EField(c.value), c.field);
  }
}

TEST(EField, WritesEveryNaNAlike) {
  const uint32_t nans[] = {
      0x7fc00000u,  // quiet
      0xffc00000u,  // negative quiet
      0x7fc12345u,  // quiet with a payload
      0x7f800001u,  // signalling, smallest payload
      0xffbfffffu,  // negative signalling, largest payload
  };
  for (uint32_t bits : nans) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    EXPECT_EQ(EField(std::bit_cast<float>(bits)), "         NaN");
  }
}

TEST(EField, AgreesWithTheReferenceOnAStrideOfBitPatterns) {
  // An odd stride visits every exponent and sign with varied low bits.
  constexpr uint64_t Stride = 1499;
  uint64_t mismatches = 0;
  for (uint64_t bits = 0; bits <= 0xffffffffu; bits += Stride) {
    float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
    char field[EFieldWidth];
    FormatEField(value, field);
    std::string expected = ReferenceEField(value);
    if (std::memcmp(field, expected.data(), EFieldWidth) != 0) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << std::hex << bits << ": got "
                      << std::string(field, EFieldWidth) << ", expected "
                      << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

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
