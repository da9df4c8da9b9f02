// numbers/value_scan_test.cc
// The value scanner over records held in memory: the search across blank
// records, null values and "/", repeat counts, each kind of token with its
// failures, the token limit, the store into a text field or a float, and how
// many records each value consumes.
#include "numbers/value_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numbers/number_text.h"
#include "numbers/value_store.h"

namespace {

// Hands out the lines one by one, then the end of the data.
struct Lines {
  std::vector<std::string> lines;
  size_t used = 0;
  static int Next(void* context, const char** record, size_t* length) {
    Lines* self = static_cast<Lines*>(context);
    if (self->used == self->lines.size()) return 24;
    const std::string& line = self->lines[self->used++];
    *record = line.data();
    *length = line.size();
    return 0;
  }
};

struct NumberRead {
  int result;
  float value;
  size_t records;
};

constexpr float Untouched = 0x1.5p-3f;

NumberRead ReadNumber(std::vector<std::string> lines) {
  Lines source{std::move(lines)};
  char area[TokenAreaSize];
  ValueToken token;
  float value = Untouched;
  int result =
      ScanValue({Lines::Next, &source}, ValueTarget::Number, area, &token);
  if (result == 0) result = StoreNumber(token, &value);
  return {result, value, source.used};
}

struct TextRead {
  int result;
  std::string field;
  size_t records;
};

TextRead ReadText(std::vector<std::string> lines, size_t length) {
  Lines source{std::move(lines)};
  char area[TokenAreaSize];
  ValueToken token;
  std::string field(length, '\0');
  int result =
      ScanValue({Lines::Next, &source}, ValueTarget::Text, area, &token);
  if (result == 0) StoreText(token, field.data(), field.size());
  return {result, field, source.used};
}

std::string Padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

struct NumberCase {
  std::vector<std::string> lines;
  int result;
  float value;  // what the target holds afterwards, when result is 0
  size_t records;
};

TEST(ScanValue, ReadsOneNumberAndConsumesItsRecords) {
  const NumberCase cases[] = {
      {{"12.5"}, 0, 12.5f, 1},
      {{"  -3"}, 0, -3.0f, 1},
      {{"1.5D2"}, 0, 150.0f, 1},
      {{"\t1+5  trailing words"}, 0, 100000.0f, 1},
      {{"10 20"}, 0, 10.0f, 1},  // the second number is never read
      {{"10,20"}, 0, 10.0f, 1},  // nor after a comma
      {{"1.5)"}, 0, 1.5f, 1},    // ")" ends a number
      {{"1.5/"}, 0, 1.5f, 1},    // so does "/"
      {{"", "7"}, 0, 7.0f, 2},   // an empty record is passed over
      {{"  ", "\t\r", "7 8", "9"}, 0, 7.0f, 3},
      {{","}, 0, Untouched, 1},         // null value
      {{" /"}, 0, Untouched, 1},        // end of values
      {{"", "  ,5"}, 0, Untouched, 2},  // null after blank records
      {{"3*"}, 0, Untouched, 1},        // a count with nothing after it
      {{"3* 5"}, 0, Untouched, 1},
      {{"3*,5"}, 0, Untouched, 1},
      {{"2*4.5"}, 0, 4.5f, 1},
      {{"4294967296*4.5"}, 0, 4.5f, 1},  // a count past 32 bits still counts
      {{"2*/"}, 0, Untouched, 1},
      {{"-Infinity"}, 0, -INFINITY, 1},
      {{"inf(xyz) 3"}, 0, INFINITY, 1},  // "(" ends a word that starts with I
      {{"7.01E-46"}, 0, 0x1p-149f, 1},
      {{"-1E-50"}, 0, -0.0f, 1},
      {{"3.4E38"}, 0, 3.4E38f, 1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    NumberRead r = ReadNumber(c.lines);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.value),
              std::bit_cast<uint32_t>(c.value))
        << std::hexfloat << r.value;
    EXPECT_EQ(r.records, c.records);
  }
}

// Whatever follows a plain decimal in the record, the value must be what
// converting the token a number ender cuts gives, with the same result.
TEST(ScanValue, APlainDecimalGivesWhatItsTextGivesWhateverFollowsIt) {
  const std::vector<std::string> followers = {"",  " ",  ",",  "/", ")", "\t",
                                              "*", "E2", "+1", "x", ".5"};
  uint32_t state = 2463534242u;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::string text = (state & 1) ? "-" : ((state & 2) ? "+" : "");
    int whole = static_cast<int>(state >> 8) % 30;
    for (int k = 0; k < whole; ++k)
      text += static_cast<char>('0' + (state >> (k % 20)) % 10);
    if ((state >> 3) & 1) {
      text += '.';
      int decimals = static_cast<int>(state >> 14) % 12;
      for (int k = 0; k < decimals; ++k)
        text += static_cast<char>('0' + (state >> (k + 3)) % 10);
    }
    // Without a digit it is no number: blanks and null values are other
    // tests' business.
    if (text.find_first_of("0123456789") == std::string::npos) continue;
    const std::string& after = followers[(state >> 20) % followers.size()];
    SCOPED_TRACE(text + after);
    std::string token = text + after;
    // The token as a number ender would cut it, converted on its own.
    size_t end = token.find_first_of(" \t,/)*");
    std::string alone = token.substr(0, end);
    float expected = Untouched;
    int expected_result =
        alone.empty()
            ? 0
            : ConvertNumberText(alone.data(), alone.size(), &expected);
    NumberRead r = ReadNumber({token});
    if (after == "*") {
      // A count, and nothing after it: a null value or a fault, never the
      // digits taken as the value.
      EXPECT_TRUE(r.result != 0 || r.value == Untouched);
      continue;
    }
    EXPECT_EQ(r.result, expected_result);
    if (expected_result == 0 && r.result == 0) {
      EXPECT_EQ(std::bit_cast<uint32_t>(r.value),
                std::bit_cast<uint32_t>(expected));
    }
  }
}

TEST(ScanValue, ReadsNaNWithItsParenthesisedRun) {
  for (const char* line : {"nan(1)", "NaN(x_2)) 5", "-nan"}) {
    SCOPED_TRACE(line);
    NumberRead r = ReadNumber({line});
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(std::isnan(r.value));
  }
}

TEST(ScanValue, FailsForWhatCannotBeANumber) {
  const std::string long_digits(TokenLimit + 1, '1');
  const NumberCase cases[] = {
      {{"AcDbFace"}, 59, 0, 1},
      {{"ENDSEC"}, 59, 0, 1},
      {{"1.5x"}, 59, 0, 1},
      {{"1.5\r2"}, 59, 0, 1},  // a carriage return inside the record
      {{"*4.5"}, 59, 0, 1},    // "*" without a count
      {{"0*4.5"}, 59, 0, 1},   // a count of zero repeats nothing
      {{"1.5*2"}, 59, 0, 1},   // a count must be an integer
      {{"2*3*4"}, 59, 0, 1},   // only one count
      {{"'1.5'"}, 59, 0, 1},   // delimited text that is no integer
      {{"'ab", "c'"}, 59, 0, 2},
      {{"'abc"}, 59, 0, 1},  // the data ends inside the text
      {{long_digits}, 59, 0, 1},
      {{"INFX"}, 64, 0, 1},
      {{"True"}, 64, 0, 1},
      {{".TRUE."}, 64, 0, 1},
      {{"f"}, 64, 0, 1},
      {{"2*T"}, 64, 0, 1},
      {{"'12'"}, 64, 0, 1},  // delimited integer text
      {{"\"-12\""}, 64, 0, 1},
      {{"1E5.5"}, 64, 0, 1},
      {{"1" + std::string(50, '0') + "E-5"}, 64, 0, 1},
      {{}, 24, 0, 0},          // no record at all
      {{"", "  "}, 24, 0, 2},  // the data ends while the value is sought
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    NumberRead r = ReadNumber(c.lines);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.value, Untouched);
    EXPECT_EQ(r.records, c.records);
  }
}

struct TextCase {
  std::vector<std::string> lines;
  int result;
  std::string field;  // the whole field afterwards, when result is 0
  size_t records;
};

TEST(ScanValue, ReadsOneTextItem) {
  const size_t L = 30;
  const std::string zeros(L, '\0');
  const TextCase cases[] = {
      {{"'C:\\My Drawings\\part.dxf'"},
       0,
       Padded("C:\\My Drawings\\part.dxf", L),
       1},
      {{"C:\\My Drawings\\part.dxf"}, 0, Padded("C:\\My", L), 1},
      {{"C:/data/part.dxf"}, 0, Padded("C:", L), 1},
      {{"a.dxf,b.dxf"}, 0, Padded("a.dxf", L), 1},
      {{"a\rb c"}, 0, Padded("a\rb", L), 1},  // a carriage return is kept
      {{"'It''s.dxf' rest"}, 0, Padded("It's.dxf", L), 1},
      {{"\"It's.dxf\""}, 0, Padded("It's.dxf", L), 1},
      {{"'part", "2.dxf' x", "next"}, 0, Padded("part2.dxf", L), 2},
      {{"", " \t", "  name.dxf"}, 0, Padded("name.dxf", L), 3},
      {{"12345"}, 0, Padded("12345", L), 1},  // digits are just text
      {{"T"}, 0, Padded("T", L), 1},
      {{"*abc"}, 0, Padded("*abc", L), 1},  // no digits: no count
      {{"12a*b"}, 0, Padded("12a*b", L), 1},
      {{"3*abc"}, 0, Padded("abc", L), 1},
      {{"3*'a b'"}, 0, Padded("a b", L), 1},
      {{"3*"}, 0, zeros, 1},
      {{","}, 0, zeros, 1},
      {{"/"}, 0, zeros, 1},
      {{"", "  , name"}, 0, zeros, 2},
      {{"0*abc"}, 59, zeros, 1},
      {{"'part"}, 59, zeros, 1},
      {{}, 24, zeros, 0},
      {{" "}, 24, zeros, 1},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    TextRead r = ReadText(c.lines, L);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.field, c.field);
    EXPECT_EQ(r.records, c.records);
  }
}

TEST(ScanValue, CutsALongTextToItsField) {
  std::string name(150, 'n');
  name[99] = 'x';
  name[100] = 'y';
  TextRead r = ReadText({name}, 100);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.field, name.substr(0, 100));
}

TEST(ScanValue, TakesTokensUpToTheLimitAndNoLonger) {
  const std::string longest(TokenLimit, 'a');
  const std::string too_long(TokenLimit + 1, 'a');
  const size_t L = TokenLimit + 10;
  struct Case {
    std::vector<std::string> lines;
    int result;
  };
  const Case cases[] = {
      {{longest}, 0},
      {{too_long}, 59},
      {{"'" + longest + "'"}, 0},
      {{"'" + too_long + "'"}, 59},
      // A doubled delimiter counts once.
      {{"'" + longest.substr(1) + "'''"}, 0},
      // Text running over records counts as one token.
      {{"'" + longest.substr(0, 1000), longest.substr(1000) + "'"}, 0},
      {{"'" + too_long.substr(0, 1000), too_long.substr(1000) + "'"}, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines.back().size());
    TextRead r = ReadText(c.lines, L);
    EXPECT_EQ(r.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(r.field.find_first_not_of(" a'"), std::string::npos);
      EXPECT_EQ(r.field.find(' '), TokenLimit);
    }
  }
  // A number of the longest length is taken, and is far out of range.
  EXPECT_EQ(ReadNumber({"1" + std::string(TokenLimit - 1, '0')}).result, 64);
}

// A failed read of the data comes back as it is, not as the end of the file.
TEST(ScanValue, PassesOnAFailedRead) {
  struct Failing {
    int calls = 0;
    static int Next(void* context, const char** record, size_t* length) {
      Failing* self = static_cast<Failing*>(context);
      if (self->calls++ > 0) return 39;
      *record = "'open";
      *length = 5;
      return 0;
    }
  } source;
  char area[TokenAreaSize];
  ValueToken token;
  EXPECT_EQ(
      ScanValue({Failing::Next, &source}, ValueTarget::Text, area, &token), 39);
}

}  // namespace
