// tests/helpers/e_field_oracle.h
// An independent reference for the E12.3 field: the C library's "%.2e" of
// the value widened to double (exact, so its rounding is on the exact value,
// ties to even), rebuilt into the 12-character field. Test code only.
#pragma once

#include <string>

// The expected E12.3 field of value, 12 characters.
std::string ReferenceEField(float value);
