// recio/record_range.cc
// The record-range statement: one record cut out of the unit's read-ahead
// under the unit's hold, handed over where it stands.
#include "recio/record_range.h"

#include "diag/broken_rule.h"
#include "recio/unit_connections.h"

int ReadRecordRange(UnitHold& unit, const char** record, size_t* length) {
  if (unit.connection() == nullptr) {
    // Reading a unit nobody connected is a broken rule of the caller.
    unit.Release();
    return ReportBrokenRule();
  }
  return TakeRecord(*unit.connection(), /*StripAllCarriageReturns=*/true,
                    record, length);
}

int ReadRecordRange(int32_t unit, const char** record, size_t* length) {
  UnitHold hold(unit);
  return ReadRecordRange(hold, record, length);
}
