// recio/line_read.cc
// The whole-line read statement: one record into a fixed-width field. It
// holds the unit's lock from the record to the field, and reports a failure
// only after giving the lock back, since the report closes every unit.
#include "recio/line_read.h"

#include <cstring>

#include "diag/broken_rule.h"
#include "diag/message_numbers.h"
#include "recio/unit_connections.h"
#include "recio/unit_failures.h"
#include "recio/unit_hold.h"

int ReadLine(int32_t unit, char* field, uint32_t length) {
  UnitHold hold(unit);
  if (hold.connection() == nullptr) {
    // Reading a unit nobody connected is a broken rule of the caller.
    return ReportBrokenRule();
  }
  const char* record = nullptr;
  size_t record_length = 0;
  int result = TakeRecord(*hold.connection(), /*StripAllCarriageReturns=*/false,
                          &record, &record_length);
  if (result == 0) {
    // Bytes move unchanged; past the field's end they are dropped, and the
    // next statement starts on the next record whatever was left.
    size_t n = record_length < length ? record_length : length;
    std::memcpy(field, record, n);
    std::memset(field + n, ' ', length - n);
  }
  hold.Release();
  if (result == MsgEndOfFile) return -1;
  if (result != 0) ReportUnitFailure(result, unit);
  return result;
}
