// platform/posix_write.h
// The one loop that writes a whole buffer to a descriptor, shared by the file
// operations and the report output. Used inside the platform only.
#pragma once

#include <cstddef>

// Writes all n bytes to fd in pieces of at most max_piece (more than 0),
// going on after short counts and interruptions. 0 when every byte was taken,
// otherwise the errno value of the failing write, or EIO for a write that
// took nothing (which would otherwise be tried for ever). [signal-safe]
int WriteWhole(int fd, const char* data, size_t n, size_t max_piece);
