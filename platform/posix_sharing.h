// platform/posix_sharing.h
// "Others may read but not write" between openers of one regular file, kept
// with open file description locks. Used by the file operations only.
#pragma once

#include "platform/platform.h"

// Records how fd (a regular file just opened with access) is held and what
// it lets others do, then checks the holders already there. Returns 0, or
// ETXTBSY when the open conflicts with another holder's rule or another
// holder's with ours, or the errno value of a lock call that failed; the
// caller then closes fd, which drops its marks. A file system that keeps no
// locks (ENOLCK) gives 0: the file is used without the rule.
int ClaimSharing(int fd, FileAccess access, FileSharing sharing);

// The call that takes and looks for the marks: fcntl, unless a test puts
// another in front of it to inject failures (nullptr restores fcntl). It
// returns what fcntl returns and sets errno as fcntl does. Not for use while
// other threads open files.
struct flock;
using SharingLockCall = int (*)(int fd, int command, struct flock* lock);
void UseSharingLockCall(SharingLockCall call);

// The lock call in use; written by UseSharingLockCall (tests only), read by
// ClaimSharing.
extern SharingLockCall SharingLock;
