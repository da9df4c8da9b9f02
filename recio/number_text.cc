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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsExponentLetter(char c) {
  return c == 'D' || c == 'E' || c == 'Q' || c == 'd' || c == 'e' || c == 'q';
}
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text[0, length) equals the lower-case word, in any letter case.
bool EqualsWord(const char* text, size_t length, const char* word) {
  size_t i = 0;
  for (; i < length; ++i) {
    if (word[i] == '\0' || LowerAscii(text[i]) != word[i]) return false;
  }
  return word[i] == '\0';
}

bool IsNanRunCharacter(char c) {
  char lower = LowerAscii(c);
  return IsDigit(c) || (lower >= 'a' && lower <= 'z') || c == '_';
}

// Inf, Infinity, NaN and NaN(run), after the sign has been taken off.
int ConvertSpecialWord(const char* text, size_t length, bool negative,
                       float* value) {
  if (EqualsWord(text, length, "inf") || EqualsWord(text, length, "infinity")) {
    float infinity = std::numeric_limits<float>::infinity();
    *value = negative ? -infinity : infinity;
    return 0;
  }
  if (length < 3 || !EqualsWord(text, 3, "nan")) return MsgInputConversion;
  if (length > 3) {
    if (text[3] != '(' || text[length - 1] != ')') return MsgInputConversion;
    for (size_t i = 4; i + 1 < length; ++i) {
      if (!IsNanRunCharacter(text[i])) return MsgInputConversion;
    }
  }
  float nan = std::numeric_limits<float>::quiet_NaN();
  *value = negative ? -nan : nan;
  return 0;
}

// What one pass over a number's characters finds.
struct NumberParts {
  bool negative = false;
  // The mantissa's digits before and after its point.
  const char* integer_digits = nullptr;
  size_t integer_length = 0;
  const char* fraction_digits = nullptr;
  size_t fraction_length = 0;
  // The exponent's digits and sign; none written counts as exponent 0.
  const char* exponent = nullptr;
  size_t exponent_length = 0;
  bool exponent_negative = false;
};

// Checks the characters of a number and splits it into its parts. 59 for a
// character that cannot stand in a number, a second "." or exponent, a
// missing digit; only then 64 for a "." inside the exponent.
int SplitNumber(const char* text, size_t length, NumberParts* parts) {
  enum class Place { Mantissa, ExponentStart, ExponentSign, ExponentDigits };
  Place place = Place::Mantissa;
  bool seen_point = false;
  bool misplaced = false;
  size_t mantissa_digits = 0;
  size_t i = 0;
  if (length > 0 && IsSign(text[0])) {
    parts->negative = text[0] == '-';
    i = 1;
  }
  size_t mantissa_begin = i;
  size_t point = SIZE_MAX;
  size_t mantissa_end = length;
  for (; i < length; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      if (place == Place::Mantissa) {
        ++mantissa_digits;
      } else {
        if (place != Place::ExponentDigits) parts->exponent = text + i;
        place = Place::ExponentDigits;
        ++parts->exponent_length;
      }
    } else if (c == '.') {
      if (seen_point) return MsgListSyntax;
      seen_point = true;
      if (place == Place::Mantissa) {
        point = i;
      } else {
        // A point the number may hold, but not inside its exponent.
        misplaced = true;
      }
    } else if (IsExponentLetter(c)) {
      if (place != Place::Mantissa || mantissa_digits == 0) {
        return MsgListSyntax;
      }
      mantissa_end = i;
      place = Place::ExponentStart;
    } else if (IsSign(c)) {
      // A sign right after the mantissa starts an exponent without a letter
      // (1+5 is 1E+5); after a letter it is the exponent's sign.
      if (place == Place::Mantissa && mantissa_digits > 0) {
        mantissa_end = i;
      } else if (place != Place::ExponentStart) {
        return MsgListSyntax;
      }
      place = Place::ExponentSign;
      parts->exponent_negative = c == '-';
    } else {
      return MsgListSyntax;
    }
  }
  if (mantissa_digits == 0 || place == Place::ExponentSign) {
    return MsgListSyntax;
  }
  size_t integer_end = point < mantissa_end ? point : mantissa_end;
  parts->integer_digits = text + mantissa_begin;
  parts->integer_length = integer_end - mantissa_begin;
  if (point < mantissa_end) {
    parts->fraction_digits = text + point + 1;
    parts->fraction_length = mantissa_end - point - 1;
  }
  return misplaced ? MsgInputConversion : 0;
}

// 10^0 .. 10^22, each exact as a double.
constexpr double ExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long ExactPowerLimit = std::size(ExactPowersOfTen) - 1;
// Integers up to 2^53 are exact in a double; 19 digits still fit 64 bits.
constexpr uint64_t ExactIntegerLimit = uint64_t{1} << 53;
constexpr size_t ShortDigitLimit = 19;
// Exponents of up to this many digits (after leading zeros) are summed here.
constexpr size_t ShortExponentLimit = 4;

// Adds the run of digits at text[*i] to *mantissa. False when the digits of
// the mantissa so far, leading zeros included, pass ShortDigitLimit: the
// integer might then not fit.
bool TakeDigits(const char* text, size_t length, size_t* i, size_t* digits,
                uint64_t* mantissa) {
  size_t k = *i;
  uint64_t m = *mantissa;
  for (; k < length; ++k) {
    unsigned d = static_cast<unsigned char>(text[k]) - unsigned{'0'};
    if (d > 9) break;
    m = m * 10 + d;
  }
  *digits += k - *i;
  *i = k;
  *mantissa = m;
  return *digits <= ShortDigitLimit;
}

// A well-formed number whose significant digits form an integer of at most
// 2^53 and whose value is that integer times 10^p, p from -22 to 22: both
// factors are exact doubles, so the one rounding of the product or quotient
// is the nearest double, and the cast to float the second rounding. Such a
// number is far inside the single-precision range and can hold no fault.
// False, and *value untouched, for any other token; the general road then
// gives the same value or the failure.
bool ConvertShortNumber(const char* text, size_t length, float* value) {
  size_t i = (length > 0 && IsSign(text[0])) ? 1 : 0;
  uint64_t mantissa = 0;
  size_t digits = 0;
  if (!TakeDigits(text, length, &i, &digits, &mantissa)) return false;
  long after_point = 0;
  if (i < length && text[i] == '.') {
    size_t before = digits;
    ++i;
    if (!TakeDigits(text, length, &i, &digits, &mantissa)) return false;
    after_point = static_cast<long>(digits - before);
  }
  if (digits == 0 || mantissa > ExactIntegerLimit) return false;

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

  long power = exponent - after_point;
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

}  // namespace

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

  NumberParts parts;
  if (int result = SplitNumber(text, length, &parts); result != 0) {
    return result;
  }

  // The significant digits d1 d2 ... and m, for 0.d1d2... times 10^m.
  char digits[SignificantDigitLimit];
  size_t digit_count = 0;
  bool seen_nonzero = false;
  long power = 0;
  // Leading zeros do not count; each further integer digit raises m, each
  // leading zero after the point lowers it.
  for (size_t k = 0; k < parts.integer_length; ++k) {
    char c = parts.integer_digits[k];
    if (!seen_nonzero && c == '0') continue;
    seen_nonzero = true;
    ++power;
    if (digit_count < SignificantDigitLimit) digits[digit_count++] = c;
  }
  for (size_t k = 0; k < parts.fraction_length; ++k) {
    char c = parts.fraction_digits[k];
    if (!seen_nonzero && c == '0') {
      --power;
      continue;
    }
    seen_nonzero = true;
    if (digit_count < SignificantDigitLimit) digits[digit_count++] = c;
  }
  float sign = parts.negative ? -1.0f : 1.0f;
  if (!seen_nonzero) {
    *value = std::copysign(0.0f, sign);
    return 0;
  }

  size_t exponent_start = 0;
  while (exponent_start < parts.exponent_length &&
         parts.exponent[exponent_start] == '0') {
    ++exponent_start;
  }
  size_t exponent_digits = parts.exponent_length - exponent_start;
  if (exponent_digits >= ExponentDigitLimit) {
    if (!parts.exponent_negative) return MsgInputConversion;
    *value = std::copysign(0.0f, sign);
    return 0;
  }
  long exponent = 0;
  for (size_t k = exponent_start; k < parts.exponent_length; ++k) {
    exponent = exponent * 10 + (parts.exponent[k] - '0');
  }
  power += parts.exponent_negative ? -exponent : exponent;
  if (power < SmallestPower) {
    *value = std::copysign(0.0f, sign);
    return 0;
  }
  if (power > LargestPower) return MsgInputConversion;

  // d1d2...dk e(m-k): the digits as an integer, scaled.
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
