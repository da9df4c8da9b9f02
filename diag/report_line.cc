// diag/report_line.cc
// The report line of a message, built into the caller's buffer. No state.
// [signal-safe]
#include "diag/report_line.h"

#include "diag/message_numbers.h"

MessageText LookUpMessageText(int message) {
  const MessageEntry* entry = FindMessage(message);
  if (entry != nullptr && entry->severity != Severity::TextOnly) {
    return {entry->severity, entry->text, false};
  }
  return {Severity::Severe, FindMessage(MsgNotFound)->text, true};
}

size_t BuildReportLine(int message, const MessageText& text,
                       std::span<const ReportArgument> arguments, char* out,
                       size_t room) {
  // Two bytes are held back for the line end, so a room of 512 keeps at most 510 bytes of text;
  // with room below 2 nothing is written, which lets a sizing call pass nullptr and 0.
  size_t limit = room >= 2 ? room - 2 : 0;
  TextSink sink(out, limit);
  const ReportArgument number[] = {message};
  // The severity's value is the offset into the prefix entries, so both orders must match: 4 picks
  // entry 454, the severe prefix.
  FormatInto(sink,
             FindMessage(MsgPrefixNone + static_cast<int>(text.severity))->text,
             number);
  FormatInto(sink, text.text, arguments);
  if (text.detail != nullptr) {
    // Bytes of the caller's, never formatted.
    sink.Put(", ");
    sink.Put(text.detail);
  }
  if (text.line_feed) sink.Put('\n');
  if (room >= 2) {
    out[sink.kept()] = '\r';
    out[sink.kept() + 1] = '\n';
  }
  // Cut text counts too, so callers with a fixed buffer clamp this before using it as a length.
  return sink.length() + 2;
}
