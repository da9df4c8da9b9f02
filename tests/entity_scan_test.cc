// End-to-end runs of the converter reading drawings by their entities
// (TESSEL_DXF_ENTITIES): the same bytes as the line layout where that reads
// a drawing correctly, 3DFACE groups in any layout, what is left out, and
// the one numbered report, with its line, of each malformed drawing. The
// entity kinds and inserts are checked against ezdxf by dxf_oracle.py.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

namespace {

const RunOptions ByEntities = {
    .environment = {"TESSEL_DXF_ENTITIES=yes", "TSL_DISABLE_STACK_TRACE=1"}};

// One group pair: the code right-aligned in three columns, as R12 writers
// put it, and its value.
std::string Pair(int code, const std::string& value) {
  std::string c = std::to_string(code);
  return std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\n" + value +
         "\n";
}

// The 22 bytes a binary DXF file begins with: a line of eighteen bytes, its
// first seven the name of the writer, which the check leaves alone, then
// " Binary DXF", CR LF, and the bytes 0x1A and 0.
std::string BinarySentinel() {
  return std::string(7, 'W') + " Binary DXF\r\n" + std::string("\x1a\0", 2);
}

// A drawing of one ENTITIES section holding the entities given.
std::string Entities(const std::string& entities) {
  return Pair(0, "SECTION") + Pair(2, "ENTITIES") + entities +
         Pair(0, "ENDSEC") + Pair(0, "EOF");
}

// A 3DFACE with handle, owner and subclass markers, as drawings from R13 on
// hold it, with the corners given as (code, value) pairs in their order.
std::string ModernFace(
    const std::vector<std::pair<int, std::string>>& corners) {
  std::string s = Pair(0, "3DFACE") + Pair(5, "2F") + Pair(330, "1F") +
                  Pair(100, "AcDbEntity") + Pair(8, "0") +
                  Pair(100, "AcDbFace");
  for (const auto& [code, value] : corners) s += Pair(code, value);
  return s;
}

const std::vector<std::pair<int, std::string>> SquareGroups = {
    {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"},
    {12, "1"}, {22, "1"}, {32, "0"}, {13, "0"}, {23, "1"}, {33, "0"}};

// The unit square in the fixed layout: the marker, two group pairs, then
// the twelve coordinate pairs.
const std::string SquareBlock =
    "  0\n" +
    FaceBlock(
        {{{"0", "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"}}});

const std::string Zero = "   0.000E+00";
const std::string One = "   0.100E+01";

std::string Vertex(const std::string& x, const std::string& y,
                   const std::string& z) {
  return "vertex" + x + y + z;
}

}  // namespace

class EntityReading : public ProgramFolder {
 protected:
  RunResult Convert(const std::string& drawing,
                    const RunOptions& options = ByEntities) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    return RunConverter(options);
  }
  std::string Report(int number, const std::string& text,
                     const std::string& detail) const {
    return "tessel: severe (" + std::to_string(number) + "): " + text +
           ", unit 11, file " + (dir_ / "part.dxf").string() + ", " + detail +
           "\r\r\n";
  }
};

TEST_F(EntityReading, WritesTheLineLayoutsBytesWhereThatReadsTheDrawing) {
  // Faces in the fixed layout with every facet of some area, the example
  // drawing among them, read both ways, with either line end and either
  // output mode.
  std::ifstream example(std::string(TESSEL_SOURCE_DIR) + "/examples/cube.dxf",
                        std::ios::binary);
  const std::string cube{std::istreambuf_iterator<char>(example), {}};
  ASSERT_FALSE(cube.empty());
  // Values as drawings hold them, from a fixed pseudo-random sequence: no
  // three corners of a face on one line.
  std::string generated;
  uint32_t state = 12345;
  for (int f = 0; f < 40; ++f) {
    std::array<CornerText, 4> corners;
    for (int k = 0; k < 4; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        state = state * 1664525u + 1013904223u;
        int whole = static_cast<int>(state >> 12) % 20000 - 10000;
        corners[k][axis] = std::to_string(whole / 100) + "." +
                           std::to_string(std::abs(whole % 100)) +
                           (axis == 2 ? "E-1" : "");
      }
    }
    generated += "  0\n" + FaceBlock(corners);
  }
  std::string crlf = Entities(generated);
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos;
       at += 2) {
    crlf.insert(at, "\r");
  }
  for (const std::string& drawing :
       {cube, Entities(generated), crlf, Entities(SquareBlock)}) {
    for (const char* buffered : {"VELT_BUFFERED=no", "VELT_BUFFERED=yes"}) {
      RunResult fixed = Convert(drawing, {.environment = {buffered}});
      ASSERT_EQ(fixed.status, 0) << fixed.err;
      std::string by_layout = ReadFile("output.stl");
      RunResult entities = Convert(
          drawing, {.environment = {buffered, "TESSEL_DXF_ENTITIES=1"}});
      ASSERT_EQ(entities.status, 0) << entities.err;
      EXPECT_EQ(ReadFile("output.stl"), by_layout);
      EXPECT_GT(by_layout.size(), EmptySolid.size());
    }
  }
}

TEST_F(EntityReading, ReadsAFaceByItsGroupCodesWhateverStandsAroundThem) {
  std::vector<std::pair<int, std::string>> fourth_first = SquareGroups;
  std::rotate(fourth_first.begin(), fourth_first.begin() + 9,
              fourth_first.end());
  std::vector<std::pair<int, std::string>> no_z;
  for (const auto& group : SquareGroups) {
    if (group.first < 30) no_z.push_back(group);
  }
  std::vector<std::pair<int, std::string>> spelled = SquareGroups;
  spelled[3].second = "  1.0D0  ";  // blanks, a D exponent
  spelled[6].second = "1+0";        // a bare exponent sign
  spelled[7].second = "\t.1E1";
  const std::string square = Solid(UnitSquareFacets);
  struct Case {
    const char* why;
    std::string entities;
  };
  const Case cases[] = {
      {"handle, owner, subclass markers", ModernFace(SquareGroups)},
      {"one group pair before the corners",
       Pair(0, "3DFACE") + Pair(8, "0") +
           ModernFace(SquareGroups).substr(ModernFace({}).size())},
      {"corner 4 first", ModernFace(fourth_first)},
      {"no Z groups: every Z is 0", ModernFace(no_z)},
      {"numbers written every way the program reads them", ModernFace(spelled)},
      {"comments, an application's groups and extended data",
       Pair(999, "made by hand") + Pair(0, "3DFACE") + Pair(102, "{APP") +
           Pair(10, "7") + Pair(20, "7") + Pair(102, "}") +
           ModernFace(SquareGroups).substr(Pair(0, "3DFACE").size()) +
           Pair(999, "a comment") + Pair(1001, "APP") + Pair(1010, "5") +
           Pair(1020, "5") + Pair(1030, "5")},
      {"trailing blanks after the entity's name",
       Pair(0, "3DFACE  ") +
           ModernFace(SquareGroups).substr(Pair(0, "3DFACE").size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunResult r = Convert(Entities(c.entities));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("output.stl"), square);
  }
}

TEST_F(EntityReading, ATriangleGivesOneFacetAndAFlatFaceNone) {
  // Without corner 4, the face is the triangle (1, 2, 3, 3): its second
  // facet (3, 3, 2) has no area. Corners on one line give no facet.
  std::vector<std::pair<int, std::string>> triangle(SquareGroups.begin(),
                                                    SquareGroups.begin() + 9);
  RunResult r = Convert(
      Entities(ModernFace(triangle) +
               ModernFace({{10, "0"}, {11, "1"}, {12, "2"}, {13, "3"}})));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"),
            Solid("facet normal" + Zero + Zero + One +
                  "\r\n"
                  "outer loop\r\n" +
                  Vertex(Zero, Zero, Zero) + "\r\n" + Vertex(One, Zero, Zero) +
                  "\r\n" + Vertex(One, One, Zero) +
                  "\r\n"
                  "endloop\r\n"
                  "endfacet\r\n"));
}

TEST_F(EntityReading, TheDrawingMayEndWithoutItsMarksAndSections) {
  // Faces without SECTION, ENDSEC or EOF; faces after a line holding only
  // 0x1A, which ends the drawing; both line ends; no drawing at all.
  const std::string face = ModernFace(SquareGroups);
  const std::string square = Solid(UnitSquareFacets);
  std::string crlf = face;
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos;
       at += 2) {
    crlf.insert(at, "\r");
  }
  const std::pair<std::string, std::string> cases[] = {
      {face, square},
      {crlf, square},
      {Pair(0, "SECTION") + Pair(2, "ENTITIES") + face, square},
      {face + "\x1A\n" + face + "garbage", square},
      {face + Pair(0, "EOF") + "anything at all\n", square},
      {"", EmptySolid},
      {Entities(Pair(0, "LINE") + Pair(10, "0") + Pair(11, "9")), EmptySolid},
  };
  for (const auto& [drawing, mesh] : cases) {
    SCOPED_TRACE(testing::PrintToString(drawing.substr(0, 40)));
    RunResult r = Convert(drawing);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("output.stl"), mesh);
  }
}

TEST_F(EntityReading, PaperSpaceAndBlocksNobodyInsertsAreNotWritten) {
  const std::string face = ModernFace(SquareGroups);
  const std::string paper =
      Pair(0, "3DFACE") + Pair(67, "1") +
      ModernFace(SquareGroups).substr(Pair(0, "3DFACE").size());
  const std::string blocks = Pair(0, "SECTION") + Pair(2, "BLOCKS") +
                             Pair(0, "BLOCK") + Pair(2, "SQUARE") +
                             Pair(10, "0") + Pair(20, "0") + Pair(30, "0") +
                             face + Pair(0, "ENDBLK") + Pair(0, "ENDSEC");
  RunResult r = Convert(blocks + Pair(0, "SECTION") + Pair(2, "ENTITIES") +
                        paper + Pair(0, "INSERT") + Pair(67, "1") +
                        Pair(2, "SQUARE") + Pair(0, "ENDSEC") + Pair(0, "EOF"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);

  // The same block inserted in model space: its face, once.
  r = Convert(blocks + Entities(Pair(0, "INSERT") + Pair(2, "square")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), Solid(UnitSquareFacets));
}

TEST_F(EntityReading, InsertsNestDeeperThanTheCallStackCouldHold) {
  // A chain of 20,000 blocks, each inserting the next moved by 0.001 in x;
  // the last one holds the square: one face, moved 19,999 times.
  constexpr int Depth = 20000;
  std::string blocks = Pair(0, "SECTION") + Pair(2, "BLOCKS");
  for (int b = 0; b < Depth; ++b) {
    blocks += Pair(0, "BLOCK") + Pair(2, "B" + std::to_string(b)) +
              Pair(10, "0") + Pair(20, "0") + Pair(30, "0");
    if (b + 1 < Depth) {
      blocks += Pair(0, "INSERT") + Pair(2, "B" + std::to_string(b + 1)) +
                Pair(10, "0.001");
    } else {
      blocks += ModernFace(SquareGroups);
    }
    blocks += Pair(0, "ENDBLK");
  }
  blocks += Pair(0, "ENDSEC");
  RunResult r = Convert(blocks + Entities(Pair(0, "INSERT") + Pair(2, "B0")));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> vertices = VertexLines(ReadFile("output.stl"));
  ASSERT_EQ(vertices.size(), 6u);
  // 19,999 steps of 0.001 in double: 19.999, printed as 0.200E+02.
  EXPECT_EQ(vertices[0], Vertex("   0.200E+02", Zero, Zero));
}

TEST_F(EntityReading, TheSwitchFollowsTheSwitchRule) {
  // A modern face: the line layout meets a subclass marker (59), the entity
  // reading converts it.
  const std::string drawing = Entities(ModernFace(SquareGroups));
  const std::pair<const char*, int> cases[] = {
      {"TESSEL_DXF_ENTITIES=yes", 0},    {"TESSEL_DXF_ENTITIES=T", 0},
      {"TESSEL_DXF_ENTITIES=1", 0},      {"TESSEL_DXF_ENTITIES=no", 59},
      {"TESSEL_DXF_ENTITIES=0", 59},     {"TESSEL_DXF_ENTITIES=", 59},
      {"TSL_DISABLE_STACK_TRACE=1", 59},
  };
  for (const auto& [setting, status] : cases) {
    SCOPED_TRACE(setting);
    RunResult r = Convert(drawing, {.environment = {setting}});
    EXPECT_EQ(r.status, status) << r.err;
  }
}

TEST_F(EntityReading, EachMalformedDrawingGivesOneReportWithItsLine) {
  const std::string face = ModernFace(SquareGroups);
  // Lines 1 to 4: the section's start; the face takes lines 5 to 40.
  const std::string start = Pair(0, "SECTION") + Pair(2, "ENTITIES");
  const std::string polyface_head =
      Pair(0, "POLYLINE") + Pair(66, "1") + Pair(70, "64");
  auto vertex = [](const std::string& x, const std::string& y) {
    return Pair(0, "VERTEX") + Pair(10, x) + Pair(20, y) + Pair(30, "0") +
           Pair(70, "192");
  };
  const std::string three_vertices =
      vertex("0", "0") + vertex("1", "0") + vertex("0", "1");
  auto block = [](const std::string& name, const std::string& entities) {
    return Pair(0, "BLOCK") + Pair(2, name) + entities + Pair(0, "ENDBLK");
  };
  auto insert = [](const std::string& name) {
    return Pair(0, "INSERT") + Pair(2, name);
  };
  struct Case {
    const char* why;
    std::string drawing;
    int status;
    std::string text;
    std::string detail;
    // Whether the unit square's facets were written before the fault.
    bool square_before = true;
  };
  const Case cases[] = {
      {"a code line that is not a number",
       start + face + Pair(0, "3DFACE") + "AcDbFace\n", 59,
       "list-directed I/O syntax error",
       "line 43: a group code expected, found \"AcDbFace\""},
      {"a coordinate that is not a number",
       start + face + Pair(0, "3DFACE") + Pair(10, "1.5x"), 59,
       "list-directed I/O syntax error",
       "line 44: a number expected for group 10, found \"1.5x\""},
      {"a coordinate beyond the double range",
       start + face + Pair(0, "3DFACE") + Pair(10, "1E309"), 64,
       "input conversion error",
       "line 44: a number expected for group 10, found \"1E309\""},
      {"the file cut between a code and its value",
       start + face + Pair(0, "3DFACE") + " 10\n", 24,
       "end-of-file during read", "line 44: the value of group 10 expected"},
      {"the file cut inside a polyline's vertex list",
       start + face + polyface_head + three_vertices, 24,
       "end-of-file during read",
       "line 77: the VERTEX or SEQEND records of the POLYLINE of line 42 "
       "expected"},
      {"the file cut inside a block definition",
       Pair(0, "SECTION") + Pair(2, "BLOCKS") + Pair(0, "BLOCK") +
           Pair(2, "A") + face,
       24, "end-of-file during read",
       "line 45: the entities and ENDBLK of the BLOCK of line 6 expected",
       false},
      {"a polyface index beyond its vertices",
       start + face + polyface_head + three_vertices + Pair(0, "VERTEX") +
           Pair(70, "128") + Pair(71, "1") + Pair(72, "-2") + Pair(73, "4") +
           Pair(0, "SEQEND"),
       64, "input conversion error",
       "line 86: a vertex index from 1 to 3 expected, found 4"},
      {"a MESH index beyond its vertices",
       start + face + Pair(0, "MESH") + Pair(92, "3") + Pair(10, "0") +
           Pair(10, "1") + Pair(10, "2") + Pair(93, "4") + Pair(90, "3") +
           Pair(90, "0") + Pair(90, "1") + Pair(90, "3"),
       64, "input conversion error",
       "line 60: a vertex index from 0 to 2 expected, found 3"},
      {"a polygon mesh with fewer vertices than its size",
       start + face + Pair(0, "POLYLINE") + Pair(70, "16") + Pair(71, "2") +
           Pair(72, "2") + three_vertices + Pair(0, "SEQEND"),
       64, "input conversion error",
       "line 42: a polygon mesh of 2 x 2 vertices expected, found 3"},
      {"a count that is not a whole number",
       start + face + Pair(0, "POLYLINE") + Pair(70, "16.5"), 59,
       "list-directed I/O syntax error",
       "line 44: a whole number expected for group 70, found \"16.5\""},
      {"a block that inserts itself",
       Pair(0, "SECTION") + Pair(2, "BLOCKS") + block("A", insert("a")) +
           Pair(0, "ENDSEC") + start + face + insert("A"),
       230, "block inserts itself", "line 10: block \"A\" inserts itself"},
      {"a block that inserts itself through another",
       Pair(0, "SECTION") + Pair(2, "BLOCKS") + block("A", insert("B")) +
           block("B", face + insert("A")) + Pair(0, "ENDSEC") + start +
           insert("A"),
       230, "block inserts itself",
       "line 56: block \"B\" inserts \"A\", which holds it"},
      {"an insert of a block no definition names",
       start + face + insert("Missing"), 231, "undefined block",
       "line 42: the name of a defined block expected, found \"Missing\""},
      {"a binary DXF file", BinarySentinel() + std::string("\x00\x00", 2), 232,
       "binary DXF drawing not supported",
       "line 1: a DXF drawing in text form expected", false},
      {"a coordinate beyond the float range once placed",
       Pair(0, "SECTION") + Pair(2, "BLOCKS") + block("A", face) +
           Pair(0, "ENDSEC") + start + insert("A") + Pair(41, "1E39"),
       64, "input conversion error",
       "line 54: coordinates within the single-precision range expected",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunResult r = Convert(c.drawing);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, Report(c.status, c.text, c.detail));
    // What came before the fault stays written; the footer never comes.
    EXPECT_EQ(ReadFile("output.stl"),
              "solid sample\r\n" +
                  (c.square_before ? UnitSquareFacets : std::string()));
  }
}
