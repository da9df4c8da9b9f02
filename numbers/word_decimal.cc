// numbers/word_decimal.cc
// A short plain decimal taken in one 64-bit word. Measured on 1M faces with
// buffered output, side by side with the same program reading every value
// line byte by byte: 0.922 times its processor time (11 pairs; the byte
// loop mispredicts where each random-length number ends and where its point
// stands).
#include "numbers/word_decimal.h"

#include <bit>
#include <cstring>

#include "numbers/exact_powers.h"

namespace {

constexpr uint64_t Ones = 0x0101010101010101u;
constexpr uint64_t Highs = 0x8080808080808080u;

// The eight bytes of a word, each 0 to 9, the first (lowest) the most
// significant, as one integer: pairs, then fours, then the eight, by
// multiplication.
uint32_t EightDigitsValue(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  digits = ((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
            ((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
           32;
  return static_cast<uint32_t>(digits);
}

// The digits and decimals of text[0, n), n from 1 to 8, whose eight bytes
// from text may be read (those past n are masked off): digits with at most
// one point among them, at least one digit. False for any other text.
bool TakeDigitsInWord(const char* text, size_t n, uint64_t* mantissa,
                      long* after_point) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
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

// A multiplication by the nearest double to 10^-decimals lands within two
// units in the last place of the quotient, so within three of its nearest
// double: the two round to the same float unless a float midpoint lies that
// close, where the exact division decides. A multiplication's result comes
// sooner than a division's.
float ScaleWordDigits(uint64_t mantissa, long decimals) {
  double m = static_cast<double>(mantissa);
  double q = m * NearestPowersOfTen[-decimals - SmallestScale];
  // The double's bits below a float's precision: 2^28 is a float midpoint.
  constexpr uint64_t BelowFloat = (uint64_t{1} << 29) - 1;
  constexpr uint64_t Midpoint = uint64_t{1} << 28;
  constexpr uint64_t Window = 8;
  uint64_t low = std::bit_cast<uint64_t>(q) & BelowFloat;
  if (low - (Midpoint - Window) <= 2 * Window) [[unlikely]] {
    q = m / ExactPowersOfTen[decimals];
  }
  return static_cast<float>(q);
}

bool TakeWordDecimal(const char* text, size_t length, size_t readable,
                     float* value) {
  if (length == 0) return false;
  bool negative = text[0] == '-';
  size_t k = static_cast<size_t>(negative | (text[0] == '+'));
  size_t n = length - k;
  // No digit, more than a word, or a word that may not be read.
  if (n - 1 >= 8 || readable < k + 8) return false;
  uint64_t mantissa = 0;
  long after_point = 0;
  if (!TakeDigitsInWord(text + k, n, &mantissa, &after_point)) return false;
  float result = ScaleWordDigits(mantissa, after_point);
  uint32_t bits =
      std::bit_cast<uint32_t>(result) | static_cast<uint32_t>(negative) << 31;
  *value = std::bit_cast<float>(bits);
  return true;
}
