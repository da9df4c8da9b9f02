// numbers/e_field_test.cc
// The E12.3 field: the documented values, ties and limits, every NaN, a
// stride of bit patterns against the C library's rounding, the digits and
// exponent of the rounding, and the powers of ten it scales by.
#include "numbers/e_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "numbers/exact_powers.h"
#include "tests/helpers/e_field_oracle.h"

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

TEST(RoundToEField, GivesTheDigitsAndExponentOfTheField) {
  struct Case {
    float value;
    EFieldClass kind;
    bool negative;
    int digits;
    int exponent;
  };
  const Case cases[] = {
      // The field texts above show the digits and exponents of the rest.
      // Four digits at the first scale, one more power of ten taken.
      {0x1.f4p+9f, EFieldClass::Finite, false, 100, 4},        // 1000
      {-0x1.f3ccccp+9f, EFieldClass::Finite, true, 100, 4},    // -999.6
      {0x1.fffffep+9f, EFieldClass::Finite, false, 102, 4},    // 1023.99994
      {0x1.fffffep+93f, EFieldClass::Finite, false, 198, 29},  // widest: 1980
      {0x1.f3b334p+9f, EFieldClass::Finite, false, 999, 3},    // 999.4
      // The class and sign that the texts do not show for every value.
      {-0.0f, EFieldClass::Zero, true, 0, 0},
      {std::bit_cast<float>(0xff800000u), EFieldClass::Infinite, true, 0, 0},
      {std::bit_cast<float>(0x7f800001u), EFieldClass::NaN, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
    EFieldDigits d;
    RoundToEField(c.value, &d);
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
