// diag/error_report.h
// Run-time reports: the numbered report line with its stack report, written
// whole to the standard error stream (and the log file), and the end of the
// process for a severe message. Reports come from the conversion's thread and
// from the console-event thread; a report is not serialised against the other.
#pragma once

#include <cstdint>
#include <initializer_list>

// One value for a placeholder of a message text: %d and %i take an integer,
// %ld and %lx a long, %s a text.
struct ReportArgument {
  ReportArgument(int value) : is_text(false), number(value), text(nullptr) {}
  ReportArgument(long value) : is_text(false), number(value), text(nullptr) {}
  ReportArgument(const char* value) : is_text(true), number(0), text(value) {}
  bool is_text;
  long number;
  const char* text;
};

// Builds and prints the report of message with its arguments filled into the
// text in order. Severities 0 to 3 return to the caller; a severe message runs
// ExitCleanup and ends the process with its number as status (3 when a dump
// switch asks for abnormal termination). A number missing from the catalogue
// counts as severe.
void IssueDiagnostic(int message, std::initializer_list<ReportArgument> arguments = {});

// Prints the operating-system error line for a kept system code: the prefix
// word, ": " and the system's own text for code (entry 504's text when the
// system has none), ending in carriage return and line feed.
void ReportSystemError(int code);

// The report of a processor exception, made from its signal handler: built in
// static storage, the stack walked from context (the signal's saved context),
// nothing allocated. A severe message then runs ExitCleanup and ends the
// process, unless the exception's resume flag is set. [signal-safe]
void IssueExceptionDiagnostic(int message, const void* context,
                              std::initializer_list<ReportArgument> arguments = {});
