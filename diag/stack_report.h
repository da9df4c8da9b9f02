// diag/stack_report.h
// The stack report that follows a report of severity error or severe: a
// header line and one line per frame, or the verbose form. Walks are
// serialised by one flag that also keeps them from nesting: a report made
// while a stack report is being produced (on the same thread) gets none.
#pragma once

#include <cstddef>

// Makes the stack walk ready (the module table and the symbol state), so
// that a report from a signal handler finds them made. Called once at
// start-up; later calls do nothing.
void PrepareStackReport();

// Reads the modules' debug information ahead of the first report. Called by
// the console-event thread before it waits, so a successful run never waits
// for it.
void WarmStackReport();

// Appends the stack report to buffer, using at most room bytes (room for the
// longer closing text is kept). Walks from context (a signal's saved
// context) or, when it is nullptr, from the caller, leaving out the frames of
// the report machinery (this file's and the report builder's). Returns the number of bytes appended; 0 when a walk is already
// in progress on this thread, or one on another thread does not end. Routine
// names are demangled only without context (that allocates).
// [signal-safe when context is not nullptr]
size_t AppendStackReport(char* buffer, size_t room, const void* context);
