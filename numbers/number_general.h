// numbers/number_general.h
// The general road of number text to single or double precision, for every
// number the short road of ConvertNumberText does not take. Pure, no
// allocation.
#pragma once

#include <cstddef>

// Any number text (sign included) that is not a special word, checked and
// converted with every fault. Returns as ConvertNumberText does.
int ConvertCheckedNumber(const char* text, size_t length, float* value);

// The same road to double precision. Returns as ConvertNumberTextToDouble
// does.
int ConvertCheckedNumberToDouble(const char* text, size_t length,
                                 double* value);
