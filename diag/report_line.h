// diag/report_line.h
// The numbered report line: the severity and text a message is reported
// with, and the line built from them (prefix, filled text, carriage return
// and line feed). No state; may run in a signal handler.
#pragma once

#include <cstddef>
#include <span>

#include "diag/message_catalogue.h"
#include "diag/placeholders.h"

// The severity and text a message is reported with.
struct MessageText {
  Severity severity;
  const char* text;
  // The "Message not found" text stands with a line feed of its own.
  bool line_feed;
  // Where the caller knows more than the message's own text (the place in
  // a file and what was expected there): put after the text, following a
  // comma and a blank; nullptr for none.
  const char* detail = nullptr;
};

// The catalogue's severity and text for message; a number missing from the
// catalogue (or a text-only entry) is severe with "Message not found".
// [signal-safe]
MessageText LookUpMessageText(int message);

// Builds the report line of message (prefix, text with arguments filled,
// the detail, carriage return and line feed) into out, cutting the text when it
// does not fit but always ending the line. Returns the length the whole line
// needs; min(that, room) bytes are written. [signal-safe]
size_t BuildReportLine(int message, const MessageText& text,
                       std::span<const ReportArgument> arguments, char* out,
                       size_t room);
