// platform/posix_sharing.h
// "Others may read but not write" between openers of one regular file, kept
// with open file description locks. Used by the file operations only.
#pragma once

#include "platform/platform.h"

// Records how fd (a regular file just opened with access) is held and what
// it lets others do, then checks the holders already there. Returns 0, or
// ETXTBSY when the open conflicts with another holder's rule or another
// holder's with ours; the caller then closes fd, which drops its marks.
int ClaimSharing(int fd, FileAccess access, FileSharing sharing);
