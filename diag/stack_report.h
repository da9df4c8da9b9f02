// diag/stack_report.h
// The stack report that follows a report of severity error or severe: a
// header line and one line per frame, or the verbose form. Walks are
// serialised by one flag that also keeps them from nesting: a report made
// while a stack report is being produced (on the same thread) gets none.
#pragma once

#include <atomic>
#include <cstddef>

// The thread whose walk is in progress, 0 when none is. Taken and given back
// by AppendStackReport, on any thread, in a signal handler too.
extern std::atomic<long> StackWalkOwner;

// Makes the stack walk ready (the module table and an empty symbol state),
// so that a report from a signal handler finds them made. Cheap: the modules'
// debug information is read at the first report, which may come from a
// signal handler (the symbol state takes its memory from the system, not the
// heap). Called once at start-up; later calls do nothing.
void PrepareStackReport();

// Appends the stack report to buffer, using at most room bytes (room for the
// longer closing text is kept). Walks from context (a signal's saved
// context) or, when it is nullptr, from the caller, leaving out the frames of
// the report machinery (this file's and the report builder's). Returns the
// number of bytes appended; 0 when a walk is already in progress on this
// thread, or one on another thread does not end. Routine names are demangled
// only without context and when may_allocate is set (demangling allocates).
// [signal-safe when context is not nullptr or may_allocate is false]
size_t AppendStackReport(char* buffer, size_t room, const void* context,
                         bool may_allocate = true);
