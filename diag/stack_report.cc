// diag/stack_report.cc
// Builds the stack report text in the caller's buffer: the header or the
// verbose titles, the frames (stack_frames.cc), the register dump
// (register_dump.cc) and the closing text. The only state is the walk owner
// (stack_report.h), taken by every walk on any thread, inside a signal
// handler too: a thread never waits for itself, and waits a bounded time for
// another. Every helper here is reached from the fault handler.
// [signal-safe]
#include "diag/stack_report.h"

#include <cstdint>

#include "diag/register_dump.h"
#include "diag/stack_frames.h"
#include "platform/platform.h"

std::atomic<long> StackWalkOwner{0};

namespace {

constexpr char HeaderLine[] =
    "Image              PC        Routine            Line        Source"
    "             \n";
static_assert(sizeof HeaderLine - 1 == 80, "79 columns and the line feed");
constexpr char TerminatedText[] = "\nStack trace terminated abnormally.\n";
constexpr char OverflowText[] =
    "\nStack trace buffer overflow; further frames not shown.\n";
constexpr size_t KeptRoom = sizeof OverflowText - 1;
static_assert(sizeof OverflowText >= sizeof TerminatedText);
constexpr char TracebackTitle[] =
    "\n\nTraceback symbolic or hex stack dump follows:\n\n";

// How often a walk yields to another thread's walk before it gives up.
constexpr long WalkWaitLimit = 1L << 20;

bool TakeWalk() {
  long self = CurrentThreadId();
  for (long waited = 0;; ++waited) {
    long owner = 0;
    if (StackWalkOwner.compare_exchange_strong(owner, self)) return true;
    // This thread is inside a walk already: a fault or a report in the
    // middle of a stack report gets none of its own.
    if (owner == self || waited >= WalkWaitLimit) return false;
    YieldThread();
  }
}

void ReleaseWalk() { StackWalkOwner.store(0); }

bool VerboseStackReport() {
  return EnvSwitch("RIZ_ENABLE_VERBOSE_STACK_TRACE") ||
         EnvSwitch("TSL_ENABLE_VERBOSE_STACK_TRACE");
}

// Ends the report with the overflow text or, after a walk that failed, the
// text that says so; the kept room takes either.
void AddClosingText(StackWalkReport& report, size_t room, int failed) {
  report.text.limit = room;
  if (report.text.overflowed) {
    report.text.overflowed = false;
    report.text.Add(OverflowText);
  } else if (failed != 0) {
    report.text.Add(TerminatedText);
  }
}

}  // namespace

void PrepareStackReport() { PrepareStackWalk(); }

size_t AppendStackReport(char* buffer, size_t room, const void* context,
                         bool may_allocate) {
  if (room <= KeptRoom) return 0;
  if (context == nullptr && may_allocate) PrepareStackWalk();
  if (!TakeWalk()) return 0;
  StackWalkReport report = {};
  report.text = {buffer, 0, room - KeptRoom, false};
  report.verbose = VerboseStackReport();
  // Demangling allocates: only outside a signal handler.
  report.demangle = context == nullptr && may_allocate;
  report.context = context;
  // A walk from a signal's context starts at the interrupted frame.
  report.skipping_own_frames = context == nullptr;
  if (report.verbose) {
    if (context != nullptr) AddRegisterDump(context, report.text);
    report.text.Add(TracebackTitle);
  } else {
    report.text.Add(HeaderLine);
  }
  // Frames at or below this one are the report's own.
  uintptr_t own_frames = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa());
  int failed = 0;
  if (!report.text.overflowed) {
    failed = WalkStack(context, own_frames, AddStackFrame, &report);
  }
  AddClosingText(report, room, failed);
  ReleaseWalk();
  return report.text.used;
}
