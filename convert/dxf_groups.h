// convert/dxf_groups.h
// The drawing read as DXF group pairs: a code line, an integer with optional
// blanks around it, and the value line after it, taken from the drawing unit
// through the record layer and counted, so that a report can name the line
// where the drawing went wrong and what was expected there. Runs on the
// conversion's thread; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One group pair: its code, its value line as it stands in the drawing
// unit's buffer (carriage returns at its end removed; valid until the next
// pair is read), and the value line's number in the drawing, from 1.
struct DxfGroup {
  int code = 0;
  const char* value = nullptr;
  size_t length = 0;
  uint64_t line = 0;
};

// How far the reading has come: the lines read so far.
struct GroupReader {
  uint64_t lines_read = 0;
};

// Reads the next pair into *group. False, with nothing read, when the
// drawing ends where a code line would stand (the end of the file, or a line
// holding only the byte 0x1A). Reported, ending the run: a first line that
// begins a binary DXF file, a code line that is not an integer (59), the end
// of the drawing before a value line (24), a failed read.
bool ReadGroup(GroupReader& reader, DxfGroup* group);

// The value between its blanks.
std::string_view GroupText(const DxfGroup& group);
// True when the value, without the blanks that end it, is word.
bool GroupIs(const DxfGroup& group, std::string_view word);
// The value between its blanks converted as ConvertNumberTextToDouble does;
// a value that is not such a number is reported (59 or 64) and ends the run.
double GroupReal(const DxfGroup& group);
// The value between its blanks as a whole number from -2^31 to 2^31 - 1; a
// value that is not a whole number (59) or lies beyond that range (64) is
// reported and ends the run.
int64_t GroupInteger(const DxfGroup& group);

// The groups of the drawing with one in hand: an entity's groups run from
// its code-0 group to the next one, which is then in hand.
struct GroupScan {
  GroupReader reader;
  DxfGroup group;
  // False once the drawing has ended; group then holds the last pair read.
  bool more = false;
};

// Takes the next group into scan.
void NextGroup(GroupScan& scan);
// Takes the next group of the entity in hand, passing over application
// groups (from a 102 group "{name" to the 102 group "}"). False when the
// entity ends there: the drawing has ended, or a code-0 group is in hand.
bool NextEntityGroup(GroupScan& scan);
// Passes over the rest of the entity in hand.
void SkipEntity(GroupScan& scan);
// True when a code-0 group whose value is word is in hand.
bool AtEntity(const GroupScan& scan, std::string_view word);
