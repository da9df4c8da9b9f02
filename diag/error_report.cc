// diag/error_report.cc
// Builds, prints and ends. Reports from normal code take a 16,384-byte buffer
// from the allocator; reports from a fault handler use the static buffers
// below, so nothing here allocates or locks on that path. The mutable statics
// are the VELT0 claim (one thread reopens, others wait for it), the busy flag
// of the static buffers and the allocator hook that tests replace.
#include "diag/error_report.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "diag/message_numbers.h"
#include "diag/processor_exceptions.h"
#include "diag/run_lifecycle.h"
#include "diag/stack_report.h"
#include "platform/platform.h"

namespace {

constexpr size_t ReportBufferSize = 16384;
// Room for a system error line or a fallback line: their texts are short.
constexpr size_t ShortLineSize = 512;

void* (*report_allocate)(size_t) = std::malloc;

// The fault handler's report and its translated copy (every line feed may
// become two bytes). In use while exception_buffers_busy is set.
char exception_report[ReportBufferSize];
char exception_translated[2 * ReportBufferSize];
std::atomic<bool> exception_buffers_busy{false};

// VELT0: 0 before the first report, RedirectDone once handled, otherwise the
// id of the thread reopening the stream right now.
constexpr long RedirectDone = -1;
std::atomic<long> redirect_state{0};

// Each variable of the reports is read in one of these.
bool StackReportDisabled() { return EnvSwitch("TSL_DISABLE_STACK_TRACE"); }
const char* LogFileName() { return EnvValue("TSL_DIAGNOSTIC_LOG_FILE"); }
bool DisplayDisabled() { return EnvSwitch("TSL_DISABLE_DIAGNOSTIC_DISPLAY"); }
const char* RedirectFileName() { return EnvValue("VELT0"); }
bool DumpRequested() {
  return EnvSwitch("kvn_dump_flag") || EnvSwitch("kestrel_dump_flag");
}
bool DebuggerMode() {
  return TracerAttached() || DebuggerVariableSet() ||
         EnvSwitch("TSL_DEBUGGER_IS_PRESENT");
}

// Collects text into a fixed buffer, counting what does not fit.
class TextSink {
 public:
  TextSink(char* out, size_t room) : out_(out), room_(room) {}
  void Put(char c) {
    if (length_ < room_) out_[length_] = c;
    ++length_;
  }
  void Put(const char* text) {
    if (text == nullptr) return;
    while (*text != '\0') Put(*text++);
  }
  void PutDecimal(long value) {
    // Through unsigned so that the smallest long keeps its digits.
    unsigned long magnitude = static_cast<unsigned long>(value);
    if (value < 0) {
      Put('-');
      magnitude = 0 - magnitude;
    }
    PutDigits(magnitude, 10);
  }
  void PutHex(unsigned long value) { PutDigits(value, 16); }
  size_t length() const { return length_; }
  size_t kept() const { return length_ < room_ ? length_ : room_; }

 private:
  void PutDigits(unsigned long value, unsigned base) {
    char digits[24];
    size_t count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    while (count > 0) Put(digits[--count]);
  }
  char* out_;
  size_t room_;
  size_t length_ = 0;
};

void PutArgument(TextSink& sink, const ReportArgument& argument, char kind) {
  // A text given for a number, or a number for a text, is shown as it is
  // rather than misread.
  if (argument.is_text) {
    sink.Put(argument.text);
  } else if (kind == 'x') {
    sink.PutHex(static_cast<unsigned long>(argument.number));
  } else {
    sink.PutDecimal(argument.number);
  }
}

// Our own placeholder filling: the texts carry user data (file names), which
// must never reach a printf-style formatter.
void FormatInto(TextSink& sink, const char* text,
                const ReportArgument* arguments, size_t count) {
  size_t next = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%') {
      sink.Put(*p);
      continue;
    }
    const char* kind = p + 1;
    bool is_long = *kind == 'l';
    if (is_long) ++kind;
    bool known = is_long ? (*kind == 'd' || *kind == 'x')
                         : (*kind == 'd' || *kind == 'i' || *kind == 's');
    if (!known || next == count) {
      sink.Put(*p);
      continue;
    }
    PutArgument(sink, arguments[next++], *kind);
    p = kind;
  }
}

// The severity and text a message is reported with.
struct ReportText {
  Severity severity;
  const char* text;
  // The "Message not found" text stands with a line feed of its own.
  bool line_feed;
};

ReportText LookUpReport(int message) {
  const MessageEntry* entry = FindMessage(message);
  if (entry != nullptr && entry->severity != Severity::TextOnly) {
    return {entry->severity, entry->text, false};
  }
  return {Severity::Severe, FindMessage(MsgNotFound)->text, true};
}

bool CarriesStackReport(Severity severity) {
  return severity == Severity::Error || severity == Severity::Severe;
}

// Builds the report line (prefix, text, carriage return and line feed) into
// out, cutting the text when it does not fit but always ending the line.
// Returns the length the whole line needs; min(that, room) bytes are written.
size_t BuildReportLine(int message, const ReportText& report,
                       const ReportArgument* arguments, size_t count, char* out,
                       size_t room) {
  size_t limit = room >= 2 ? room - 2 : 0;
  TextSink sink(out, limit);
  const ReportArgument number[] = {message};
  FormatInto(
      sink,
      FindMessage(MsgPrefixNone + static_cast<int>(report.severity))->text,
      number, 1);
  FormatInto(sink, report.text, arguments, count);
  if (report.line_feed) sink.Put('\n');
  if (room >= 2) {
    out[sink.kept()] = '\r';
    out[sink.kept() + 1] = '\n';
  }
  return sink.length() + 2;
}

size_t CountLineFeeds(const char* data, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += data[i] == '\n';
  return count;
}

// The standard error stream is a text stream: every line feed reaches it as
// carriage return and line feed. out holds n plus the line feeds of in.
size_t TranslateLineEnds(const char* in, size_t n, char* out) {
  size_t length = 0;
  for (size_t i = 0; i < n; ++i) {
    if (in[i] == '\n') out[length++] = '\r';
    out[length++] = in[i];
  }
  return length;
}

void WriteOut(const char* data, size_t n, const char* log_file, bool display) {
  // A log file that cannot be opened is passed over without a word: the
  // report itself still goes to the stream.
  if (log_file != nullptr) AppendToFile(log_file, data, n);
  if (display) WriteStandardError(data, n);
}

// Prints a report to the log file and the stream. scratch (may be nullptr)
// receives the translated copy, written with one call to each; when it is too
// small the report goes out in translated pieces instead. The report of a
// stack overflow is written as built.
void EmitReport(int message, const char* report, size_t n, char* scratch,
                size_t scratch_size) {
  const char* log_file = LogFileName();
  bool display = !DisplayDisabled();
  if (message == MsgStackOverflow) {
    WriteOut(report, n, log_file, display);
    return;
  }
  if (scratch != nullptr && n + CountLineFeeds(report, n) <= scratch_size) {
    WriteOut(scratch, TranslateLineEnds(report, n, scratch), log_file, display);
    return;
  }
  char piece[2 * ShortLineSize];
  for (size_t done = 0; done < n;) {
    size_t take = n - done < ShortLineSize ? n - done : ShortLineSize;
    WriteOut(piece, TranslateLineEnds(report + done, take, piece), log_file,
             display);
    done += take;
  }
}

// The first report or system error line reopens the standard error stream
// on VELT0's file; later ones find it done. A second thread waits for the
// reopening to finish so that its report lands in the same place; a fault
// handler that interrupted the reopening on its own thread goes on at once.
void RedirectStandardErrorOnce() {
  if (redirect_state.load() == RedirectDone) return;
  long self = CurrentThreadId();
  long state = 0;
  if (redirect_state.compare_exchange_strong(state, self)) {
    const char* path = RedirectFileName();
    if (path != nullptr && path[0] != '\0') {
      ReopenStandardErrorForAppending(path);
    }
    redirect_state.store(RedirectDone);
    return;
  }
  while (state != RedirectDone && state != self) {
    YieldThread();
    state = redirect_state.load();
  }
}

[[noreturn]] void EndAfterSevereReport(int message, bool debugger) {
  ExitCleanup();
  if (debugger) BreakIntoDebugger();
  // Abnormal termination on request: status 3, no core file.
  if (DumpRequested()) EndProcess(3);
  EndProcess(message);
}

void FreeReport(ErrorReport& report) {
  std::free(report.text);
  report.text = nullptr;
}

// Builds the report of normal code: the full buffer with the stack report,
// else an exact-size buffer with the line alone. False when neither can be
// had.
bool BuildReport(ErrorReport& report, const ReportText& text,
                 const ReportArgument* arguments, size_t count,
                 bool with_stack) {
  report.text = static_cast<char*>(report_allocate(ReportBufferSize));
  if (report.text != nullptr) {
    report.capacity = ReportBufferSize;
    report.length = BuildReportLine(report.message, text, arguments, count,
                                    report.text, report.capacity);
    if (report.length > report.capacity) report.length = report.capacity;
    if (with_stack) {
      report.length +=
          AppendStackReport(report.text + report.length,
                            report.capacity - report.length, nullptr);
    }
    return true;
  }
  size_t needed =
      BuildReportLine(report.message, text, arguments, count, nullptr, 0);
  report.text = static_cast<char*>(report_allocate(needed));
  if (report.text == nullptr) return false;
  report.capacity = needed;
  report.length = BuildReportLine(report.message, text, arguments, count,
                                  report.text, report.capacity);
  return true;
}

// The last resort without memory: entry 502's text with the number.
void EmitNoMemoryLine(int message) {
  char line[ShortLineSize];
  char translated[2 * ShortLineSize];
  TextSink sink(line, sizeof line - 1);
  const ReportArgument number[] = {message};
  FormatInto(sink, FindMessage(MsgNoReportMemory)->text, number, 1);
  size_t n = sink.kept();
  line[n++] = '\n';
  if (!DisplayDisabled()) {
    WriteStandardError(translated, TranslateLineEnds(line, n, translated));
  }
}

}  // namespace

size_t FormatReportText(const char* text,
                        std::span<const ReportArgument> arguments, char* out,
                        size_t room) {
  TextSink sink(out, room);
  FormatInto(sink, text, arguments.data(), arguments.size());
  return sink.length();
}

bool DebuggerVariableSet() { return EnvSwitch("TSL__IS_DEBUGGER_PRESENT"); }

void UseReportAllocator(void* (*allocate)(size_t)) {
  report_allocate = allocate != nullptr ? allocate : std::malloc;
}

void IssueDiagnostic(int message,
                     std::initializer_list<ReportArgument> arguments) {
  if (FaultInHand()) {
    // On the way out of a fault report (a unit that fails to close) nothing
    // may allocate: the allocator's lock may be held by the code that
    // faulted. The report is built like the fault's own.
    IssueExceptionDiagnostic(message, nullptr, arguments);
    return;
  }
  ReportText text = LookUpReport(message);
  bool severe = text.severity == Severity::Severe;
  // A severe report is an exit path: when another one is already under way,
  // this thread stops here and that one decides the status.
  if (severe) ClaimProcessEnd();
  bool debugger = DebuggerMode();
  bool with_stack = CarriesStackReport(text.severity) && !StackReportDisabled();
  RedirectStandardErrorOnce();

  ErrorReport report;
  report.message = message;
  report.severity = text.severity;
  if (BuildReport(report, text, arguments.begin(), arguments.size(),
                  with_stack)) {
    size_t translated_size =
        report.length + CountLineFeeds(report.text, report.length);
    char* translated = static_cast<char*>(report_allocate(translated_size));
    EmitReport(message, report.text, report.length, translated,
               translated != nullptr ? translated_size : 0);
    std::free(translated);
    FreeReport(report);
  } else {
    EmitNoMemoryLine(message);
  }

  if (!severe) {
    if (debugger && text.severity == Severity::Error) BreakIntoDebugger();
    return;
  }
  EndAfterSevereReport(message, debugger);
}

void ReportSystemError(int code) {
  RedirectStandardErrorOnce();
  char line[ShortLineSize];
  char translated[2 * ShortLineSize];
  TextSink sink(line, sizeof line - 2);
  const char* system_text = SystemErrorText(code);
  char fallback[ShortLineSize];
  if (system_text == nullptr) {
    // No text of the system's own: entry 504 names the code instead, and the
    // line still ends like a system text so the report starts a line.
    TextSink fallback_sink(fallback, sizeof fallback - 1);
    const ReportArgument number[] = {code};
    FormatInto(fallback_sink, FindMessage(MsgNoSystemText)->text, number, 1);
    fallback[fallback_sink.kept()] = '\0';
    system_text = fallback;
  }
  const ReportArgument parts[] = {FindMessage(MsgPrefixWord)->text,
                                  system_text};
  FormatInto(sink, "%s: %s", parts, 2);
  size_t n = sink.kept();
  line[n++] = '\r';
  line[n++] = '\n';
  WriteStandardError(translated, TranslateLineEnds(line, n, translated));
}

void IssueExceptionDiagnostic(int message, const void* context,
                              std::initializer_list<ReportArgument> arguments) {
  ReportText text = LookUpReport(message);
  bool severe = text.severity == Severity::Severe;
  bool resume = severe && ResumeAfterReport();
  if (severe && !resume) ClaimProcessEnd();
  bool debugger = DebuggerMode();
  bool with_stack = CarriesStackReport(text.severity) && !StackReportDisabled();
  RedirectStandardErrorOnce();

  if (!exception_buffers_busy.exchange(true)) {
    size_t n =
        BuildReportLine(message, text, arguments.begin(), arguments.size(),
                        exception_report, sizeof exception_report);
    if (n > sizeof exception_report) n = sizeof exception_report;
    if (with_stack) {
      n += AppendStackReport(exception_report + n, sizeof exception_report - n,
                             context, false);
    }
    EmitReport(message, exception_report, n, exception_translated,
               sizeof exception_translated);
    exception_buffers_busy.store(false);
  } else {
    // A fault while the static buffers are in use (inside that report, or on
    // another thread at the same time): the line alone, from this stack.
    char line[ShortLineSize];
    char translated[2 * ShortLineSize];
    size_t n = BuildReportLine(message, text, arguments.begin(),
                               arguments.size(), line, sizeof line);
    if (n > sizeof line) n = sizeof line;
    EmitReport(message, line, n, translated, sizeof translated);
  }

  // The handler decides what follows a report it may resume from; no break
  // here, the exception itself reaches the debugger.
  if (!severe || resume) return;
  EndAfterSevereReport(message, debugger);
}
