// platform/platform.h
// The one door to the operating system: files and standard streams, the
// environment, the process, signals and the stack walk. Every call returns 0
// or an errno value and prints nothing. A declaration marked [signal-safe] may
// run inside an asynchronous signal handler: it takes no lock and never
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Files and standard streams

enum class FileAccess { ReadWrite, ReadOnly };

// What other openers of the same file may do while we hold it.
enum class FileSharing { OthersRead, OthersReadWrite };

enum class StandardStream { Input, Output, Error };

enum class HandleKind { DiskFile, CharacterDevice, Pipe };

// The largest single system transfer unless the environment sets another.
inline constexpr size_t DefaultTransferLimit = 131072;

// File operations behind one interface, so that tests can put a fake with
// injected failures in front of the real one.
class Platform {
 public:
  // Opens path (NUL-terminated), creating it empty when missing, never
  // cutting it. *fd receives the descriptor (close-on-exec). Returns 0 or an
  // errno value; a conflict with another opener's sharing rule is ETXTBSY, a
  // directory is EISDIR. A FIFO is opened for reading only.
  virtual int OpenOrCreate(const char* path, FileAccess access,
                           FileSharing sharing, int* fd) = 0;
  // The descriptor of a standard stream, or -1 when the process has none.
  virtual int StandardDescriptor(StandardStream which) = 0;
  // Tells a disk file from a character device or a pipe.
  virtual HandleKind KindOf(int fd) = 0;
  // One read of at most n bytes at the current position; *got = 0 is the end
  // of the file, a short count is not. Interrupted reads are retried.
  virtual int ReadSome(int fd, char* buffer, size_t n, size_t* got) = 0;
  // Writes all n bytes in pieces of at most max_piece, going on after short
  // counts and interruptions; 0 only when every byte was taken.
  virtual int WriteAll(int fd, const char* data, size_t n,
                       size_t max_piece) = 0;
  // Makes the current position the end of the file.
  virtual int CutAtPosition(int fd) = 0;
  // Moves the position back by n bytes.
  virtual int MoveBack(int fd, size_t n) = 0;
  // Closes fd; a failure is still a closed descriptor.
  virtual int Close(int fd) = 0;
  // The current directory into out (NUL-terminated); ERANGE when it does not
  // fit.
  virtual int CurrentDirectory(char* out, size_t size) = 0;

 protected:
  ~Platform() = default;
};

// The platform in use: the real one unless a test installed another.
Platform& CurrentPlatform();
// Installs a test's platform; nullptr restores the real one.
void UsePlatform(Platform* platform);

// ---------------------------------------------------------------------------
// Environment

// The value of an environment variable, or nullptr when it is unset.
const char* EnvValue(const char* name);
// True when the variable is set and begins with t, T, y or Y, or is all
// decimal digits and not zero; false for anything else, unset or empty.
bool EnvSwitch(const char* name);
// The rule of EnvSwitch applied to a value (nullptr is unset).
bool SwitchValue(const char* value);

// ---------------------------------------------------------------------------
// Process, diagnostics output, signals and the stack walk
// (declared by the diagnostics work below this line)

// ---------------------------------------------------------------------------
// Process and report output

// Writes all n bytes to the standard error descriptor, going on after short
// counts and interruptions. 0 or an errno value. [signal-safe]
int WriteStandardError(const char* data, size_t n);
// Appends n bytes to the file at path (NUL-terminated), creating it when
// missing, in one write that goes on after a short count; the file is closed
// again. 0 or an errno value. [signal-safe]
int AppendToFile(const char* path, const char* data, size_t n);
// Reopens the standard error descriptor on path for appending, creating the
// file when missing; on failure the descriptor is left as it was. 0 or an
// errno value. [signal-safe]
int ReopenStandardErrorForAppending(const char* path);
// The system's own text for an error code (constant, lives for the process),
// or nullptr when the system has none for it.
const char* SystemErrorText(int code);
// True when a tracer (a debugger) is attached to the process. [signal-safe]
bool TracerAttached();
// Stops in the debugger when a tracer is attached; otherwise does nothing.
// [signal-safe]
void BreakIntoDebugger();
// The system's id of the calling thread, never 0. [signal-safe]
long CurrentThreadId();
// Lets other threads run for a moment. [signal-safe]
void YieldThread();
// Ends the process at once with status: no destructors, nothing flushed.
// [signal-safe]
[[noreturn]] void EndProcess(int status);
// Blocks the calling thread for good; used by a thread that lost the race to
// end the process. [signal-safe]
[[noreturn]] void WaitForever();
// Clears the floating-point status flags and masks every floating-point
// exception, in the x87 unit and in the vector unit.
void MaskFloatingPointExceptions();
// Ignores the signals that kill a process whose write fails (a pipe without
// reader, the file-size limit), so that the write returns an error instead.
void IgnoreWriteFailureSignals();
// Starts a detached thread running body. 0 or an errno value.
int StartDetachedThread(void (*body)());

// ---------------------------------------------------------------------------
// Console events

// Interrupt (SIGINT), quit (SIGQUIT) and hang-up (SIGHUP); the value is the
// exit status of a run they end.
enum class ConsoleEvent { ControlC = 0, ControlBreak = 1, WindowClose = 2 };

// Blocks the console events in the calling thread, and so in every thread it
// starts later, leaving out any the parent set to be ignored. *count receives
// how many are blocked. Call before any other thread exists. 0 or an errno
// value.
int BlockConsoleEvents(int* count);
// Waits for the next of the events BlockConsoleEvents blocked and returns it.
ConsoleEvent WaitForConsoleEvent();
// Unblocks in the calling thread what BlockConsoleEvents blocked.
void UnblockConsoleEvents();

// ---------------------------------------------------------------------------
// Process and report output

// Writes all n bytes to the standard error descriptor, going on after short
// counts and interruptions. 0 or an errno value. [signal-safe]
int WriteStandardError(const char* data, size_t n);
// Appends n bytes to the file at path (NUL-terminated), creating it when
// missing, in one write that goes on after a short count; the file is closed
// again. 0 or an errno value. [signal-safe]
int AppendToFile(const char* path, const char* data, size_t n);
// Reopens the standard error descriptor on path for appending, creating the
// file when missing; on failure the descriptor is left as it was. 0 or an
// errno value. [signal-safe]
int ReopenStandardErrorForAppending(const char* path);
// The system's own text for an error code (constant, lives for the process),
// or nullptr when the system has none for it.
const char* SystemErrorText(int code);
// True when a tracer (a debugger) is attached to the process. [signal-safe]
bool TracerAttached();
// Stops in the debugger when a tracer is attached; otherwise does nothing.
// [signal-safe]
void BreakIntoDebugger();
// The system's id of the calling thread, never 0. [signal-safe]
long CurrentThreadId();
// Lets other threads run for a moment. [signal-safe]
void YieldThread();
// Ends the process at once with status: no destructors, nothing flushed.
// [signal-safe]
[[noreturn]] void EndProcess(int status);
// Blocks the calling thread for good; used by a thread that lost the race to
// end the process. [signal-safe]
[[noreturn]] void WaitForever();
// Clears the floating-point status flags and masks every floating-point
// exception, in the x87 unit and in the vector unit.
void MaskFloatingPointExceptions();
// Ignores the signals that kill a process whose write fails (a pipe without
// reader, the file-size limit), so that the write returns an error instead.
void IgnoreWriteFailureSignals();
// Starts a detached thread running body. 0 or an errno value.
int StartDetachedThread(void (*body)());

// ---------------------------------------------------------------------------
// Console events

// Interrupt (SIGINT), quit (SIGQUIT) and hang-up (SIGHUP); the value is the
// exit status of a run they end.
enum class ConsoleEvent { ControlC = 0, ControlBreak = 1, WindowClose = 2 };

// Blocks the console events in the calling thread, and so in every thread it
// starts later, leaving out any the parent set to be ignored. *count receives
// how many are blocked. Call before any other thread exists. 0 or an errno
// value.
int BlockConsoleEvents(int* count);
// Waits for the next of the events BlockConsoleEvents blocked and returns it.
ConsoleEvent WaitForConsoleEvent();
// Unblocks in the calling thread what BlockConsoleEvents blocked.
void UnblockConsoleEvents();
