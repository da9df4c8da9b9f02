// diag/report_buffers.h
// Where a report is built. Reports from normal code take a 16,384-byte buffer
// from the allocator (an exact-size one for the line alone when that fails).
// Reports made while a fault is in hand use the static buffers below, or the
// line alone on the stack when those are busy, so nothing on that path
// allocates or takes a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>

#include "diag/report_line.h"

inline constexpr size_t ReportBufferSize = 16384;

// The allocator of normal reports' buffers: std::malloc unless a test
// installed another with UseReportAllocator. Freed with std::free.
extern void* (*ReportAllocate)(size_t);

// The fault handler's report and its translated copy (every line feed may
// become two bytes). In use while ExceptionBuffersBusy is set: the thread
// that builds a report in them sets it first and clears it after printing.
extern char ExceptionReport[ReportBufferSize];
extern char ExceptionTranslated[2 * ReportBufferSize];
extern std::atomic<bool> ExceptionBuffersBusy;

// Builds the report of message in an allocated buffer (its line, then the
// stack report walked from the caller when with_stack) and prints it; the
// no-memory line when no buffer can be had. Frees what it took.
void PrintReport(int message, const MessageText& text,
                 std::span<const ReportArgument> arguments, bool with_stack);

// Builds the report of message in the static buffers (the stack walked from
// context, a signal's saved context, or from the caller when nullptr) and
// prints it; when they are busy, the line alone from this stack.
// [signal-safe]
void PrintReportFromStaticStorage(int message, const MessageText& text,
                                  std::span<const ReportArgument> arguments,
                                  const void* context, bool with_stack);
