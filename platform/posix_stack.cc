// platform/posix_stack.cc
// The stack walk: the unwinder steps through the frames, the symbol state
// names them, a module table made once by PrepareStackWalk says which file
// holds each address. The table and the symbol state are made once, before
// any walk; the state then reads each module's debug information at its
// first look-up, guarding itself with atomics and taking memory with mmap,
// never malloc, so a walk may run in a signal handler on any thread.
#include <backtrace.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace {

struct ModuleSegment {
  uintptr_t start;
  uintptr_t end;
  uintptr_t base;
  const char* name;
};

// Enough for the program, the C and C++ run-time libraries and the
// system's own; segments past the end are not named.
constexpr size_t MaxSegments = 256;
ModuleSegment segments[MaxSegments];
size_t segment_count = 0;

// The running executable's own file name: a name given on the command line
// may not be the file's.
char program_path[4096];
const char* program_name = "";

backtrace_state* symbol_state = nullptr;
// Written by the symbol state's error reports.
int state_error = 0;
std::once_flag prepared;
// 0 once the walker may be used, or why it cannot be.
std::atomic<int> preparation_result{ENOENT};

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

int AddModule(dl_phdr_info* info, size_t, void*) {
  // The first entry is the program itself, listed without a name.
  const char* name = (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
                         ? program_name
                         : FileNamePart(info->dlpi_name);
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
      lowest = header.p_vaddr;
    }
  }
  if (lowest == UINTPTR_MAX) return 0;
  // The load address is where the module's first page is mapped: offsets
  // from it are what a symbolizer takes, whatever the address randomisation.
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t base = info->dlpi_addr + (lowest & ~(page - 1));
  for (int i = 0; i < info->dlpi_phnum && segment_count < MaxSegments; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + header.p_vaddr;
    segments[segment_count++] = {start, start + header.p_memsz, base, name};
  }
  return 0;
}

void NoteStateError(void*, const char*, int error) {
  // A negative number only says that some module has no debug information:
  // its frames are shown without names, the walk still works.
  if (error > 0) state_error = error;
}

void Prepare() {
  ssize_t length =
      readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  if (length > 0) {
    program_path[length] = '\0';
    program_name = FileNamePart(program_path);
  }
  dl_iterate_phdr(AddModule, nullptr);
  symbol_state = backtrace_create_state(nullptr, 1, NoteStateError, nullptr);
  if (symbol_state == nullptr) {
    preparation_result.store(state_error != 0 ? state_error : ENOMEM);
    return;
  }
  preparation_result.store(0);
}

const ModuleSegment* SegmentOf(uintptr_t pc) {
  for (size_t i = 0; i < segment_count; ++i) {
    if (pc >= segments[i].start && pc < segments[i].end) return &segments[i];
  }
  return nullptr;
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
  backtrace_pcinfo(symbol_state, pc, NameFrame, NameFrameFailed, &walk);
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

const ucontext_t& Context(const void* context) {
  return *static_cast<const ucontext_t*>(context);
}

uint64_t Register(const void* context, int index) {
  return static_cast<uint64_t>(Context(context).uc_mcontext.gregs[index]);
}

struct RegisterName {
  const char* name;
  int index;
};

constexpr RegisterName IntegerRegisters[] = {
    {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
    {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
    {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
    {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
};

constexpr RegisterName ControlRegisters[] = {
    {"RIP", REG_RIP}, {"EFLAGS", REG_EFL}, {"TRAPNO", REG_TRAPNO},
    {"ERR", REG_ERR}, {"CR2", REG_CR2},    {"OLDMASK", REG_OLDMASK},
};

constexpr char IntegerGroup[] = "Processor Integer Registers.";
constexpr char ControlGroup[] = "Processor Control and Segment Registers.";
constexpr char FloatGroup[] = "Processor Floating Point Registers.";

constexpr const char* StackRegisterNames[8] = {"ST0", "ST1", "ST2", "ST3",
                                               "ST4", "ST5", "ST6", "ST7"};
constexpr const char* VectorRegisterNames[16] = {
    "XMM0", "XMM1", "XMM2",  "XMM3",  "XMM4",  "XMM5",  "XMM6",  "XMM7",
    "XMM8", "XMM9", "XMM10", "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};

}  // namespace

int PrepareStackWalk() {
  std::call_once(prepared, Prepare);
  return preparation_result.load();
}

int WalkStack(const void* context, uintptr_t outer_than,
              StackFrameVisitor visit, void* data) {
  int ready = preparation_result.load();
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

uintptr_t ContextInstructionPointer(const void* context) {
  return static_cast<uintptr_t>(Register(context, REG_RIP));
}

void ContextArgumentRegisters(const void* context, uint64_t out[4]) {
  out[0] = Register(context, REG_RDI);
  out[1] = Register(context, REG_RSI);
  out[2] = Register(context, REG_RDX);
  out[3] = Register(context, REG_RCX);
}

size_t ListContextRegisters(const void* context, ContextRegister* out,
                            size_t max) {
  size_t count = 0;
  auto add = [&](const char* group, const char* name, uint64_t high,
                 uint64_t value, int digits) {
    if (count < max) out[count++] = {group, name, high, value, digits};
  };
  for (const RegisterName& r : IntegerRegisters) {
    add(IntegerGroup, r.name, 0, Register(context, r.index), 16);
  }
  for (const RegisterName& r : ControlRegisters) {
    add(ControlGroup, r.name, 0, Register(context, r.index), 16);
  }
  // CS, GS and FS share one slot, 16 bits each from the bottom.
  uint64_t segments_word = Register(context, REG_CSGSFS);
  add(ControlGroup, "CS", 0, segments_word & 0xFFFF, 4);
  add(ControlGroup, "GS", 0, (segments_word >> 16) & 0xFFFF, 4);
  add(ControlGroup, "FS", 0, (segments_word >> 32) & 0xFFFF, 4);
  const _libc_fpstate* fp = Context(context).uc_mcontext.fpregs;
  if (fp == nullptr) return count;
  add(FloatGroup, "FCW", 0, fp->cwd, 4);
  add(FloatGroup, "FSW", 0, fp->swd, 4);
  add(FloatGroup, "FTW", 0, fp->ftw, 4);
  add(FloatGroup, "FOP", 0, fp->fop, 4);
  add(FloatGroup, "FIP", 0, fp->rip, 16);
  add(FloatGroup, "FDP", 0, fp->rdp, 16);
  add(FloatGroup, "MXCSR", 0, fp->mxcsr, 8);
  for (int i = 0; i < 8; ++i) {
    const _libc_fpxreg& st = fp->_st[i];
    uint64_t significand = 0;
    for (int j = 3; j >= 0; --j)
      significand = significand << 16 | st.significand[j];
    add(FloatGroup, StackRegisterNames[i], st.exponent, significand, 20);
  }
  for (int i = 0; i < 16; ++i) {
    const _libc_xmmreg& xmm = fp->_xmm[i];
    uint64_t low = static_cast<uint64_t>(xmm.element[1]) << 32 | xmm.element[0];
    uint64_t high =
        static_cast<uint64_t>(xmm.element[3]) << 32 | xmm.element[2];
    add(FloatGroup, VectorRegisterNames[i], high, low, 32);
  }
  return count;
}
