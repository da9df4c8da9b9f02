// numbers/number_syntax.cc
// The special words and the one-pass check of a number's characters.
#include "numbers/number_syntax.h"

#include <cstdint>
#include <limits>

#include "numbers/number_faults.h"
#include "numbers/text_bytes.h"

namespace {

// True when text[0, length) equals the lower-case word, in any letter case.
bool EqualsWord(const char* text, size_t length, const char* word) {
  size_t i = 0;
  for (; i < length; ++i) {
    if (word[i] == '\0' || LowerAscii(text[i]) != word[i]) return false;
  }
  return word[i] == '\0';
}

bool IsNanRunCharacter(char c) {
  char lower = LowerAscii(c);
  return IsDigit(c) || (lower >= 'a' && lower <= 'z') || c == '_';
}

// Where the walk over a number's characters stands.
enum class Place { Mantissa, ExponentStart, ExponentSign, ExponentDigits };
struct NumberWalk {
  Place place = Place::Mantissa;
  bool seen_point = false;
  // A point where the number may hold one, but not inside its exponent.
  bool misplaced = false;
  size_t mantissa_digits = 0;
  size_t point = SIZE_MAX;
  size_t mantissa_end = 0;
};

// Takes the character at text[i] into the walk and the parts. 0, or 59 for
// a character that cannot stand there.
int TakeCharacter(const char* text, size_t i, NumberWalk& walk,
                  NumberParts* parts) {
  char c = text[i];
  if (IsDigit(c)) {
    if (walk.place == Place::Mantissa) {
      ++walk.mantissa_digits;
      return 0;
    }
    if (walk.place != Place::ExponentDigits) parts->exponent = text + i;
    walk.place = Place::ExponentDigits;
    ++parts->exponent_length;
    return 0;
  }
  if (c == '.') {
    if (walk.seen_point) return TextSyntaxFault;
    walk.seen_point = true;
    if (walk.place == Place::Mantissa) {
      walk.point = i;
    } else {
      walk.misplaced = true;
    }
    return 0;
  }
  if (IsExponentLetter(c)) {
    if (walk.place != Place::Mantissa || walk.mantissa_digits == 0) {
      return TextSyntaxFault;
    }
    walk.mantissa_end = i;
    walk.place = Place::ExponentStart;
    return 0;
  }
  if (IsSign(c)) {
    // A sign right after the mantissa starts an exponent without a letter
    // (1+5 is 1E+5); after a letter it is the exponent's sign.
    if (walk.place == Place::Mantissa && walk.mantissa_digits > 0) {
      walk.mantissa_end = i;
    } else if (walk.place != Place::ExponentStart) {
      return TextSyntaxFault;
    }
    walk.place = Place::ExponentSign;
    parts->exponent_negative = c == '-';
    return 0;
  }
  return TextSyntaxFault;
}

}  // namespace

int ConvertSpecialWord(const char* text, size_t length, bool negative,
                       double* value) {
  if (EqualsWord(text, length, "inf") || EqualsWord(text, length, "infinity")) {
    double infinity = std::numeric_limits<double>::infinity();
    *value = negative ? -infinity : infinity;
    return 0;
  }
  if (length < 3 || !EqualsWord(text, 3, "nan")) return TextConversionFault;
  if (length > 3) {
    if (text[3] != '(' || text[length - 1] != ')') return TextConversionFault;
    for (size_t i = 4; i + 1 < length; ++i) {
      if (!IsNanRunCharacter(text[i])) return TextConversionFault;
    }
  }
  double nan = std::numeric_limits<double>::quiet_NaN();
  *value = negative ? -nan : nan;
  return 0;
}

int SplitNumber(const char* text, size_t length, NumberParts* parts) {
  size_t i = 0;
  if (length > 0 && IsSign(text[0])) {
    parts->negative = text[0] == '-';
    i = 1;
  }
  size_t mantissa_begin = i;
  NumberWalk walk;
  walk.mantissa_end = length;
  for (; i < length; ++i) {
    if (int result = TakeCharacter(text, i, walk, parts); result != 0) {
      return result;
    }
  }
  if (walk.mantissa_digits == 0 || walk.place == Place::ExponentSign) {
    return TextSyntaxFault;
  }
  size_t integer_end =
      walk.point < walk.mantissa_end ? walk.point : walk.mantissa_end;
  parts->integer_digits = text + mantissa_begin;
  parts->integer_length = integer_end - mantissa_begin;
  if (walk.point < walk.mantissa_end) {
    parts->fraction_digits = text + walk.point + 1;
    parts->fraction_length = walk.mantissa_end - walk.point - 1;
  }
  return walk.misplaced ? TextConversionFault : 0;
}
