// diag/report_output.h
// A built report on its way out: every line feed translated to carriage
// return and line feed (the standard error stream is a text stream), then
// written to the log file (TSL_DIAGNOSTIC_LOG_FILE) and the stream unless the
// display is off. No state; may run in a signal handler.
#pragma once

#include <cstddef>

// Room for a system error line or a fallback line: their texts are short.
inline constexpr size_t ShortLineSize = 512;

// The number of line feeds in the n bytes at data. [signal-safe]
size_t CountLineFeeds(const char* data, size_t n);

// Copies n bytes of in to out with a carriage return before each line feed;
// out holds n plus the line feeds of in. Returns the length written.
// [signal-safe]
size_t TranslateLineEnds(const char* in, size_t n, char* out);

// Prints the n bytes of report (message's) to the log file and the stream.
// scratch (may be nullptr) receives the translated copy, written with one
// call to each; when it is too small the report goes out in translated
// pieces instead. The report of a stack overflow is written as built.
// [signal-safe]
void EmitReport(int message, const char* report, size_t n, char* scratch,
                size_t scratch_size);

// The last resort without memory for a report: entry 502's text with the
// number, to the stream alone. [signal-safe]
void EmitNoMemoryLine(int message);
