// diag/report_output.cc
// Line-end translation and the writing of reports. No state; the two
// variables of the output are each read in one function here. Every function
// here is reached from the fault handler. [signal-safe]
#include "diag/report_output.h"

#include "diag/message_catalogue.h"
#include "diag/message_numbers.h"
#include "diag/placeholders.h"
#include "platform/platform.h"

namespace {

const char* LogFileName() { return EnvValue("TSL_DIAGNOSTIC_LOG_FILE"); }
bool DisplayDisabled() { return EnvSwitch("TSL_DISABLE_DIAGNOSTIC_DISPLAY"); }

void WriteOut(const char* data, size_t n, const char* log_file, bool display) {
  // A log file that cannot be opened is passed over without a word: the
  // report itself still goes to the stream.
  if (log_file != nullptr) AppendToFile(log_file, data, n);
  if (display) WriteStandardError(data, n);
}

}  // namespace

size_t CountLineFeeds(const char* data, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += data[i] == '\n';
  return count;
}

size_t TranslateLineEnds(const char* in, size_t n, char* out) {
  size_t length = 0;
  for (size_t i = 0; i < n; ++i) {
    if (in[i] == '\n') out[length++] = '\r';
    out[length++] = in[i];
  }
  return length;
}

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

void EmitNoMemoryLine(int message) {
  char line[ShortLineSize];
  char translated[2 * ShortLineSize];
  TextSink sink(line, sizeof line - 1);
  const ReportArgument number[] = {message};
  FormatInto(sink, FindMessage(MsgNoReportMemory)->text, number);
  size_t n = sink.kept();
  line[n++] = '\n';
  if (!DisplayDisabled()) {
    WriteStandardError(translated, TranslateLineEnds(line, n, translated));
  }
}
