// recio/records.h
// Records cut out of a unit's input and appended to its output. All three
// work on a connection whose lock the calling statement holds.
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

// Starts an empty output record in c's buffer: output_start = output_end
// after any held output, area_end record_length bytes further (or less, at
// the buffer's end). Read-ahead not yet delivered is given back to a disk file
// (so the record follows the last one read) and dropped elsewhere.
void StartOutputRecord(UnitConnection& c);

// Makes the output record area n bytes longer; grows the buffer to its
// capacity plus n when the area would pass its end. 0, or 41 when the record
// would pass a fixed record length or memory cannot be had.
int GrowRecordArea(UnitConnection& c, size_t n);

// Appends one record and the unit's terminator to the file in one system
// write (data may be the record built in c's own buffer), or, with buffered
// output, holds it until the buffer is nearly full and then writes all held
// records at once. The first bytes handed to a disk file cut the file after
// them. 0, 38 with the system code kept, 47 on a read-only connection
// (nothing written), or 41 when a record from outside the buffer does not fit
// and the buffer cannot grow.
int WriteRecord(UnitConnection& c, const char* data, size_t length);

// Hands the records held in buffered mode to the system in one write. 0, or
// 38 with the system code kept; the held records are given up either way.
int FlushHeldRecords(UnitConnection& c);
