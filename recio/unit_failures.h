// recio/unit_failures.h
// The report of a statement or connection that failed on a unit: the
// system's text line when a code was kept, then the numbered report naming
// the unit and its file.
#pragma once

#include <cstdint>

// Hands a failed statement on unit to the report: the system's text line
// first when a code was kept (then cleared), then the numbered report with
// the unit number and its resolved file name, and detail (where in the file
// and what was expected there) after them when the caller has one. Returns
// only for a message that does not end the run. The unit's lock must not be
// held.
void ReportUnitFailure(int message, int32_t unit, const char* detail = nullptr);
// A record operation's result on unit: 0 passes, anything else goes to
// ReportUnitFailure with detail.
inline void CheckUnitResult(int result, int32_t unit,
                            const char* detail = nullptr) {
  if (result != 0) ReportUnitFailure(result, unit, detail);
}
