#include "numbers/e_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "numbers/e_field_value.h"
#include "numbers/exact_powers.h"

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
    EFieldDigits d = RoundToEField(value);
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

TEST(RoundToEField, GivesTheDigitsAndExponentOfTheField) {
  struct Case {
    float value;
    EFieldClass kind;
    bool negative;
    int digits;
    int exponent;
  };
  const Case cases[] = {
      {0x1p+0f, EFieldClass::Finite, false, 100, 1},            // 1.0
      {-0x1.4p+1f, EFieldClass::Finite, true, 250, 1},          // -2.5
      {0x1.f3cp+9f, EFieldClass::Finite, false, 100, 4},        // 999.5: carry
      {0x1.2p+0f, EFieldClass::Finite, false, 112, 1},          // tie to even
      {0x1p-149f, EFieldClass::Finite, false, 140, -44},        // widest scale
      {0x1.fffffep+127f, EFieldClass::Finite, false, 340, 39},  // largest
      // Four digits at the first scale, one more power of ten taken.
      {0x1.f4p+9f, EFieldClass::Finite, false, 100, 4},        // 1000
      {-0x1.f3ccccp+9f, EFieldClass::Finite, true, 100, 4},    // -999.6
      {0x1.fffffep+9f, EFieldClass::Finite, false, 102, 4},    // 1023.99994
      {0x1.fffffep+93f, EFieldClass::Finite, false, 198, 29},  // widest: 1980
      {0x1.f3b334p+9f, EFieldClass::Finite, false, 999, 3},    // 999.4
      {0x1.b7cdfep-34f, EFieldClass::Finite, false, 100, -9},  // 1.0E-10
      {-0.0f, EFieldClass::Zero, true, 0, 0},
      {std::bit_cast<float>(0xff800000u), EFieldClass::Infinite, true, 0, 0},
      {std::bit_cast<float>(0x7f800001u), EFieldClass::NaN, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
    EFieldDigits d = RoundToEField(c.value);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.negative, c.negative);
    if (c.kind == EFieldClass::Finite) {
      EXPECT_EQ(d.digits, c.digits);
      EXPECT_EQ(d.exponent, c.exponent);
    }
  }
}

TEST(NearestPowersOfTen, HoldsTheCorrectlyRoundedPowerForEveryScale) {
  for (int k = SmallestScale; k <= LargestScale; ++k) {
    std::string text = "1e" + std::to_string(k);
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    EXPECT_EQ(std::bit_cast<uint64_t>(NearestPowersOfTen[k - SmallestScale]),
              std::bit_cast<uint64_t>(expected))
        << text;
  }
}
