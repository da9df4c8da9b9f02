// diag/error_report.cc
// Issues a report: looks the message up, claims the end of the process for a
// severe one, has the report built and printed, then returns or ends the
// run. The building, the output and the stream's reopening live in
// report_buffers.cc, report_output.cc and error_stream_redirect.cc. No state
// of its own; each variable of the reports' course is read in one function
// here. Every helper here is reached from the fault handler. [signal-safe]
#include "diag/error_report.h"

#include "diag/error_stream_redirect.h"
#include "diag/processor_exceptions.h"
#include "diag/report_buffers.h"
#include "diag/report_line.h"
#include "diag/run_lifecycle.h"
#include "platform/platform.h"

namespace {

bool StackReportDisabled() { return EnvSwitch("TSL_DISABLE_STACK_TRACE"); }
bool DumpRequested() {
  return EnvSwitch("kvn_dump_flag") || EnvSwitch("kestrel_dump_flag");
}
bool DebuggerVariableSet() { return EnvSwitch("TSL__IS_DEBUGGER_PRESENT"); }
bool DebuggerMode() {
  return TracerAttached() || DebuggerVariableSet() ||
         EnvSwitch("TSL_DEBUGGER_IS_PRESENT");
}

bool CarriesStackReport(Severity severity) {
  return (severity == Severity::Error || severity == Severity::Severe) &&
         !StackReportDisabled();
}

[[noreturn]] void EndAfterSevereReport(int message, bool debugger) {
  ExitCleanup();
  if (debugger) BreakIntoDebugger();
  // Abnormal termination on request: status 3, no core file.
  if (DumpRequested()) EndProcess(3);
  EndProcess(message);
}

}  // namespace

void IssueDiagnostic(int message,
                     std::initializer_list<ReportArgument> arguments,
                     const char* detail) {
  if (FaultInHand()) {
    // On the way out of a fault report (a unit that fails to close) nothing
    // may allocate: the allocator's lock may be held by the code that
    // faulted. The report is built like the fault's own.
    IssueExceptionDiagnostic(message, nullptr, arguments);
    return;
  }
  MessageText text = LookUpMessageText(message);
  text.detail = detail;
  bool severe = text.severity == Severity::Severe;
  // A severe report is an exit path: when another one is already under way,
  // this thread stops here and that one decides the status.
  if (severe) ClaimProcessEnd();
  bool debugger = DebuggerMode();
  bool with_stack = CarriesStackReport(text.severity);
  RedirectStandardErrorOnce();
  PrintReport(message, text, arguments, with_stack);
  if (!severe) {
    if (debugger && text.severity == Severity::Error) BreakIntoDebugger();
    return;
  }
  EndAfterSevereReport(message, debugger);
}

void IssueExceptionDiagnostic(int message, const void* context,
                              std::initializer_list<ReportArgument> arguments) {
  MessageText text = LookUpMessageText(message);
  bool severe = text.severity == Severity::Severe;
  bool resume = severe && ResumeAfterReport();
  if (severe && !resume) ClaimProcessEnd();
  bool debugger = DebuggerMode();
  bool with_stack = CarriesStackReport(text.severity);
  RedirectStandardErrorOnce();
  PrintReportFromStaticStorage(message, text, arguments, context, with_stack);
  // The handler decides what follows a report it may resume from; no break
  // here, the exception itself reaches the debugger.
  if (!severe || resume) return;
  EndAfterSevereReport(message, debugger);
}
