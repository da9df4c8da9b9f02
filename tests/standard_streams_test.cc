// The converter started with standard streams closed, as batch schedulers
// and daemons may start it: no report may land in a file the run opened, and
// the files and the status are what a run with every stream open gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

namespace {

std::string Face(const std::string& x) {
  return FaceBlock(
      {{{x, "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"}}});
}

// Two good faces, then one whose first value is no number.
const std::string BadThirdFace = Face("0") + Face("2") + Face("x4");
const std::string ThreeGoodFaces = Face("0") + Face("2") + Face("4");

class ClosedStreams : public ProgramFolder {
 protected:
  struct Outcome {
    int status;
    int signal;
    std::string control;
    std::string drawing;
    bool has_output;
    std::string output;
    std::string err;
  };

  // Runs the converter on the given control file and drawing in a clean
  // folder and collects what it left.
  Outcome Run(const std::string& control, const std::string& drawing,
              std::vector<int> closed) {
    std::filesystem::remove(dir_ / "output.stl");
    WriteFile("input.txt", control);
    WriteFile("part.dxf", drawing);
    RunOptions options;
    options.closed_streams = std::move(closed);
    RunResult r = RunConverter(options);
    return {r.status,
            r.signal,
            ReadFile("input.txt"),
            ReadFile("part.dxf"),
            Exists("output.stl"),
            ReadFile("output.stl"),
            r.err};
  }
};

TEST_F(ClosedStreams, EachClosedStreamLeavesTheFilesAndTheStatusAsTheyMustBe) {
  struct Case {
    const char* why;
    std::string control;
    std::string drawing;
    std::vector<int> closed;
  };
  const Case cases[] = {
      // The control file, opened first, would take descriptor 2.
      {"empty control file, no error stream", "", "", {2}},
      // The drawing would take 2 and the report would overwrite it.
      {"bad third face, no error stream", "part.dxf\n", BadThirdFace, {2}},
      // The output would take 1 and 2 and receive the report.
      {"bad third face, no output or error stream",
       "part.dxf\n",
       BadThirdFace,
       {1, 2}},
      {"no input stream", "part.dxf\n", ThreeGoodFaces, {0}},
      {"no standard stream at all", "part.dxf\n", ThreeGoodFaces, {0, 1, 2}},
      {"no standard stream, bad face", "part.dxf\n", BadThirdFace, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome open = Run(c.control, c.drawing, {});
    Outcome closed = Run(c.control, c.drawing, c.closed);
    EXPECT_EQ(closed.signal, 0);
    EXPECT_EQ(closed.status, open.status);
    EXPECT_EQ(closed.control, c.control);
    EXPECT_EQ(closed.drawing, c.drawing);
    EXPECT_EQ(closed.has_output, open.has_output);
    EXPECT_EQ(closed.output, open.output);
    // Nothing reached a stream that was not there.
    if (c.closed.back() == 2) {
      EXPECT_EQ(closed.err, "");
    }
  }
  // The cases really fail where they should: the report is there when the
  // stream is.
  Outcome bad = Run("part.dxf\n", BadThirdFace, {});
  EXPECT_EQ(bad.status, 59);
  EXPECT_THAT(bad.err, testing::StartsWith("tessel: severe (59): "));
  // The header and the first two faces: the unit square, then the same with
  // its first corner at x = 2, whose first facet faces -Z and whose second
  // facet is the unit square's second.
  const std::string first_facet_at_2 =
      "facet normal   0.000E+00   0.000E+00  -0.100E+01\r\n"
      "outer loop\r\n"
      "vertex   0.200E+01   0.000E+00   0.000E+00\r\n"
      "vertex   0.100E+01   0.000E+00   0.000E+00\r\n"
      "vertex   0.000E+00   0.100E+01   0.000E+00\r\n"
      "endloop\r\n"
      "endfacet\r\n";
  const std::string second_facet =
      UnitSquareFacets.substr(UnitSquareFacets.find("endfacet\r\n") + 10);
  EXPECT_EQ(bad.output, "solid sample\r\n" + UnitSquareFacets +
                            first_facet_at_2 + second_facet);
}

}  // namespace
