// convert/facet_writer_test.cc
// The facet writer on a real file: the framing lines and the fourteen lines
// of a face, and normals that agree with the vertices as written.
#include "convert/facet_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/drawing_data.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "tests/helpers/drawing_text.h"

namespace {

// The output unit connected to a new file in a temporary folder of its own;
// FaceCorners zeroed as the run zeroes it.
class FacetWriterToFile : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each starts with its own folder, a connected
  // output unit and zeroed corners.
  FacetWriterToFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessel-facets-XXXXXX")
            .string();
    // mkdtemp replaces the six X characters in place, which is why pattern is a mutable string and
    // not a temporary path.
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ / "output.stl";
    std::string name = path_.string();
    // A fatal ASSERT cannot stand in a constructor, since it returns from the function, so a
    // failed connection is recorded with EXPECT.
    EXPECT_EQ(ConnectUnit(OutputUnit, name.data(), name.size()), 0);
    FaceCorners = {};
  }
  ~FacetWriterToFile() override {
    // The unit is released before its folder is removed, and is then free for the next fixture to
    // connect.
    DisconnectUnit(OutputUnit);
    std::filesystem::remove_all(dir_);
  }
  // The lines of the file; each must end in CR LF.
  std::vector<std::string> Lines() const {
    // Binary mode passes the CR bytes through unchanged for the line-ending check. The unit is
    // still connected when the tests call this, so they rely on a written line being in the file
    // once the write call has returned.
    std::ifstream in(path_, std::ios::binary);
    return CrLfLines(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // The reference to a 4 by 3 array makes the compiler reject a face of any other shape. The
  // values stay in the global FaceCorners until the next call, so several writes can share one
  // face.
  static void SetFace(const float (&corners)[4][3]) {
    for (int k = 0; k < 4; ++k) {
      FaceCorners.x[k] = corners[k][0];
      FaceCorners.y[k] = corners[k][1];
      FaceCorners.z[k] = corners[k][2];
    }
  }
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace

// No form is chosen here, so the expected lines hold only while OutputStlForm selects the text
// form with three digits.
TEST_F(FacetWriterToFile, WritesTheFramingAndFourteenLinesPerFace) {
  WriteSolidHeader();
  SetFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  WriteFacetPair();
  WriteSolidFooter();
  const std::vector<std::string> expected = {
      "solid sample",
      "facet normal   0.000E+00   0.000E+00   0.100E+01",
      "outer loop",
      "vertex   0.000E+00   0.000E+00   0.000E+00",
      "vertex   0.100E+01   0.000E+00   0.000E+00",
      "vertex   0.000E+00   0.100E+01   0.000E+00",
      "endloop",
      "endfacet",
      "facet normal   0.000E+00   0.000E+00   0.100E+01",
      "outer loop",
      "vertex   0.100E+01   0.100E+01   0.000E+00",
      "vertex   0.000E+00   0.100E+01   0.000E+00",
      "vertex   0.100E+01   0.000E+00   0.000E+00",
      "endloop",
      "endfacet",
      "endsolid sample",
  };
  EXPECT_EQ(Lines(), expected);
}

TEST_F(FacetWriterToFile, NormalsComeFromTheWrittenVertices) {
  const float inf = std::bit_cast<float>(0x7f800000u);
  const float nan = std::bit_cast<float>(0x7fc00000u);
  struct Case {
    const char* why;
    float corners[4][3];
    const char* first_normal;
    const char* second_normal;
  };
  // With 1.0049 stated as 1.00, facet (1, 2, 4) has the cross product (0, -1, 1) and so the
  // components -0.707 and 0.707. In the fourth case corner 4 has y = 1.000122, also stated as
  // 1.00, so corners 2 and 4 coincide in the text and the normal is zero although the corners as
  // read differ.
  const Case cases[] = {
      {"triangle stored as a face: second facet (3, 3, 2) has no area",
       {{0, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 0, 3}},
       "   0.100E+01   0.000E+00   0.000E+00",
       "   0.000E+00   0.000E+00   0.000E+00"},
      {"all corners zero",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       "   0.000E+00   0.000E+00   0.000E+00",
       "   0.000E+00   0.000E+00   0.000E+00"},
      {"1.0049 is written as 1.00: the raw value would give -0.709, 0.705",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0x1.0141p+0f}, {0, 1, 0x1.0141p+0f}},
       "   0.000E+00  -0.707E+00   0.707E+00",
       "   0.000E+00  -0.707E+00   0.707E+00"},
      {"corners 2 and 4 differ only past the written digits: no area",
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0x1.0008p+0f, 0}},
       "   0.000E+00   0.000E+00   0.000E+00",
       "   0.000E+00   0.000E+00   0.000E+00"},
      {"negative zeros and a clockwise face",
       {{-0.0f, -0.0f, -0.0f}, {0, 1, 0}, {1, 1, 0}, {1, 0, -0.0f}},
       "   0.000E+00   0.000E+00  -0.100E+01",
       "   0.000E+00   0.000E+00  -0.100E+01"},
      {"an infinite and a NaN coordinate: no finite normal",
       {{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}, {0, 1, nan}},
       "   0.000E+00   0.000E+00   0.000E+00",
       "   0.000E+00   0.000E+00   0.000E+00"},
  };
  // All faces go one after another into the same file, which is read once after the loop.
  for (const Case& c : cases) {
    SetFace(c.corners);
    WriteFacetPair();
  }
  std::vector<std::string> lines = Lines();
  // This must be fatal, because the loop below indexes up to the last case: six cases of two
  // seven-line facets make 84 lines.
  ASSERT_EQ(lines.size(), std::size(cases) * 14);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].why);
    EXPECT_EQ(lines[i * 14],
              std::string("facet normal") + cases[i].first_normal);
    EXPECT_EQ(lines[i * 14 + 7],
              std::string("facet normal") + cases[i].second_normal);
  }
}

TEST_F(FacetWriterToFile, FacetsWithoutAreaAreLeftOutOfAFace) {
  const float nan = std::bit_cast<float>(0x7fc00000u);
  struct Case {
    const char* why;
    float corners[4][3];
    bool first, second;
  };
  // The area test uses the corners as read, not as printed: the sliver's cross product has z =
  // 1.000122 - 1, so both facets stay though their printed normals are zero. A NaN component
  // compares unequal to zero, which keeps the facets of the last case.
  const Case cases[] = {
      {"a square: both",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       true,
       true},
      {"corner 4 on corner 3: (3, 3, 2) goes",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}},
       true,
       false},
      {"corner 2 on corner 1: (1, 1, 4) goes",
       {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       false,
       true},
      {"all four on one line",
       {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {2, 2, 2}},
       false,
       false},
      {"a sliver whose printed corners coincide still has area",
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0x1.0008p+0f, 0}},
       true,
       true},
      {"a NaN corner: the area is unknown, the facets stay",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, nan}, {1, 1, nan}},
       true,
       true},
  };
  // Each face into a new empty file: nothing written leaves it empty.
  auto start_new_file = [this] {
    // The old file is disconnected and removed before the same path is connected again, so lines
    // of an earlier write cannot show up in the next comparison.
    DisconnectUnit(OutputUnit);
    std::filesystem::remove(path_);
    std::string name = path_.string();
    ASSERT_EQ(ConnectUnit(OutputUnit, name.data(), name.size()), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetFace(c.corners);
    start_new_file();
    // WriteFacetPair writes both facets whatever their area, which gives the reference text for
    // this face.
    WriteFacetPair();
    std::vector<std::string> pair = Lines();
    // The iterators at pair.begin() + 7 below need all fourteen lines to be there.
    ASSERT_EQ(pair.size(), 14u);
    start_new_file();
    // The face is still the one set above; only the file is new.
    WriteFacetsWithArea();
    // Whatever is written is the pair's own lines, facet by facet.
    std::vector<std::string> expected;
    // The first seven lines of the pair are facet (1, 2, 4) and the rest facet (3, 4, 2), so
    // appending them in this order also checks the order of the output.
    if (c.first)
      expected.insert(expected.end(), pair.begin(), pair.begin() + 7);
    if (c.second) expected.insert(expected.end(), pair.begin() + 7, pair.end());
    EXPECT_EQ(Lines(), expected);
  }
}
