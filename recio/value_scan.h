// recio/value_scan.h
// The scanner of one free-format value, apart from units and files: the
// search across blank records, the classification of the first character,
// repeat counts, the collection of the token, and the store of a token into
// a text field or a single-precision target. Records come from a source the
// caller hands in; the scanner keeps no state between values.
#pragma once

#include <cstddef>

#include "recio/free_format_read.h"
#include "recio/number_text.h"
#include "recio/value_bytes.h"

// Where the scanner gets its records. next delivers the following record as
// a byte range valid until the next call and returns 0, 24 (MsgEndOfFile) at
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

// Stores a text token into field (length bytes): left-aligned, cut after
// length bytes or filled up with blanks. A null value or the end-of-values
// mark leaves the field as it was.
void StoreText(const ValueToken& token, char* field, size_t length);

// Stores a token read for a number target into *target. Returns 0 (a null
// value or the end-of-values mark leave *target as it was), or the failure
// of the conversion: 64 for a logical word or delimited integer text, 59 for
// other text; the number's own failures as ConvertNumberText gives them.
int StoreNumber(const ValueToken& token, float* target);
