// numbers/e_field_value.h
// The value a reader of an E12.3 field takes from its text. Pure, no
// allocation, no locale; safe on any thread.
#pragma once

#include "numbers/e_field.h"

// The double nearest to the number the field of d states (ties to even), as
// a reader of the text takes it: 0.0 or -0.0 is never stated, so a zero
// field gives 0.0; infinite fields give an infinity, NaN a quiet NaN.
double EFieldValue(const EFieldDigits& d);
