// diag/placeholders.cc
// Placeholder filling and the number digits of every report. No state.
// [signal-safe]
#include "diag/placeholders.h"

namespace {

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

}  // namespace

void TextSink::Put(const char* text) {
  if (text == nullptr) return;
  while (*text != '\0') Put(*text++);
}

void TextSink::PutDecimal(long value) {
  // Through unsigned so that the smallest long keeps its digits.
  unsigned long magnitude = static_cast<unsigned long>(value);
  if (value < 0) {
    Put('-');
    magnitude = 0 - magnitude;
  }
  PutDigits(magnitude, 10);
}

void TextSink::PutDigits(unsigned long value, unsigned base) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  while (count > 0) Put(digits[--count]);
}

void FormatInto(TextSink& sink, const char* text,
                std::span<const ReportArgument> arguments) {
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
    if (!known || next == arguments.size()) {
      sink.Put(*p);
      continue;
    }
    PutArgument(sink, arguments[next++], *kind);
    p = kind;
  }
}

size_t FormatReportText(const char* text,
                        std::span<const ReportArgument> arguments, char* out,
                        size_t room) {
  TextSink sink(out, room);
  FormatInto(sink, text, arguments);
  return sink.length();
}
