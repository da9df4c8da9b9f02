// numbers/value_scan.cc
// One value out of a run of records. The scanner walks the current record
// and asks its source for the next one only while it is still
// searching for the value or inside delimited text; every byte is taken as
// it stands (no character set, no locale).
#include "numbers/value_scan.h"

#include <cstring>

#include "numbers/number_faults.h"
#include "numbers/number_text.h"
#include "numbers/text_bytes.h"
#include "numbers/value_bytes.h"

namespace {

class Scanner {
 public:
  Scanner(const RecordSource& source, ValueTarget target, char* area)
      : source_(source), target_(target), area_(area) {}

  int Scan(ValueToken* token) {
    if (int result = NextRecord(); result != 0) return result;
    for (;;) {
      while (position_ < length_ && IsSkipped(record_[position_])) {
        ++position_;
      }
      if (position_ < length_) break;
      if (int result = NextRecord(); result != 0) return result;
    }
    int result = Classify(/*count_allowed=*/true, token);
    token->text = text_;
    token->length = count_;
    return result;
  }

 private:
  int NextRecord() {
    position_ = 0;
    return source_.next(source_.context, &record_, &length_);
  }
  bool AtRecordEnd() const { return position_ >= length_; }
  // The byte after the current one in this record, or 0 at its end.
  char Following() const {
    return position_ + 1 < length_ ? record_[position_ + 1] : '\0';
  }
  int Append(char c) {
    if (count_ == TokenLimit) return TextSyntaxFault;
    area_[count_++] = c;
    return 0;
  }
  // Collects bytes up to the first that ends, leaving position_ on it: the
  // run is found first and copied in one piece.
  template <typename Ends>
  int CollectUntil(Ends ends) {
    size_t end = position_;
    while (end < length_ && !ends(record_[end])) ++end;
    size_t run = end - position_;
    if (run > TokenLimit - count_) return TextSyntaxFault;
    std::memcpy(area_ + count_, record_ + position_, run);
    count_ += run;
    position_ = end;
    return 0;
  }

  // The first character found decides what the value is.
  int Classify(bool count_allowed, ValueToken* token) {
    char c = record_[position_];
    if (c == ',') {
      token->kind = TokenKind::NullValue;
      return 0;
    }
    if (c == '/') {
      token->kind = TokenKind::EndOfValues;
      return 0;
    }
    if (IsDelimiter(c)) {
      token->kind = TokenKind::DelimitedText;
      return CollectDelimited();
    }
    if (target_ == ValueTarget::Text) {
      if (count_allowed && StartsTextCount()) {
        return AfterCount(token);
      }
      token->kind = TokenKind::UndelimitedText;
      return CollectUntil(EndsUndelimitedText);
    }
    if (IsLogicalLetter(c) || (c == '.' && IsLogicalLetter(Following()))) {
      token->kind = TokenKind::LogicalWord;
      return CollectUntil(EndsLogicalWord);
    }
    token->kind = TokenKind::Number;
    if (IsSpecialLetter(c) || (IsSign(c) && IsSpecialLetter(Following()))) {
      return CollectSpecialWord();
    }
    // A number never runs on into the next record: the token is a span of
    // this one, nothing copied.
    size_t end = position_;
    while (end < length_ && !EndsNumber(record_[end])) ++end;
    if (end - position_ > TokenLimit) return TextSyntaxFault;
    text_ = record_ + position_;
    count_ = end - position_;
    position_ = end;
    if (AtRecordEnd() || record_[position_] != '*') return 0;
    // A number ended by "*" is a repeat count, and only one may stand.
    if (!count_allowed || !IsCount()) return TextSyntaxFault;
    return AfterCount(token);
  }

  // For a text target: digits right before "*" are a count, anything else
  // starts the text.
  bool StartsTextCount() const {
    size_t end = position_;
    while (end < length_ && IsDigit(record_[end])) ++end;
    return end > position_ && end < length_ && record_[end] == '*';
  }

  // True when the token holds a repeat count: digits only, not all zero.
  // A count of zero repeats nothing and is no value description at all;
  // a count of any size is taken, since only its first copy is ever used.
  bool IsCount() const {
    bool nonzero = false;
    for (size_t k = 0; k < count_; ++k) {
      if (!IsDigit(text_[k])) return false;
      nonzero = nonzero || text_[k] != '0';
    }
    return nonzero;
  }

  // position_ is on the first byte of a count (text target; its digits go
  // into the area like any token, so the limit holds for them too) or on its
  // "*" (number target, the digits already collected).
  int AfterCount(ValueToken* token) {
    if (target_ == ValueTarget::Text) {
      if (int result = CollectUntil([](char c) { return c == '*'; });
          result != 0) {
        return result;
      }
      if (!IsCount()) return TextSyntaxFault;
    }
    ++position_;  // the "*"
    count_ = 0;
    text_ = area_;
    if (AtRecordEnd()) {
      token->kind = TokenKind::NullValue;
      return 0;
    }
    char c = record_[position_];
    if (c == ' ' || c == '\t' || c == ',') {
      token->kind = TokenKind::NullValue;
      return 0;
    }
    return Classify(/*count_allowed=*/false, token);
  }

  // Text up to the delimiter that opened it; a doubled delimiter stands for
  // one, and the text runs on into the next record with nothing between.
  int CollectDelimited() {
    char delimiter = record_[position_++];
    for (;;) {
      if (AtRecordEnd()) {
        int result = NextRecord();
        if (result == TextEnded) return TextSyntaxFault;
        if (result != 0) return result;
        continue;
      }
      char c = record_[position_++];
      if (c == delimiter) {
        if (AtRecordEnd() || record_[position_] != delimiter) return 0;
        ++position_;
      }
      if (int result = Append(c); result != 0) return result;
    }
  }

  // Inf, Infinity, NaN(...) and anything else that starts like them; the
  // word's own check comes with the conversion.
  int CollectSpecialWord() {
    if (IsSign(record_[position_])) {
      if (int result = Append(record_[position_++]); result != 0) {
        return result;
      }
    }
    bool nan_word = record_[position_] == 'N' || record_[position_] == 'n';
    while (!AtRecordEnd()) {
      char c = record_[position_];
      if (EndsSpecialWord(c) && !(nan_word && c == ')')) break;
      if (!nan_word && c == '(') break;
      if (int result = Append(c); result != 0) return result;
      ++position_;
      if (nan_word && c == ')') break;
    }
    return 0;
  }

  const RecordSource& source_;
  ValueTarget target_;
  char* area_;
  // The token: the area, where its bytes are collected, or a span of the
  // record for a number.
  const char* text_ = area_;
  size_t count_ = 0;
  const char* record_ = nullptr;
  size_t length_ = 0;
  size_t position_ = 0;
};

}  // namespace

int ScanValue(const RecordSource& source, ValueTarget target, char* area,
              ValueToken* token) {
  Scanner scanner(source, target, area);
  return scanner.Scan(token);
}
