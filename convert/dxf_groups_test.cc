// convert/dxf_groups_test.cc
// Group pairs read from a drawing file: the forms of a code line, the line
// numbers, the value's forms, and the groups an entity passes over.
#include "convert/dxf_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/drawing_data.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "tests/helpers/program_run.h"

namespace {

class GroupFile : public ProgramFolder {
 protected:
  ~GroupFile() override { DisconnectUnit(DrawingUnit); }
  void Open(const std::string& bytes) {
    WriteFile("drawing.dxf", bytes);
    std::string path = (dir_ / "drawing.dxf").string();
    ASSERT_EQ(ConnectUnit(DrawingUnit, path.data(), path.size()), 0);
  }
};

TEST_F(GroupFile, TakesCodesBetweenBlanksAndCountsTheLines) {
  // A byte-order mark before the first line; codes with blanks and tabs
  // around them and a sign; CR LF and LF line ends.
  Open("\xEF\xBB\xBF  0\r\nSECTION\r\n\t2 \nENTITIES\n+10\n  1.5D1 \n999\n\n");
  GroupReader reader;
  DxfGroup g;
  struct Expected {
    int code;
    std::string value;
    uint64_t line;
  };
  const Expected expected[] = {
      {0, "SECTION", 2}, {2, "ENTITIES", 4}, {10, "  1.5D1 ", 6}, {999, "", 8}};
  for (const Expected& e : expected) {
    ASSERT_TRUE(ReadGroup(reader, &g));
    EXPECT_EQ(g.code, e.code);
    EXPECT_EQ(std::string(g.value, g.length), e.value);
    EXPECT_EQ(g.line, e.line);
  }
  EXPECT_FALSE(ReadGroup(reader, &g));
  EXPECT_EQ(reader.lines_read, 8u);
}

TEST(GroupValue, ReadsNumbersWordsAndWholeNumbersBetweenBlanks) {
  auto group = [](int code, const char* value) {
    return DxfGroup{code, value, std::char_traits<char>::length(value), 1};
  };
  EXPECT_EQ(GroupReal(group(10, "  1.5D1 ")), 15.0);
  EXPECT_EQ(GroupReal(group(10, "\t-0.1")), -0.1);
  EXPECT_EQ(GroupInteger(group(70, "    64")), 64);
  EXPECT_EQ(GroupInteger(group(71, "-3 ")), -3);
  EXPECT_TRUE(GroupIs(group(0, "3DFACE  "), "3DFACE"));
  EXPECT_FALSE(GroupIs(group(0, " 3DFACE"), "3DFACE"));  // a blank before
  EXPECT_EQ(GroupText(group(2, " BLOCK NAME ")), "BLOCK NAME");
}

TEST_F(GroupFile, AnEntityPassesOverApplicationGroups) {
  // The 10 inside the application's groups is not the entity's.
  Open(
      "  0\n3DFACE\n102\n{APP\n 10\n7\n102\n}\n102\n{MORE\n102\n}\n 10\n1\n"
      "  0\nEOF\n");
  GroupScan scan;
  NextGroup(scan);
  ASSERT_TRUE(AtEntity(scan, "3DFACE"));
  ASSERT_TRUE(NextEntityGroup(scan));
  EXPECT_EQ(scan.group.code, 10);
  EXPECT_EQ(GroupReal(scan.group), 1.0);
  EXPECT_FALSE(NextEntityGroup(scan));
  EXPECT_TRUE(AtEntity(scan, "EOF"));
  NextGroup(scan);
  EXPECT_FALSE(scan.more);
}

}  // namespace
