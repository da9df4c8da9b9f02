// recio/records_test.cc
// Record framing on real files, with the fake platform cutting reads short
// and failing writes; the buffer limit through an address-space limit in a
// child process.
#include "recio/records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_connections.h"
#include "recio/unit_failures.h"
#include "recio/unit_table.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/program_run.h"

namespace {

constexpr int32_t Unit = 41;

struct ReadOutcome {
  std::vector<std::string> records;
  // The result that ended the reading: 24, 39 or 98.
  int last = 0;
};

class RecordFile : public ProgramFolder {
 protected:
  ~RecordFile() override { DisconnectUnit(Unit); }

  // Connects Unit to "data" holding bytes and returns its connection.
  UnitConnection& Open(const std::string& bytes) {
    WriteFile("data", bytes);
    std::string path = (dir_ / "data").string();
    EXPECT_EQ(ConnectUnit(Unit, path.data(), path.size()), 0);
    UnitConnection* c = BeginStatement(Unit);
    EndStatement(c);
    return *c;
  }

  // Reads records until a nonzero result.
  static ReadOutcome ReadAll(UnitConnection& c, bool strip) {
    ReadOutcome outcome;
    for (int i = 0; i < 100000; ++i) {
      const char* p = nullptr;
      size_t n = 0;
      outcome.last = ReadRecord(c, strip, &p, &n);
      if (outcome.last != 0) break;
      outcome.records.emplace_back(p, n);
    }
    return outcome;
  }
};

TEST_F(RecordFile, CutsTheSameRecordsWhateverCountsTheReadsReturn) {
  const std::string long_line(3 * 8192 + 5, 'x');
  const std::string beyond_buffer(8192, 'y');
  const std::string bytes = "first\r\n\n" + long_line + "\r\n" + beyond_buffer +
                            "\nlast without terminator";
  const std::vector<std::string> expected = {
      "first", "", long_line, beyond_buffer, "last without terminator"};
  const std::vector<std::vector<size_t>> cycles = {
      {},            // whole blocks
      {1},           // one byte at a time: every boundary
      {1, 2, 3, 5},  // terminators at every offset of a short read
      {8191, 1},     // a read ends one byte before the buffer does
      {4096, 7000},  // reads that straddle the buffer's end
  };
  for (const std::vector<size_t>& cycle : cycles) {
    SCOPED_TRACE(testing::Message() << "cycle of " << cycle.size());
    FakePlatform fake;
    fake.ShortReads(cycle);
    UnitConnection& c = Open(bytes);
    ReadOutcome outcome = ReadAll(c, false);
    EXPECT_EQ(outcome.records, expected);
    EXPECT_EQ(outcome.last, 24);
    DisconnectUnit(Unit);
  }
}

TEST_F(RecordFile, DeliversAnUnterminatedLineThatFillsTheBufferExactly) {
  const std::string tail(8192 - 6, 't');
  UnitConnection& c = Open("line1\n" + tail);
  ReadOutcome outcome = ReadAll(c, false);
  EXPECT_EQ(outcome.records, (std::vector<std::string>{"line1", tail}));
  EXPECT_EQ(outcome.last, 24);
  // The end of the file changes nothing: it is met again.
  const char* p;
  size_t n;
  EXPECT_EQ(ReadRecord(c, false, &p, &n), 24);
  EXPECT_EQ(ReadRecord(c, true, &p, &n), 24);
}

TEST_F(RecordFile, RemovesCarriageReturnsOnlyAtTheEndOfARecord) {
  struct Case {
    const char* bytes;
    bool strip;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"3DFACE\r\n", false, {"3DFACE"}},
      {"3DFACE\n", false, {"3DFACE"}},
      {"3DFACE", false, {"3DFACE"}},
      // One CR goes for a line read, all of them for a free-format read.
      {"3DFACE\r\r\n", false, {"3DFACE\r"}},
      {"3DFACE\r\r\n", true, {"3DFACE"}},
      {"a\rb\r\n", true, {"a\rb"}},
      // CR alone ends no record.
      {"a\rb\rc\r", false, {"a\rb\rc"}},
      {"\r\n\n\r\r\n", false, {"", "", "\r"}},
      {"\r\n\n\r\r\n", true, {"", "", ""}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(std::string(k.bytes)) << " strip "
                 << k.strip);
    UnitConnection& c = Open(k.bytes);
    ReadOutcome outcome = ReadAll(c, k.strip);
    EXPECT_EQ(outcome.records, k.records);
    EXPECT_EQ(outcome.last, 24);
    DisconnectUnit(Unit);
  }
}

TEST_F(RecordFile, ALineOfOnlyTheMarkEndsTheFileAndOtherMarksAreData) {
  UnitConnection& c = Open(
      "\x1A"
      "x\nx\x1A\n\x1A \nA\n\x1A\r\nB\n");
  ReadOutcome outcome = ReadAll(c, false);
  EXPECT_EQ(outcome.records,
            (std::vector<std::string>{"\x1Ax", "x\x1A", "\x1A ", "A"}));
  EXPECT_EQ(outcome.last, 24);
}

TEST_F(RecordFile, AFailedReadGives39KeepsTheCodeAndLosesNoBytes) {
  FakePlatform fake;
  fake.ShortReads({3});
  UnitConnection& c = Open("abcdef\nnext\n");
  const char* p;
  size_t n;
  // The first 3 bytes are read, then the read fails inside the record.
  fake.ShortReads({3, 3});
  ASSERT_EQ(ReadRecord(c, false, &p, &n), 0);
  EXPECT_EQ(std::string(p, n), "abcdef");
  fake.FailNextRead(EIO);
  EXPECT_EQ(ReadRecord(c, false, &p, &n), 39);
  EXPECT_EQ(c.last_system_error, EIO);
  ASSERT_EQ(ReadRecord(c, false, &p, &n), 0);
  EXPECT_EQ(std::string(p, n), "next");
}

// In a child: limits the address space to what the process uses now plus
// 64 MiB, then reads a record of /dev/zero, which never ends, and exits
// with the result.
[[noreturn]] void ReadEndlessRecordWithLimitedMemory() {
  long pages = 0;
  int statm = open("/proc/self/statm", O_RDONLY);
  char text[64] = {};
  if (statm >= 0 && read(statm, text, sizeof text - 1) > 0) {
    pages = std::atol(text);
  }
  rlim_t bytes = static_cast<rlim_t>(pages) * 4096 + (rlim_t{64} << 20);
  rlimit limit;
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
  const char zero[] = "/dev/zero";
  if (ConnectUnit(Unit, zero, sizeof zero - 1) != 0) _exit(2);
  UnitConnection* c = BeginStatement(Unit);
  const char* p;
  size_t n;
  _exit(ReadRecord(*c, false, &p, &n));
}

TEST_F(RecordFile, ARecordTooLongForMemoryGives98) {
  EXPECT_EXIT(ReadEndlessRecordWithLimitedMemory(), testing::ExitedWithCode(98),
              "");
}

TEST_F(RecordFile, WritesEachRecordWithCrLfInOneWriteAndCutsAfterTheFirst) {
  FakePlatform fake;
  UnitConnection& c = Open(std::string(1000, 'o') + "\n");
  EXPECT_EQ(WriteRecord(c, "solid sample", 12), 0);
  EXPECT_EQ(ReadFile("data"), "solid sample\r\n");
  const std::string big(300000, 'b');
  EXPECT_EQ(WriteRecord(c, big.data(), big.size()), 0);
  EXPECT_EQ(WriteRecord(c, "", 0), 0);
  EXPECT_EQ(ReadFile("data"), "solid sample\r\n" + big + "\r\n\r\n");
  EXPECT_EQ(fake.write_sizes, (std::vector<size_t>{14, 300002, 2}));
  EXPECT_EQ(fake.write_pieces[1], 131072u);
  EXPECT_EQ(fake.cuts, 1);
}

TEST_F(RecordFile, AFileNobodyWritesKeepsItsBytes) {
  Open("old\n");
  EXPECT_EQ(DisconnectUnit(Unit), 0);
  EXPECT_EQ(ReadFile("data"), "old\n");
}

TEST_F(RecordFile, AFailedWriteOrCutGives38AndKeepsTheCode) {
  struct Case {
    bool fail_write;
    int error;
    const char* left;  // the file afterwards
  };
  const Case cases[] = {
      {true, ENOSPC, "old content\n"},  // nothing written, nothing cut
      {false, EIO, "new\r\nontent\n"},  // written, but the cut failed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    FakePlatform fake;
    UnitConnection& c = Open("old content\n");
    if (k.fail_write) {
      fake.FailNextWrite(k.error);
    } else {
      fake.FailNextCut(k.error);
    }
    EXPECT_EQ(WriteRecord(c, "new", 3), 38);
    EXPECT_EQ(c.last_system_error, k.error);
    EXPECT_EQ(ReadFile("data"), k.left);
    DisconnectUnit(Unit);
  }
}

TEST_F(RecordFile, AFailedWriteIsReportedWithTheSystemTextFirst) {
  FakePlatform fake;
  UnitConnection& c = Open("");
  fake.FailNextWrite(ENOSPC);
  ASSERT_EQ(WriteRecord(c, "x", 1), 38);
  EXPECT_EXIT(ReportUnitFailure(38, Unit), testing::ExitedWithCode(38),
              "tessel: No space left on device\r\r\ntessel: severe \\(38\\): "
              "error during write, unit 41, file /.*/data\r");
}

TEST_F(RecordFile, ReadOnlyConnectionRefusesTheRecordWith47) {
  UnitConnection& c = Open("kept\n");
  c.read_only = true;
  EXPECT_EQ(WriteRecord(c, "x", 1), 47);
  EXPECT_EQ(ReadFile("data"), "kept\n");
}

TEST_F(RecordFile, BuildsARecordInTheBufferAndGrowsItsArea) {
  UnitConnection& c = Open("");
  StartOutputRecord(c);
  EXPECT_EQ(c.output_start, c.output_end);
  ASSERT_EQ(c.area_end - c.output_start, 132u);

  const size_t grow = 3 * c.capacity;
  ASSERT_EQ(GrowRecordArea(c, grow), 0);
  ASSERT_EQ(c.area_end - c.output_start, 132 + grow);
  ASSERT_GE(c.capacity, c.area_end + 2);
  // Fields fill the whole area they take; the record is what they wrote.
  std::string fields;
  for (size_t i = 0; i < 132 + grow; ++i)
    fields += static_cast<char>('a' + i % 26);
  std::memcpy(c.buffer + c.output_start, fields.data(), fields.size());
  c.output_end = c.area_end;
  ASSERT_EQ(
      WriteRecord(c, c.buffer + c.output_start, c.output_end - c.output_start),
      0);
  EXPECT_EQ(ReadFile("data"), fields + "\r\n");

  c.record_length_fixed = true;
  StartOutputRecord(c);
  EXPECT_EQ(GrowRecordArea(c, 1), 41);
}

}  // namespace

namespace {

// Records of n bytes each, numbered so that a lost or doubled one shows.
std::vector<std::string> NumberedRecords(int count, size_t n) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    std::string r = std::to_string(i);
    r.resize(n, '.');
    records.push_back(r);
  }
  return records;
}

TEST_F(RecordFile, BufferedOutputWritesBlocksWithTheSameBytes) {
  const std::vector<std::string> records = NumberedRecords(500, 46);
  std::string expected;
  for (const std::string& r : records) expected += r + "\r\n";
  // A longer old file loses its tail at the first block written.
  const std::string old(expected.size() + 100, 'o');

  FakePlatform fake;
  UnitConnection& c = Open(old);
  c.buffered_output = true;
  for (const std::string& r : records) {
    ASSERT_EQ(WriteRecord(c, r.data(), r.size()), 0);
  }
  ASSERT_EQ(DisconnectUnit(Unit), 0);
  EXPECT_EQ(ReadFile("data"), expected);
  EXPECT_EQ(fake.cuts, 1);
  // Every write but the last is a nearly full buffer: a record stays held
  // while twice the record length fits behind its start.
  ASSERT_GE(fake.write_sizes.size(), 2u);
  for (size_t i = 0; i + 1 < fake.write_sizes.size(); ++i) {
    EXPECT_GT(fake.write_sizes[i], 8192u - 2 * 132u);
    EXPECT_LE(fake.write_sizes[i], 8192u);
  }
  EXPECT_LT(fake.write_sizes.size(), records.size() / 100);
}

TEST_F(RecordFile, BufferedRecordsBuiltInTheBufferFollowTheHeldOnes) {
  FakePlatform fake;
  UnitConnection& c = Open("");
  c.buffered_output = true;
  std::string expected;
  for (const std::string& r : NumberedRecords(300, 40)) {
    StartOutputRecord(c);
    ASSERT_EQ(c.output_start, c.pending_count);
    if (c.output_end + r.size() > c.area_end) {
      ASSERT_EQ(GrowRecordArea(c, c.output_end + r.size() - c.area_end), 0);
    }
    std::memcpy(c.buffer + c.output_end, r.data(), r.size());
    c.output_end += r.size();
    ASSERT_EQ(WriteRecord(c, c.buffer + c.output_start,
                          c.output_end - c.output_start),
              0);
    expected += r + "\r\n";
  }
  EXPECT_EQ(fake.write_sizes.size(), expected.size() / 8192);
  ASSERT_EQ(DisconnectUnit(Unit), 0);
  EXPECT_EQ(ReadFile("data"), expected);
}

TEST_F(RecordFile, AFixedLengthRecordFitsBehindHeldRecordsAndNoLonger) {
  UnitConnection& c = Open("");
  c.buffered_output = true;
  c.record_length = 40;
  // Held records that leave 41 bytes behind them: the next area is cut by
  // the terminator's room, one byte short of a record length.
  const std::string first(c.capacity - 83, 'f');
  const std::string second(38, 's');
  ASSERT_EQ(WriteRecord(c, first.data(), first.size()), 0);
  ASSERT_EQ(WriteRecord(c, second.data(), second.size()), 0);
  ASSERT_EQ(c.capacity - c.pending_count, 41u);
  c.record_length_fixed = true;
  StartOutputRecord(c);
  ASSERT_LT(c.area_end - c.output_start, 40u);
  EXPECT_EQ(GrowRecordArea(c, 40 - (c.area_end - c.output_start)), 0);
  EXPECT_EQ(c.area_end - c.output_start, 40u);
  EXPECT_EQ(GrowRecordArea(c, 1), 41);
}

TEST_F(RecordFile, HeldRecordsThatCannotBeWrittenGive38WithTheCode) {
  FakePlatform fake;
  UnitConnection& c = Open("old content");
  c.buffered_output = true;
  ASSERT_EQ(WriteRecord(c, "held", 4), 0);
  EXPECT_TRUE(fake.write_sizes.empty());
  fake.FailNextWrite(ENOSPC);
  EXPECT_EQ(DisconnectUnit(Unit), 38);
  // The connection is gone; the file is as it was, not cut.
  EXPECT_EQ(BeginStatement(Unit), nullptr);
  EXPECT_EQ(ReadFile("data"), "old content");
}

TEST_F(RecordFile, CrFramingReadsAndWritesCarriageReturnsOnly) {
  UnitConnection& c = Open("a\nb\rc\r\n\rlast");
  c.framing = RecordFraming::Cr;
  ReadOutcome outcome = ReadAll(c, true);
  // A line feed is data, and no carriage return is stripped from a record.
  EXPECT_EQ(outcome.records,
            (std::vector<std::string>{"a\nb", "c", "\n", "last"}));
  EXPECT_EQ(outcome.last, 24);
  DisconnectUnit(Unit);

  UnitConnection& out = Open("");
  out.framing = RecordFraming::Cr;
  ASSERT_EQ(WriteRecord(out, "x", 1), 0);
  ASSERT_EQ(WriteRecord(out, "", 0), 0);
  out.framing = RecordFraming::Lf;
  ASSERT_EQ(WriteRecord(out, "y", 1), 0);
  EXPECT_EQ(ReadFile("data"), "x\r\ry\n");
}

}  // namespace
