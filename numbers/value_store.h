// numbers/value_store.h
// A scanned value stored into its target: text into a fixed-width field,
// number text converted to single precision. Pure, no allocation.
#pragma once

#include <cstddef>

#include "numbers/value_scan.h"

// Stores a text token into field (length bytes): left-aligned, cut after
// length bytes or filled up with blanks. A null value or the end-of-values
// mark leaves the field as it was.
void StoreText(const ValueToken& token, char* field, size_t length);

// Stores a token read for a number target into *target. Returns 0 (a null
// value or the end-of-values mark leave *target as it was), or the failure
// of the conversion: 64 for a logical word or delimited integer text, 59 for
// other text; the number's own failures as ConvertNumberText gives them.
int StoreNumber(const ValueToken& token, float* target);
