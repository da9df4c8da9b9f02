// recio/unformatted_write.h
// Unformatted output: bytes appended to a unit's file with no terminator,
// held or handed over by the unit's buffered or unbuffered rule; and files
// that keep the count of their items in their own header. The count (a
// 32-bit little-endian word) is rewritten after every hand-over, within the
// same statement's lock, so that a report, a console event or the run's end
// always finds a file that holds its header and exactly the whole items the
// count states. Runs on the conversion's thread; KeepItemCount also on the
// thread that closes the units at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/unit_hold.h"
#include "recio/unit_table.h"

// Makes unit's output counted: a header of header_length bytes, whose count
// word lies at count_offset, followed by items of item_length bytes. Comes
// before anything is written to the unit; the header written first must
// state a count of 0. Returns 0, or 121 when the unit's file is not a
// regular file (a pipe, a device, a standard stream), where the count could
// not be written back; nothing is written then.
int StartCountedOutput(int32_t unit, uint32_t header_length,
                       uint32_t count_offset, uint32_t item_length);

// Appends length bytes to unit's output with no terminator: held with
// buffered output until the buffer is full or the unit closes, otherwise
// handed to the system at once, and a counted file's count written back
// right after them. The first bytes handed over cut an old, longer file
// after them. Returns 0, 47 on a read-only connection (nothing written), or
// 38 with the system's code kept; a counted file is then cut back to its
// last whole item. Through a hold, a failure gives the hold back before it
// returns, since its report closes every unit.
int WriteUnformatted(int32_t unit, const char* data, size_t length);
int WriteUnformatted(UnitHold& unit, const char* data, size_t length);

// For the record layer's own hand-overs (the held bytes at a flush or at the
// close): after handed bytes of c's output went to the system with result,
// a counted unit's count in the header is brought up to the whole items in
// the file, or, after a failure, the file is cut back to what its count
// states. Returns result, or 38 (system code kept) when the count could not
// be written; the items of this hand-over are then cut off again. The
// caller holds the unit's lock. [signal-safe]
int KeepItemCount(UnitConnection& c, size_t handed, int result);

// For the closing of a unit whose statement a fault cut short on the
// calling thread, after the complete held bytes and any hand-over in flight
// were written with result: a counted file is cut to the whole items it
// holds and its count set to them, so that it stays whole whatever
// instruction the fault met. Returns result, or 38 (system code kept) when
// the cut or the count could not be written. [signal-safe]
int KeepItemCountAfterFault(UnitConnection& c, int result);
