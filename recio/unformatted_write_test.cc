// recio/unformatted_write_test.cc
// Unformatted output on real files: the bytes as written, the count kept in
// the header at every moment, buffered or not, and what a failure leaves,
// with the fake platform failing writes whole or half way.
#include "recio/unformatted_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/program_run.h"

namespace {

constexpr int32_t Unit = 42;
constexpr uint32_t HeaderLength = 84;
constexpr uint32_t CountOffset = 80;
constexpr uint32_t ItemLength = 50;

std::string Header() {
  std::string h(HeaderLength, ' ');
  h.replace(CountOffset, 4, std::string(4, '\0'));
  return h;
}

// Item i: fifty bytes that differ from item to item.
std::string Item(int i) {
  std::string item(ItemLength, static_cast<char>('a' + i % 26));
  item[0] = static_cast<char>('0' + i % 10);
  return item;
}

// The count the header states, or -1 when the file is not a header and
// exactly that many items.
long WholeCount(const std::string& file) {
  if (file.size() < HeaderLength) return -1;
  uint32_t count = 0;
  for (int b = 3; b >= 0; --b) {
    count = count << 8 | static_cast<unsigned char>(
                             file[CountOffset + static_cast<size_t>(b)]);
  }
  if (file.size() != HeaderLength + static_cast<size_t>(count) * ItemLength) {
    return -1;
  }
  return count;
}

class CountedOutput : public ProgramFolder {
 protected:
  ~CountedOutput() override { DisconnectUnit(Unit); }

  // Connects Unit to "mesh" for writing; buffered as asked.
  UnitConnection& Open(bool buffered) {
    std::string path = (dir_ / "mesh").string();
    EXPECT_EQ(ConnectUnit(Unit, path.data(), path.size(), UnitUse::Writing), 0);
    UnitConnection* c = UnitHold(Unit).connection();
    c->buffered_output = buffered;
    return *c;
  }
  int Start() {
    return StartCountedOutput(Unit, HeaderLength, CountOffset, ItemLength);
  }
  static int Write(const std::string& bytes) {
    return WriteUnformatted(Unit, bytes.data(), bytes.size());
  }
};

TEST_F(CountedOutput, TheFileIsWholeAfterEveryWriteBufferedOrNot) {
  struct Case {
    bool buffered;
    size_t capacity;  // 0: the connection's own
    const char* why;
  };
  const Case cases[] = {
      {false, 0, "each item goes out at once"},
      {true, 0, "every item held until the close"},
      {true, 170, "the buffer fills every third item"},
      {true, 60, "each item alone fills the buffer"},
      {true, 40, "an item larger than the buffer goes straight out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // An old, longer file loses its bytes after the first ones written.
    WriteFile("mesh", std::string(10000, 'o'));
    UnitConnection& connection = Open(c.buffered);
    if (c.capacity != 0) connection.capacity = c.capacity;
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Write(Header()), 0);
    std::string expected = Header();
    long last = 0;
    for (int i = 0; i < 7; ++i) {
      ASSERT_EQ(Write(Item(i)), 0);
      expected += Item(i);
      std::string file = ReadFile("mesh");
      if (!c.buffered) {
        EXPECT_EQ(WholeCount(file), i + 1);
      } else if (file.size() < 10000) {
        // Whatever is out is whole, and never less than before.
        long count = WholeCount(file);
        EXPECT_GE(count, last);
        last = count;
      }
    }
    ASSERT_EQ(DisconnectUnit(Unit), 0);
    std::string file = ReadFile("mesh");
    EXPECT_EQ(WholeCount(file), 7);
    expected.replace(CountOffset, 1, 1, '\7');
    EXPECT_EQ(file, expected);
  }
}

TEST_F(CountedOutput, AFailedWriteLeavesTheItemsBeforeItWhole) {
  struct Case {
    bool buffered;
    size_t written_before_failure;  // bytes the failing write still puts out
    int failing_write;              // 0 the header, k the k-th item
    long count_left;                // -1: the file as the system left it
  };
  const Case cases[] = {
      {false, 0, 4, 3},   // the fourth item's write takes nothing
      {false, 17, 4, 3},  // it takes part of the item: cut off again
      {false, 0, 0, -1},  // the header's write fails: nothing of ours
      // Held two at a time: the hand-over of items 3 and 4 dies inside 4.
      {true, 75, 5, 2},
      {true, 30, 3, 0},  // the first hand-over of items dies inside item 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.buffered << " " << c.written_before_failure << " "
                 << c.failing_write);
    WriteFile("mesh", "an old mesh");
    FakePlatform fake;
    UnitConnection& connection = Open(c.buffered);
    // Buffered, the header goes out alone, then two items at a time: the
    // third and the fifth write hand the held ones over.
    if (c.buffered) connection.capacity = size_t{2} * ItemLength;
    ASSERT_EQ(Start(), 0);
    int result = 0;
    for (int i = 0; i <= 5 && result == 0; ++i) {
      if (i == c.failing_write) {
        fake.FailNextWriteAfter(c.written_before_failure, ENOSPC);
      }
      result = Write(i == 0 ? Header() : Item(i - 1));
    }
    EXPECT_EQ(result, 38);
    EXPECT_EQ(connection.last_system_error, ENOSPC);
    std::string file = ReadFile("mesh");
    if (c.count_left < 0) {
      EXPECT_EQ(file, "an old mesh");
    } else {
      EXPECT_EQ(WholeCount(file), c.count_left);
    }
    DisconnectUnit(Unit);
  }
}

TEST_F(CountedOutput, ACountThatCannotBeWrittenTakesItsItemsBackOut) {
  FakePlatform fake;
  Open(false);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Write(Header()), 0);
  ASSERT_EQ(Write(Item(0)), 0);
  fake.FailNextWriteAt(EIO);
  EXPECT_EQ(Write(Item(1)), 38);
  EXPECT_EQ(WholeCount(ReadFile("mesh")), 1);
  // The count of the header went out once per item, never for the header.
  ASSERT_EQ(fake.writes_at.size(), 2u);
  EXPECT_EQ(fake.writes_at[0],
            std::make_pair(uint64_t{CountOffset}, size_t{4}));
}

TEST_F(CountedOutput,
       RefusesAPipeBeforeWritingAndAReadOnlyFileAtTheFirstWrite) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  int reader = open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string path = (dir_ / "pipe").string();
  ASSERT_EQ(ConnectUnit(Unit, path.data(), path.size(), UnitUse::Writing), 0);
  EXPECT_EQ(Start(), 121);
  DisconnectUnit(Unit);
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // the writer went, nothing came
  close(reader);

  UnitConnection& c = Open(false);
  c.read_only = true;
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Write(Header()), 47);
  EXPECT_EQ(ReadFile("mesh"), "");
}

}  // namespace
