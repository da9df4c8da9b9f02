// numbers/value_bytes.h
// The bytes that start and end each kind of free-format value, for the value
// scanner. Byte comparisons only, no locale.
#pragma once

inline bool IsDelimiter(char c) { return c == '\'' || c == '"'; }
inline bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool IsLogicalLetter(char c) {
  return c == 'T' || c == 'F' || c == 't' || c == 'f';
}
inline bool IsSpecialLetter(char c) {
  return c == 'I' || c == 'N' || c == 'i' || c == 'n';
}

// Characters that end each kind of undelimited token; objects rather than
// functions, so that the byte loop that takes them is made for each one.
inline constexpr auto EndsUndelimitedText = [](char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\0' || c == '/' ||
         c == ',';
};
inline constexpr auto EndsNumber = [](char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '*';
};
inline bool EndsSpecialWord(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')';
}
inline constexpr auto EndsLogicalWord = [](char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '/' || c == ')';
};
