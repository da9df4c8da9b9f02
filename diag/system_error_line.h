// diag/system_error_line.h
// The operating-system error line that precedes a report whose failure kept
// a system code. No state.
#pragma once

// Prints the operating-system error line for a kept system code: the prefix
// word, ": " and the system's own text for code (entry 504's text when the
// system has none), ending in carriage return and line feed. [signal-safe]
void ReportSystemError(int code);
