// numbers/number_syntax.h
// The checked reading of a number's text, for the conversion's general road:
// the special words, and one pass that splits a number into its parts and
// keeps syntax faults (59) ahead of conversion faults (64).
#pragma once

#include <cstddef>

// The letters that may start a number's exponent.
inline bool IsExponentLetter(char c) {
  return c == 'D' || c == 'E' || c == 'Q' || c == 'd' || c == 'e' || c == 'q';
}

// Inf, Infinity, NaN and NaN(run) in any letter case, after the sign has
// been taken off. 0 with *value set (an infinity or a quiet NaN, which keep
// their sign when cast to float), or 64 for any other word.
int ConvertSpecialWord(const char* text, size_t length, bool negative,
                       double* value);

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
int SplitNumber(const char* text, size_t length, NumberParts* parts);
