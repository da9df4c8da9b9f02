// recio/records.h
// Records cut out of a unit's input and appended to its output, on a
// connection whose lock the calling statement holds.
#pragma once

#include <cstddef>

#include "recio/unit_table.h"

// Delivers the next record of c as a byte range inside c's buffer, without
// its terminator; valid until the next operation on the unit. With
// StripAllCarriageReturns every carriage return at the record's end goes,
// otherwise at most one. Returns 0, 24 (end of file or the 0x1A mark), 39
// (read refused, or standard input's read-ahead could not be given back to
// its file; system code kept) or 98 (buffer could not grow).
int ReadRecord(UnitConnection& c, bool StripAllCarriageReturns,
               const char** record, size_t* length);

// Appends one record and the unit's terminator to the file in one system
// write (data may be the record built in c's own buffer), or, with buffered
// output, holds it until the buffer is nearly full and then writes all held
// records at once. The first bytes handed to a disk file cut the file after
// them. 0, 38 with the system code kept, 47 on a read-only connection
// (nothing written), or 41 when a record from outside the buffer does not fit
// and the buffer cannot grow.
int WriteRecord(UnitConnection& c, const char* data, size_t length);

// Makes the output record area n bytes longer; grows the buffer to its
// capacity plus n when the area would pass its end. 0, or 41 when the record
// would pass a fixed record length or memory cannot be had.
int GrowRecordArea(UnitConnection& c, size_t n);
