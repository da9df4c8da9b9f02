// recio/line_read.h
// Whole-line reads into a fixed-width text field: the format (A) with an
// end-of-file branch.
#pragma once

#include <cstdint>

// Reads the next record of unit into field (length bytes): its first length
// bytes, or all of it padded with blanks. Returns 0, or -1 at the end of the
// file (field untouched). Any other failure is reported and ends the run.
int ReadLine(int32_t unit, char* field, uint32_t length);
