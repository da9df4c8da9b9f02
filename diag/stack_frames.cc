// diag/stack_frames.cc
// The lines and blocks of the stack report's frames. No state. Reached from
// the fault handler; only demangling allocates, and a report made there does
// not demangle. [signal-safe]
#include "diag/stack_frames.h"

#include <cstring>

#include "diag/processor_exceptions.h"
#include "diag/routine_names.h"

namespace {

constexpr char Unknown[] = "Unknown";

constexpr size_t ModuleWidth = 17;
constexpr size_t RoutineWidth = 17;
constexpr size_t LineWidth = 10;

// The files of the report machinery: a report made from normal code begins
// at the routine that asked for it, not inside the machinery.
constexpr const char* ReportSources[] = {"broken_rule.cc", "error_report.cc",
                                         "report_buffers.cc",
                                         "stack_report.cc"};

bool IsReportMachinery(const StackFrame& frame) {
  if (frame.source == nullptr) return false;
  for (const char* name : ReportSources) {
    if (std::strcmp(FileNamePart(frame.source), name) == 0) return true;
  }
  return false;
}

// What a frame line or block shows of a frame.
struct FrameTexts {
  char routine[256];
  char line[24];
  const char* source;
};

void DescribeFrame(const StackFrame& frame, bool demangle, FrameTexts& out) {
  bool known = frame.routine != nullptr || frame.source != nullptr;
  if (frame.routine != nullptr) {
    RoutineText(frame.routine, demangle, out.routine, sizeof out.routine);
  } else {
    std::strcpy(out.routine, Unknown);
  }
  if (known && frame.line > 0) {
    DecimalText(frame.line, out.line);
  } else {
    std::strcpy(out.line, Unknown);
  }
  out.source = frame.source != nullptr ? FileNamePart(frame.source) : Unknown;
}

void AddFrameLine(const StackFrame& frame, const FrameTexts& texts,
                  Piece& piece) {
  piece.Column(frame.module_name, ModuleWidth);
  piece.Blanks(2);
  piece.Hex(frame.module_offset, 8);
  piece.Blanks(2);
  piece.Column(texts.routine, RoutineWidth);
  piece.Blanks(2);
  piece.RightAligned(texts.line, LineWidth);
  piece.Blanks(2);
  piece.Add(texts.source);
  piece.Add("\n");
}

// The walker's record of the verbose block: addresses, then what is known
// of the arguments.
void AddWalkerRecord(const StackFrame& frame, const StackWalkReport& report,
                     Piece& piece) {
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

void AddFrameBlock(const StackFrame& frame, const StackWalkReport& report,
                   const FrameTexts& texts, Piece& piece) {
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
  piece.Add(texts.routine);
  piece.Add("\nSource:   ");
  piece.Add(texts.source);
  piece.Add("\nLine:     ");
  piece.Add(texts.line);
  AddWalkerRecord(frame, report, piece);
}

}  // namespace

bool AddStackFrame(const StackFrame& frame, void* data) {
  StackWalkReport& report = *static_cast<StackWalkReport*>(data);
  if (report.skipping_own_frames) {
    if (IsReportMachinery(frame)) return true;
    report.skipping_own_frames = false;
  }
  FrameTexts texts;
  // Demangling allocates. A thread parked in a fault handler may hold the
  // allocator's lock for good, so once a fault is in hand anywhere, a report
  // still being made on another thread asks the allocator for nothing more.
  DescribeFrame(frame, report.demangle && !FaultInHand(), texts);
  Piece piece;
  if (report.verbose) {
    AddFrameBlock(frame, report, texts, piece);
  } else {
    AddFrameLine(frame, texts, piece);
  }
  report.text.Add(piece.text, piece.length);
  ++report.frame_number;
  return !report.text.overflowed;
}
