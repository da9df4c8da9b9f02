// recio/record_buffer.h
// What reading and writing records share about a unit's buffer: its growth,
// and the read-ahead given back to the file before output or after a record
// of a redirected standard input. The calling statement holds the lock.
#pragma once

#include <cstddef>

#include "recio/unit_table.h"

// Gives c's buffer the new capacity, keeping its content. False when the
// memory cannot be had; the old buffer then stays as it was.
bool ResizeBuffer(UnitConnection& c, size_t capacity);

// Hands unread read-ahead back to the file, so that the next reader of the
// stream (or the next write) starts right after the last record delivered.
// 0 or the errno value of the move; where the position cannot move, the
// read-ahead stays as it is.
int GiveBackReadAhead(UnitConnection& c);
