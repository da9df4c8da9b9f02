// platform/posix_stack.cc
// The stack walk: the unwinder steps through the frames, the symbol state
// names them, the module table (posix_modules.cc) says which file holds each
// address. The table and the symbol state are made once, before any walk;
// the state then reads each module's debug information at its first
// look-up, guarding itself with atomics and taking memory with mmap, never
// malloc, so a walk may run in a signal handler on any thread. Its statics
// (below) are written once by PrepareStackWalk, on the first thread that
// calls it, before any walk may run in a signal handler.
#include <backtrace.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix_modules.h"

namespace {

// Names the frames; made by the preparation, nullptr before it or when it
// failed.
backtrace_state* SymbolState = nullptr;
// The last error the symbol state reported while it was made.
int SymbolStateError = 0;
// Makes the preparation run once.
std::once_flag StackWalkPrepared;
// 0 once the walker may be used, or the errno value of why it cannot be.
std::atomic<int> StackWalkReadiness{ENOENT};

void NoteStateError(void*, const char*, int error) {
  // A negative number only says that some module has no debug information:
  // its frames are shown without names, the walk still works.
  if (error > 0) SymbolStateError = error;
}

void Prepare() {
  TakeModuleTable();
  SymbolState = backtrace_create_state(nullptr, 1, NoteStateError, nullptr);
  if (SymbolState == nullptr) {
    StackWalkReadiness.store(SymbolStateError != 0 ? SymbolStateError : ENOMEM);
    return;
  }
  StackWalkReadiness.store(0);
}

// A walk step-by-step: each frame the unwinder reports is held back until the
// next one arrives, which gives its return address.
struct Walk {
  bool from_context;
  uintptr_t start_pc;
  uintptr_t outer_than;
  // Set when the walk is only looking for the frame that was interrupted
  // (the first one the unwinder marks as such), after the exact program
  // counter was not met.
  bool take_first_interrupted;
  StackFrameVisitor visit;
  void* data;
  bool started = false;
  bool stopped = false;
  size_t steps = 0;
  bool have_held = false;
  uintptr_t held_ip = 0;
  bool held_interrupted = false;
  uintptr_t held_frame_address = 0;
  uintptr_t held_stack_address = 0;
  // Per frame, while its names are looked up.
  StackFrame frame = {};
  bool named = false;
};

// Far more frames than any report can show; ends a walk on a broken stack
// that would otherwise go round in circles.
constexpr size_t MaxSteps = 1 << 16;

int NameFrame(void* data, uintptr_t, const char* source, int line,
              const char* routine) {
  Walk& walk = *static_cast<Walk*>(data);
  walk.frame.routine = routine;
  walk.frame.source = source;
  walk.frame.line = line;
  // An inlined routine comes first, then the routine it was inlined into,
  // each with the same program counter.
  walk.named = true;
  if (!walk.visit(walk.frame, walk.data)) {
    walk.stopped = true;
    return 1;
  }
  return 0;
}

void NameFrameFailed(void*, const char*, int) {}

void DeliverHeld(Walk& walk, uintptr_t return_address) {
  // A return address points after the call: the call itself is one byte
  // back. The interrupted frame's address is exact.
  uintptr_t pc = walk.held_interrupted ? walk.held_ip : walk.held_ip - 1;
  const ModuleSegment* segment = SegmentOf(pc);
  walk.frame = {};
  walk.frame.pc = pc;
  walk.frame.module_name = segment != nullptr ? segment->name : "";
  walk.frame.module_offset = segment != nullptr ? pc - segment->base : pc;
  walk.frame.return_address = return_address;
  walk.frame.frame_address = walk.held_frame_address;
  walk.frame.stack_address = walk.held_stack_address;
  walk.named = false;
  backtrace_pcinfo(SymbolState, pc, NameFrame, NameFrameFailed, &walk);
  if (!walk.named && !walk.stopped && !walk.visit(walk.frame, walk.data)) {
    walk.stopped = true;
  }
}

_Unwind_Reason_Code Step(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  if (++walk.steps > MaxSteps) return _URC_END_OF_STACK;
  int interrupted = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &interrupted);
  // Seen from the callback, the unwinder's frame address is the one of the
  // frame below: this frame's own stack pointer. Its canonical frame address
  // comes with the next step.
  uintptr_t stack_address = _Unwind_GetCFA(context);
  if (walk.have_held) {
    walk.held_frame_address = stack_address;
    DeliverHeld(walk, ip);
    walk.have_held = false;
    if (walk.stopped) return _URC_END_OF_STACK;
  }
  // A return address of 0 is the unwinder's end marker, not a frame.
  if (ip == 0 && !interrupted) return _URC_END_OF_STACK;
  if (!walk.started) {
    if (walk.take_first_interrupted) {
      walk.started = interrupted != 0;
    } else if (walk.from_context) {
      walk.started = interrupted != 0 && ip == walk.start_pc;
    } else {
      walk.started = stack_address >= walk.outer_than;
    }
    if (!walk.started) return _URC_NO_REASON;
  }
  walk.have_held = true;
  walk.held_ip = ip;
  walk.held_interrupted = interrupted != 0;
  walk.held_frame_address = 0;
  walk.held_stack_address = stack_address;
  return _URC_NO_REASON;
}

void RunWalk(Walk& walk) {
  _Unwind_Backtrace(Step, &walk);
  if (walk.have_held && !walk.stopped) DeliverHeld(walk, 0);
}

}  // namespace

int PrepareStackWalk() {
  std::call_once(StackWalkPrepared, Prepare);
  return StackWalkReadiness.load();
}

int WalkStack(const void* context, uintptr_t outer_than,
              StackFrameVisitor visit, void* data) {
  int ready = StackWalkReadiness.load();
  if (ready != 0) return ready;
  Walk walk = {};
  walk.visit = visit;
  walk.data = data;
  if (context == nullptr) {
    walk.outer_than = outer_than;
    RunWalk(walk);
    return 0;
  }
  // The handler's own frames and the system's signal frame come before the
  // interrupted one, which is known by the program counter the context saved.
  walk.from_context = true;
  walk.start_pc = ContextInstructionPointer(context);
  RunWalk(walk);
  if (walk.started) return 0;
  // Not met (a frame the unwinder could not match): take the first frame it
  // marks as interrupted, and failing that every frame outside this walk.
  Walk retry = {};
  retry.visit = visit;
  retry.data = data;
  retry.take_first_interrupted = true;
  RunWalk(retry);
  if (retry.started) return 0;
  Walk everything = {};
  everything.visit = visit;
  everything.data = data;
  everything.outer_than = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa());
  RunWalk(everything);
  return 0;
}
