// recio/fixed_format_write.h
// Formatted write statements: constant format descriptions, the items of one
// statement, and the E field. Each statement builds exactly one record in the
// unit's record buffer and hands it to WriteRecord. A statement holds its
// unit's lock from its first item to the hand-over of the record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "diag/message_numbers.h"
#include "numbers/e_field.h"
#include "recio/records.h"
#include "recio/unit_table.h"

enum class FormatItemKind : uint8_t { Start, End, AField, EField };

// One element of a format description. An A field has no width of its own:
// it is as wide as the item it meets. An E field is width characters wide
// with digits digits after the point; no exponent digit count is given.
struct FormatItem {
  FormatItemKind kind;
  uint8_t repeat;
  uint8_t width;
  uint8_t digits;
};

// The most fields a format of this program holds, repeats counted.
inline constexpr size_t FormatFieldLimit = 8;

// A constant format, start item to end item; never parsed while running.
// Its fields, repeats expanded in the order a statement's items meet them,
// are worked out when the program is compiled.
struct FormatDescription {
  const FormatItem* items;
  size_t count;
  FormatItemKind fields[FormatFieldLimit];
  size_t field_count;
};

// The description of items[0, count), its fields expanded; a format with
// more than FormatFieldLimit fields does not compile.
constexpr FormatDescription DescribeFormat(const FormatItem* items,
                                           size_t count) {
  FormatDescription d{items, count, {}, 0};
  for (size_t i = 0; i < count; ++i) {
    const FormatItem& f = items[i];
    if (f.kind != FormatItemKind::AField && f.kind != FormatItemKind::EField) {
      continue;
    }
    for (unsigned r = 0; r < f.repeat; ++r) d.fields[d.field_count++] = f.kind;
  }
  return d;
}

namespace format_items {
inline constexpr FormatItem Keyword[] = {
    {FormatItemKind::Start, 0, 0, 0},
    {FormatItemKind::AField, 1, 0, 0},
    {FormatItemKind::End, 0, 0, 0},
};
inline constexpr FormatItem Point[] = {
    {FormatItemKind::Start, 0, 0, 0},
    {FormatItemKind::AField, 1, 0, 0},
    {FormatItemKind::EField, 3, 12, 3},
    {FormatItemKind::End, 0, 0, 0},
};
}  // namespace format_items

// (A): one character field as long as its item.
inline constexpr FormatDescription KeywordFormat =
    DescribeFormat(format_items::Keyword, std::size(format_items::Keyword));
// (A,3E12.3): one character field, then three E12.3 fields.
inline constexpr FormatDescription PointFormat =
    DescribeFormat(format_items::Point, std::size(format_items::Point));

enum class OutputItemKind : uint8_t { Character, Single, FormattedSingle };

// One item of a statement's list. A character item points at the caller's
// characters, which must stay put until the item is handed over; a single
// item holds its own copy of the value. A formatted single item points at
// the E12.3 field the caller has already made of a value (EFieldWidth
// characters, kept until handed over), so that a value written on several
// lines is formatted once. last marks the final item.
struct OutputItem {
  OutputItemKind kind;
  bool last;
  uint32_t length;
  const char* text;
  float value;
};

// A character item of text's bytes, unchanged.
constexpr OutputItem CharacterItem(std::string_view text, bool last = false) {
  return {OutputItemKind::Character, last, static_cast<uint32_t>(text.size()),
          text.data(), 0.0f};
}
// A single-precision item holding value.
constexpr OutputItem SingleItem(float value, bool last = false) {
  return {OutputItemKind::Single, last, 0, nullptr, value};
}

// A single-precision item whose E12.3 field the caller made with
// FormatEField or WriteEField; it takes an E field of the format like a
// single item.
constexpr OutputItem FormattedSingleItem(const char* field, bool last = false) {
  return {OutputItemKind::FormattedSingle, last,
          static_cast<uint32_t>(EFieldWidth), field, 0.0f};
}

// One statement whose items are handed over one at a time. Lives on the
// caller's stack from the first item to the last; holds the unit's lock in
// between.
struct WriteStatement {
  UnitConnection* connection = nullptr;
  const FormatDescription* format = nullptr;
  // The field of the format the next list item takes.
  size_t position = 0;
  // Set once the record is handed over or the statement failed.
  bool ended = false;
  int result = 0;
};

// Begins a statement on unit with format and hands over its first item:
// finds the connection and takes its lock, refuses a read-only connection
// (47) before anything is built, starts the record and writes the item's
// field. Returns 0 or the statement's message number (47, 66, 38); a nonzero
// result ends the statement and releases the lock.
int FormattedWrite(WriteStatement& statement, int32_t unit,
                   const FormatDescription& format, const OutputItem& first);
// Hands over the next item of a begun statement and writes its field; after
// the item marked last the record goes to WriteRecord and the lock is
// released. Returns 0, 66 or 38; once ended, the statement's result again.
int FormattedWrite(WriteStatement& statement, const OutputItem& item);
// The whole statement at once, item by item as the two calls above take
// them: any list, any room left in the record area. Returns 0, 47, 66 or 38.
int FormattedWriteItemByItem(int32_t unit, const FormatDescription& format,
                             std::span<const OutputItem> items);

namespace write_statement {

// The record's width when every item meets a field of its own kind and only
// the final item is marked last; false for a list the format does not take
// (item by item, the statement then finds where it breaks). Made part of
// each statement, where the items are known, it mostly folds away.
constexpr bool WidthOfMatchingItems(const FormatDescription& format,
                                    std::span<const OutputItem> items,
                                    size_t* width) {
  if (items.size() != format.field_count) return false;
  size_t total = 0;
  // Unrolled, with the caller's items in sight, the checks fold away.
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

// Copies a short text of n bytes in at most two overlapping moves of a fixed
// size: keywords are a few bytes long.
inline void CopyShortText(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n != 0) {
    std::memcpy(to, from, n);
  }
}

// Writes item's field at at; returns its width.
inline size_t PutField(char* at, const OutputItem& item) {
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
  CopyShortText(at, item.text, item.length);
  return item.length;
}

// Writes every item's field, in order, from at on.
inline void PutMatchingItems(char* at, std::span<const OutputItem> items) {
  for (const OutputItem& item : items) at += PutField(at, item);
}

}  // namespace write_statement

// The whole statement at once: items in list order, the last one marked.
// Returns 0, 47, 66 or 38. Nearly every statement has items that match its
// format and fit the record area: their fields go in one pass, and the
// record is handed over, all within the caller; any other statement goes
// item by item.
inline int FormattedWrite(int32_t unit, const FormatDescription& format,
                          std::span<const OutputItem> items) {
  size_t width = 0;
  if (write_statement::WidthOfMatchingItems(format, items, &width)) {
    UnitConnection* c = BeginStatement(unit);
    if (c != nullptr) {
      // Refused before any field is built: the file stays as it was.
      if (c->read_only) {
        EndStatement(c);
        return MsgWriteReadOnly;
      }
      StartOutputRecord(*c);
      if (width <= c->area_end - c->output_end) {
        write_statement::PutMatchingItems(c->buffer + c->output_end, items);
        c->output_end += width;
        int result = WriteBuiltRecord(*c);
        // Nothing of a failed statement stays in the record area.
        if (result != 0) c->output_end = c->output_start;
        EndStatement(c);
        return result;
      }
      // The area must grow, or cannot: that is found field by field.
      EndStatement(c);
    }
  }
  // The statement goes on with a copy of the items: the caller's own list
  // then never leaves the caller, which keeps its items in registers, known.
  if (items.size() > FormatFieldLimit) {
    return FormattedWriteItemByItem(unit, format, items);
  }
  OutputItem copy[FormatFieldLimit];
  std::copy(items.begin(), items.end(), copy);
  return FormattedWriteItemByItem(unit, format, {copy, items.size()});
}
