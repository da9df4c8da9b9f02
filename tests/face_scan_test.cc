// End-to-end runs on drawings that probe the face scan: which lines start a
// face, how the 28-line block is read, and what a block cut short or a bad
// value leaves in "output.stl".
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::ElementsAre;

namespace {

const RunOptions NoStack = {.environment = {"TSL_DISABLE_STACK_TRACE=1"}};

const std::array<CornerText, 4> SquareCorners{
    {{"0", "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"}}};

const std::string Zero = "   0.000E+00";
const std::string One = "   0.100E+01";

std::string Vertex(const std::string& x, const std::string& y,
                   const std::string& z) {
  return "vertex" + x + y + z;
}

// The vertex lines of the unit square: corners 1, 2, 4 then 3, 4, 2.
const std::vector<std::string> SquareVertices = {
    Vertex(Zero, Zero, Zero), Vertex(One, Zero, Zero), Vertex(Zero, One, Zero),
    Vertex(One, One, Zero),   Vertex(Zero, One, Zero), Vertex(One, Zero, Zero)};

}  // namespace

class FaceScan : public ProgramFolder {
 protected:
  RunResult Convert(const std::string& drawing,
                    const RunOptions& options = NoStack) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    return RunConverter(options);
  }
  std::string Report(int number, const std::string& text) const {
    return "tessel: severe (" + std::to_string(number) + "): " + text +
           ", unit 11, file " + (dir_ / "part.dxf").string() + "\r\r\n";
  }
};

TEST_F(FaceScan, OnlyTheMarkerFollowedByBlanksStartsAFace) {
  std::string block = FaceBlock(SquareCorners);
  std::string body =
      block.substr(block.find('\n'));  // the 28 lines after the marker
  struct Case {
    std::string marker;
    size_t faces;
  };
  const Case cases[] = {
      {"3DFACE", 1},  {"3DFACE   ", 1}, {"3DFACE\r", 1},  // CR LF line end
      {" 3DFACE", 0}, {"3dface", 0},    {"3DFACE\t", 0},
      {"3DFACEX", 0}, {"3DFACE 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.marker + "]");
    RunResult r = Convert("  0\n" + c.marker + body + "  0\nEOF\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("output.stl"),
              c.faces == 1 ? Solid(UnitSquareFacets) : EmptySolid);
  }
}

TEST_F(FaceScan, AUnitSquareGivesItsTwoFacetsInOrder) {
  RunResult r = Convert("  0\n" + FaceBlock(SquareCorners) + "  0\nEOF\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string stl = ReadFile("output.stl");
  EXPECT_EQ(VertexLines(stl), SquareVertices);
  std::vector<std::string> lines = CrLfLines(stl);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines.front(), "solid sample");
  EXPECT_EQ(lines.back(), "endsolid sample");
}

TEST_F(FaceScan, AMarkerInsideABlockIsJustOneOfItsLines) {
  std::string block = FaceBlock(SquareCorners);
  // As the first skipped line it is consumed by the block.
  std::string skipped = block;
  skipped.replace(skipped.find("  8\n"), 4, "3DFACE\n");
  RunResult r = Convert(skipped + block);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), Solid(UnitSquareFacets + UnitSquareFacets));

  // On a value line it is no number.
  std::string on_value = block;
  on_value.replace(on_value.find(" 20\n0\n"), 6, " 20\n3DFACE\n");
  r = Convert(on_value);
  EXPECT_EQ(r.status, 59);
  EXPECT_EQ(r.err, Report(59, "list-directed I/O syntax error"));
}

TEST_F(FaceScan, ABlockCutShortEndsWith24AndKeepsTheFacesBefore) {
  std::string block = FaceBlock(SquareCorners);
  const std::string drawings[] = {
      block + block.substr(0, block.size() / 2),  // cut inside the block
      block + "3DFACE\n",                         // a marker on the last line
      block + "3DFACE",                           // ... without a line end
  };
  for (const std::string& drawing : drawings) {
    RunResult r = Convert(drawing);
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.err, Report(24, "end-of-file during read"));
    std::string stl = ReadFile("output.stl");
    EXPECT_EQ(VertexLines(stl), SquareVertices);
    EXPECT_EQ(CrLfLines(stl).back(), "endfacet");  // no footer
  }
}

TEST_F(FaceScan, ABlockEndingOnTheLastLineEndsNormally) {
  std::string block = FaceBlock(SquareCorners);
  for (const std::string& drawing :
       {block, block.substr(0, block.size() - 1)}) {
    RunResult r = Convert(drawing);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(VertexLines(ReadFile("output.stl")), SquareVertices);
    EXPECT_EQ(CrLfLines(ReadFile("output.stl")).back(), "endsolid sample");
  }
}

TEST_F(FaceScan, OnlyTheFirstNumberOfAValueLineIsTaken) {
  std::array<CornerText, 4> corners = SquareCorners;
  corners[1][0] = "1 20";
  corners[2][0] = "1,20";
  corners[2][1] = "  1.0   7 8 9";
  RunResult r = Convert(FaceBlock(corners));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(VertexLines(ReadFile("output.stl")), SquareVertices);
}

TEST_F(FaceScan, ANullValueKeepsThePreviousFacesCoordinate) {
  std::array<CornerText, 4> nulls{
      {{",", "/", "3*"}, {",", ",", ","}, {",", ",", ","}, {",", ",", ","}}};
  // Before any face the coordinates are zero.
  RunResult r = Convert(FaceBlock(nulls));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(VertexLines(ReadFile("output.stl")),
            std::vector<std::string>(6, Vertex(Zero, Zero, Zero)));

  r = Convert(FaceBlock(SquareCorners) + FaceBlock(nulls));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> both = SquareVertices;
  both.insert(both.end(), SquareVertices.begin(), SquareVertices.end());
  EXPECT_EQ(VertexLines(ReadFile("output.stl")), both);
}

TEST_F(FaceScan, AnEmptyValueLineShiftsTheRestOfTheBlock) {
  std::array<CornerText, 4> corners = SquareCorners;
  corners[0][0] = "";  // X(1) takes the next line, the code 20, and so on
  RunResult r = Convert(FaceBlock(corners) + "  0\nEOF\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto f = [](const char* digits) {
    return std::string("   0.") + digits + "E+02";
  };
  // Every value is now a group code; Z(4) is the "  0" after the block.
  EXPECT_THAT(VertexLines(ReadFile("output.stl")),
              ElementsAre(Vertex(f("200"), f("300"), f("110")),  // corner 1
                          Vertex(f("210"), f("310"), f("120")),  // corner 2
                          Vertex(f("230"), f("330"), Zero),      // corner 4
                          Vertex(f("220"), f("320"), f("130")),  // corner 3
                          Vertex(f("230"), f("330"), Zero),
                          Vertex(f("210"), f("310"), f("120"))));
}

TEST_F(FaceScan, AWordWhereACoordinateIsExpectedEndsWith59) {
  // A face entity with a handle and subclass markers: the layout meets a word.
  std::string block = FaceBlock(SquareCorners);
  std::string entity =
      "3DFACE\n  5\n2F\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n" +
      block.substr(block.find(" 10\n"));
  RunResult r = Convert(FaceBlock(SquareCorners) + entity);
  EXPECT_EQ(r.status, 59);
  EXPECT_EQ(r.err, Report(59, "list-directed I/O syntax error"));
  EXPECT_EQ(VertexLines(ReadFile("output.stl")),
            SquareVertices);  // the first face stays
}

TEST_F(FaceScan, AFailureInTheThirdFaceLeavesTheFirstTwo) {
  std::array<CornerText, 4> bad = SquareCorners;
  bad[3][2] = "1E39";
  std::string block = FaceBlock(SquareCorners);
  RunResult r = Convert(block + block + FaceBlock(bad) + block);
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.err, Report(64, "input conversion error"));
  std::vector<std::string> lines = CrLfLines(ReadFile("output.stl"));
  EXPECT_EQ(lines.size(), 1u + 28u);
  EXPECT_EQ(ReadFile("output.stl"),
            "solid sample\r\n" + UnitSquareFacets + UnitSquareFacets);
}
