// diag/error_stream_redirect.h
// VELT0: the first report or system error line of the process reopens the
// standard error stream on the file it names (appending); later ones find it
// done. Any thread, a fault handler too, may be the first.
#pragma once

#include <atomic>

// 0 before the first report, ErrorStreamRedirected once handled, otherwise
// the id of the thread reopening the stream right now. Written only by
// RedirectStandardErrorOnce, on whichever thread reports first.
extern std::atomic<long> ErrorStreamRedirect;
inline constexpr long ErrorStreamRedirected = -1;

// Reopens the standard error stream on VELT0's file when this is the first
// call of the process, and does nothing later. A second thread waits for the
// reopening to finish so that its report lands in the same place; a fault
// handler that interrupted the reopening on its own thread goes on at once.
// [signal-safe]
void RedirectStandardErrorOnce();
