// diag/message_catalogue.h
// The built-in table of run-time messages: number, severity, text template.
// Constant data, safe to read from any thread and from a signal handler.
#pragma once

#include <cstdint>

// The severity of a message: it selects the prefix of the report line and
// whether the report ends the process (Severe) or returns (the others).
// TextOnly entries are pieces of other texts, never reports of their own.
enum class Severity : uint8_t { None, Info, Warning, Error, Severe, TextOnly };

struct MessageEntry {
  int number;
  Severity severity;
  // The text with its placeholders: %d and %i (int), %ld and %lx (long), %s.
  const char* text;
};

// The catalogue entry of number, or nullptr when there is none. The entry is
// constant and lives for the process. [signal-safe]
const MessageEntry* FindMessage(int number);
