// convert/drawing_fault.h
// The report of a fault found in the drawing by the entity reader: the
// numbered report for the drawing unit, followed by the line of the drawing
// and what was expected there. The detail is built on the stack of the
// conversion's thread and reported at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// "line N: " and then the pieces put into it, cut (never overrun) at its
// size; Report hands it to the record layer's failure report.
class FaultDetail {
 public:
  explicit FaultDetail(uint64_t line);
  // Appends text as it stands.
  FaultDetail& Put(std::string_view text);
  // Appends value in decimal.
  FaultDetail& PutNumber(int64_t value);
  // Appends bytes of the drawing between quotation marks, at most 40 of them
  // (then "..."), each byte below 32 or above 126 as "?", so that the report
  // stays one printable line.
  FaultDetail& PutQuoted(std::string_view bytes);
  // The text so far.
  std::string_view Text() const { return {text_, length_}; }
  // Reports message for the drawing unit with this detail; ends the run.
  [[noreturn]] void Report(int message);

 private:
  static constexpr size_t Size = 256;
  char text_[Size];
  size_t length_ = 0;
};
