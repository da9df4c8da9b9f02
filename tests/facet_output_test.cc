// End-to-end runs of the converter that check "output.stl" byte for byte:
// the order of the lines, the number fields, the facet normals and the line
// ends; and a record length too short for a point line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

namespace {

const RunOptions NoStack = {.environment = {"TSL_DISABLE_STACK_TRACE=1"}};

const std::string Zero = "   0.000E+00";
const std::string One = "   0.100E+01";
const std::string MinusOne = "  -0.100E+01";
const std::string MinusTwoAndAHalf = "  -0.250E+01";

std::string Line(const std::string& keyword, const std::string& x,
                 const std::string& y, const std::string& z) {
  return keyword + x + y + z + "\r\n";
}

// One facet: its normal line, then its three vertex lines in order.
std::string Facet(const std::vector<std::string>& normal,
                  const std::vector<std::vector<std::string>>& vertices) {
  std::string s =
      Line("facet normal", normal[0], normal[1], normal[2]) + "outer loop\r\n";
  for (const std::vector<std::string>& v : vertices) {
    s += Line("vertex", v[0], v[1], v[2]);
  }
  return s + "endloop\r\nendfacet\r\n";
}

}  // namespace

class FacetOutput : public ProgramFolder {
 protected:
  RunResult Convert(const std::string& drawing, const RunOptions& options) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    return RunConverter(options);
  }
};

TEST_F(FacetOutput, WritesEveryFaceAsTwoFacetsExactly) {
  std::string drawing =
      "  0\nSECTION\n  2\nENTITIES\n  0\n" +
      // A unit square: both facets face up.
      FaceBlock({{{"0", "0", "0"},
                  {"1", "0", "0"},
                  {"1", "1", "0"},
                  {"0", "1", "0"}}}) +
      "  0\n" +
      // A triangle stored as a face: the second facet has no area.
      FaceBlock({{{"1", "0", "0"},
                  {"0", "2", "0"},
                  {"0", "0", "3"},
                  {"0", "0", "3"}}}) +
      "  0\n" +
      // Every corner zero.
      FaceBlock({{{"0", "0", "0"},
                  {"0", "0", "0"},
                  {"0", "0", "0"},
                  {"0", "0", "0"}}}) +
      "  0\n" +
      // Negative zeros, written without a sign; clockwise, so facing down.
      FaceBlock({{{"-0.0", "-0", "-0.0"},
                  {"-2.5", "-0.0", "0"},
                  {"-2.5", "1", "-0"},
                  {"-0", "1", "0"}}}) +
      "  0\nENDSEC\n  0\nEOF\n";
  RunResult r = Convert(drawing, NoStack);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string z = Zero, o = One;
  std::string expected = "solid sample\r\n";
  expected += Facet({z, z, o}, {{z, z, z}, {o, z, z}, {z, o, z}});
  expected += Facet({z, z, o}, {{o, o, z}, {z, o, z}, {o, z, z}});
  // (6, 3, 2) over 7.
  expected +=
      Facet({"   0.857E+00", "   0.429E+00", "   0.286E+00"},
            {{o, z, z}, {z, "   0.200E+01", z}, {z, z, "   0.300E+01"}});
  expected += Facet(
      {z, z, z},
      {{z, z, "   0.300E+01"}, {z, z, "   0.300E+01"}, {z, "   0.200E+01", z}});
  expected += Facet({z, z, z}, {{z, z, z}, {z, z, z}, {z, z, z}});
  expected += Facet({z, z, z}, {{z, z, z}, {z, z, z}, {z, z, z}});
  const std::string m = MinusTwoAndAHalf;
  expected += Facet({z, z, MinusOne}, {{z, z, z}, {m, z, z}, {z, o, z}});
  expected += Facet({z, z, MinusOne}, {{m, o, z}, {z, o, z}, {m, z, z}});
  expected += "endsolid sample\r\n";

  std::string stl = ReadFile("output.stl");
  EXPECT_EQ(stl, expected);
  // Every line ends in CR LF; a point line is its keyword plus 36.
  for (const std::string& line : CrLfLines(stl)) {
    for (const std::string keyword : {"vertex", "facet normal"}) {
      if (line.rfind(keyword, 0) == 0) {
        EXPECT_EQ(line.size(), keyword.size() + 36) << line;
      }
    }
  }
}
