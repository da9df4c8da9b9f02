// diag/stack_text.cc
// The stack report's buffer and pieces. No state. [signal-safe]
#include "diag/stack_text.h"

#include <cstring>

#include "diag/placeholders.h"

// Cuts text to the room left in fixed storage. StackText records the cut and then drops every
// later addition, while Piece cuts silently and sends its padding and digits through its own Add.
// In both, the count used so far must not exceed the capacity, or the unsigned subtraction would
// wrap.
void StackText::Add(const char* text, size_t n) {
  if (overflowed) return;
  if (n > limit - used) {
    n = limit - used;
    overflowed = true;
  }
  std::memcpy(out + used, text, n);
  used += n;
}

void StackText::Add(const char* text) { Add(text, std::strlen(text)); }

void Piece::Add(const char* s, size_t n) {
  if (n > sizeof text - length) n = sizeof text - length;
  std::memcpy(text + length, s, n);
  length += n;
}

void Piece::Add(const char* s) { Add(s, std::strlen(s)); }

void Piece::Blanks(size_t n) {
  for (size_t i = 0; i < n; ++i) Add(" ", 1);
}

void Piece::Column(const char* s, size_t width) {
  size_t n = std::strlen(s);
  if (n > width) n = width;
  Add(s, n);
  Blanks(width - n);
}

void Piece::RightAligned(const char* s, size_t width) {
  size_t n = std::strlen(s);
  if (n > width) n = width;
  Blanks(width - n);
  Add(s, n);
}

void Piece::Hex(uint64_t value, int digits) {
  char digits_text[32];
  int n = 0;
  // Digits come out lowest first and are added in reverse: 0x2A with digits 4 gives 002A.
  do {
    digits_text[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  while (n > 0) Add(&digits_text[--n], 1);
}

void DecimalText(long value, char (&out)[24]) {
  // One byte is held back for the NUL.
  TextSink sink(out, sizeof out - 1);
  sink.PutDecimal(value);
  out[sink.kept()] = '\0';
}
