// recio/free_format_read.cc
// The three free-format read statements on a unit. Each holds the unit's
// lock from its first record to its end, takes its token area on its own
// stack (nothing on the heap per value), and reports a failure only after
// the lock is given back, since the report closes every unit.
#include "recio/free_format_read.h"

#include <source_location>

#include "diag/broken_rule.h"
#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "recio/records.h"
#include "recio/unit_table.h"
#include "recio/value_scan.h"

namespace {

// Takes the unit for one statement. A read on a unit nobody connected is a
// broken rule of the caller, not a condition of the file.
[[gnu::always_inline]] inline UnitConnection* StartStatement(
    int32_t unit,
    std::source_location where = std::source_location::current()) {
  UnitConnection* c = BeginStatement(unit);
  if (c == nullptr) {
    ReportBrokenRule(where);
  }
  return c;
}

// Ends the statement; a failure is reported with the lock already released.
void FinishStatement(UnitConnection* c, int32_t unit, int result) {
  EndStatement(c);
  if (result != 0) ReportUnitFailure(result, unit);
}

int NextUnitRecord(void* context, const char** record, size_t* length) {
  return ReadRecord(*static_cast<UnitConnection*>(context),
                    /*StripAllCarriageReturns=*/true, record, length);
}

// The records of a statement that has taken its first record already: that
// one, then the unit's next ones.
struct TakenFirst {
  UnitConnection* connection;
  const char* record;
  size_t length;
  bool delivered;
};
int NextAfterTaken(void* context, const char** record, size_t* length) {
  auto* taken = static_cast<TakenFirst*>(context);
  if (taken->delivered) {
    return NextUnitRecord(taken->connection, record, length);
  }
  taken->delivered = true;
  *record = taken->record;
  *length = taken->length;
  return 0;
}

// The value of a number statement the general way, starting with the
// record already taken.
[[gnu::noinline]] int ScanRealFrom(UnitConnection* c, const char* record,
                                   size_t length, float* target) {
  TakenFirst taken{c, record, length, false};
  char area[TokenAreaSize];
  ValueToken token;
  int result =
      ScanValue({NextAfterTaken, &taken}, ValueTarget::Number, area, &token);
  if (result == 0) result = StoreNumber(token, target);
  return result;
}

}  // namespace

void ReadFreeText(int32_t unit, char* field, size_t length) {
  UnitConnection* c = StartStatement(unit);
  char area[TokenAreaSize];
  ValueToken token;
  int result = ScanValue({NextUnitRecord, c}, ValueTarget::Text, area, &token);
  if (result == 0) StoreText(token, field, length);
  FinishStatement(c, unit, result);
}

[[gnu::hot]] void ReadFreeReal(int32_t unit, float* target) {
  UnitConnection* c = StartStatement(unit);
  const char* record = nullptr;
  size_t length = 0;
  int result =
      ReadRecord(*c, /*StripAllCarriageReturns=*/true, &record, &length);
  if (result == 0) {
    // Nearly every value line is a plain decimal after a few blanks: taken
    // here, exactly as the scanner would take it; anything else, a blank
    // line included, goes to the scanner from this record on.
    size_t i = 0;
    while (i < length && IsSkipped(record[i])) ++i;
    // The bytes read from the file after the record may be looked at, never
    // taken: the number is found in whole words.
    const char* data_end =
        c->buffer + c->read_ahead_start + c->read_ahead_count;
    size_t readable = data_end > record + length
                          ? static_cast<size_t>(data_end - record)
                          : length;
    size_t end = 0;
    float value = 0.0f;
    if (i < length &&
        PlainDecimalAt(record, length, readable, i, &end, &value)) {
      *target = value;
    } else {
      result = ScanRealFrom(c, record, length, target);
    }
  }
  FinishStatement(c, unit, result);
}

[[gnu::hot]] void SkipRecord(int32_t unit) {
  UnitConnection* c = StartStatement(unit);
  const char* record = nullptr;
  size_t length = 0;
  int result =
      ReadRecord(*c, /*StripAllCarriageReturns=*/true, &record, &length);
  FinishStatement(c, unit, result);
}
