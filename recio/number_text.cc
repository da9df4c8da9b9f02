// recio/number_text.cc
// Number text to single precision. The text is checked in one pass that
// keeps syntax faults (59) ahead of conversion faults (64), the significant
// digits are normalised into a short buffer, and std::from_chars does the
// correctly rounded step to double; the cast does the step to float.
// Numbers whose digits and power of ten are both exact doubles take a
// shorter road to the same double.
#include "recio/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "diag/message_numbers.h"
#include "recio/exact_powers.h"
#include "recio/number_syntax.h"
#include "recio/text_bytes.h"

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

constexpr long ExactPowerLimit = std::size(ExactPowersOfTen) - 1;
// Integers up to 2^53 are exact in a double; 19 digits still fit 64 bits.
constexpr uint64_t ExactIntegerLimit = uint64_t{1} << 53;
constexpr size_t ShortDigitLimit = 19;
// Exponents of up to this many digits (after leading zeros) are summed here.
constexpr size_t ShortExponentLimit = 4;

// A well-formed number whose significant digits form an integer of at most
// 2^53 and whose value is that integer times 10^p, p from -22 to 22: both
// factors are exact doubles, so the one rounding of the product or quotient
// is the nearest double, and the cast to float the second rounding. Such a
// number is far inside the single-precision range and can hold no fault.
// False, and *value untouched, for any other token; the general road then
// gives the same value or the failure.
// The mantissa at the start of text: an optional sign, digits, an optional
// point and more digits, at least one digit in all, the integer of its digits
// at most 2^53. *i is left after it. False for anything else. One loop over
// the bytes, everything in registers: it runs for nearly every number read.
inline bool TakeShortMantissa(const char* text, size_t length, size_t* i,
                              uint64_t* mantissa, long* after_point) {
  size_t k = (length > 0 && IsSign(text[0])) ? 1 : 0;
  size_t first = k;
  size_t point = SIZE_MAX;
  uint64_t m = 0;
  for (; k < length; ++k) {
    unsigned d = static_cast<unsigned char>(text[k]) - unsigned{'0'};
    if (d <= 9) {
      m = m * 10 + d;
    } else if (text[k] == '.' && point == SIZE_MAX) {
      point = k;
    } else {
      break;
    }
  }
  size_t digits = k - first - (point != SIZE_MAX ? 1 : 0);
  // Past this many digits the integer may have wrapped.
  if (digits == 0 || digits > ShortDigitLimit || m > ExactIntegerLimit) {
    return false;
  }
  *i = k;
  *mantissa = m;
  *after_point = point != SIZE_MAX ? static_cast<long>(k - point - 1) : 0;
  return true;
}

// mantissa times 10^power with the sign of text's first byte, when 10^|power|
// is an exact double: the one rounding of the product or quotient is the
// nearest double, the cast to float the second rounding.
inline bool ScaleShortMantissa(const char* text, uint64_t mantissa, long power,
                               float* value) {
  double magnitude = 0;
  if (mantissa == 0) {
    magnitude = 0;
  } else if (power >= 0 && power <= ExactPowerLimit) {
    magnitude = static_cast<double>(mantissa) * ExactPowersOfTen[power];
  } else if (power < 0 && -power <= ExactPowerLimit) {
    magnitude = static_cast<double>(mantissa) / ExactPowersOfTen[-power];
  } else {
    return false;
  }
  float result = static_cast<float>(magnitude);
  *value = text[0] == '-' ? -result : result;
  return true;
}

bool ConvertShortNumber(const char* text, size_t length, float* value) {
  size_t i = 0;
  uint64_t mantissa = 0;
  long after_point = 0;
  if (!TakeShortMantissa(text, length, &i, &mantissa, &after_point)) {
    return false;
  }

  // The exponent: a letter with an optional sign, or a sign alone, then
  // digits (none after a letter counts as 0; none after a sign is a fault).
  long exponent = 0;
  if (i < length) {
    bool letter = IsExponentLetter(text[i]);
    if (!letter && !IsSign(text[i])) return false;
    if (letter) ++i;
    bool negative = false;
    bool signed_exponent = i < length && IsSign(text[i]);
    if (signed_exponent) negative = text[i++] == '-';
    size_t exponent_digits = 0;
    size_t exponent_significant = 0;
    for (; i < length; ++i) {
      char c = text[i];
      if (!IsDigit(c)) return false;
      ++exponent_digits;
      if (exponent != 0 || c != '0') {
        if (++exponent_significant > ShortExponentLimit) return false;
        exponent = exponent * 10 + (c - '0');
      }
    }
    if (signed_exponent && exponent_digits == 0) return false;
    if (negative) exponent = -exponent;
  }

  return ScaleShortMantissa(text, mantissa, exponent - after_point, value);
}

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
    return MsgInputConversion;
  }
  *value = std::copysign(static_cast<float>(magnitude), sign);
  return 0;
}

// The general road: any well-formed number, checked, with every fault.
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
      return MsgInputConversion;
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
  if (power > LargestPower) return MsgInputConversion;
  return ScaleDigits(digits, digit_count, power, sign, value);
}

}  // namespace

bool ConvertLeadingDecimal(const char* text, size_t length, size_t* used,
                           float* value) {
  uint64_t mantissa = 0;
  long after_point = 0;
  if (!TakeShortMantissa(text, length, used, &mantissa, &after_point)) {
    return false;
  }
  return ScaleShortMantissa(text, mantissa, -after_point, value);
}

int ConvertNumberText(const char* text, size_t length, float* value) {
  if (ConvertShortNumber(text, length, value)) return 0;
  size_t word_start = (length > 0 && IsSign(text[0])) ? 1 : 0;
  if (word_start < length) {
    char first = LowerAscii(text[word_start]);
    if (first == 'i' || first == 'n') {
      return ConvertSpecialWord(text + word_start, length - word_start,
                                text[0] == '-', value);
    }
  }
  return ConvertCheckedNumber(text, length, value);
}
