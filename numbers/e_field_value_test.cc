// numbers/e_field_value_test.cc
// The value a reader takes from an E12.3 field, against the correctly rounded
// library conversion of the field's own text, for every finite field and for
// zeros, infinities and NaN.
#include "numbers/e_field_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The value a reader of the text takes: the field without its leading
// blanks, through the correctly rounded library conversion.
double ParsedField(const char* field) {
  const char* text = field;
  while (*text == ' ') ++text;
  double value = 0;
  std::from_chars_result r = std::from_chars(text, field + EFieldWidth, value);
  EXPECT_EQ(r.ptr, field + EFieldWidth) << std::string(field, EFieldWidth);
  return value;
}

}  // namespace

TEST(EFieldValue, EqualsTheParsedTextForEveryDigitsAndExponent) {
  // Every finite field there is: 900 digit triples, exponents -44 to 39,
  // both signs; this covers the exact double products and quotients, the
  // 128-bit products above 10^22 and the long division below 10^-22.
  uint64_t mismatches = 0;
  for (int sign = 0; sign < 2; ++sign) {
    for (int q = -44; q <= 39; ++q) {
      for (int n = 100; n <= 999; ++n) {
        EFieldDigits d{EFieldClass::Finite, sign == 1, static_cast<uint16_t>(n),
                       static_cast<int16_t>(q)};
        char field[EFieldWidth];
        WriteEField(d, field);
        double expected = ParsedField(field);
        double got = EFieldValue(d);
        if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(expected) &&
            ++mismatches <= 10) {
          ADD_FAILURE() << std::string(field, EFieldWidth) << ": got "
                        << std::hexfloat << got << ", expected " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(EFieldValue, GivesWhatTheTextSaysForZerosInfinitiesAndNaN) {
  const uint32_t patterns[] = {
      0x00000000u,  // zero
      0x80000000u,  // negative zero: the field shows no sign, so 0.0
      0x7f800000u,  // infinity
      0xff800000u,  // negative infinity
      0x7fc00000u,  // quiet NaN
      0xffbfffffu,  // negative signalling NaN
  };
  for (uint32_t bits : patterns) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    float value = std::bit_cast<float>(bits);
    EFieldDigits d;
    RoundToEField(value, &d);
    char field[EFieldWidth];
    WriteEField(d, field);
    double expected = ParsedField(field);
    double got = EFieldValue(d);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(got),
                std::bit_cast<uint64_t>(expected));
    }
  }
}
