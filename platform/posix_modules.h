// platform/posix_modules.h
// The table of loaded modules that names the file holding an address. Made
// once by TakeModuleTable, from PrepareStackWalk on the first thread that
// prepares the walk, before any walk; only read afterwards, by walks on any
// thread, signal handlers included. Used by the stack walk only.
#pragma once

#include <cstddef>
#include <cstdint>

// One loaded segment of a module: its address range, the module's load
// address and the module's file name (no folder).
struct ModuleSegment {
  uintptr_t start;
  uintptr_t end;
  uintptr_t base;
  const char* name;
};

// Enough for the program, the C and C++ run-time libraries and the system's
// own; segments past the end are not named.
inline constexpr size_t MaxModuleSegments = 256;
extern ModuleSegment ModuleSegments[MaxModuleSegments];
extern size_t ModuleSegmentCount;

// The running executable's own path and file name: a name given on the
// command line may not be the file's. The name is "" until taken.
extern char ProgramPath[4096];
extern const char* ProgramName;

// Fills the table from the system's list of loaded modules, and the
// program's own name. Called once, before any walk.
void TakeModuleTable();

// The segment holding pc, or nullptr when none does. [signal-safe]
const ModuleSegment* SegmentOf(uintptr_t pc);
