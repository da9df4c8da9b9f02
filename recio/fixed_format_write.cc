// recio/fixed_format_write.cc
// Formatted write statements and the E field. A statement writes each field
// straight into its unit's record area and hands the record over only after
// the item marked last, so nothing of a failed statement reaches the file.
// Runs on the conversion's thread under the unit's lock.
#include "recio/fixed_format_write.h"

#include <cstdint>
#include <cstring>
#include <source_location>

#include "diag/broken_rule.h"
#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "recio/records.h"

namespace {

// FormatEField writes exactly the E12.3 form; every E item must ask for it.
constexpr bool OnlyE12Point3(const FormatDescription& format) {
  for (size_t i = 0; i < format.count; ++i) {
    const FormatItem& f = format.items[i];
    if (f.kind == FormatItemKind::EField &&
        (f.width != EFieldWidth || f.digits != 3)) {
      return false;
    }
  }
  return true;
}
static_assert(OnlyE12Point3(KeywordFormat) && OnlyE12Point3(PointFormat));

// Ends the statement: releases the lock and keeps the result for any item
// handed over afterwards. A failure before the hand-over drops the part of
// the record already built.
int Finish(WriteStatement& statement, int result) {
  if (statement.ended) return statement.result;
  UnitConnection& c = *statement.connection;
  if (result != 0) c.output_end = c.output_start;
  EndStatement(&c);
  statement.ended = true;
  statement.result = result;
  return result;
}

// A statement whose items do not fit its format, or a unit that was never
// connected, is a fault of the program: report it with our source position.
int BrokenRule(WriteStatement& statement,
               std::source_location where = std::source_location::current()) {
  if (statement.connection != nullptr) Finish(statement, MsgInternalCheck);
  statement.ended = true;
  statement.result = MsgInternalCheck;
  return ReportBrokenRule(where);
}

// The kind of the format's next field, or nullptr when the format has no
// field left.
inline const FormatItemKind* NextField(const WriteStatement& statement) {
  const FormatDescription& format = *statement.format;
  return statement.position < format.field_count
             ? &format.fields[statement.position]
             : nullptr;
}

// Makes the record area long enough for width more bytes at output_end.
int MakeRoom(UnitConnection& c, size_t width) {
  if (c.output_end + width <= c.area_end) return 0;
  if (GrowRecordArea(c, c.output_end + width - c.area_end) != 0) {
    return MsgOutputOverflow;
  }
  return 0;
}

// Begins a statement: 0, or its failure with the statement ended.
inline int Begin(WriteStatement& statement, int32_t unit,
                 const FormatDescription& format) {
  statement = WriteStatement{};
  statement.format = &format;
  statement.connection = BeginStatement(unit);
  if (statement.connection == nullptr) return BrokenRule(statement);
  // Refused before any field is built: the file stays as it was.
  if (statement.connection->read_only) {
    return Finish(statement, MsgWriteReadOnly);
  }
  StartOutputRecord(*statement.connection);
  return 0;
}

// Writes one item's field into the record; after the item marked last,
// hands the record over and ends the statement. Shared by the two ways of
// handing items over, and made part of each.
inline int PutItem(WriteStatement& statement, const OutputItem& item) {
  const FormatItemKind* f = NextField(statement);
  bool is_text = item.kind == OutputItemKind::Character;
  if (f == nullptr || is_text != (*f == FormatItemKind::AField)) {
    return BrokenRule(statement);
  }
  UnitConnection& c = *statement.connection;
  size_t width = is_text ? item.length : EFieldWidth;
  if (int result = MakeRoom(c, width); result != 0) {
    return Finish(statement, result);
  }
  // The area may have moved while growing: take the position afterwards.
  c.output_end += write_statement::PutField(c.buffer + c.output_end, item);
  ++statement.position;
  if (!item.last) return 0;

  if (NextField(statement) != nullptr) return BrokenRule(statement);
  return Finish(statement, WriteBuiltRecord(c));
}

}  // namespace

int FormattedWrite(WriteStatement& statement, int32_t unit,
                   const FormatDescription& format, const OutputItem& first) {
  if (int result = Begin(statement, unit, format); result != 0) return result;
  return PutItem(statement, first);
}

int FormattedWrite(WriteStatement& statement, const OutputItem& item) {
  if (statement.ended) return statement.result;
  return PutItem(statement, item);
}

int FormattedWriteItemByItem(int32_t unit, const FormatDescription& format,
                             std::span<const OutputItem> items) {
  WriteStatement statement;
  if (items.empty()) return BrokenRule(statement);
  int result = Begin(statement, unit, format);
  size_t used = 0;
  while (!statement.ended && used < items.size()) {
    result = PutItem(statement, items[used++]);
  }
  // The item marked last must be the list's last.
  if (result == 0 && (!statement.ended || used != items.size())) {
    return BrokenRule(statement);
  }
  return result;
}
