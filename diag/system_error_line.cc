// diag/system_error_line.cc
// The operating-system error line that precedes a report whose failure kept
// a system code. No state. Reached from the fault handler when a unit fails
// to close on the way out. [signal-safe]
#include "diag/system_error_line.h"

#include "diag/error_stream_redirect.h"
#include "diag/message_catalogue.h"
#include "diag/message_numbers.h"
#include "diag/placeholders.h"
#include "diag/report_output.h"
#include "platform/platform.h"

namespace {

// The system's own text for code, or entry 504's text naming the code,
// built into fallback, when the system has none.
const char* SystemTextOrFallback(int code, char* fallback, size_t size) {
  const char* system_text = SystemErrorText(code);
  if (system_text != nullptr) return system_text;
  // The line still ends like a system text, so the report starts a line.
  TextSink sink(fallback, size - 1);
  const ReportArgument number[] = {code};
  FormatInto(sink, FindMessage(MsgNoSystemText)->text, number);
  fallback[sink.kept()] = '\0';
  return fallback;
}

}  // namespace

void ReportSystemError(int code) {
  RedirectStandardErrorOnce();
  char line[ShortLineSize];
  char translated[2 * ShortLineSize];
  char fallback[ShortLineSize];
  TextSink sink(line, sizeof line - 2);
  const ReportArgument parts[] = {
      FindMessage(MsgPrefixWord)->text,
      SystemTextOrFallback(code, fallback, sizeof fallback)};
  FormatInto(sink, "%s: %s", parts);
  size_t n = sink.kept();
  line[n++] = '\r';
  line[n++] = '\n';
  WriteStandardError(translated, TranslateLineEnds(line, n, translated));
}
