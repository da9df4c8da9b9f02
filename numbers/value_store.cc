// numbers/value_store.cc
// A scanned value stored into its target: text into a fixed-width field,
// number text converted to single precision.
#include "numbers/value_store.h"

#include <cstring>

#include "numbers/number_faults.h"
#include "numbers/number_text.h"
#include "numbers/text_bytes.h"

namespace {

// An optional sign and at least one digit, nothing else.
bool IsIntegerText(const char* text, size_t length) {
  size_t i = (length > 0 && IsSign(text[0])) ? 1 : 0;
  if (i == length) return false;
  for (; i < length; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

void StoreText(const ValueToken& token, char* field, size_t length) {
  if (token.kind == TokenKind::NullValue ||
      token.kind == TokenKind::EndOfValues) {
    return;
  }
  size_t kept = token.length < length ? token.length : length;
  std::memcpy(field, token.text, kept);
  std::memset(field + kept, ' ', length - kept);
}

int StoreNumber(const ValueToken& token, float* target) {
  switch (token.kind) {
    case TokenKind::NullValue:
    case TokenKind::EndOfValues:
      return 0;
    case TokenKind::Number:
      return ConvertNumberText(token.text, token.length, target);
    case TokenKind::LogicalWord:
      return TextConversionFault;
    case TokenKind::DelimitedText:
    case TokenKind::UndelimitedText:
      return IsIntegerText(token.text, token.length) ? TextConversionFault
                                                     : TextSyntaxFault;
  }
  return TextSyntaxFault;
}
