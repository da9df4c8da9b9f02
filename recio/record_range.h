// recio/record_range.h
// The read statement that hands over a whole record as it stands in the
// unit's buffer, for readers that look at each line themselves. Runs on the
// conversion's thread under a hold on the unit: its own, or the caller's for
// a run of records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/unit_hold.h"

// Takes the next record of unit, without its terminator and the carriage
// returns at its end, as a byte range inside the unit's buffer: valid until
// the next statement on the unit (the run's end never frees it). Returns 0;
// 24 at the end of the file or at a line holding only the byte 0x1A; 39 for
// a refused read or 98 when the buffer cannot grow (the system code kept for
// the report). Nothing is reported here: the caller decides what the end of
// the file means, and hands a failure to ReportUnitFailure once the hold is
// given back.
int ReadRecordRange(int32_t unit, const char** record, size_t* length);
int ReadRecordRange(UnitHold& unit, const char** record, size_t* length);
