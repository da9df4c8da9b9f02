// numbers/number_general.cc
// The general road of number text to single or double precision: any
// well-formed number, checked in one pass that keeps syntax faults (59) ahead
// of conversion faults (64); its significant digits normalised into a short
// buffer, std::from_chars doing the correctly rounded step to double and, for
// single precision, the cast the step to float.
#include "numbers/number_general.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "numbers/number_faults.h"
#include "numbers/number_syntax.h"

namespace {

// Only this many significant digits take part; later ones are ignored.
constexpr size_t SignificantDigitLimit = 27;
// An exponent written with this many significant digits is out of any range.
constexpr size_t ExponentDigitLimit = 7;
// Limits on m for the value 0.d1d2... times 10 to the power m: below the
// smallest the value is a signed zero, above the largest it is out of range.
struct PowerRange {
  long smallest;
  long largest;
};
constexpr PowerRange FloatPowers = {-45, 39};
// 0.1E-323 is below half the smallest subnormal double, 0.1E+309 above the
// largest finite double.
constexpr PowerRange DoublePowers = {-323, 309};
// Half-way between the largest finite float and 2^128: a double from here on
// rounds to infinity as a float (the tie goes to the even side, infinity).
constexpr double FloatOverflowEdge = 0x1.ffffffp+127;

// The significant digits d1 d2 ... of a number's parts (at most
// SignificantDigitLimit of them kept) and m, for 0.d1d2... times 10^m before
// the exponent. Leading zeros do not count; each further integer digit
// raises m, each leading zero after the point lowers it. False when every
// digit is a zero.
bool SignificantDigits(const NumberParts& parts, char* digits,
                       size_t* digit_count, long* power) {
  bool seen_nonzero = false;
  for (size_t k = 0; k < parts.integer_length; ++k) {
    char c = parts.integer_digits[k];
    if (!seen_nonzero && c == '0') continue;
    seen_nonzero = true;
    ++*power;
    if (*digit_count < SignificantDigitLimit) digits[(*digit_count)++] = c;
  }
  for (size_t k = 0; k < parts.fraction_length; ++k) {
    char c = parts.fraction_digits[k];
    if (!seen_nonzero && c == '0') {
      --*power;
      continue;
    }
    seen_nonzero = true;
    if (*digit_count < SignificantDigitLimit) digits[(*digit_count)++] = c;
  }
  return seen_nonzero;
}

// What a number's written exponent does to it.
enum class ExponentReach { Within, BelowZero, BeyondRange };

// The exponent's value into *exponent, or how far out of any range it lies
// when it has ExponentDigitLimit significant digits or more.
ExponentReach ReadExponent(const NumberParts& parts, long* exponent) {
  size_t start = 0;
  while (start < parts.exponent_length && parts.exponent[start] == '0') {
    ++start;
  }
  if (parts.exponent_length - start >= ExponentDigitLimit) {
    return parts.exponent_negative ? ExponentReach::BelowZero
                                   : ExponentReach::BeyondRange;
  }
  long value = 0;
  for (size_t k = start; k < parts.exponent_length; ++k) {
    value = value * 10 + (parts.exponent[k] - '0');
  }
  *exponent = parts.exponent_negative ? -value : value;
  return ExponentReach::Within;
}

// d1d2...dk times 10^(power - k), to the nearest double by from_chars. 0, or
// 64 when it passes the double range; a value too small for any subnormal
// is zero.
int ScaleDigits(const char* digits, size_t digit_count, long power,
                double* magnitude) {
  char normal[SignificantDigitLimit + 8];
  size_t n = 0;
  for (size_t k = 0; k < digit_count; ++k) normal[n++] = digits[k];
  normal[n++] = 'e';
  std::to_chars_result written =
      std::to_chars(normal + n, normal + sizeof normal,
                    power - static_cast<long>(digit_count));
  std::from_chars_result read =
      std::from_chars(normal, written.ptr, *magnitude);
  if (read.ec == std::errc::result_out_of_range && power < 0) {
    *magnitude = 0;
    return 0;
  }
  return read.ec == std::errc() ? 0 : TextConversionFault;
}

// The magnitude of any number text that is not a special word, and its
// sign, with every fault; m beyond range.largest is out of range (64), below
// range.smallest the magnitude is zero.
int ConvertCheckedMagnitude(const char* text, size_t length, PowerRange range,
                            double* magnitude, bool* negative) {
  NumberParts parts;
  if (int result = SplitNumber(text, length, &parts); result != 0) {
    return result;
  }
  *negative = parts.negative;
  *magnitude = 0;
  char digits[SignificantDigitLimit];
  size_t digit_count = 0;
  long power = 0;
  if (!SignificantDigits(parts, digits, &digit_count, &power)) return 0;
  long exponent = 0;
  switch (ReadExponent(parts, &exponent)) {
    case ExponentReach::BeyondRange:
      return TextConversionFault;
    case ExponentReach::BelowZero:
      return 0;
    case ExponentReach::Within:
      break;
  }
  power += exponent;
  if (power < range.smallest) return 0;
  if (power > range.largest) return TextConversionFault;
  return ScaleDigits(digits, digit_count, power, magnitude);
}

}  // namespace

int ConvertCheckedNumber(const char* text, size_t length, float* value) {
  double magnitude = 0;
  bool negative = false;
  int result =
      ConvertCheckedMagnitude(text, length, FloatPowers, &magnitude, &negative);
  if (result != 0) return result;
  if (magnitude >= FloatOverflowEdge) return TextConversionFault;
  *value =
      std::copysign(static_cast<float>(magnitude), negative ? -1.0f : 1.0f);
  return 0;
}

int ConvertCheckedNumberToDouble(const char* text, size_t length,
                                 double* value) {
  double magnitude = 0;
  bool negative = false;
  int result = ConvertCheckedMagnitude(text, length, DoublePowers, &magnitude,
                                       &negative);
  if (result != 0) return result;
  *value = std::copysign(magnitude, negative ? -1.0 : 1.0);
  return 0;
}
