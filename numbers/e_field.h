// numbers/e_field.h
// The E12.3 field: a binary32 value rounded to three decimal digits and an
// exponent, exactly, and the field's twelve characters. Pure, no allocation, no
// locale; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The width of an E12.3 field.
inline constexpr size_t EFieldWidth = 12;

enum class EFieldClass : uint8_t { Zero, Finite, Infinite, NaN };

// What an E12.3 field states: for a finite nonzero value, 0.ddd times 10 to
// the power exponent, digits (ddd) between 100 and 999.
struct EFieldDigits {
  EFieldClass kind;
  bool negative;
  uint16_t digits;
  int16_t exponent;
};

// Rounds value to its field's digits and exponent: the exact binary value
// times a power of ten, rounded to an integer of three digits with ties to
// even, a carry to 1000 moved into the exponent, into *d. A zero is Zero
// whatever its sign. The digits come back through a pointer: returned by
// value, the struct's fields were stored one by one and read back as one
// word, which the processor cannot forward from the smaller stores.
void RoundToEField(float value, EFieldDigits* d);

// Writes the field of d into field[0..11]: 0.ddd E+qq right-aligned (three
// blanks before a positive value, two before a negative one); a zero as
// 0.000E+00; "Infinity" and "-Infinity" after 4 and 3 blanks; any NaN as
// "NaN" after 9 blanks.
void WriteEField(const EFieldDigits& d, char* field);

// Writes the E12.3 field of value into field[0..11]; see WriteEField.
void FormatEField(float value, char* field);
