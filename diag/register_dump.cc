// diag/register_dump.cc
// The register dump of the verbose stack report. No state. Made from the
// fault handler. [signal-safe]
#include "diag/register_dump.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr char ExceptionDumpTitle[] =
    "\nHex Dump Of Exception Record Context Information:\n\n";

// Where the dump stands: the group being written and how many registers of
// the current line are out.
struct DumpLine {
  const char* group = nullptr;
  int in_line = 0;
};

// A group's title, after the end of the group before it.
void AddGroupTitle(const ContextRegister& r, DumpLine& at, Piece& piece) {
  if (at.group != nullptr && std::strcmp(at.group, r.group) == 0) return;
  if (at.group != nullptr) piece.Add(at.in_line > 0 ? "\n\n" : "\n");
  piece.Add("Exception Context:  ");
  piece.Add(r.group);
  piece.Add("\n");
  at.group = r.group;
  at.in_line = 0;
}

void AddRegister(const ContextRegister& r, DumpLine& at, Piece& piece) {
  // Narrow registers three to a line, wide ones one to a line.
  int per_line = r.digits > 16 ? 1 : 3;
  if (per_line == 1 && at.in_line > 0) {
    piece.Add("\n");
    at.in_line = 0;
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
  if (++at.in_line == per_line) {
    piece.Add("\n");
    at.in_line = 0;
  }
}

}  // namespace

void AddRegisterDump(const void* context, StackText& text) {
  text.Add(ExceptionDumpTitle);
  ContextRegister registers[64];
  size_t count = ListContextRegisters(context, registers, 64);
  DumpLine at;
  for (size_t i = 0; i < count && !text.overflowed; ++i) {
    Piece piece;
    AddGroupTitle(registers[i], at, piece);
    AddRegister(registers[i], at, piece);
    text.Add(piece.text, piece.length);
  }
  if (at.in_line > 0) text.Add("\n");
}
