// platform/posix_process.cc
// The process side of the platform: the answer to --help and --version on
// the standard output descriptor, report output on the standard error
// descriptor and log files, the system's error texts, the debugger check,
// thread ids and starts, the end of the process, the floating-point and
// write-failure signal settings. No state of its own; every call here but
// SystemErrorText, the settings and StartDetachedThread may run in a signal
// handler, so they use plain system calls only.
#include <fcntl.h>
#include <fenv.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace {

// A report, or an answer, goes out in one write call where the system
// takes it whole.
constexpr size_t ReportPiece = SIZE_MAX;

int OpenForAppending(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads the number after "TracerPid:" in /proc/self/status; 0 when there is
// none or the file cannot be read.
long TracerPid() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  size_t length = 0;
  for (;;) {
    ssize_t got = read(fd, text + length, sizeof text - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
    if (length == sizeof text - 1) break;
  }
  close(fd);
  text[length] = '\0';
  static constexpr char Key[] = "\nTracerPid:";
  const char* at = strstr(text, Key);
  if (at == nullptr) return 0;
  at += sizeof Key - 1;
  while (*at == ' ' || *at == '\t') ++at;
  long pid = 0;
  while (*at >= '0' && *at <= '9') pid = pid * 10 + (*at++ - '0');
  return pid;
}

// What a new thread runs and the name it gives itself.
struct ThreadStart {
  void (*body)();
  const char* name;
};

void* RunThreadBody(void* start) {
  ThreadStart begun = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  // Named by the thread itself: another thread's name can only be set by a
  // write to a /proc file. Only a help for whoever watches the process, so a
  // name refused is no failure.
  prctl(PR_SET_NAME, begun.name, 0, 0, 0);
  begun.body();
  return nullptr;
}

}  // namespace

int WriteStandardOutput(const char* data, size_t n) {
  return SystemPlatform->WriteAll(STDOUT_FILENO, data, n, ReportPiece);
}

int WriteStandardError(const char* data, size_t n) {
  return SystemPlatform->WriteAll(STDERR_FILENO, data, n, ReportPiece);
}

int AppendToFile(const char* path, const char* data, size_t n) {
  int fd = OpenForAppending(path);
  if (fd < 0) return errno;
  int result = SystemPlatform->WriteAll(fd, data, n, ReportPiece);
  close(fd);
  return result;
}

int ReopenStandardErrorForAppending(const char* path) {
  int fd = OpenForAppending(path);
  if (fd < 0) return errno;
  int result = 0;
  if (fd != STDERR_FILENO) {
    // dup2 leaves the new descriptor without close-on-exec, as standard
    // error should be.
    if (dup2(fd, STDERR_FILENO) < 0) result = errno;
    close(fd);
  }
  return result;
}

const char* SystemErrorText(int code) {
  // The English text without the locale; nullptr for a code the system does
  // not know, where strerror would make up "Unknown error N".
  return strerrordesc_np(code);
}

bool TracerAttached() { return TracerPid() != 0; }

void BreakIntoDebugger() {
  if (TracerAttached()) raise(SIGTRAP);
}

long CurrentThreadId() {
  // The thread's control block address: it never changes while the thread
  // lives and is read from a register, where gettid would cost a system call.
  return static_cast<long>(pthread_self());
}

void YieldThread() { sched_yield(); }

void SleepBriefly(long nanoseconds) {
  timespec pause = {nanoseconds / 1000000000L, nanoseconds % 1000000000L};
  nanosleep(&pause, nullptr);
}

void EndProcess(int status) { _exit(status); }

void WaitForever() {
  for (;;) pause();
}

void MaskFloatingPointExceptions() {
  feclearexcept(FE_ALL_EXCEPT);
  // Masks invalid, divide-by-zero, overflow, underflow and inexact in both
  // units.
  fedisableexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  // The denormal-operand exception is outside FE_ALL_EXCEPT: mask it and
  // clear its flag by hand, in the x87 control word and in MXCSR.
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>(control | 0x3F);
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
  unsigned int csr = __builtin_ia32_stmxcsr();
  csr = (csr | 0x1F80u) & ~0x3Fu;
  __builtin_ia32_ldmxcsr(csr);
#endif
}

void IgnoreWriteFailureSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

int StartDetachedThread(void (*body)(), const char* name) {
  pthread_attr_t attributes;
  int result = pthread_attr_init(&attributes);
  if (result != 0) return result;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ThreadStart* start = new (std::nothrow) ThreadStart{body, name};
  if (start == nullptr) {
    pthread_attr_destroy(&attributes);
    return ENOMEM;
  }
  pthread_t thread;
  result = pthread_create(&thread, &attributes, RunThreadBody, start);
  pthread_attr_destroy(&attributes);
  if (result != 0) delete start;
  return result;
}

int OpenStandardDescriptors() {
  int result = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, the ones below it being open.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      if (result == 0) result = errno;
      continue;
    }
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return result;
}
