// numbers/number_text.h
// The text of a number item turned into a single-precision value (or, for
// readers that transform it first, a double): the grammar of numbers and of
// the special words Inf, Infinity and NaN, and the rounding (to the nearest
// double, then to the nearest float). Pure, locale-free, no allocation; safe
// on any thread.
#pragma once

#include <cstddef>

// Converts text (length bytes: one number token, sign included) into *value.
// Returns 0; 59 (MsgListSyntax) for a character that cannot stand in a
// number, a number without digits or a sign that no digit follows; 64
// (MsgInputConversion) for a number beyond the single-precision range, a
// character the token may hold but not where it stands, or an unknown word.
// *value is written only when the result is 0.
int ConvertNumberText(const char* text, size_t length, float* value);

// The number at the start of text, when it is one whose digits form an
// integer of at most 2^53 and whose power of ten is within 10^-22 to 10^22
// (an optional sign, digits with an optional point, an optional exponent):
// stores the value ConvertNumberText gives for it and returns how many bytes
// it took. It stops at the first byte that cannot continue the number; the
// value is the token's only when the token ends there, which the caller
// judges. Returns 0, *value untouched, for any other start.
size_t TakeShortNumber(const char* text, size_t length, float* value);

// Converts text as ConvertNumberText does, but stops at the nearest double:
// the same grammar, special words and faults, at most 27 significant digits,
// and a value of less than 0.1E-323 is zero with its sign (subnormals kept,
// half the smallest one and less rounding to zero). Returns 0, 59 as
// ConvertNumberText does, or 64 for a number beyond the double range
// (0.1E+309 and up, or rounding past the largest finite double) and the
// faults of the text. *value is written only when the result is 0.
int ConvertNumberTextToDouble(const char* text, size_t length, double* value);
