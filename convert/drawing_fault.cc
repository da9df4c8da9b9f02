// convert/drawing_fault.cc
// The detail of a drawing fault and its hand-over to the record layer's
// report for the drawing unit.
#include "convert/drawing_fault.h"

#include <charconv>

#include "convert/drawing_data.h"
#include "diag/broken_rule.h"
#include "diag/message_numbers.h"
#include "platform/platform.h"
#include "recio/unit_failures.h"

namespace {

constexpr size_t QuotedLimit = 40;

}  // namespace

FaultDetail::FaultDetail(uint64_t line) {
  Put("line ");
  PutNumber(static_cast<int64_t>(line));
  Put(": ");
}

FaultDetail& FaultDetail::Put(std::string_view text) {
  // One byte stays free for the terminating NUL.
  size_t room = Size - 1 - length_;
  size_t n = text.size() < room ? text.size() : room;
  for (size_t i = 0; i < n; ++i) text_[length_ + i] = text[i];
  length_ += n;
  return *this;
}

FaultDetail& FaultDetail::PutNumber(int64_t value) {
  char digits[24];
  std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, value);
  return Put({digits, static_cast<size_t>(written.ptr - digits)});
}

FaultDetail& FaultDetail::PutQuoted(std::string_view bytes) {
  Put("\"");
  size_t n = bytes.size() < QuotedLimit ? bytes.size() : QuotedLimit;
  for (size_t i = 0; i < n; ++i) {
    char c = bytes[i];
    char shown = (c >= ' ' && c <= '~') ? c : '?';
    Put({&shown, 1});
  }
  Put(n < bytes.size() ? "...\"" : "\"");
  return *this;
}

void FaultDetail::Report(int message) {
  text_[length_] = '\0';
  ReportUnitFailure(message, DrawingUnit, text_);
  // A severe report never comes back; a message that did would be a fault
  // of the caller.
  ReportBrokenRule();
  EndProcess(MsgInternalCheck);
}
