// numbers/word_decimal.h
// The common value line of a drawing, a short plain decimal such as
// "-12.375", read a machine word at a time: its bytes are classified and its
// digits gathered in one register, with no branch on how many digits there
// are or where the point stands, which drawings mix at random. A road in
// front of TakeShortNumber (number_text.h), which takes every text this one
// declines and gives the same value for every text this one takes.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole of text[0, length) converted as ConvertNumberText converts it,
// when it is an optional sign and one to eight digits with at most one point
// among them; readable bytes from text on (at least length) may be read
// though they are not the text's, and nothing past length changes the
// result. False, *value untouched, for any other text, and when fewer than
// eight bytes after the sign are readable.
bool TakeWordDecimal(const char* text, size_t length, size_t readable,
                     float* value);

// mantissa / 10^decimals (mantissa below 10^8, decimals from 0 to 7) rounded
// to the nearest double and then to the nearest float, as the division would
// give it: by a multiplication, with the division only near a float
// midpoint. The scaling step of TakeWordDecimal.
float ScaleWordDigits(uint64_t mantissa, long decimals);
