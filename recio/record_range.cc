// recio/record_range.cc
// The record-range statement: one record cut out of the unit's read-ahead
// under the unit's lock, handed over where it stands.
#include "recio/record_range.h"

#include "diag/broken_rule.h"
#include "recio/records.h"
#include "recio/unit_table.h"

int ReadRecordRange(int32_t unit, const char** record, size_t* length) {
  UnitConnection* c = BeginStatement(unit);
  if (c == nullptr) {
    // Reading a unit nobody connected is a broken rule of the caller.
    return ReportBrokenRule();
  }
  int result = ReadRecord(*c, /*StripAllCarriageReturns=*/true, record, length);
  EndStatement(c);
  return result;
}
