// recio/free_format_read.cc
// The three free-format read statements on a unit. Each runs under a hold on
// its unit, its own or its caller's, takes its token area on its own stack
// (nothing on the heap per value), and reports a failure only after the hold
// is given back, since the report closes every unit.
#include "recio/free_format_read.h"

#include <source_location>

#include "diag/broken_rule.h"
#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "numbers/number_faults.h"
#include "numbers/number_text.h"
#include "numbers/text_bytes.h"
#include "numbers/value_bytes.h"
#include "numbers/value_scan.h"
#include "numbers/value_store.h"
#include "numbers/word_decimal.h"
#include "recio/unit_connections.h"
#include "recio/unit_failures.h"
#include "recio/unit_hold.h"

// The scanner's faults are handed on as the messages of the same number.
static_assert(TextSyntaxFault == MsgListSyntax &&
              TextConversionFault == MsgInputConversion &&
              TextEnded == MsgEndOfFile);

namespace {

// The connection of a statement's hold. A read on a unit nobody connected is
// a broken rule of the caller, not a condition of the file.
UnitConnection& HeldConnection(
    const UnitHold& unit,
    std::source_location where = std::source_location::current()) {
  if (unit.connection() == nullptr) ReportBrokenRule(where);
  return *unit.connection();
}

// A failure is reported with the lock already given back: the report closes
// every unit.
void CheckStatement(UnitHold& unit, int result) {
  if (result == 0) return;
  unit.Release();
  ReportUnitFailure(result, unit.unit());
}

int NextUnitRecord(void* context, const char** record, size_t* length) {
  return TakeRecord(*static_cast<UnitConnection*>(context),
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

// True when text (not empty) starts a number token that cannot be anything
// else: a digit, or a sign or point right before one.
bool StartsPlainNumber(const char* text, size_t length) {
  if (IsDigit(text[0])) return true;
  return length > 1 && (IsSign(text[0]) || text[0] == '.') && IsDigit(text[1]);
}

// The value of a number statement the general way, starting with the
// record already taken.
int ScanRealFrom(UnitConnection* c, const char* record, size_t length,
                 float* target) {
  TakenFirst taken{c, record, length, false};
  char area[TokenAreaSize];
  ValueToken token;
  int result =
      ScanValue({NextAfterTaken, &taken}, ValueTarget::Number, area, &token);
  if (result == 0) result = StoreNumber(token, target);
  return result;
}

// The value of a number statement whose record does not start with a short
// number ending its token: the token up to its first ender converted on its
// own when that is all the line holds for it, otherwise the scanner's way.
int ReadRealToken(UnitConnection* c, const char* record, size_t length,
                  size_t start, float* target) {
  size_t end = start;
  if (start < length && StartsPlainNumber(record + start, length - start)) {
    while (end < length && !EndsNumber(record[end])) ++end;
  }
  if (end > start && end - start <= TokenLimit &&
      (end == length || record[end] != '*')) {
    return ConvertNumberText(record + start, end - start, target);
  }
  return ScanRealFrom(c, record, length, target);
}

// How many bytes from record on may be read: to the end of c's buffer when
// the record lies in it, else the record's own.
size_t RecordReadable(const UnitConnection& c, const char* record,
                      size_t length) {
  if (c.buffer != nullptr && record >= c.buffer &&
      record < c.buffer + c.capacity) {
    return static_cast<size_t>(c.buffer + c.capacity - record);
  }
  return length;
}

}  // namespace

void ReadFreeText(int32_t unit, char* field, size_t length) {
  UnitHold hold(unit);
  UnitConnection& c = HeldConnection(hold);
  char area[TokenAreaSize];
  ValueToken token;
  int result = ScanValue({NextUnitRecord, &c}, ValueTarget::Text, area, &token);
  if (result == 0) StoreText(token, field, length);
  CheckStatement(hold, result);
}

void ReadFreeReal(UnitHold& unit, float* target) {
  UnitConnection& c = HeldConnection(unit);
  const char* record = nullptr;
  size_t length = 0;
  int result =
      TakeRecord(c, /*StripAllCarriageReturns=*/true, &record, &length);
  if (result == 0) {
    size_t start = 0;
    while (start < length && IsSkipped(record[start])) ++start;
    // Nearly every value line is one short number after a few blanks. When
    // the rest of the line is a short plain decimal, it is taken a word at a
    // time (the bytes after the record are the buffer's and may be read);
    // otherwise it is read in the same pass that finds where it ends, and
    // taken when the token the scanner would cut ends right there. A count
    // ("*") and any other line, a blank one included, go to the scanner
    // from this record on.
    size_t readable = RecordReadable(c, record, length);
    float value = 0;
    bool taken = TakeWordDecimal(record + start, length - start,
                                 readable - start, &value);
    if (!taken) {
      size_t end =
          start + TakeShortNumber(record + start, length - start, &value);
      taken =
          end > start && end - start <= TokenLimit &&
          (end == length || (EndsNumber(record[end]) && record[end] != '*'));
    }
    if (taken) {
      *target = value;
    } else {
      result = ReadRealToken(&c, record, length, start, target);
    }
  }
  CheckStatement(unit, result);
}

void ReadFreeReal(int32_t unit, float* target) {
  UnitHold hold(unit);
  ReadFreeReal(hold, target);
}

void SkipRecord(UnitHold& unit) {
  const char* record = nullptr;
  size_t length = 0;
  CheckStatement(
      unit, TakeRecord(HeldConnection(unit),
                       /*StripAllCarriageReturns=*/true, &record, &length));
}

void SkipRecord(int32_t unit) {
  UnitHold hold(unit);
  SkipRecord(hold);
}
