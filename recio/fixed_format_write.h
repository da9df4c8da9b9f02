// recio/fixed_format_write.h
// Formatted write statements: constant format descriptions and the items of
// one statement. Each statement builds exactly one record in the unit's
// record buffer and hands it to WriteRecord. A statement holds its unit from
// its first item to the hand-over of the record: its own hold, or its
// caller's for a run of statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "numbers/e_field.h"
#include "recio/unit_hold.h"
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
  // Set when the statement took the unit's lock itself and gives it back
  // when it ends.
  bool locked_here = false;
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

// The whole statement at once: items in list order, the last one marked.
// Returns 0, 47, 66 or 38. Through a hold, a failure gives the hold back
// before it returns, since its report closes every unit.
int FormattedWrite(int32_t unit, const FormatDescription& format,
                   std::span<const OutputItem> items);
int FormattedWrite(UnitHold& unit, const FormatDescription& format,
                   std::span<const OutputItem> items);
