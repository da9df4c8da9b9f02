// platform/posix_console.h
// The set of console-event signals blocked at start-up. Written once by
// BlockConsoleEvents on the main thread before any other thread exists; only
// read afterwards, by the waiting thread and UnblockConsoleEvents. Used by
// the console events only.
#pragma once

#include <signal.h>

extern sigset_t BlockedEventSignals;
