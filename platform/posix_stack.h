// platform/posix_stack.h
// The state of the stack walker: the symbol state that names frames and the
// outcome of the one preparation. Written once by PrepareStackWalk (on the
// first thread that calls it, before any walk may run in a signal handler),
// and by the symbol state itself as it reads debug information during walks.
// Used by the stack walk only.
#pragma once

#include <atomic>
#include <mutex>

struct backtrace_state;

// Names the frames; made by the preparation, nullptr before it or when it
// failed.
extern backtrace_state* SymbolState;
// The last error the symbol state reported while it was made.
extern int SymbolStateError;
// Makes the preparation run once.
extern std::once_flag StackWalkPrepared;
// 0 once the walker may be used, or the errno value of why it cannot be.
extern std::atomic<int> StackWalkReadiness;
