// convert/dxf_groups.cc
// Group pairs out of the drawing's lines: the code line's integer, the
// value's forms, and the faults each may hold, reported with their line.
#include "convert/dxf_groups.h"

#include <limits>

#include "convert/drawing_data.h"
#include "convert/drawing_fault.h"
#include "diag/message_numbers.h"
#include "numbers/number_text.h"
#include "recio/record_range.h"
#include "recio/unit_hold.h"

namespace {

// The line a binary DXF file begins with, up to its line feed: eighteen
// bytes (a carriage return removed) that end in these words.
constexpr size_t BinarySentinelLength = 18;
constexpr std::string_view BinarySentinelEnd = " Binary DXF";
// The byte-order mark some writers put before the first line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr int64_t Saturation = int64_t{1} << 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(const char* text, size_t length) {
  size_t begin = 0;
  while (begin < length && IsBlank(text[begin])) ++begin;
  while (length > begin && IsBlank(text[length - 1])) --length;
  return {text + begin, length - begin};
}

// A whole number with an optional sign into *value, held at just beyond
// 2^40 when it is larger (far beyond any code, count or index); false for
// any other text.
bool ParseWhole(std::string_view text, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i++] == '-';
  }
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (d > 9) return false;
    n = n > Saturation ? Saturation + 1 : n * 10 + d;
  }
  *value = negative ? -n : n;
  return true;
}

// The code of a code line: a whole number between optional blanks. Nearly
// every code line is a few blanks and at most four digits: taken in one
// loop, and anything else the general way.
bool ParseCode(const char* text, size_t length, int* code) {
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  size_t first = i;
  unsigned digits = 0;
  for (; i < length && i - first < 4; ++i) {
    unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (d > 9) break;
    digits = digits * 10 + d;
  }
  if (i == length && i > first) {
    *code = static_cast<int>(digits);
    return true;
  }
  int64_t value = 0;
  if (!ParseWhole(Trimmed(text, length), &value) ||
      value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return false;
  }
  *code = static_cast<int>(value);
  return true;
}

[[noreturn]] void ReportBinaryDrawing() {
  FaultDetail(1)
      .Put("a DXF drawing in text form expected")
      .Report(MsgBinaryDrawing);
}

}  // namespace

bool ReadGroup(GroupReader& reader, DxfGroup* group) {
  // Both lines of the pair are taken under one hold on the drawing; it is
  // given back before any report, which closes every unit. The value's range
  // stays readable after it, until the next statement on the unit.
  UnitHold drawing(DrawingUnit);
  const char* record = nullptr;
  size_t length = 0;
  int result = ReadRecordRange(drawing, &record, &length);
  if (result == MsgEndOfFile) return false;
  uint64_t line = reader.lines_read + 1;
  if (result != 0) {
    drawing.Release();
    FaultDetail(line).Put("a group code expected").Report(result);
  }
  reader.lines_read = line;
  if (line == 1) {
    std::string_view first(record, length);
    if (first.size() == BinarySentinelLength &&
        first.substr(BinarySentinelLength - BinarySentinelEnd.size()) ==
            BinarySentinelEnd) {
      drawing.Release();
      ReportBinaryDrawing();
    }
    if (first.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
      record += ByteOrderMark.size();
      length -= ByteOrderMark.size();
    }
  }
  int code = 0;
  if (!ParseCode(record, length, &code)) {
    // The text goes into the detail before the hold is given back.
    FaultDetail detail(line);
    detail.Put("a group code expected, found ").PutQuoted({record, length});
    drawing.Release();
    detail.Report(MsgListSyntax);
  }
  result = ReadRecordRange(drawing, &group->value, &group->length);
  drawing.Release();
  if (result != 0) {
    FaultDetail(line + 1)
        .Put("the value of group ")
        .PutNumber(code)
        .Put(" expected")
        .Report(result);
  }
  reader.lines_read = line + 1;
  group->code = code;
  group->line = line + 1;
  return true;
}

std::string_view GroupText(const DxfGroup& group) {
  return Trimmed(group.value, group.length);
}

bool GroupIs(const DxfGroup& group, std::string_view word) {
  size_t length = group.length;
  while (length > 0 && IsBlank(group.value[length - 1])) --length;
  return std::string_view(group.value, length) == word;
}

double GroupReal(const DxfGroup& group) {
  // The blanks around the number, in the loops themselves: this runs for
  // every coordinate.
  const char* begin = group.value;
  const char* end = begin + group.length;
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  std::string_view text(begin, static_cast<size_t>(end - begin));
  double value = 0;
  int result = ConvertNumberTextToDouble(text.data(), text.size(), &value);
  if (result != 0) {
    FaultDetail(group.line)
        .Put("a number expected for group ")
        .PutNumber(group.code)
        .Put(", found ")
        .PutQuoted(text)
        .Report(result);
  }
  return value;
}

int64_t GroupInteger(const DxfGroup& group) {
  std::string_view text = GroupText(group);
  int64_t value = 0;
  bool whole = ParseWhole(text, &value);
  bool in_range = value >= std::numeric_limits<int32_t>::min() &&
                  value <= std::numeric_limits<int32_t>::max();
  if (!whole || !in_range) {
    FaultDetail(group.line)
        .Put(whole ? "a whole number from -2147483648 to 2147483647 "
                   : "a whole number ")
        .Put("expected for group ")
        .PutNumber(group.code)
        .Put(", found ")
        .PutQuoted(text)
        .Report(whole ? MsgInputConversion : MsgListSyntax);
  }
  return value;
}

void NextGroup(GroupScan& scan) {
  scan.more = ReadGroup(scan.reader, &scan.group);
}

bool NextEntityGroup(GroupScan& scan) {
  NextGroup(scan);
  while (scan.more && scan.group.code == 102 &&
         GroupText(scan.group).substr(0, 1) == "{") {
    // An application's own groups may reuse any code: none of them is the
    // entity's. A code-0 group inside still ends the entity.
    do {
      NextGroup(scan);
    } while (scan.more && scan.group.code != 0 &&
             !(scan.group.code == 102 && GroupIs(scan.group, "}")));
    if (scan.more && scan.group.code == 102) NextGroup(scan);
  }
  return scan.more && scan.group.code != 0;
}

void SkipEntity(GroupScan& scan) {
  while (NextEntityGroup(scan)) {
  }
}

bool AtEntity(const GroupScan& scan, std::string_view word) {
  return scan.more && scan.group.code == 0 && GroupIs(scan.group, word);
}
