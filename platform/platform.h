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

// Which end of a named pipe an open takes. A pipe carries one direction, and
// an open holding both ends would hide its partner's going: a reader would
// never meet the end of the data, a writer never learn that its reader left.
enum class PipeEnd { Reading, Writing };

// The largest single system transfer unless the environment sets another.
inline constexpr size_t DefaultTransferLimit = 131072;

// File operations behind one interface, so that tests can put a fake with
// injected failures in front of the real one.
class Platform {
 public:
  // Opens path (NUL-terminated), creating it empty when missing, never
  // cutting it. *fd receives the descriptor (close-on-exec). Returns 0 or an
  // errno value; a conflict with another opener's sharing rule is ETXTBSY, a
  // directory is EISDIR. A named pipe is opened for pipe_end alone, whatever
  // access says, and the open waits, as the system's does, until the pipe
  // has a partner at its other end.
  virtual int OpenOrCreate(const char* path, FileAccess access,
                           FileSharing sharing, PipeEnd pipe_end, int* fd) = 0;
  // The descriptor of a standard stream, or -1 when the process has none.
  virtual int StandardDescriptor(StandardStream which) = 0;
  // Tells a disk file from a character device or a pipe.
  virtual HandleKind KindOf(int fd) = 0;
  // One read of at most n bytes at the current position; *got = 0 is the end
  // of the file, a short count is not. Interrupted reads are retried.
  virtual int ReadSome(int fd, char* buffer, size_t n, size_t* got) = 0;
  // Writes all n bytes in pieces of at most max_piece (0: the default
  // transfer limit), going on after short counts and interruptions; 0 only
  // when every byte was taken, else the errno value of the failing write, or
  // EIO for a write that took nothing. The real platform's may run in a
  // signal handler.
  virtual int WriteAll(int fd, const char* data, size_t n,
                       size_t max_piece) = 0;
  // Makes the current position the end of the file.
  virtual int CutAtPosition(int fd) = 0;
  // Moves the position back by n bytes.
  virtual int MoveBack(int fd, size_t n) = 0;
  // Writes all n bytes of a disk file at offset, leaving the current
  // position where it is, going on after short counts and interruptions; 0
  // only when every byte was taken. [signal-safe in the real platform]
  virtual int WriteAllAt(int fd, uint64_t offset, const char* data,
                         size_t n) = 0;
  // Makes a disk file exactly length bytes long; the position stays.
  // [signal-safe in the real platform]
  virtual int CutAtLength(int fd, uint64_t length) = 0;
  // The current position of fd, in bytes from the file's start. [signal-safe
  // in the real platform]
  virtual int Position(int fd, uint64_t* position) = 0;
  // Closes fd; a failure is still a closed descriptor.
  virtual int Close(int fd) = 0;
  // The current directory into out (NUL-terminated); ERANGE when it does not
  // fit.
  virtual int CurrentDirectory(char* out, size_t size) = 0;

 protected:
  ~Platform() = default;
};

// What CurrentPlatform returns; written by UsePlatform (tests only, before
// any other thread exists), read by every file operation.
extern Platform* PlatformInUse;
// The platform in use: the real one unless a test installed another.
inline Platform& CurrentPlatform() { return *PlatformInUse; }
// The real one.
extern Platform* const SystemPlatform;

// Installs a test's platform; nullptr restores the real one.
void UsePlatform(Platform* platform);

// The file name part of path: what follows its last folder separator, or
// path itself when it has none. Points into path. [signal-safe]
const char* FileNamePart(const char* path);

// ---------------------------------------------------------------------------
// Environment

// The value of an environment variable, or nullptr when it is unset. The
// program never changes its environment, so the read takes no lock.
// [signal-safe]
const char* EnvValue(const char* name);
// True when the variable is set and begins with t, T, y or Y, or is all
// decimal digits and not zero; false for anything else, unset or empty.
// [signal-safe]
bool EnvSwitch(const char* name);
// The rule of EnvSwitch applied to a value (nullptr is unset). [signal-safe]
bool SwitchValue(const char* value);

// ---------------------------------------------------------------------------
// Process and report output

// Writes all n bytes to the standard error descriptor, going on after short
// counts and interruptions. 0 or an errno value. [signal-safe]
int WriteStandardError(const char* data, size_t n);
// Writes all n bytes to the standard output descriptor, going on after
// short counts and interruptions. 0 or an errno value.
int WriteStandardOutput(const char* data, size_t n);
// Appends n bytes to the file at path (NUL-terminated), creating it when
// missing, in one write that goes on after a short count; the file is closed
// again. 0 or an errno value. [signal-safe]
int AppendToFile(const char* path, const char* data, size_t n);
// Reopens the standard error descriptor on path for appending, creating the
// file when missing; on failure the descriptor is left as it was. 0 or an
// errno value. [signal-safe]
int ReopenStandardErrorForAppending(const char* path);
// The system's own text for an error code (constant, lives for the process),
// or nullptr when the system has none for it. [signal-safe]
const char* SystemErrorText(int code);
// True when a tracer (a debugger) is attached to the process. [signal-safe]
bool TracerAttached();
// Stops in the debugger when a tracer is attached; otherwise does nothing.
// [signal-safe]
void BreakIntoDebugger();
// An id of the calling thread, unique among the process's living threads and
// never 0; read without a system call, so a lock may take it on every
// statement. [signal-safe]
long CurrentThreadId();
// Lets other threads run for a moment. [signal-safe]
void YieldThread();
// Sleeps for about the given nanoseconds (less when a signal interrupts the
// sleep). [signal-safe]
void SleepBriefly(long nanoseconds);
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
// Starts a detached thread running body, named name (at most 15 bytes) where
// the system shows threads (/proc, ps). 0 or an errno value.
int StartDetachedThread(void (*body)(), const char* name);
// Gives the calling thread, the conversion's (the process's first), a
// descriptor table of its own, a copy of the process's, once the system has
// shown that it can hand that table's files to another thread
// (AdoptDescriptor). A write through a table no other thread shares skips the
// reference and the position lock the system otherwise takes on each call.
// Files opened afterwards are this thread's alone. 0, or an errno value with
// the table still shared.
int KeepDescriptorTablePrivate();
// Makes fd of the calling thread the file that fd is in the conversion
// thread's own table, when KeepDescriptorTablePrivate gave it one; otherwise,
// and on that thread itself, does nothing. 0 or an errno value. [signal-safe]
int AdoptDescriptor(int fd);
// Makes sure descriptors 0, 1 and 2 are open: each one that is closed gets
// the null device (for reading as 0, for writing as 1 and 2), so that no file
// opened later can take a standard stream's number and receive what is meant
// for that stream. Call before anything else opens a file. 0 or the errno
// value of the first open that failed.
int OpenStandardDescriptors();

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
// Stack walk

// One frame of a walk. Its texts live as long as the process.
struct StackFrame {
  // The frame's program counter: exact for the frame a signal interrupted,
  // the return address less one for the frames above it.
  uintptr_t pc;
  // The file name (no folder) of the module holding pc; "" when none does.
  const char* module_name;
  // pc less the module's load address; pc itself when no module holds it.
  uintptr_t module_offset;
  // The routine's linkage name, the source file as compiled and the line:
  // nullptr, nullptr and 0 where the module has no debug information. An
  // inlined routine comes as a frame of its own, before the routine it was
  // inlined into, with the same pc.
  const char* routine;
  const char* source;
  int line;
  // The unwinder's record: the return address into the caller (0 for the
  // outermost frame), the canonical frame address (the caller's stack
  // pointer before the call) and the stack pointer inside the frame.
  uintptr_t return_address;
  uintptr_t frame_address;
  uintptr_t stack_address;
};

// Called for each frame, innermost first; returning false ends the walk.
using StackFrameVisitor = bool (*)(const StackFrame& frame, void* data);

// Makes the walker ready, once: the executable's own name, the table of the
// loaded modules, and an empty symbol state; the modules' debug information
// is read at the first look-up of a walk, from the system's memory rather
// than the heap. Later calls return the first call's result: 0 or an errno
// value. Call from normal code before any walk may run in a signal handler.
int PrepareStackWalk();

// Walks the calling thread's stack. With context (a signal's saved context)
// it starts at the frame the signal interrupted; without, at the first frame
// whose stack pointer is at or above outer_than, so that a caller leaves out
// its own frames by passing its canonical frame address. 0, or an errno value
// when the walker is not ready (nothing visited). [signal-safe]
int WalkStack(const void* context, uintptr_t outer_than,
              StackFrameVisitor visit, void* data);

// The instruction pointer a signal's saved context holds. [signal-safe]
uintptr_t ContextInstructionPointer(const void* context);

// The four registers that carry the first arguments of a call, as the saved
// context holds them. [signal-safe]
void ContextArgumentRegisters(const void* context, uint64_t out[4]);

// One register of a signal's saved context, under the title of its group.
struct ContextRegister {
  const char* group;
  const char* name;
  // The bits above the low 64 of a wider register, else 0.
  uint64_t high;
  uint64_t value;
  // Hexadecimal digits that show the register's whole width.
  int digits;
};

// Lists the registers of context into out, group by group, at most max of
// them; returns how many. [signal-safe]
size_t ListContextRegisters(const void* context, ContextRegister* out,
                            size_t max);

// ---------------------------------------------------------------------------
// Processor exceptions

// What a fault signal means, by its signal number and code.
enum class FaultKind {
  AccessViolation,
  StackOverflow,
  Misalignment,
  InPageError,
  IllegalInstruction,
  PrivilegedInstruction,
  IntegerDivideByZero,
  IntegerOverflow,
  FloatDivideByZero,
  FloatOverflow,
  FloatUnderflow,
  FloatInexact,
  FloatInvalid,
  FloatSubscriptRange,
  Breakpoint,
  SingleStep,
  Other,
};

// A fault signal as the processor-exception handler receives it.
struct FaultEvent {
  int signal;
  FaultKind kind;
  // Sent by a process (kill and the like) rather than raised by an
  // instruction: returning from the handler would not deliver it again.
  bool sent;
  // The faulting address the system gave, 0 when none.
  uintptr_t address;
  // The saved context; valid while the handler runs.
  const void* context;
};

// Runs inside the signal handler, on the alternate signal stack.
using FaultHandler = void (*)(const FaultEvent& event);

// The kind that signal with code means; fault_address in the main thread's
// stack guard region makes an access violation a stack overflow. A code of 0
// or below (sent by a process) maps by the signal alone. [signal-safe]
FaultKind ClassifyFault(int signal, int code, uintptr_t fault_address);

// Takes the main thread's stack bounds, gives the calling thread an alternate
// signal stack of 256 KiB (mapped, with an inaccessible guard page below it)
// and sends SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGTRAP to handler (a fault inside the handler comes back to it). Call once,
// on the main thread. 0 or the errno value of the first step that failed.
int InstallFaultHandler(FaultHandler handler);

// Hands the fault back to the system: restores the signal's default action
// and raises it anew when returning would not repeat it, so that it ends the
// process (or stops in a debugger) as it would without a handler.
// [signal-safe]
void LeaveFaultToSystem(const FaultEvent& event);
