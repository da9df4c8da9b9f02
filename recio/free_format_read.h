// recio/free_format_read.h
// Free-format (list-directed) read statements: one value at most per
// statement, each statement starting on a fresh record. A failure never
// comes back to the caller: it is reported and the run ends. The statements
// run on the conversion's thread and hold the unit's lock throughout.
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of value text a statement can meet.
enum class TokenKind {
  Number,           // digits and signs, or a special word such as Inf or NaN
  DelimitedText,    // between apostrophes or quotation marks, delimiters undone
  UndelimitedText,  // a text up to its first separator
  LogicalWord,      // T, F, .TRUE. and the like
  NullValue,        // ",", or a repeat count with nothing after its "*"
  EndOfValues,      // "/"
};

// The bytes of one value, as collected by the scanner, and its kind.
// Characters live in the statement's token area (TokenAreaSize bytes, handed
// in by the statement) and stay valid until the statement ends.
struct ValueToken {
  TokenKind kind = TokenKind::NullValue;
  const char* text = nullptr;
  size_t length = 0;
};

// The token area of one statement, and the longest token it takes.
inline constexpr size_t TokenAreaSize = 2050;
inline constexpr size_t TokenLimit = 2049;

// Reads one text item from unit into field (length bytes): left-aligned, cut
// or filled with blanks. A null value or "/" leaves the field as it was.
void ReadFreeText(int32_t unit, char* field, size_t length);

// Reads one single-precision value from unit into *target. A null value or
// "/" leaves it as it was.
void ReadFreeReal(int32_t unit, float* target);

// Consumes exactly one record of unit, whatever it holds.
void SkipRecord(int32_t unit);
