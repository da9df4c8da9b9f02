// diag/error_report.h
// Run-time reports: the numbered report line with its stack report, written
// whole to the standard error stream (and the log file), and the end of the
// process for a severe message. Reports come from the conversion's thread, the
// console-event thread and fault handlers; a report is not serialised against
// another thread's. The reopening of the standard error stream (VELT0) happens
// once per process, at the first report or system error line. Each job has
// its own file: placeholders, report_line, report_buffers, report_output,
// error_stream_redirect, system_error_line.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "diag/message_catalogue.h"
#include "diag/placeholders.h"

// One report as it is built: the message, its severity, and the bytes of the
// report line followed by the stack report, in a buffer the report owns from
// its start to its output.
struct ErrorReport {
  int message = 0;
  Severity severity = Severity::Severe;
  char* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;
};

// Builds and prints the report of message with its arguments filled into the
// text in order, and detail (when not nullptr) after the text, following a
// comma and a blank. Severities 0 to 3 return to the caller; a severe message
// runs ExitCleanup and ends the process with its number as status (3 when a
// dump switch asks for abnormal termination). A number missing from the
// catalogue counts as severe, with the text "Message not found". While a
// processor exception is in hand (FaultInHand) the report is made as
// IssueExceptionDiagnostic makes it, from static storage. [signal-safe then]
void IssueDiagnostic(int message,
                     std::initializer_list<ReportArgument> arguments = {},
                     const char* detail = nullptr);

// The report of a processor exception, made from its signal handler: built in
// static storage, the stack walked from context (the signal's saved context;
// nullptr walks from the caller, for a report on the way out of a fault),
// nothing allocated. A severe message then runs ExitCleanup and ends the
// process, unless the exception's resume flag is set. [signal-safe]
void IssueExceptionDiagnostic(
    int message, const void* context,
    std::initializer_list<ReportArgument> arguments = {});

// For tests: replaces std::malloc for the buffers of reports made from
// normal code; nullptr restores std::malloc. Buffers are freed with std::free.
void UseReportAllocator(void* (*allocate)(size_t));
