// recio/fixed_format_write.cc
// Formatted write statements. A statement writes each field straight into
// its unit's record area and hands the record over only after the item
// marked last, so nothing of a failed statement reaches the file. Runs on
// the conversion's thread under the unit's lock.
#include "recio/fixed_format_write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <source_location>

#include "diag/broken_rule.h"
#include "diag/message_numbers.h"
#include "recio/records.h"
#include "recio/unit_connections.h"
#include "recio/unit_hold.h"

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

// The record's width when every item meets a field of its own kind and only
// the final item is marked last; false for a list the format does not take
// (item by item, the statement then finds where it breaks).
bool WidthOfMatchingItems(const FormatDescription& format,
                          std::span<const OutputItem> items, size_t* width) {
  if (items.size() != format.field_count) return false;
  size_t total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const OutputItem& item = items[i];
    bool is_text = item.kind == OutputItemKind::Character;
    if (is_text != (format.fields[i] == FormatItemKind::AField) ||
        item.last != (i + 1 == items.size())) {
      return false;
    }
    total += is_text ? item.length : EFieldWidth;
  }
  *width = total;
  return true;
}

// Writes item's field at at; returns its width.
size_t PutField(char* at, const OutputItem& item) {
  switch (item.kind) {
    case OutputItemKind::FormattedSingle:
      // A field of known width is moved in a few plain stores.
      std::memcpy(at, item.text, EFieldWidth);
      return EFieldWidth;
    case OutputItemKind::Single:
      FormatEField(item.value, at);
      return EFieldWidth;
    case OutputItemKind::Character:
      break;
  }
  std::memcpy(at, item.text, item.length);
  return item.length;
}

// Writes every item's field, in order, from at on.
void PutMatchingItems(char* at, std::span<const OutputItem> items) {
  for (const OutputItem& item : items) at += PutField(at, item);
}

// Ends the statement: releases the lock and keeps the result for any item
// handed over afterwards. A failure before the hand-over drops the part of
// the record already built.
int Finish(WriteStatement& statement, int result) {
  if (statement.ended) return statement.result;
  UnitConnection& c = *statement.connection;
  if (result != 0) c.output_end = c.output_start;
  if (statement.locked_here) EndStatement(&c);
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

// Begins a statement on the unit's connection c, whose lock is held (by the
// statement itself when locked_here): 0, or its failure with the statement
// ended.
int Begin(WriteStatement& statement, UnitConnection* c, bool locked_here,
          const FormatDescription& format) {
  statement = WriteStatement{};
  statement.format = &format;
  statement.connection = c;
  statement.locked_here = locked_here;
  if (c == nullptr) return BrokenRule(statement);
  // Refused before any field is built: the file stays as it was.
  if (statement.connection->read_only) {
    return Finish(statement, MsgWriteReadOnly);
  }
  StartOutputRecord(*statement.connection);
  return 0;
}

// Writes one item's field into the record; after the item marked last,
// hands the record over and ends the statement. Shared by the two ways of
// handing items over.
int PutItem(WriteStatement& statement, const OutputItem& item) {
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
  c.output_end += PutField(c.buffer + c.output_end, item);
  ++statement.position;
  if (!item.last) return 0;

  if (NextField(statement) != nullptr) return BrokenRule(statement);
  return Finish(statement, WriteBuiltRecord(c));
}

// The whole list item by item on c, whose lock is held: any list, any room
// left in the record area.
int WriteItemByItem(UnitConnection* c, const FormatDescription& format,
                    std::span<const OutputItem> items) {
  WriteStatement statement;
  if (items.empty()) return BrokenRule(statement);
  int result = Begin(statement, c, /*locked_here=*/false, format);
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

// The whole list on c, whose lock is held. Nearly every statement has items
// that match its format and fit the record area: their fields go in one
// pass; any other statement goes item by item.
int WriteWholeList(UnitConnection* c, const FormatDescription& format,
                   std::span<const OutputItem> items) {
  size_t width = 0;
  if (c == nullptr || !WidthOfMatchingItems(format, items, &width)) {
    return WriteItemByItem(c, format, items);
  }
  // Refused before any field is built: the file stays as it was.
  if (c->read_only) return MsgWriteReadOnly;
  StartOutputRecord(*c);
  // The area must grow, or cannot: that is found field by field.
  if (width > c->area_end - c->output_end) {
    return WriteItemByItem(c, format, items);
  }
  PutMatchingItems(c->buffer + c->output_end, items);
  c->output_end += width;
  int result = WriteBuiltRecord(*c);
  // Nothing of a failed statement stays in the record area.
  if (result != 0) c->output_end = c->output_start;
  return result;
}

}  // namespace

int FormattedWrite(WriteStatement& statement, int32_t unit,
                   const FormatDescription& format, const OutputItem& first) {
  if (int result =
          Begin(statement, BeginStatement(unit), /*locked_here=*/true, format);
      result != 0) {
    return result;
  }
  return PutItem(statement, first);
}

int FormattedWrite(WriteStatement& statement, const OutputItem& item) {
  if (statement.ended) return statement.result;
  return PutItem(statement, item);
}

int FormattedWrite(UnitHold& unit, const FormatDescription& format,
                   std::span<const OutputItem> items) {
  int result = WriteWholeList(unit.connection(), format, items);
  if (result != 0) unit.Release();
  return result;
}

int FormattedWrite(int32_t unit, const FormatDescription& format,
                   std::span<const OutputItem> items) {
  UnitHold hold(unit);
  return FormattedWrite(hold, format, items);
}
