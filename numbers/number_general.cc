// numbers/number_general.cc
// The general road of number text to single precision: any well-formed
// number, checked in one pass that keeps syntax faults (59) ahead of
// conversion faults (64); its significant digits normalised into a short
// buffer, std::from_chars doing the correctly rounded step to double and the
// cast the step to float.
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
// Limits on m for the value 0.d1d2... times 10 to the power m.
constexpr int SmallestPower = -45;
constexpr int LargestPower = 39;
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

// d1d2...dk times 10^(power - k), to the nearest double by from_chars and
// then to float. 0, or 64 when it passes the single-precision range.
int ScaleDigits(const char* digits, size_t digit_count, long power, float sign,
                float* value) {
  char normal[SignificantDigitLimit + 8];
  size_t n = 0;
  for (size_t k = 0; k < digit_count; ++k) normal[n++] = digits[k];
  normal[n++] = 'e';
  std::to_chars_result written =
      std::to_chars(normal + n, normal + sizeof normal,
                    power - static_cast<long>(digit_count));
  double magnitude = 0;
  std::from_chars_result read = std::from_chars(normal, written.ptr, magnitude);
  if (read.ec != std::errc() || magnitude >= FloatOverflowEdge) {
    return TextConversionFault;
  }
  *value = std::copysign(static_cast<float>(magnitude), sign);
  return 0;
}

}  // namespace

int ConvertCheckedNumber(const char* text, size_t length, float* value) {
  NumberParts parts;
  if (int result = SplitNumber(text, length, &parts); result != 0) {
    return result;
  }
  char digits[SignificantDigitLimit];
  size_t digit_count = 0;
  long power = 0;
  float sign = parts.negative ? -1.0f : 1.0f;
  if (!SignificantDigits(parts, digits, &digit_count, &power)) {
    *value = std::copysign(0.0f, sign);
    return 0;
  }
  long exponent = 0;
  switch (ReadExponent(parts, &exponent)) {
    case ExponentReach::BeyondRange:
      return TextConversionFault;
    case ExponentReach::BelowZero:
      *value = std::copysign(0.0f, sign);
      return 0;
    case ExponentReach::Within:
      break;
  }
  power += exponent;
  if (power < SmallestPower) {
    *value = std::copysign(0.0f, sign);
    return 0;
  }
  if (power > LargestPower) return TextConversionFault;
  return ScaleDigits(digits, digit_count, power, sign, value);
}
