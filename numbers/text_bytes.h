// numbers/text_bytes.h
// Byte classes of the record layer's text: ASCII bytes compared as they
// stand, no character set and no locale.
#pragma once

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsSign(char c) { return c == '+' || c == '-'; }
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
