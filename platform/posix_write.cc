// platform/posix_write.cc
// The whole-buffer write loop of the file operations and the report output.
// No state. [signal-safe]
#include "platform/posix_write.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

[[gnu::hot]] int WriteWhole(int fd, const char* data, size_t n,
                            size_t max_piece) {
  while (n > 0) {
    size_t piece = n < max_piece ? n : max_piece;
    // The system call itself: the C library's write would also make it a
    // point where a thread may be cancelled, two atomic operations per call
    // in a process with a second thread, and no thread here is ever
    // cancelled.
    long r = syscall(SYS_write, fd, data, piece);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever.
    if (r == 0) return EIO;
    // A pipe may take part of the bytes: the rest goes in the next call.
    data += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}
