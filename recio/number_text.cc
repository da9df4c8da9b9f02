// recio/number_text.cc
// Number text to single precision: the short road for numbers whose digits
// and power of ten are both exact doubles, the special words, and the
// general road (number_general.cc) for everything else, all giving the same
// double rounded once more to float.
#include "recio/number_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "diag/message_numbers.h"
#include "recio/exact_powers.h"
#include "recio/number_syntax.h"
#include "recio/text_bytes.h"

namespace {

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

// The eight bytes of a word, each 0 to 9, the first the most significant,
// as one integer: pairs, then fours, then the eight, by multiplication.
inline uint32_t EightDigitsValue(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  digits = ((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
            ((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
           32;
  return static_cast<uint32_t>(digits);
}

// TakeShortMantissa for the common value line: its whole text after the
// sign, text[k, length), is one to eight bytes of digits with at most one
// point among them, and the eight bytes at text + k may be read (those past
// length are masked off). The bytes are classified and the digits gathered in
// one register, with no branch on where the point stands or how many digits
// there are: drawings mix them at random. False, nothing written, for any
// other text; the byte loop then finds where the number ends.
inline bool TakeWholeTextInWord(const char* text, size_t length, size_t k,
                                uint64_t* mantissa, long* after_point) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  size_t n = length - k;
  if (n - 1 >= 8) return false;  // no byte, or more than a word
  uint64_t word;
  std::memcpy(&word, text + k, sizeof word);
  // The bytes of the text: bit 7 of each flags one.
  uint64_t inside = (((uint64_t{1} << (8 * n - 1)) << 1) - 1) & Highs;
  // A point: bit 7 of its byte (the lowest flag is exact).
  uint64_t x = word ^ (Ones * '.');
  uint64_t points = (x - Ones) & ~x & inside;
  uint64_t first_point = points & (0 - points);
  // Not a digit: the high nibble is not 3, or adding 6 carries past 9. A
  // carry out of a byte of 0xFA or more can spoil only the bytes above it,
  // and that byte already fails the text.
  uint64_t odd = ((word & (Ones * 0xF0)) ^ (Ones * 0x30)) |
                 (((word + Ones * 6) & (Ones * 0xF0)) ^ (Ones * 0x30));
  uint64_t not_digit = ((odd + (Ones * 0x7F)) | odd) & Highs & inside;
  if ((not_digit & ~first_point) != 0) return false;
  // The point taken out: the bytes above it move down by one.
  unsigned point = static_cast<unsigned>(std::countr_zero(first_point)) / 8;
  bool has_point = first_point != 0;
  unsigned count = static_cast<unsigned>(n) - has_point;
  if (count == 0) return false;
  uint64_t below = has_point ? (uint64_t{1} << (8 * point)) - 1 : ~uint64_t{0};
  uint64_t digits = (word & below) | ((word >> 8) & ~below);
  // Each digit's value (no borrow: every byte kept is a digit), the count
  // digits moved to the top of the word, zeros before them.
  digits = (digits - Ones * '0') << (8 * (8 - count));
  *mantissa = EightDigitsValue(digits);
  *after_point = has_point ? static_cast<long>(n - 1 - point) : 0;
  return true;
}

}  // namespace

[[gnu::hot]] bool ConvertLeadingDecimal(const char* text, size_t length,
                                        size_t readable, size_t* used,
                                        float* value) {
  uint64_t mantissa = 0;
  long after_point = 0;
  bool negative = length > 0 && text[0] == '-';
  size_t k = length > 0 ? static_cast<size_t>(negative | (text[0] == '+')) : 0;
  if (readable >= k + 8 &&
      TakeWholeTextInWord(text, length, k, &mantissa, &after_point)) {
    *used = length;
    // Up to seven decimals: one division by an exact power of ten (1 for
    // none), so the same steps whatever the number looks like.
    float result = static_cast<float>(static_cast<double>(mantissa) /
                                      ExactPowersOfTen[after_point]);
    uint32_t bits =
        std::bit_cast<uint32_t>(result) | static_cast<uint32_t>(negative) << 31;
    *value = std::bit_cast<float>(bits);
    return true;
  }
  if (!TakeShortMantissa(text, length, used, &mantissa, &after_point)) {
    return false;
  }
  return ScaleShortMantissa(text, mantissa, -after_point, value);
}

bool ConvertLeadingDecimal(const char* text, size_t length, size_t* used,
                           float* value) {
  return ConvertLeadingDecimal(text, length, length, used, value);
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
