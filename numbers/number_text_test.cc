// numbers/number_text_test.cc
// Number text to single precision: the grammar's failures, the exact bits
// of the rounding at every boundary, and a sweep of random decimal texts
// against strtod followed by a cast to float.
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Case {
  std::string text;
  int result;
  uint32_t bits;  // the float's bit pattern when result is 0
  const char* why;
};

void CheckCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << "\"" << c->text << "\": " << c->why);
    float value = 0x1.5p-3f;
    int result = ConvertNumberText(c->text.data(), c->text.size(), &value);
    EXPECT_EQ(result, c->result);
    if (c->result == 0) {
      EXPECT_EQ(std::bit_cast<uint32_t>(value), c->bits)
          << std::hexfloat << value;
    } else {
      EXPECT_EQ(value, 0x1.5p-3f) << "a failure must not store";
    }
  }
}

TEST(ConvertNumberText, GivesTheExactBitsOfEveryWrittenForm) {
  const Case cases[] = {
      {"12.5", 0, 0x41480000, "plain decimal"},
      {"-3", 0, 0xc0400000, "sign"},
      {"1.5D2", 0, 0x43160000, "D exponent"},
      {"2.5e-3", 0, 0x3b23d70a, "lower-case e, negative exponent"},
      {"1.5q1", 0, 0x41700000, "Q exponent"},
      {"1+5", 0, 0x47c35000, "a sign after a digit starts the exponent"},
      {"1-2", 0, 0x3c23d70a, "0.01"},
      {"1.+5", 0, 0x47c35000, "a sign after the point starts it too"},
      {"1.5E", 0, 0x3fc00000, "exponent letter alone is exponent 0"},
      {"1.5E+0000012", 0, 0x53ae9f7c, "exponent's leading zeros don't count"},
      {"5.", 0, 0x40a00000, "point last"},
      {".5", 0, 0x3f000000, "point first"},
      {"+0.0", 0, 0x00000000, "zero"},
      {"0E7", 0, 0x00000000, "zero with an exponent"},
      {"-0", 0, 0x80000000, "negative zero keeps its sign"},
      {"0E9999999", 0, 0x00000000, "zero before the exponent's size counts"},
      {"000123", 0, 0x42f60000, "leading zeros"},
      {"1.000000059604644775390625", 0, 0x3f800000, "exact tie, to even"},
      {"1.000000178813934326171875", 0, 0x3f800002, "exact tie, to even up"},
      {"123456789012345678901234567", 0, 0x6acc3dfc, "27 digits"},
  };
  CheckCases(std::begin(cases), std::end(cases));
}

TEST(ConvertNumberText, RoundsToDoubleFirstAndKeepsOnlyTwentySevenDigits) {
  const Case cases[] = {
      // Just above the tie between 1 and its float successor by 9.4e-21: the
      // nearest double is the tie itself, which then goes to even. A single
      // rounding to float would give 0x3f800001.
      {"1.0000000596046447754", 0, 0x3f800000, "double rounding"},
      // 1 + 2^-24 + 2^-53 (a double tie) plus a trailing 1 at the 55th
      // digit: all digits would round up to 0x3f800001; the first 27 lie
      // below the double tie, so the double is the float tie: to even.
      {"1.000000059604644886412927462515654042363166809082031251", 0,
       0x3f800000, "digits after the 27th ignored"},
      {"1.00000005960464488641292746", 0, 0x3f800000, "the same, cut by hand"},
  };
  CheckCases(std::begin(cases), std::end(cases));
}

TEST(ConvertNumberText, HandlesTheEdgesOfTheFloatRange) {
  const std::string point_47_zeros_1 = "." + std::string(47, '0') + "1";
  const std::string one_50_zeros_e5 = "1" + std::string(50, '0') + "E-5";
  const Case cases[] = {
      {"3.4E38", 0, 0x7f7fc99e, "near the top"},
      {"3.40282347e38", 0, 0x7f7fffff, "the largest float"},
      {"3.4028235677973362e38", 0, 0x7f7fffff, "below the double tie"},
      // Below the float overflow edge, but the nearest double is the edge
      // itself, which rounds to even: infinity.
      {"3.4028235677973366e38", 64, 0, "double lands on the edge"},
      {"340282356779733661637539395458142568448", 64, 0, "the edge exactly"},
      {"3.5E38", 64, 0, "beyond the largest float"},
      {"-3.5E38", 64, 0, "beyond, negative"},
      {"1E39", 64, 0, "m is 40"},
      {"9.9E38", 64, 0, "m is 39 but beyond the range"},
      {one_50_zeros_e5, 64, 0, "m is 46 from the digits"},
      {"1E1000000", 64, 0, "seven-digit exponent, positive"},
      {"1E-1000000", 0, 0x00000000, "seven-digit exponent, negative"},
      {"-1E-1000000", 0, 0x80000000, "the same with a sign"},
      {"1E999999", 64, 0, "six-digit exponent, counted"},
      {"1.17549435e-38", 0, 0x00800000, "smallest normal"},
      {"1.1754942e-38", 0, 0x007fffff, "largest subnormal"},
      {"1.5e-40", 0, 0x0001a224, "subnormal kept"},
      {"7.01E-46", 0, 0x00000001, "just above half the smallest subnormal"},
      {"7.0064923216241e-46", 0, 0x00000001, "closer still"},
      {"-7.0064923216241e-46", 0, 0x80000001, "negative subnormal"},
      // 2^-150 written out: the first 27 digits lie a hair below it, the
      // double is 2^-150 exactly, and that tie goes to zero.
      {"7.00649232162408535461864791644958065640130970938257885878534141944895"
       "541342930300743319094181060791015625E-46",
       0, 0x00000000, "half the smallest subnormal"},
      {"1E-46", 0, 0x00000000, "below half the smallest subnormal"},
      {"0.99e-45", 0, 0x00000001, "m is -45: converted"},
      {"-0.99e-46", 0, 0x80000000, "m is -46: signed zero"},
      {"-1E-50", 0, 0x80000000, "far below"},
      {point_47_zeros_1, 0, 0x00000000, "m is -47 from leading zeros"},
  };
  CheckCases(std::begin(cases), std::end(cases));
}

TEST(ConvertNumberText, ReadsSpecialWordsInAnyCase) {
  const Case cases[] = {
      {"Inf", 0, 0x7f800000, ""},
      {"infinity", 0, 0x7f800000, ""},
      {"+INF", 0, 0x7f800000, ""},
      {"-Infinity", 0, 0xff800000, ""},
      {"INFX", 64, 0, "not a word"},
      {"Infin", 64, 0, "cut word"},
      {"inf(", 64, 0, "nothing may follow Inf"},
      {"-nanx", 64, 0, "only a parenthesised run may follow NaN"},
      {"nan(1", 64, 0, "unclosed run"},
      {"nan(a-b)", 64, 0, "a minus sign in the run"},
      {"nan()x", 64, 0, "characters after the run"},
  };
  CheckCases(std::begin(cases), std::end(cases));
  for (const char* text : {"NaN", "nan(1)", "NAN(abc_12)", "-nan", "nan()"}) {
    SCOPED_TRACE(text);
    float value = 0;
    ASSERT_EQ(ConvertNumberText(text, std::strlen(text), &value), 0);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_NE(std::bit_cast<uint32_t>(value) & 0x00400000u, 0u) << "quiet";
  }
}

TEST(ConvertNumberText, TellsSyntaxFaultsFromConversionFaults) {
  const Case cases[] = {
      {"AcDbFace", 59, 0, "letter"},
      {"ENDSEC", 59, 0, "exponent letter without digits, then letters"},
      {"", 59, 0, "nothing"},
      {"-", 59, 0, "lone sign"},
      {".", 59, 0, "lone point"},
      {"+.", 59, 0, "no digit"},
      {"E5", 59, 0, "exponent letter first"},
      {".E5", 59, 0, "exponent letter before any digit"},
      {"1.5E+", 59, 0, "sign that no digit follows"},
      {"1+", 59, 0, "letterless exponent without digits"},
      {"--1", 59, 0, "two signs"},
      {"1E+-5", 59, 0, "two exponent signs"},
      {"1E5+3", 59, 0, "a second exponent"},
      {"1E5E3", 59, 0, "a second exponent letter"},
      {"1.2.3", 59, 0, "a second point"},
      {"1.5E5.5", 59, 0, "a second point, after the exponent"},
      {"1x", 59, 0, "a letter after digits"},
      {"1 5", 59, 0, "a blank inside"},
      {"1E5.5", 64, 0, "a point inside the exponent"},
      {"1E.5", 64, 0, "a point right after the letter"},
      {"1E5.5x", 59, 0, "a syntax fault wins over a conversion fault"},
  };
  CheckCases(std::begin(cases), std::end(cases));
}

// Random decimal texts of up to 20 significant digits, every exponent form,
// values from far below the subnormals to beyond the largest float, against
// strtod on the same digits and then a cast to float.
TEST(ConvertNumberText, AgreesWithStrtodThenCastOnRandomTexts) {
  std::setlocale(LC_ALL, "C");
  std::mt19937_64 random(20240611);
  const char* const letters[] = {"E", "e", "D", "d", "Q", "q", ""};
  int mismatches = 0;
  for (int round = 0; round < 1'000'000 && mismatches < 10; ++round) {
    char text[64];
    char oracle[64];
    size_t t = 0;
    size_t o = 0;
    uint64_t r = random();
    int sign = static_cast<int>(r % 3);
    if (sign != 0) text[t++] = oracle[o++] = sign == 1 ? '-' : '+';
    int digit_count = 1 + static_cast<int>((r >> 2) % 20);
    int point =
        static_cast<int>((r >> 8) % static_cast<uint64_t>(digit_count + 2)) - 1;
    for (int k = 0; k < digit_count; ++k) {
      if (k == point) text[t++] = oracle[o++] = '.';
      char digit = static_cast<char>('0' + random() % 10);
      if (k == 0 && digit == '0' && (r >> 16) % 4 != 0) digit = '7';
      text[t++] = oracle[o++] = digit;
    }
    if (point == digit_count) text[t++] = oracle[o++] = '.';
    // Place the first digit between 10^-48 and 10^41.
    int integer_digits = point < 0 ? digit_count : point;
    int exponent = static_cast<int>((r >> 20) % 90) - 48 - integer_digits;
    const char* letter = letters[(r >> 32) % 7];
    bool write_plus = *letter == '\0' || (r >> 40) % 2 == 0;
    std::string exponent_text = (exponent < 0 ? "-" : (write_plus ? "+" : "")) +
                                std::to_string(std::abs(exponent));
    for (const char* p = letter; *p; ++p) text[t++] = *p;
    for (char c : exponent_text) text[t++] = c;
    oracle[o++] = 'e';
    for (char c : exponent_text) oracle[o++] = c;
    oracle[o] = '\0';

    float expected = static_cast<float>(std::strtod(oracle, nullptr));
    float value = 0;
    int result = ConvertNumberText(text, t, &value);
    bool agrees = std::isinf(expected)
                      ? result == 64
                      : result == 0 && std::bit_cast<uint32_t>(value) ==
                                           std::bit_cast<uint32_t>(expected);
    if (!agrees) {
      ++mismatches;
      ADD_FAILURE() << std::string(text, t) << " gave " << result << " "
                    << std::hexfloat << value << ", strtod and cast give "
                    << expected;
    }
  }
}

}  // namespace

TEST(ConvertNumberText, AgreesWithStrtodThenCastOnRandomPlainDecimals) {
  // Sign, digits and a point only, as drawings mostly hold them: up to 15
  // significant digits and 22 decimals take the short road, longer ones
  // the general one; both must round like strtod and a cast.
  std::setlocale(LC_ALL, "C");
  std::mt19937_64 random(20261213);
  int mismatches = 0;
  for (int round = 0; round < 1'000'000 && mismatches < 10; ++round) {
    char text[64];
    size_t t = 0;
    uint64_t r = random();
    int sign = static_cast<int>(r % 3);
    if (sign != 0) text[t++] = sign == 1 ? '-' : '+';
    int digit_count = 1 + static_cast<int>((r >> 2) % 30);
    int point =
        static_cast<int>((r >> 8) % static_cast<uint64_t>(digit_count + 2)) - 1;
    int leading_zeros = static_cast<int>((r >> 16) % 8);
    for (int k = 0; k < digit_count; ++k) {
      if (k == point) text[t++] = '.';
      char digit = static_cast<char>('0' + random() % 10);
      if (k < leading_zeros) digit = '0';
      text[t++] = digit;
    }
    if (point == digit_count) text[t++] = '.';
    text[t] = '\0';

    float expected = static_cast<float>(std::strtod(text, nullptr));
    float value = 0;
    int result = ConvertNumberText(text, t, &value);
    if (result != 0 ||
        std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(expected)) {
      ++mismatches;
      ADD_FAILURE() << text << " gave " << result << " " << std::hexfloat
                    << value << ", strtod and cast give " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

namespace {

struct DoubleCase {
  std::string text;
  int result;
  uint64_t bits;  // the double's bit pattern when result is 0
  const char* why;
};

void CheckDoubleCases(const DoubleCase* begin, const DoubleCase* end) {
  for (const DoubleCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << "\"" << c->text << "\": " << c->why);
    double value = 0x1.5p-3;
    int result =
        ConvertNumberTextToDouble(c->text.data(), c->text.size(), &value);
    EXPECT_EQ(result, c->result);
    if (c->result == 0) {
      EXPECT_EQ(std::bit_cast<uint64_t>(value), c->bits)
          << std::hexfloat << value;
    } else {
      EXPECT_EQ(value, 0x1.5p-3) << "a failure must not store";
    }
  }
}

// The oracle's form of a number text: the exponent letter (D, Q, e or
// none) replaced by e, the leading plus sign dropped, which std::from_chars
// does not take.
std::string FromCharsForm(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 0 && c == '+') continue;
    bool letter = std::strchr("DdEeQq", c) != nullptr;
    bool bare_sign = (c == '+' || c == '-') && i > 0 &&
                     (std::isdigit(text[i - 1]) != 0 || text[i - 1] == '.');
    if (letter) {
      out += 'e';
    } else if (bare_sign) {
      out += 'e';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TEST(ConvertNumberTextToDouble, ReadsTheProgramsOwnFormsToTheNearestDouble) {
  const DoubleCase cases[] = {
      {"12.5", 0, 0x4029000000000000, "plain decimal"},
      {"-3", 0, 0xc008000000000000, "sign"},
      {"0.1", 0, 0x3fb999999999999a, "not a float: 0.1 to 53 bits"},
      {"1.5D2", 0, 0x4062c00000000000, "D exponent"},
      {"1.5q1", 0, 0x402e000000000000, "Q exponent"},
      {"1+5", 0, 0x40f86a0000000000,
       "a sign after a digit starts the exponent"},
      {"1.5E", 0, 0x3ff8000000000000, "exponent letter alone is exponent 0"},
      {"-0", 0, 0x8000000000000000, "negative zero keeps its sign"},
      {"0E9999999", 0, 0, "zero before the exponent's size counts"},
      {"1.0000000596046447754", 0, 0x3ff0000010000000,
       "no second rounding: the float tie stays"},
      {"3.5E38", 0, 0x47f074f8c4d3cd7b, "beyond the float range, a double"},
      {"1.7976931348623157e308", 0, 0x7fefffffffffffff, "the largest double"},
      {"1.7976931348623159e308", 64, 0, "rounds past the largest double"},
      {"1E309", 64, 0, "m is 310"},
      {"1E1000000", 64, 0, "seven-digit exponent, positive"},
      {"4.9406564584124654E-324", 0, 1, "the smallest subnormal"},
      {"2.5E-324", 0, 1, "above half of it"},
      {"2.4E-324", 0, 0, "below half of it: zero"},
      {"-1E-330", 0, 0x8000000000000000, "far below, with its sign"},
      {"1E-1000000", 0, 0, "seven-digit exponent, negative"},
      {"1.23456789012345678901234567899", 0, 0x3ff3c0ca428c59fb,
       "digits after the 27th ignored"},
      {"Inf", 0, 0x7ff0000000000000, "special word"},
      {"-infinity", 0, 0xfff0000000000000, "special word, signed"},
  };
  CheckDoubleCases(std::begin(cases), std::end(cases));
  double nan = 0;
  ASSERT_EQ(ConvertNumberTextToDouble("nan(x1)", 7, &nan), 0);
  EXPECT_TRUE(std::isnan(nan));
}

TEST(ConvertNumberTextToDouble, FailsWhereTheSinglePrecisionReadingFails) {
  // Every text that is not a number fails alike in both readings; only the
  // range differs.
  const char* const texts[] = {
      "AcDbFace", "ENDSEC",  "",     "-",     ".",     "+.",       "E5",
      ".E5",      "1.5E+",   "1+",   "--1",   "1E+-5", "1E5+3",    "1E5E3",
      "1.2.3",    "1.5E5.5", "1x",   "1 5",   "1E5.5", "1E.5",     "1E5.5x",
      "INFX",     "Infin",   "inf(", "-nanx", "nan(1", "nan(a-b)", "nan()x"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    float single = 0;
    double value = 0;
    int expected = ConvertNumberText(text, std::strlen(text), &single);
    ASSERT_NE(expected, 0);
    EXPECT_EQ(ConvertNumberTextToDouble(text, std::strlen(text), &value),
              expected);
  }
}

TEST(ConvertNumberTextToDouble, AgreesWithFromCharsOnRandomTexts) {
  // Up to 20 significant digits in every written form, values from far below
  // the smallest subnormal to beyond the largest double; std::from_chars
  // reads the same digits with a plain e exponent. Its out-of-range answer is
  // 64 above the range and a signed zero below it.
  std::mt19937_64 random(20261215);
  const char* const letters[] = {"E", "e", "D", "d", "Q", "q", ""};
  int mismatches = 0;
  for (int round = 0; round < 1'000'000 && mismatches < 10; ++round) {
    std::string text;
    uint64_t r = random();
    int sign = static_cast<int>(r % 3);
    if (sign != 0) text += sign == 1 ? '-' : '+';
    int digit_count = 1 + static_cast<int>((r >> 2) % 20);
    int point =
        static_cast<int>((r >> 8) % static_cast<uint64_t>(digit_count + 2)) - 1;
    for (int k = 0; k < digit_count; ++k) {
      if (k == point) text += '.';
      char digit = static_cast<char>('0' + random() % 10);
      if (k == 0 && digit == '0') digit = '3';
      text += digit;
    }
    if (point == digit_count) text += '.';
    // With plain decimals (no exponent) now and then: the short road.
    if ((r >> 44) % 4 != 0) {
      int integer_digits = point < 0 ? digit_count : point;
      int exponent = static_cast<int>((r >> 20) % 650) - 330 - integer_digits;
      const char* letter = letters[(r >> 32) % 7];
      bool write_plus = *letter == '\0' || (r >> 40) % 2 == 0;
      text += letter;
      text += exponent < 0 ? "-" : (write_plus ? "+" : "");
      text += std::to_string(std::abs(exponent));
    }
    std::string oracle = FromCharsForm(text);
    double expected = 0;
    std::from_chars_result read =
        std::from_chars(oracle.data(), oracle.data() + oracle.size(), expected);
    int expected_result = 0;
    if (read.ec == std::errc::result_out_of_range) {
      // Which side: the text's power of ten decides.
      size_t e = oracle.find('e');
      bool tiny = e != std::string::npos && oracle[e + 1] == '-';
      if (tiny) {
        expected = text[0] == '-' ? -0.0 : 0.0;
      } else {
        expected_result = 64;
      }
    } else if (read.ec != std::errc() ||
               read.ptr != oracle.data() + oracle.size()) {
      ADD_FAILURE() << "the oracle could not read " << oracle;
      ++mismatches;
      continue;
    }
    double value = 0;
    int result = ConvertNumberTextToDouble(text.data(), text.size(), &value);
    bool agrees = result == expected_result &&
                  (result != 0 || std::bit_cast<uint64_t>(value) ==
                                      std::bit_cast<uint64_t>(expected));
    if (!agrees) {
      ++mismatches;
      ADD_FAILURE() << text << " gave " << result << " " << std::hexfloat
                    << value << ", from_chars gives " << expected_result << " "
                    << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(TakeShortNumber, StopsWhereTheNumberCannotGoOnAndGivesItsValue) {
  // What the read statement relies on: the bytes taken are a whole number
  // whose value is the one ConvertNumberText gives for them alone, and a
  // start that cannot be such a number takes nothing.
  struct TakeCase {
    const char* text;
    size_t taken;
  };
  const TakeCase cases[] = {
      {"12.5", 4},
      {"-657 x", 4},
      {"+.5,", 3},
      {"7.", 2},
      {"1.5e3x", 5},
      {"1.5E-2/", 6},
      {"2d+1 ", 4},
      {"1e", 2},
      {"3q2*", 3},
      {"12.5.3", 4},
      {"1e00005", 7},
      {"8*4.5", 1},
      {"1.5e+", 0},
      {"1.5e-,", 0},
      {"1e12345", 0},
      {"-", 0},
      {".", 0},
      {"+.e1", 0},
      {"", 0},
      {"x1", 0},
      {" 1", 0},
      {"1e23", 0},
      {"9007199254740993", 0},
      {"12345678901234567890", 0},
  };
  for (const TakeCase& c : cases) {
    float value = -1;
    size_t taken = TakeShortNumber(c.text, std::strlen(c.text), &value);
    EXPECT_EQ(taken, c.taken) << c.text;
    if (taken == 0) {
      EXPECT_EQ(value, -1.0f) << c.text << ": the target is left alone";
      continue;
    }
    float alone = 0;
    ASSERT_EQ(ConvertNumberText(c.text, taken, &alone), 0) << c.text;
    EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(alone))
        << c.text;
  }
}
