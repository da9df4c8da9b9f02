// diag/stack_text.h
// The text tools of the stack report: the report's own buffer, which cuts
// what does not fit and remembers it, and a piece (a line or a block) put
// together before it is added whole. Everything here writes only into the
// caller's storage and may run in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends to the caller's buffer up to limit; what does not fit is cut and
// marks the report as overflowed. [signal-safe]
struct StackText {
  char* out;
  size_t used;
  size_t limit;
  bool overflowed;

  void Add(const char* text, size_t n);
  void Add(const char* text);
};

// A line or block of the report, cut at its own size. [signal-safe]
struct Piece {
  char text[1024];
  size_t length = 0;

  void Add(const char* s, size_t n);
  void Add(const char* s);
  void Blanks(size_t n);
  // Cut to width or padded with blanks to it.
  void Column(const char* s, size_t width);
  // Cut to width or preceded by blanks to it.
  void RightAligned(const char* s, size_t width);
  // Upper-case hexadecimal, at least digits wide.
  void Hex(uint64_t value, int digits);
};

// value in decimal into out, NUL-terminated. [signal-safe]
void DecimalText(long value, char (&out)[24]);
