// diag/report_buffers.cc
// The report buffers and the choice between them. The mutable statics are
// declared in report_buffers.h: the allocator hook that tests replace and
// the fault handler's static buffers with their busy flag.
#include "diag/report_buffers.h"

#include <cstdlib>

#include "diag/error_report.h"
#include "diag/processor_exceptions.h"
#include "diag/report_output.h"
#include "diag/stack_report.h"

void* (*ReportAllocate)(size_t) = std::malloc;
char ExceptionReport[ReportBufferSize];
char ExceptionTranslated[2 * ReportBufferSize];
std::atomic<bool> ExceptionBuffersBusy{false};

namespace {

// Gives memory back, unless a fault is in hand: the thread parked in its
// handler may hold the allocator's lock for good, and the process is ending.
void FreeUnlessFaultInHand(void* memory) {
  if (!FaultInHand()) std::free(memory);
}

void FreeReport(ErrorReport& report) {
  FreeUnlessFaultInHand(report.text);
  report.text = nullptr;
}

// The full buffer with the line and the stack report. False when it cannot
// be had.
bool BuildFullReport(ErrorReport& report, const MessageText& text,
                     std::span<const ReportArgument> arguments,
                     bool with_stack) {
  report.text = static_cast<char*>(ReportAllocate(ReportBufferSize));
  if (report.text == nullptr) return false;
  report.capacity = ReportBufferSize;
  report.length = BuildReportLine(report.message, text, arguments, report.text,
                                  report.capacity);
  if (report.length > report.capacity) report.length = report.capacity;
  if (with_stack) {
    report.length += AppendStackReport(
        report.text + report.length, report.capacity - report.length, nullptr);
  }
  return true;
}

// Builds the report of normal code: the full buffer with the stack report,
// else an exact-size buffer with the line alone. False when neither can be
// had.
bool BuildReport(ErrorReport& report, const MessageText& text,
                 std::span<const ReportArgument> arguments, bool with_stack) {
  if (BuildFullReport(report, text, arguments, with_stack)) return true;
  size_t needed = BuildReportLine(report.message, text, arguments, nullptr, 0);
  report.text = static_cast<char*>(ReportAllocate(needed));
  if (report.text == nullptr) return false;
  report.capacity = needed;
  report.length = BuildReportLine(report.message, text, arguments, report.text,
                                  report.capacity);
  return true;
}

}  // namespace

void UseReportAllocator(void* (*allocate)(size_t)) {
  ReportAllocate = allocate != nullptr ? allocate : std::malloc;
}

void PrintReport(int message, const MessageText& text,
                 std::span<const ReportArgument> arguments, bool with_stack) {
  ErrorReport report;
  report.message = message;
  report.severity = text.severity;
  if (!BuildReport(report, text, arguments, with_stack)) {
    EmitNoMemoryLine(message);
    return;
  }
  size_t translated_size =
      report.length + CountLineFeeds(report.text, report.length);
  // A fault in hand since the report began: no more allocation (see
  // FreeUnlessFaultInHand); the report goes out in pieces from this stack.
  char* translated = FaultInHand()
                         ? nullptr
                         : static_cast<char*>(ReportAllocate(translated_size));
  EmitReport(message, report.text, report.length, translated,
             translated != nullptr ? translated_size : 0);
  FreeUnlessFaultInHand(translated);
  FreeReport(report);
}

void PrintReportFromStaticStorage(int message, const MessageText& text,
                                  std::span<const ReportArgument> arguments,
                                  const void* context, bool with_stack) {
  if (ExceptionBuffersBusy.exchange(true)) {
    // A fault while the static buffers are in use (inside that report, or on
    // another thread at the same time): the line alone, from this stack.
    char line[ShortLineSize];
    char translated[2 * ShortLineSize];
    size_t n = BuildReportLine(message, text, arguments, line, sizeof line);
    if (n > sizeof line) n = sizeof line;
    EmitReport(message, line, n, translated, sizeof translated);
    return;
  }
  size_t n = BuildReportLine(message, text, arguments, ExceptionReport,
                             sizeof ExceptionReport);
  if (n > sizeof ExceptionReport) n = sizeof ExceptionReport;
  if (with_stack) {
    n += AppendStackReport(ExceptionReport + n, sizeof ExceptionReport - n,
                           context, false);
  }
  EmitReport(message, ExceptionReport, n, ExceptionTranslated,
             sizeof ExceptionTranslated);
  ExceptionBuffersBusy.store(false);
}
