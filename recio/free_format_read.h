// recio/free_format_read.h
// Free-format (list-directed) read statements: one value at most per
// statement, each statement starting on a fresh record. A failure never
// comes back to the caller: it is reported and the run ends. The statements
// run on the conversion's thread, each under a hold on its unit: its own, or
// the caller's for a run of statements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/unit_hold.h"

// Reads one text item from unit into field (length bytes): left-aligned, cut
// or filled with blanks. A null value or "/" leaves the field as it was.
void ReadFreeText(int32_t unit, char* field, size_t length);

// Reads one single-precision value from unit into *target. A null value or
// "/" leaves it as it was.
void ReadFreeReal(int32_t unit, float* target);
void ReadFreeReal(UnitHold& unit, float* target);

// Consumes exactly one record of unit, whatever it holds.
void SkipRecord(int32_t unit);
void SkipRecord(UnitHold& unit);
