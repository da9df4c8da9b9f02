// platform/posix_write.h
// The one loop that writes a whole buffer to a descriptor, shared by the file
// operations and the report output, and made in place by WriteAllOn.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// One write system call: the count taken, or minus the errno value. Made in
// place where the machine allows: a record written by default is one system
// call, and every function return between the call and the statement that
// wrote the record costs again after each of them. Not the C library's
// write either, which would also make it a point where a thread may be
// cancelled (two atomic operations per call in a process with a second
// thread); no thread here is ever cancelled.
inline long WriteSystemCall(int fd, const char* data, size_t n) {
#if defined(__x86_64__) && defined(__linux__)
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "0"(long{SYS_write}), "D"(long{fd}), "S"(data), "d"(n)
               : "rcx", "r11", "memory");
  return result;
#else
  long result = syscall(SYS_write, fd, data, n);
  return result < 0 ? -errno : result;
#endif
}

// Writes all n bytes to fd in pieces of at most max_piece (more than 0),
// going on after short counts and interruptions. 0 when every byte was taken,
// otherwise the errno value of the failing write, or EIO for a write that
// took nothing (which would otherwise be tried for ever). [signal-safe]
inline int WriteWhole(int fd, const char* data, size_t n, size_t max_piece) {
  while (n > 0) {
    size_t piece = n < max_piece ? n : max_piece;
    long r = WriteSystemCall(fd, data, piece);
    if (r < 0) {
      if (r == -EINTR) continue;
      return static_cast<int>(-r);
    }
    // A write that takes nothing would loop for ever.
    if (r == 0) return EIO;
    // A pipe may take part of the bytes: the rest goes in the next call.
    data += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}
