// numbers/number_text.cc
// Number text to single or double precision: the short road for numbers
// whose digits and power of ten are both exact doubles, the special words,
// and the general road (number_general.cc) for everything else, all giving
// the same double, for single precision rounded once more to float.
#include "numbers/number_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "numbers/exact_powers.h"
#include "numbers/number_faults.h"
#include "numbers/number_general.h"
#include "numbers/number_syntax.h"
#include "numbers/text_bytes.h"

namespace {

constexpr long ExactPowerLimit = std::size(ExactPowersOfTen) - 1;
// Integers up to 2^53 are exact in a double; 19 digits still fit 64 bits.
constexpr uint64_t ExactIntegerLimit = uint64_t{1} << 53;
constexpr size_t ShortDigitLimit = 19;
// Exponents of up to this many digits (after leading zeros) are summed here.
constexpr size_t ShortExponentLimit = 4;

// The short road takes a well-formed number whose significant digits form
// an integer of at most 2^53 and whose value is that integer times 10^p, p
// from -22 to 22: both factors are exact doubles, so the one rounding of the
// product or quotient is the nearest double, and the cast to float the
// second rounding. Such a number is far inside the single-precision range
// and can hold no fault. Any other token takes the general road, which gives
// the same value or the failure.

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

// mantissa times 10^power, when 10^|power| is an exact double: the one
// rounding of the product or quotient is the nearest double.
inline bool ScaleShortMantissa(uint64_t mantissa, long power,
                               double* magnitude) {
  if (mantissa == 0) {
    *magnitude = 0;
  } else if (power >= 0 && power <= ExactPowerLimit) {
    *magnitude = static_cast<double>(mantissa) * ExactPowersOfTen[power];
  } else if (power < 0 && -power <= ExactPowerLimit) {
    *magnitude = static_cast<double>(mantissa) / ExactPowersOfTen[-power];
  } else {
    return false;
  }
  return true;
}

// The short road's number at the start of text: its magnitude (its sign is
// its first byte's) and how many bytes it takes; 0, *magnitude untouched,
// when the text does not start with a number the short road takes. The
// number stops at the first byte that cannot continue it.
size_t ShortNumberPrefix(const char* text, size_t length, double* magnitude) {
  size_t i = 0;
  uint64_t mantissa = 0;
  long after_point = 0;
  if (!TakeShortMantissa(text, length, &i, &mantissa, &after_point)) {
    return 0;
  }

  // The exponent: a letter with an optional sign, or a sign alone, then
  // digits (none after a letter counts as 0; none after a sign is a fault).
  long exponent = 0;
  if (i < length && (IsExponentLetter(text[i]) || IsSign(text[i]))) {
    if (IsExponentLetter(text[i])) ++i;
    bool negative = false;
    bool signed_exponent = i < length && IsSign(text[i]);
    if (signed_exponent) negative = text[i++] == '-';
    size_t exponent_digits = 0;
    size_t exponent_significant = 0;
    for (; i < length && IsDigit(text[i]); ++i) {
      ++exponent_digits;
      if (exponent != 0 || text[i] != '0') {
        if (++exponent_significant > ShortExponentLimit) return 0;
        exponent = exponent * 10 + (text[i] - '0');
      }
    }
    if (signed_exponent && exponent_digits == 0) return 0;
    if (negative) exponent = -exponent;
  }

  return ScaleShortMantissa(mantissa, exponent - after_point, magnitude) ? i
                                                                         : 0;
}

// The magnitude of a text that takes the short road as a whole; false,
// *magnitude untouched, for any other text.
bool ShortNumberMagnitude(const char* text, size_t length, double* magnitude) {
  double taken = 0;
  if (length == 0 || ShortNumberPrefix(text, length, &taken) != length) {
    return false;
  }
  *magnitude = taken;
  return true;
}

// Where a special word would start after the sign, when one starts there
// (its first letter is I or N in either case); otherwise length.
size_t SpecialWordStart(const char* text, size_t length) {
  size_t start = (length > 0 && IsSign(text[0])) ? 1 : 0;
  if (start < length) {
    char first = LowerAscii(text[start]);
    if (first == 'i' || first == 'n') return start;
  }
  return length;
}

}  // namespace

size_t TakeShortNumber(const char* text, size_t length, float* value) {
  double magnitude = 0;
  size_t taken = ShortNumberPrefix(text, length, &magnitude);
  if (taken > 0) {
    // The second rounding.
    float result = static_cast<float>(magnitude);
    *value = text[0] == '-' ? -result : result;
  }
  return taken;
}

int ConvertNumberText(const char* text, size_t length, float* value) {
  double magnitude = 0;
  if (ShortNumberMagnitude(text, length, &magnitude)) {
    // The second rounding.
    float result = static_cast<float>(magnitude);
    *value = text[0] == '-' ? -result : result;
    return 0;
  }
  size_t word_start = SpecialWordStart(text, length);
  if (word_start < length) {
    double special = 0;
    int result = ConvertSpecialWord(text + word_start, length - word_start,
                                    text[0] == '-', &special);
    if (result == 0) *value = static_cast<float>(special);
    return result;
  }
  return ConvertCheckedNumber(text, length, value);
}

int ConvertNumberTextToDouble(const char* text, size_t length, double* value) {
  double magnitude = 0;
  if (ShortNumberMagnitude(text, length, &magnitude)) {
    *value = text[0] == '-' ? -magnitude : magnitude;
    return 0;
  }
  size_t word_start = SpecialWordStart(text, length);
  if (word_start < length) {
    return ConvertSpecialWord(text + word_start, length - word_start,
                              text[0] == '-', value);
  }
  return ConvertCheckedNumberToDouble(text, length, value);
}
