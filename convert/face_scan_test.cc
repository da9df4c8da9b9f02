// convert/face_scan_test.cc
// The marker test: blank-padded comparison of fields of any lengths, and
// which lines of the whole line buffer start a face.
#include "convert/face_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/drawing_data.h"

TEST(BlankPaddedEqual, PadsTheShorterFieldWithBlanks) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"3DFACE", "3DFACE", true},
      {"3DFACE   ", "3DFACE", true},  // trailing blanks on the longer
      {"3DFACE", "3DFACE  ", true},   // either side may be longer
      {"3DFACE\t", "3DFACE", false},  // a tab is not a blank
      {"3DFACEX", "3DFACE", false},
      {" 3DFACE", "3DFACE", false},  // leading blank shifts the text
      {"3dface", "3DFACE", false},   // case matters
      {"", "", true},
      {"", "   ", true},
      {"", "x", false},
      {std::string("3DFACE\0", 7), "3DFACE", false},  // NUL is not a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.a + "] vs [" + c.b + "]");
    EXPECT_EQ(BlankPaddedEqual(c.a.data(), c.a.size(), c.b.data(), c.b.size()),
              c.equal);
  }
}

TEST(IsFaceMarker, TestsTheWholeLineBuffer) {
  std::memset(LineBuffer, ' ', LineBufferLength);
  std::memcpy(LineBuffer, "3DFACE", 6);
  EXPECT_TRUE(IsFaceMarker());
  LineBuffer[LineBufferLength - 1] = 'x';  // the last column takes part too
  EXPECT_FALSE(IsFaceMarker());
}
