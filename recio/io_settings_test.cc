// recio/io_settings_test.cc
// The grammars of the record settings, as tables of valid and malformed
// values, and what a connection does with each setting: the moment each
// syntax error is reported, and the buffer a connection gets.
#include "recio/io_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_connections.h"
#include "recio/unit_table.h"
#include "tests/helpers/program_run.h"

namespace {

TEST(SettingsFromValues, ReadsDecimalDigitsWithinEachRange) {
  struct Case {
    const char* recl;
    const char* block;
    const char* count;
    bool recl_bad, block_bad, count_bad;
    uint32_t length;
    size_t block_unit, transfer, buffers;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, false, false, 0, 8192, 131072, 1,
       "unset: the defaults"},
      {"", "", "", false, false, false, 0, 8192, 131072, 1,
       "empty counts as unset"},
      {"40", "512", "3", false, false, false, 40, 512, 512, 3, "plain values"},
      {"0", "0", "0", false, false, false, 0, 8192, 131072, 1,
       "0 is unset; a count of 0 is 1"},
      {"007", "1", "127", false, false, false, 7, 512, 512, 127,
       "leading zeros; 1 rounds up to 512; the largest count"},
      {"4294967295", "513", nullptr, false, false, false, 4294967295u, 1024,
       1024, 1, "the largest length; 513 rounds up to 1024"},
      {nullptr, "2147467264", nullptr, false, false, false, 0, 2147467264u,
       2147467264u, 1, "the largest block size"},
      {nullptr, "2147467265", "128", false, true, true, 0, 8192, 131072, 1,
       "one past each limit"},
      {"4294967296", nullptr, nullptr, true, false, false, 0, 8192, 131072, 1,
       "one past the length's 32 bits"},
      {"18446744073709551657", "99999999999999999999999",
       "000000000000000000128", true, true, true, 0, 8192, 131072, 1,
       "digit strings that would wrap around 64 bits"},
      {"40 ", " 512", "+3", true, true, true, 0, 8192, 131072, 1,
       "blanks and signs are not digits"},
      {"abc", "4k", "-1", true, true, true, 0, 8192, 131072, 1, "not numbers"},
      {"0x10", "1e3", "1.0", true, true, true, 0, 8192, 131072, 1,
       "other notations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    IoSettings s = SettingsFromValues(c.recl, c.block, c.count);
    EXPECT_EQ(s.record_length_malformed, c.recl_bad);
    EXPECT_EQ(s.block_size_malformed, c.block_bad);
    EXPECT_EQ(s.buffer_count_malformed, c.count_bad);
    EXPECT_EQ(s.fixed_record_length, c.length);
    EXPECT_EQ(s.block_unit, c.block_unit);
    EXPECT_EQ(s.transfer_limit, c.transfer);
    EXPECT_EQ(s.buffer_count, c.buffers);
  }
}

TEST(BufferCapacity, IsTheLargerOfTheBlocksAndARecordWithItsTerminator) {
  struct Case {
    const char* recl;
    const char* block;
    const char* count;
    size_t capacity;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 8192},
      {nullptr, "512", "4", 2048},
      {"10000", "512", "4", 10002},
      {"4294967295", nullptr, nullptr, 4294967297u},
      // The largest product is far from the limits of a 64-bit size.
      {nullptr, "2147467264", "127", size_t{2147467264} * 127},
  };
  for (const Case& c : cases) {
    IoSettings s = SettingsFromValues(c.recl, c.block, c.count);
    uint32_t length = s.fixed_record_length != 0 ? s.fixed_record_length
                                                 : DefaultRecordLength;
    size_t capacity = 0;
    ASSERT_TRUE(BufferCapacity(s, length, &capacity));
    EXPECT_EQ(capacity, c.capacity);
  }
}

constexpr RecordFraming CrLf = RecordFraming::CrLf;
constexpr RecordFraming Lf = RecordFraming::Lf;
constexpr RecordFraming Cr = RecordFraming::Cr;

TEST(ParseTerminatorChoice, SelectsTheFramingOfEachUnit) {
  // None: the unit keeps its framing.
  enum Pick { None, PickCrLf, PickLf, PickCr };
  struct Case {
    const char* value;
    Pick unit10, unit11, unit20, unit7;
  };
  const Case cases[] = {
      {nullptr, None, None, None, None},
      {"", None, None, None, None},
      {"CR", PickCr, PickCr, PickCr, PickCr},
      {"LF", PickLf, PickLf, PickLf, PickLf},
      {"CRLF", PickCrLf, PickCrLf, PickCrLf, PickCrLf},
      // A list alone: the listed units get CR.
      {"20", None, None, PickCr, None},
      {"CRLF;LF:20", PickCrLf, PickCrLf, PickLf, PickCrLf},
      {"LF;10-11", PickCr, PickCr, PickLf, PickLf},
      {"CR:10,20", PickCr, None, PickCr, None},
      {"LF:0-10,20-20", PickLf, None, PickLf, PickLf},
      {"CRLF:20", None, None, PickCrLf, None},
      // The listed terminator equal to the default: no separate effect.
      {"LF;LF:11", PickLf, PickLf, PickLf, PickLf},
      {"CR;7", PickCr, PickCr, PickCr, PickCr},
      {"0011,2147483647", None, PickCr, None, None},
  };
  auto expect = [](Pick pick, const TerminatorChoice& choice, int32_t unit) {
    RecordFraming framing = RecordFraming::CrLf;
    bool selected = FramingForUnit(choice, unit, &framing);
    EXPECT_EQ(selected, pick != None) << "unit " << unit;
    const RecordFraming wanted[] = {CrLf, CrLf, Lf, Cr};
    if (pick != None) {
      EXPECT_EQ(framing, wanted[pick]) << "unit " << unit;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    TerminatorChoice choice;
    ASSERT_EQ(ParseTerminatorChoice(c.value, &choice), 0);
    expect(c.unit10, choice, 10);
    expect(c.unit11, choice, 11);
    expect(c.unit20, choice, 20);
    expect(c.unit7, choice, 7);
  }
}

TEST(ParseTerminatorChoice, RejectsAMalformedValueAsAWhole) {
  const char* const malformed[] = {
      "crlf",
      "Cr",
      "CRLF ",
      " LF",  // case and blanks count
      "CRLF;",
      "LF:",
      "CR;LF:",  // a part without a list
      "20,",
      "20-",
      "10-",
      ",20",       // a list ending or starting badly
      "20-10",     // a range that runs backwards
      "LF:CR;20",  // the parts in the wrong order
      "CR;CR;20",
      "LF:LF:20",  // a part twice
      "LF;LF",
      "CRLF;CR",  // a default part then a bare word
      "10 20",
      "10;20",
      "10:20",
      "+20",
      "-5",
      "1e2",
      "2147483648",               // past the largest unit number
      "99999999999999999999999",  // digits that would wrap around
      "CRLF;LF:20\n",
  };
  for (const char* value : malformed) {
    SCOPED_TRACE(value);
    TerminatorChoice choice;
    EXPECT_EQ(ParseTerminatorChoice(value, &choice), 96);
    // Ignored as a whole: nothing is selected for any unit.
    RecordFraming framing = CrLf;
    EXPECT_FALSE(FramingForUnit(choice, 20, &framing));
    EXPECT_FALSE(FramingForUnit(choice, 10, &framing));
  }
}

TEST(ParseTerminatorChoice, TakesAtMostSixtyFourListEntries) {
  std::string list = "1";
  for (int unit = 2; unit <= 64; ++unit) list += "," + std::to_string(unit);
  TerminatorChoice choice;
  ASSERT_EQ(ParseTerminatorChoice(list.c_str(), &choice), 0);
  EXPECT_EQ(choice.listed_count, 64u);
  RecordFraming framing = CrLf;
  EXPECT_TRUE(FramingForUnit(choice, 64, &framing));
  EXPECT_EQ(framing, Cr);
  EXPECT_FALSE(FramingForUnit(choice, 65, &framing));

  list += ",65";
  EXPECT_EQ(ParseTerminatorChoice(list.c_str(), &choice), 96);
  // Ranges count as one entry each.
  std::string ranges = "1-2";
  for (int i = 1; i < 64; ++i)
    ranges += "," + std::to_string(10 * i) + "-" + std::to_string(10 * i + 5);
  EXPECT_EQ(ParseTerminatorChoice(ranges.c_str(), &choice), 0);
  EXPECT_TRUE(FramingForUnit(choice, 635, &framing));
}

// Each syntax error is reported by the connection at its own moment: the
// record length before the open, the buffer count and then the block size
// after it.
class SettingsAtConnection : public ProgramFolder {
 protected:
  ~SettingsAtConnection() override {
    DisconnectUnit(Unit);
    RunIoSettings = IoSettings{};
  }
  int Connect() {
    std::string path = (dir_ / "made.txt").string();
    return ConnectUnit(Unit, path.data(), path.size());
  }
  static constexpr int32_t Unit = 42;
};

TEST_F(SettingsAtConnection, ReportsEachSyntaxErrorAtItsMoment) {
  struct Case {
    const char* recl;
    const char* block;
    const char* count;
    int result;
    bool file_created;
  };
  const Case cases[] = {
      {"x", nullptr, nullptr, 99, false},
      {"x", "x", "x", 99, false},  // the record length comes first
      {nullptr, "x", nullptr, 106, true},
      {nullptr, nullptr, "200", 107, true},
      {nullptr, "x", "x", 107, true},  // the count before the block size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "expect " << c.result);
    std::filesystem::remove(dir_ / "made.txt");
    RunIoSettings = SettingsFromValues(c.recl, c.block, c.count);
    EXPECT_EQ(Connect(), c.result);
    EXPECT_EQ(Exists("made.txt"), c.file_created);
    EXPECT_EQ(BeginStatement(Unit), nullptr);  // not connected
  }
}

TEST_F(SettingsAtConnection, GivesTheBufferAndTheLimitsTheSettingsAsk) {
  RunIoSettings = SettingsFromValues("40", "1000", "3");
  ASSERT_EQ(Connect(), 0);
  UnitConnection* c = BeginStatement(Unit);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 3u * 1024u);
  EXPECT_EQ(c->transfer_limit, 1024u);
  EXPECT_EQ(c->record_length, 40u);
  EXPECT_TRUE(c->record_length_fixed);
  EXPECT_FALSE(c->buffered_output);  // VELT_BUFFERED is not set here
  EndStatement(c);
}

}  // namespace
