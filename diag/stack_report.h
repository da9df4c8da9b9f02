// diag/stack_report.h
// The stack report that follows a report of severity error or severe: a
// header line and one line per frame, or the verbose form. Walks are
// serialised by one lock and never nest.
#pragma once

#include <cstddef>

// Appends the stack report to buffer, using at most room bytes (room for the
// longer closing text is kept). Walks from context (a signal's saved
// context) or, when it is nullptr, from the caller, leaving out the report's
// own frames. Returns the number of bytes appended; 0 when a walk is already
// in progress. [signal-safe when context is not nullptr]
size_t AppendStackReport(char* buffer, size_t room, const void* context);
