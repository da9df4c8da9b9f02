// fuzz/number_scan_fuzz.cc
// Fuzz target: the free-format scanner and the number conversion. The input
// is a run of records for one value statement (the first byte picks a text
// or a number target); the bytes after that byte are also converted whole as
// one number token, and each of their first prefixes is offered to the word
// road with the rest of the input readable behind it. Every accepted number
// must equal the C library's conversion of the same text (after the
// significant-digit limit) to double, rounded on to float, bit for bit;
// every failure must be 59, 64 or 24.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "numbers/number_text.h"
#include "numbers/value_scan.h"
#include "numbers/value_store.h"
#include "numbers/word_decimal.h"
#include "recio/free_format_read.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "number_scan_fuzz: %s: [%s]\n", what, text.c_str());
  std::abort();
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

bool SameWord(const std::string& text, const char* word) {
  if (text.size() != std::strlen(word)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != word[i]) return false;
  }
  return true;
}

// What the reference makes of a token.
struct Expected {
  bool well_formed;  // text of the number grammar or a known special word
  bool overflows;    // beyond the float range: 64 is the only right result
  float value;
};

// Inf, Infinity, NaN and NaN(run), any letter case, after the sign.
Expected ExpectSpecialWord(const std::string& word, bool negative) {
  float sign = negative ? -1.0f : 1.0f;
  if (SameWord(word, "inf") || SameWord(word, "infinity")) {
    return {true, false, sign * std::numeric_limits<float>::infinity()};
  }
  bool nan = word.size() >= 3 && SameWord(word.substr(0, 3), "nan");
  if (nan && word.size() > 3) {
    nan = word[3] == '(' && word.back() == ')' && word.size() >= 5;
    for (size_t i = 4; nan && i + 1 < word.size(); ++i) {
      char c = Lower(word[i]);
      nan = Digit(c) || (c >= 'a' && c <= 'z') || c == '_';
    }
  }
  if (!nan) return {false, false, 0};
  return {true, false,
          std::copysign(std::numeric_limits<float>::quiet_NaN(), sign)};
}

// The grammar: [sign] digits [. digits] [exponent], at least one mantissa
// digit, the exponent a letter D E Q (either case) with an optional signed
// digit run, or a sign and at least one digit. The text is rewritten for
// strtod with every significant digit after the 27th made 0.
Expected ExpectNumber(const std::string& text) {
  size_t i = 0;
  std::string c_text;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    c_text += text[i++];
  }
  if (i < text.size() && (Lower(text[i]) == 'i' || Lower(text[i]) == 'n')) {
    return ExpectSpecialWord(text.substr(i), c_text == "-");
  }
  size_t mantissa_digits = 0;
  size_t significant = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (Digit(c)) {
      ++mantissa_digits;
      if (c != '0' || significant > 0) ++significant;
      c_text += significant > 27 ? '0' : c;
    } else if (c == '.' && !point) {
      point = true;
      c_text += c;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return {false, false, 0};
  if (i < text.size()) {
    char c = Lower(text[i]);
    bool letter = c == 'd' || c == 'e' || c == 'q';
    if (!letter && c != '+' && c != '-') return {false, false, 0};
    c_text += 'e';
    if (letter) ++i;
    bool sign = i < text.size() && (text[i] == '+' || text[i] == '-');
    if (sign) c_text += text[i++];
    size_t exponent_digits = 0;
    for (; i < text.size() && Digit(text[i]); ++i, ++exponent_digits) {
      c_text += text[i];
    }
    if (i < text.size()) return {false, false, 0};
    if (exponent_digits == 0) {
      if (sign || !letter) return {false, false, 0};
      c_text += '0';
    }
  }
  errno = 0;
  double wide = std::strtod(c_text.c_str(), nullptr);
  float value = static_cast<float>(wide);
  return {true, std::isinf(value), value};
}

bool SameBits(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

void CheckConversion(const char* data, size_t length) {
  std::string text(data, length);
  float value = 0;
  int result = ConvertNumberText(data, length, &value);
  Expected expected = ExpectNumber(text);
  if (result == 0) {
    if (!expected.well_formed) Fail("accepted outside the grammar", text);
    if (expected.overflows) Fail("accepted beyond the float range", text);
    if (!SameBits(value, expected.value)) Fail("differs from strtod", text);
    return;
  }
  if (result != 59 && result != 64) Fail("unexpected failure number", text);
  if (expected.well_formed && !(result == 64 && expected.overflows)) {
    Fail("refused a well-formed number in range", text);
  }
}

// Whatever the word road takes of a prefix of data (the rest readable
// behind it) is a number the whole conversion gives the same bits.
void CheckWordRoad(const char* data, size_t size) {
  for (size_t length = 0; length <= size && length <= 10; ++length) {
    float value = 0;
    if (!TakeWordDecimal(data, length, size, &value)) continue;
    std::string text(data, length);
    float whole = 0;
    if (ConvertNumberText(data, length, &whole) != 0) {
      Fail("word road took what the conversion refuses", text);
    }
    if (!SameBits(value, whole)) Fail("word road differs", text);
  }
}

// Records from the fuzz input, cut at line feeds.
struct MemoryRecords {
  const char* data;
  size_t length;
  size_t position;
};

int NextMemoryRecord(void* context, const char** record, size_t* length) {
  auto* records = static_cast<MemoryRecords*>(context);
  if (records->position >= records->length) return 24;
  const char* start = records->data + records->position;
  size_t rest = records->length - records->position;
  const void* end = std::memchr(start, '\n', rest);
  size_t n =
      end ? static_cast<size_t>(static_cast<const char*>(end) - start) : rest;
  records->position += n + 1;
  *record = start;
  *length = n;
  return 0;
}

void CheckStatement(bool text_target, const char* data, size_t length) {
  MemoryRecords records{data, length, 0};
  RecordSource source{NextMemoryRecord, &records};
  // Exactly the statement's area, so that a write past it is caught.
  char* area = new char[TokenAreaSize];
  ValueToken token;
  int result =
      ScanValue(source, text_target ? ValueTarget::Text : ValueTarget::Number,
                area, &token);
  std::string input(data, length);
  if (result != 0) {
    if (result != 24 && result != 59) Fail("scan failure number", input);
  } else if (token.length > TokenLimit) {
    Fail("token longer than the limit", input);
  } else if (text_target) {
    char field[100];
    std::memset(field, 0, sizeof field);
    StoreText(token, field, sizeof field);
  } else {
    float value = 0;
    int stored = StoreNumber(token, &value);
    if (stored != 0 && stored != 59 && stored != 64) {
      Fail("store failure number", input);
    }
    if (token.kind == TokenKind::Number) {
      CheckConversion(token.text, token.length);
    }
  }
  delete[] area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  CheckStatement((bytes[0] & 1) != 0, data + 1, size - 1);
  CheckConversion(data + 1, size - 1);
  CheckWordRoad(data + 1, size - 1);
  return 0;
}
