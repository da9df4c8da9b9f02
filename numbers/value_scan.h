// numbers/value_scan.h
// The scanner of one free-format value, apart from units and files: the
// search across blank records, the classification of the first character,
// repeat counts and the collection of the token. Records come from a source
// the caller hands in; the scanner keeps no state between values.
#pragma once

#include <cstddef>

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

// Where the scanner gets its records. next delivers the following record as
// a byte range valid until the next call and returns 0, TextEnded (24) at
// the end of the data, or the message number of a failed read.
struct RecordSource {
  int (*next)(void* context, const char** record, size_t* length);
  void* context;
};

// What the value is read into: the rules for repeat counts, logical words
// and the first character of a number differ.
enum class ValueTarget { Text, Number };

// Reads records from source, starting with the statement's first, until one
// value is found, and collects it into area (TokenAreaSize bytes), which
// *token then points into; a number, which never spans records, is left
// where it stands in its record and *token points there, valid until the
// next record is taken from source. Returns 0; 24 when the data ends before a
// value (delimited text cut by the end gives 59 instead); 59 for a token longer
// than TokenLimit, a "*" without a count or a second count; any other
// failure of source as it came. The rest of the last record is left unread.
int ScanValue(const RecordSource& source, ValueTarget target, char* area,
              ValueToken* token);
