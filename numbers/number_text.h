// numbers/number_text.h
// The text of a number item turned into a single-precision value: the
// grammar of numbers and of the special words Inf, Infinity and NaN, and the
// rounding (to the nearest double, then to the nearest float). Pure,
// locale-free, no allocation; safe on any thread.
#pragma once

#include <cstddef>

// Converts text (length bytes: one number token, sign included) into *value.
// Returns 0; 59 (MsgListSyntax) for a character that cannot stand in a
// number, a number without digits or a sign that no digit follows; 64
// (MsgInputConversion) for a number beyond the single-precision range, a
// character the token may hold but not where it stands, or an unknown word.
// *value is written only when the result is 0.
int ConvertNumberText(const char* text, size_t length, float* value);
