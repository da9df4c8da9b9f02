// diag/stack_report.cc
// Builds the stack report text in the caller's buffer. The only state is the
// walk owner (the thread id of the walk in progress, 0 when none), taken by
// every walk on any thread, inside a signal handler too: a thread never
// waits for itself, and waits a bounded time for another.
#include "diag/stack_report.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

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
constexpr char ExceptionDumpTitle[] =
    "\nHex Dump Of Exception Record Context Information:\n\n";
constexpr char TracebackTitle[] =
    "\n\nTraceback symbolic or hex stack dump follows:\n\n";
constexpr char Unknown[] = "Unknown";

constexpr size_t ModuleWidth = 17;
constexpr size_t RoutineWidth = 17;
constexpr size_t LineWidth = 10;

// The thread whose walk is in progress, 0 when none is.
std::atomic<long> walk_owner{0};
// How often a walk yields to another thread's walk before it gives up.
constexpr long WalkWaitLimit = 1L << 20;

bool TakeWalk() {
  long self = CurrentThreadId();
  for (long waited = 0;; ++waited) {
    long owner = 0;
    if (walk_owner.compare_exchange_strong(owner, self)) return true;
    // This thread is inside a walk already: a fault or a report in the
    // middle of a stack report gets none of its own.
    if (owner == self || waited >= WalkWaitLimit) return false;
    YieldThread();
  }
}

void ReleaseWalk() { walk_owner.store(0); }

bool VerboseStackReport() {
  return EnvSwitch("RIZ_ENABLE_VERBOSE_STACK_TRACE") ||
         EnvSwitch("TSL_ENABLE_VERBOSE_STACK_TRACE");
}

// Appends to the caller's buffer up to limit; what does not fit is cut and
// marks the report as overflowed.
struct ReportText {
  char* out;
  size_t used;
  size_t limit;
  bool overflowed;

  void Add(const char* text, size_t n) {
    if (overflowed) return;
    if (n > limit - used) {
      n = limit - used;
      overflowed = true;
    }
    std::memcpy(out + used, text, n);
    used += n;
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
};

// A line or block is put together here first, then added in one piece.
struct Piece {
  char text[1024];
  size_t length = 0;

  void Add(const char* s, size_t n) {
    if (n > sizeof text - length) n = sizeof text - length;
    std::memcpy(text + length, s, n);
    length += n;
  }
  void Add(const char* s) { Add(s, std::strlen(s)); }
  void Blanks(size_t n) {
    for (size_t i = 0; i < n; ++i) Add(" ", 1);
  }
  // Cut to width or padded with blanks to it.
  void Column(const char* s, size_t width) {
    size_t n = std::strlen(s);
    if (n > width) n = width;
    Add(s, n);
    Blanks(width - n);
  }
  void RightAligned(const char* s, size_t width) {
    size_t n = std::strlen(s);
    if (n > width) n = width;
    Blanks(width - n);
    Add(s, n);
  }
  // Upper-case hexadecimal, at least digits wide.
  void Hex(uint64_t value, int digits) {
    char digits_text[32];
    int n = 0;
    do {
      digits_text[n++] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    } while (value != 0 || n < digits);
    while (n > 0) Add(&digits_text[--n], 1);
  }
};

void DecimalText(long value, char* out) {
  char reversed[24];
  int n = 0;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) reversed[n++] = '-';
  int i = 0;
  while (n > 0) out[i++] = reversed[--n];
  out[i] = '\0';
}

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// The routine as a reader wants it in a narrow column: demangled, without
// its parameter list and without the unnamed-namespace qualifier. Without
// demangling (signal handler) the linkage name is kept as it is.
void RoutineText(const char* linkage_name, bool demangle, char* out,
                 size_t size) {
  const char* name = linkage_name;
  char* demangled = nullptr;
  if (demangle) {
    int status = 0;
    demangled = abi::__cxa_demangle(linkage_name, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) name = demangled;
  }
  static constexpr char Anonymous[] = "(anonymous namespace)::";
  if (std::strncmp(name, Anonymous, sizeof Anonymous - 1) == 0) {
    name += sizeof Anonymous - 1;
  }
  size_t n = std::strlen(name);
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
  if (demangled != nullptr) {
    // Drop a trailing " const" and the parameter list: the last balanced
    // "(...)" group.
    static constexpr char Const[] = " const";
    size_t c = sizeof Const - 1;
    if (n > c && std::strcmp(out + n - c, Const) == 0) n -= c;
    if (n > 0 && out[n - 1] == ')') {
      int depth = 0;
      for (size_t i = n; i-- > 0;) {
        if (out[i] == ')') ++depth;
        if (out[i] == '(' && --depth == 0) {
          if (i > 0) n = i;
          break;
        }
      }
    }
    out[n] = '\0';
    std::free(demangled);
  }
}

struct Report {
  ReportText text;
  bool verbose;
  bool demangle;
  const void* context;
  long frame_number;
  // Set while the innermost frames may still be the report's own.
  bool skipping_own_frames;
};

// The files of the report machinery: a report made from normal code begins
// at the routine that asked for it, not inside the machinery.
constexpr const char* ReportSources[] = {"error_report.cc", "stack_report.cc"};

bool IsReportMachinery(const StackFrame& frame) {
  if (frame.source == nullptr) return false;
  for (const char* name : ReportSources) {
    if (std::strcmp(FileNamePart(frame.source), name) == 0) return true;
  }
  return false;
}

void AddFrameLine(const StackFrame& frame, const char* routine,
                  const char* line, const char* source, Piece& piece) {
  piece.Column(frame.module_name, ModuleWidth);
  piece.Blanks(2);
  piece.Hex(frame.module_offset, 8);
  piece.Blanks(2);
  piece.Column(routine, RoutineWidth);
  piece.Blanks(2);
  piece.RightAligned(line, LineWidth);
  piece.Blanks(2);
  piece.Add(source);
  piece.Add("\n");
}

void AddFrameBlock(const StackFrame& frame, const Report& report,
                   const char* routine, const char* line, const char* source,
                   Piece& piece) {
  char number[24];
  DecimalText(report.frame_number, number);
  piece.Add("--------- Frame # ");
  piece.Add(number);
  piece.Add(" ---------------------------------------\n");
  piece.Add("Image:    ");
  piece.Add(frame.module_name);
  piece.Add("\nPC:       ");
  piece.Hex(frame.module_offset, 8);
  piece.Add("\nRoutine:  ");
  piece.Add(routine);
  piece.Add("\nSource:   ");
  piece.Add(source);
  piece.Add("\nLine:     ");
  piece.Add(line);
  piece.Add("\nWalker record:\n  PC     = ");
  piece.Hex(frame.pc, 16);
  piece.Add("   Return = ");
  piece.Hex(frame.return_address, 16);
  piece.Add("\n  Frame  = ");
  piece.Hex(frame.frame_address, 16);
  piece.Add("   Stack  = ");
  piece.Hex(frame.stack_address, 16);
  // Arguments travel in registers here, and a frame keeps no copy of them
  // where the walker could find it: only the interrupted frame's registers
  // are known, and only as they were at the interruption.
  if (report.context != nullptr && report.frame_number == 0) {
    uint64_t arguments[4];
    ContextArgumentRegisters(report.context, arguments);
    piece.Add("\n  Params = ");
    for (int i = 0; i < 4; ++i) {
      if (i > 0) piece.Add(" ");
      piece.Hex(arguments[i], 16);
    }
    piece.Add("  (argument registers at the interruption)\n\n");
  } else {
    piece.Add("\n  Params = not kept (passed in registers)\n\n");
  }
}

bool VisitFrame(const StackFrame& frame, void* data) {
  Report& report = *static_cast<Report*>(data);
  if (report.skipping_own_frames) {
    if (IsReportMachinery(frame)) return true;
    report.skipping_own_frames = false;
  }
  char routine[256];
  char line[24];
  const char* source = Unknown;
  bool known = frame.routine != nullptr || frame.source != nullptr;
  if (frame.routine != nullptr) {
    RoutineText(frame.routine, report.demangle, routine, sizeof routine);
  } else {
    std::strcpy(routine, Unknown);
  }
  if (known && frame.line > 0) {
    DecimalText(frame.line, line);
  } else {
    std::strcpy(line, Unknown);
  }
  if (frame.source != nullptr) source = FileNamePart(frame.source);
  Piece piece;
  if (report.verbose) {
    AddFrameBlock(frame, report, routine, line, source, piece);
  } else {
    AddFrameLine(frame, routine, line, source, piece);
  }
  report.text.Add(piece.text, piece.length);
  ++report.frame_number;
  return !report.text.overflowed;
}

void AddRegisterDump(const void* context, ReportText& text) {
  text.Add(ExceptionDumpTitle);
  ContextRegister registers[64];
  size_t count = ListContextRegisters(context, registers, 64);
  const char* group = nullptr;
  int in_line = 0;
  for (size_t i = 0; i < count && !text.overflowed; ++i) {
    const ContextRegister& r = registers[i];
    Piece piece;
    if (group == nullptr || std::strcmp(group, r.group) != 0) {
      if (group != nullptr) piece.Add(in_line > 0 ? "\n\n" : "\n");
      piece.Add("Exception Context:  ");
      piece.Add(r.group);
      piece.Add("\n");
      group = r.group;
      in_line = 0;
    }
    // Narrow registers three to a line, wide ones one to a line.
    int per_line = r.digits > 16 ? 1 : 3;
    if (per_line == 1 && in_line > 0) {
      piece.Add("\n");
      in_line = 0;
    }
    piece.Add("  ");
    piece.Column(r.name, 7);
    piece.Add("= ");
    if (r.digits > 16) {
      piece.Hex(r.high, r.digits - 16);
      piece.Hex(r.value, 16);
    } else {
      piece.Hex(r.value, r.digits);
    }
    if (++in_line == per_line) {
      piece.Add("\n");
      in_line = 0;
    }
    text.Add(piece.text, piece.length);
  }
  if (in_line > 0) text.Add("\n");
}

}  // namespace

void PrepareStackReport() { PrepareStackWalk(); }

size_t AppendStackReport(char* buffer, size_t room, const void* context,
                         bool may_allocate) {
  if (room <= KeptRoom) return 0;
  if (context == nullptr && may_allocate) PrepareStackWalk();
  if (!TakeWalk()) return 0;
  Report report = {};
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
    failed = WalkStack(context, own_frames, VisitFrame, &report);
  }
  // The kept room takes either closing text.
  report.text.limit = room;
  if (report.text.overflowed) {
    report.text.overflowed = false;
    report.text.Add(OverflowText);
  } else if (failed != 0) {
    report.text.Add(TerminatedText);
  }
  ReleaseWalk();
  return report.text.used;
}
