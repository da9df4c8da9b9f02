// diag/placeholders.h
// Our own filling of a message text's placeholders (%d, %i, %s, %ld, %lx):
// the texts carry user data (file names), which must never reach a
// printf-style formatter. No state; everything here may run in a signal
// handler, and writes only into the caller's buffer.
#pragma once

#include <cstddef>
#include <span>

// One value for a placeholder of a message text: %d and %i take an integer,
// %ld and %lx a long, %s a text.
struct ReportArgument {
  ReportArgument(int value) : is_text(false), number(value), text(nullptr) {}
  ReportArgument(long value) : is_text(false), number(value), text(nullptr) {}
  ReportArgument(const char* value) : is_text(true), number(0), text(value) {}
  bool is_text;
  long number;
  const char* text;
};

// Collects text into a fixed buffer of room bytes, counting what does not
// fit. The buffer outlives the sink; nothing is NUL-terminated. [signal-safe]
class TextSink {
 public:
  TextSink(char* out, size_t room) : out_(out), room_(room) {}
  void Put(char c) {
    if (length_ < room_) out_[length_] = c;
    ++length_;
  }
  void Put(const char* text);
  // value in decimal, with a minus sign when negative.
  void PutDecimal(long value);
  // value in lower-case hexadecimal, no prefix.
  void PutHex(unsigned long value) { PutDigits(value, 16); }
  // What the whole text needs; kept() of it is in the buffer.
  size_t length() const { return length_; }
  size_t kept() const { return length_ < room_ ? length_ : room_; }

 private:
  void PutDigits(unsigned long value, unsigned base);
  char* out_;
  size_t room_;
  size_t length_ = 0;
};

// Puts text into sink with its placeholders filled from arguments in order;
// a placeholder without an argument, or of an unknown kind, stays as
// written. [signal-safe]
void FormatInto(TextSink& sink, const char* text,
                std::span<const ReportArgument> arguments);

// Fills the placeholders of text (%d, %i, %s, %ld, %lx) from arguments in
// order into out, writing at most room bytes; a placeholder without an
// argument stays as written. Returns the length the whole text needs, which
// may be more than room. [signal-safe]
size_t FormatReportText(const char* text,
                        std::span<const ReportArgument> arguments, char* out,
                        size_t room);
