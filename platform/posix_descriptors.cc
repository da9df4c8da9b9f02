// platform/posix_descriptors.cc
// The conversion thread's descriptor table kept to itself, and a descriptor
// of that table handed to another thread when it must close the units. A
// write through a table that other threads share makes the system take a
// reference on the file and lock its position on every call, which a run of
// one write per line pays millions of times. Its state, written once on the
// conversion's thread before any event can use it: the conversion thread's
// id and a process descriptor of it, kept in both tables.
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

namespace {

// The thread whose table is its own, and a descriptor of the process through
// which the system hands over that table's files (-1: the tables are
// shared). The id is stored before the descriptor, which publishes it.
long PrivateTableThread = 0;
std::atomic<int> ProcessDescriptor{-1};

// fd of the process's first thread as a new descriptor of the calling
// thread's table, or -1 with errno set.
int TakeFromFirstThread(int process, int fd) {
  return static_cast<int>(syscall(SYS_pidfd_getfd, process, fd, 0));
}

void CloseQuietly(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int KeepDescriptorTablePrivate() {
  if (ProcessDescriptor.load(std::memory_order_acquire) >= 0) return 0;
  // A descriptor of the process names its first thread, the conversion's.
  int process = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  if (process < 0) return errno;
  // The hand-over must work before the table is split: without it a thread
  // closing the units could not reach their files.
  int probe = TakeFromFirstThread(process, process);
  if (probe < 0) {
    int error = errno;
    CloseQuietly(process);
    return error;
  }
  close(probe);
  PrivateTableThread = CurrentThreadId();
  ProcessDescriptor.store(process, std::memory_order_release);
  if (unshare(CLONE_FILES) != 0) {
    int error = errno;
    // Still one table: every thread reaches every file as it is.
    ProcessDescriptor.store(-1, std::memory_order_relaxed);
    CloseQuietly(process);
    return error;
  }
  return 0;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps one record per descriptor number for the whole
// process: it cannot know that the conversion thread's table is its own. A
// thread that takes a unit's file over puts it under the same number in its
// own table (dup3), which it would report as a race with the conversion
// thread's open of that number in the other table.
extern "C" const char* __tsan_default_suppressions() {
  return "race:AdoptDescriptor\n";
}
#endif

int AdoptDescriptor(int fd) {
  int process = ProcessDescriptor.load(std::memory_order_acquire);
  if (process < 0 || CurrentThreadId() == PrivateTableThread) return 0;
  int taken = TakeFromFirstThread(process, fd);
  if (taken < 0) return errno;
  if (taken == fd) return 0;
  // The number the units know takes the file, whatever this thread's copy
  // held under it.
  int result = dup3(taken, fd, O_CLOEXEC) < 0 ? errno : 0;
  close(taken);
  return result;
}
