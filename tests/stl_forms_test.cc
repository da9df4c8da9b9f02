// End-to-end runs of the output forms TESSEL_STL chooses: the exact text of
// every number in the exact form, the whole binary file against one built
// here from the facets, what a failed or interrupted binary run leaves (a
// file whose count matches its facets), and a value that chooses nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::HasSubstr;

namespace {

const std::string NoStack = "TSL_DISABLE_STACK_TRACE=1";

// The decimal text that reads back to value: nine significant digits.
std::string Text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

using Corners = std::array<std::array<float, 3>, 4>;

std::string Face(const Corners& corners) {
  std::array<CornerText, 4> text;
  for (int k = 0; k < 4; ++k) {
    for (int a = 0; a < 3; ++a) text[k][a] = Text(corners[k][a]);
  }
  return "  0\n" + FaceBlock(text);
}

std::string Drawing(const std::vector<Corners>& faces) {
  std::string drawing = "  0\nSECTION\n  2\nENTITIES\n";
  for (const Corners& f : faces) drawing += Face(f);
  return drawing + "  0\nENDSEC\n  0\nEOF\n";
}

// Face i of a strip: a unit square in z = i, corners counter-clockwise.
Corners StripFace(int i) {
  float z = static_cast<float>(i);
  return {{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}};
}

std::vector<Corners> Strip(int faces) {
  std::vector<Corners> strip;
  for (int i = 0; i < faces; ++i) strip.push_back(StripFace(i));
  return strip;
}

// One facet of binary STL: its normal and three vertices.
struct Facet {
  std::array<float, 3> normal;
  std::array<std::array<float, 3>, 3> vertices;
};

void PutWord(std::string& out, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((word >> (8 * i)) & 0xFF);
}

// The whole binary file of facets, in the byte order of the format.
std::string BinaryFile(const std::vector<Facet>& facets) {
  std::string file = "binary STL written by tessel";
  file.resize(80, ' ');
  PutWord(file, static_cast<uint32_t>(facets.size()));
  for (const Facet& f : facets) {
    for (float v : f.normal) PutWord(file, std::bit_cast<uint32_t>(v));
    for (const auto& vertex : f.vertices) {
      for (float v : vertex) PutWord(file, std::bit_cast<uint32_t>(v));
    }
    file += std::string(2, '\0');
  }
  return file;
}

// The facets of a strip face: both face up.
std::vector<Facet> StripFacets(int faces) {
  std::vector<Facet> facets;
  for (int i = 0; i < faces; ++i) {
    Corners c = StripFace(i);
    facets.push_back({{0, 0, 1}, {c[0], c[1], c[3]}});
    facets.push_back({{0, 0, 1}, {c[2], c[3], c[1]}});
  }
  return facets;
}

// The count a binary file states, or -1 when its length does not match it.
long WholeCount(const std::string& file) {
  if (file.size() < 84) return -1;
  uint32_t count = 0;
  for (int b = 3; b >= 0; --b) {
    count = count << 8 |
            static_cast<unsigned char>(file[80 + static_cast<size_t>(b)]);
  }
  return file.size() == 84 + size_t{50} * count ? static_cast<long>(count) : -1;
}

class StlForms : public ProgramFolder {
 protected:
  RunResult Convert(const std::string& drawing,
                    std::vector<std::string> environment) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    return RunConverter({.environment = std::move(environment)});
  }
};

TEST_F(StlForms, ExactWritesEachNumberInItsShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0x1.99999ap-4f, "0.1"},              // 0.100000001: not 0.100000001
      {0x1p-149f, "1e-45"},                 // the smallest subnormal
      {0x1p-126f, "1.1754944e-38"},         // the smallest normal value
      {0x1.fffffep+127f, "3.4028235e+38"},  // the largest finite value
      {-0.0f, "-0"},                        // the sign of a zero is kept
      {0x1.e1ccccp+6f, "120.45"},           // 120.449997
      {-2.0f, "-2"},
      {0x1.312dp+23f, "1e+07"},            // ten million: shorter as 1e+07
      {0x1.312d02p+23f, "10000001"},       // just above it: fixed is shorter
      {0x1.312cfep+23f, "9999999"},        // just below it
      {0x1.4f8b58p-17f, "1e-05"},          // the float nearest 1e-5
      {0x1.4f8b5ap-17f, "1.0000001e-05"},  // the next one up
      {0x1.4f8b56p-17f, "9.999999e-06"},   // the next one down
      {0x1.f3fffep+9f, "999.99994"},       // just below 1000
      {0x1.f40002p+9f, "1000.00006"},      // just above it
      {0x1.d6f346p+26f, "123456792"},      // 123456789 as a float
      {0x1p+24f, "16777216"},
  };
  std::vector<Corners> faces;
  for (const Case& c : cases) {
    faces.push_back(
        {{{c.value, c.value, c.value}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
  }
  RunResult r = Convert(Drawing(faces), {"TESSEL_STL=exact"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> vertices = VertexLines(ReadFile("output.stl"));
  ASSERT_EQ(vertices.size(), std::size(cases) * 6);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << cases[i].value);
    std::string t = cases[i].text;
    // Corner 1 is the first vertex of each face.
    EXPECT_EQ(vertices[i * 6], "vertex " + t + " " + t + " " + t);
  }
}

TEST_F(StlForms, ExactHasTheLinesOfTheTextFormAndTheUnitNormals) {
  const std::vector<Corners> faces = {
      // A unit square: both facets face up.
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      // A triangle stored as a face: the second facet has no area.
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 1}}},
      // Negative zeros, clockwise: the first normal's x would be -0.
      {{{-0.0f, -0.0f, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, -0.0f}}},
  };
  const std::string expected =
      "solid sample\n"
      "facet normal 0 0 1\nouter loop\n"
      "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
      "facet normal 0 0 1\nouter loop\n"
      "vertex 1 1 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
      // (0, 0, 0), (1, 0, 0), (0, 1, 1): normal (0, -1, 1) / sqrt(2).
      "facet normal 0 -0.70710677 0.70710677\nouter loop\n"
      "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 1\nendloop\nendfacet\n"
      "facet normal 0 0 0\nouter loop\n"
      "vertex 0 1 1\nvertex 0 1 1\nvertex 1 0 0\nendloop\nendfacet\n"
      "facet normal 0 0 -1\nouter loop\n"
      "vertex -0 -0 0\nvertex 0 1 0\nvertex 1 0 -0\nendloop\nendfacet\n"
      "facet normal 0 0 -1\nouter loop\n"
      "vertex 1 1 0\nvertex 1 0 -0\nvertex 0 1 0\nendloop\nendfacet\n"
      "endsolid sample\n";
  RunResult lf =
      Convert(Drawing(faces), {"TESSEL_STL=exact", "TSL_FMT_TERMINATOR=LF"});
  ASSERT_EQ(lf.status, 0) << lf.err;
  EXPECT_EQ(ReadFile("output.stl"), expected);
  // By default every line ends with CR LF, as in the text form.
  RunResult crlf = Convert(Drawing(faces), {"TESSEL_STL=exact"});
  ASSERT_EQ(crlf.status, 0) << crlf.err;
  std::string with_cr;
  for (char ch : expected)
    with_cr += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(ReadFile("output.stl"), with_cr);
}

TEST_F(StlForms, BinaryIsTheFileItsFacetsMakeBufferedOrNotOverALongerOne) {
  const std::vector<Corners> faces = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 1}}},
      {{{0x1.99999ap-4f, 0x1p-149f, -0.0f},
        {0x1.fffffep+127f, -2.0f, 120.45f},
        {0, 0, 0},
        {0x1.99999ap-4f, 0x1p-149f, 1.0f}}},
  };
  const float r = 0x1.6a09e6p-1f;  // 1 / sqrt(2)
  std::vector<Facet> facets = {
      {{0, 0, 1}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
      {{0, 0, 1}, {{{1, 1, 0}, {0, 1, 0}, {1, 0, 0}}}},
      {{0, -r, r}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}},
      {{0, 0, 0}, {{{0, 1, 1}, {0, 1, 1}, {1, 0, 0}}}},
  };
  // The third face: its corners as read, its normals from them in double.
  const Corners& c = faces[2];
  auto normal = [](const std::array<float, 3>& a, const std::array<float, 3>& b,
                   const std::array<float, 3>& d) {
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = static_cast<double>(b[i]) - a[i];
      v[i] = static_cast<double>(d[i]) - a[i];
    }
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                   u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return std::array<float, 3>{static_cast<float>(n[0] / length) + 0.0f,
                                static_cast<float>(n[1] / length) + 0.0f,
                                static_cast<float>(n[2] / length) + 0.0f};
  };
  facets.push_back({normal(c[0], c[1], c[3]), {c[0], c[1], c[3]}});
  facets.push_back({normal(c[2], c[3], c[1]), {c[2], c[3], c[1]}});
  const std::string expected = BinaryFile(facets);
  for (const char* buffered : {"VELT_BUFFERED=no", "VELT_BUFFERED=yes"}) {
    SCOPED_TRACE(buffered);
    WriteFile("output.stl", std::string(5000, 'o'));
    RunResult run = Convert(Drawing(faces), {"TESSEL_STL=binary", buffered});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string file = ReadFile("output.stl");
    EXPECT_TRUE(file == expected);
    EXPECT_NE(file.substr(0, 5), "solid");
  }
}

TEST_F(StlForms, BinaryLeftByAFailureHoldsEveryFacetBeforeIt) {
  // 400 faces: 800 facets, more than a buffer of 8192 bytes holds, so a
  // buffered run has handed facets over before it fails.
  const int faces = 400;
  const std::string full = BinaryFile(StripFacets(faces));
  std::string drawing = Drawing(Strip(faces));
  const std::string end = "  0\nENDSEC\n  0\nEOF\n";
  std::string body = drawing.substr(0, drawing.size() - end.size());
  struct Case {
    const char* why;
    std::string drawing;
    uint64_t file_size_limit;
    int status;
    long count;  // -1: only whole, with no more facets than before the end
  };
  const Case cases[] = {
      {"a word where a number belongs in face 401",
       body + "  0\n" +
           FaceBlock({{{"1", "2", "AcDbFace"},
                       {"0", "0", "0"},
                       {"0", "0", "0"},
                       {"0", "0", "0"}}}),
       0, 59, 800},
      {"the drawing ends inside face 401", body + "  0\n3DFACE\n  8\n0\n", 0,
       24, 800},
      {"the disk fills inside facet 8", drawing, 84 + 7 * 50 + 20, 38, 7},
      {"the disk fills after 300 facets", drawing, 84 + 300 * 50 + 20, 38, -1},
  };
  for (const Case& c : cases) {
    for (bool buffered : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.why << (buffered ? ", buffered" : ""));
      std::filesystem::remove(dir_ / "output.stl");
      WriteFile("input.txt", "part.dxf\n");
      WriteFile("part.dxf", c.drawing);
      RunResult r = RunConverter(
          {.environment = {NoStack, "TESSEL_STL=binary",
                           buffered ? "VELT_BUFFERED=yes" : "VELT_BUFFERED=no"},
           .file_size_limit = c.file_size_limit});
      EXPECT_EQ(r.status, c.status) << r.err;
      if (c.status == 38) {
        EXPECT_THAT(r.err, HasSubstr("tessel: File too large\r\r\ntessel: "
                                     "severe (38): error during write, unit "
                                     "20, file "));
      }
      std::string file = ReadFile("output.stl");
      long count = WholeCount(file);
      ASSERT_GE(count, 0) << file.size() << " bytes";
      // A failed write loses what a buffered run held; a failure in the
      // drawing loses nothing, since the close hands the held facets over.
      if (c.count >= 0 && (!buffered || c.status != 38)) {
        EXPECT_EQ(count, c.count);
      }
      EXPECT_LE(84 + 50 * static_cast<uint64_t>(count),
                c.file_size_limit == 0 ? full.size() : c.file_size_limit);
      // The facets in it are the first ones of the whole file.
      std::string prefix = full.substr(0, file.size());
      prefix.replace(80, 4, file.substr(80, 4));
      EXPECT_TRUE(file == prefix);
    }
  }
}

TEST_F(StlForms, BinaryAfterAnInterruptHoldsEveryFacetTaken) {
  // The drawing comes through standard input; the run waits for more once
  // it has taken the faces fed, all of them written or held.
  const int faces = 200;
  std::string drawing = Drawing(Strip(faces));
  const std::string end = "  0\nENDSEC\n  0\nEOF\n";
  // Up to the code line after the last face: read only once that face is
  // written.
  std::string fed = drawing.substr(0, drawing.size() - end.size()) + "  0\n";
  std::string full = BinaryFile(StripFacets(faces));
  for (const char* buffered : {"VELT_BUFFERED=no", "VELT_BUFFERED=yes"}) {
    SCOPED_TRACE(buffered);
    std::filesystem::remove(dir_ / "output.stl");
    WriteFile("input.txt", "CONIN$\n");
    RunningProgram run(
        dir_, {.environment = {NoStack, "TESSEL_STL=binary", buffered}});
    ASSERT_TRUE(WaitUntilStartedUp(run.pid()));
    run.Feed(fed);
    ASSERT_TRUE(run.WaitUntilInputTaken());
    run.Signal(SIGINT);
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tessel: error (200): program aborting due to control-C "
              "event\r\r\n");
    EXPECT_TRUE(ReadFile("output.stl") == full);
  }
}

TEST_F(StlForms, EveryFormWritesTheFacetsOfTheReadingByEntities) {
  // Faces as drawings from R13 on hold them, groups around the corners: a
  // square, a triangle stored as a face (its second facet has no area) and
  // a face on one line (none has); the entity reading leaves out each facet
  // without area, in every form.
  auto pair = [](int code, const std::string& value) {
    std::string c = std::to_string(code);
    return std::string(3 - c.size(), ' ') + c + "\n" + value + "\n";
  };
  auto face = [&](const Corners& corners) {
    std::string s = pair(0, "3DFACE") + pair(5, "2F") + pair(330, "1F") +
                    pair(100, "AcDbEntity") + pair(8, "0") +
                    pair(100, "AcDbFace");
    for (int k = 0; k < 4; ++k) {
      for (int a = 0; a < 3; ++a) {
        s += pair(10 * (a + 1) + k, Text(corners[k][a]));
      }
    }
    return s;
  };
  const Corners square = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  const Corners triangle = {
      {{0, 0, 2}, {0x1.99999ap-4f, 0, 2}, {0, 3, 2}, {0, 3, 2}}};
  const Corners flat = {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
  const std::string drawing = pair(0, "SECTION") + pair(2, "ENTITIES") +
                              face(square) + face(triangle) + face(flat) +
                              pair(0, "ENDSEC") + pair(0, "EOF");
  const std::vector<Facet> facets = {
      {{0, 0, 1}, {square[0], square[1], square[3]}},
      {{0, 0, 1}, {square[2], square[3], square[1]}},
      {{0, 0, 1}, {triangle[0], triangle[1], triangle[3]}},
  };
  RunResult binary = Convert(
      drawing, {NoStack, "TESSEL_DXF_ENTITIES=yes", "TESSEL_STL=binary"});
  ASSERT_EQ(binary.status, 0) << binary.err;
  EXPECT_TRUE(ReadFile("output.stl") == BinaryFile(facets));
  RunResult exact =
      Convert(drawing, {NoStack, "TESSEL_DXF_ENTITIES=yes", "TESSEL_STL=exact",
                        "TSL_FMT_TERMINATOR=LF"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(ReadFile("output.stl"),
            "solid sample\n"
            "facet normal 0 0 1\nouter loop\n"
            "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
            "facet normal 0 0 1\nouter loop\n"
            "vertex 1 1 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
            "facet normal 0 0 1\nouter loop\n"
            "vertex 0 0 2\nvertex 0.1 0 2\nvertex 0 3 2\nendloop\nendfacet\n"
            "endsolid sample\n");
}

TEST_F(StlForms, AValueThatChoosesNothingIsOneWarningAndTheTextForm) {
  const std::vector<Corners> faces = {StripFace(0)};
  for (const char* value : {"BINARY", "stl", "exact "}) {
    SCOPED_TRACE(value);
    RunResult r = Convert(Drawing(faces), {std::string("TESSEL_STL=") + value});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tessel: warning (120): TESSEL_STL environment variable is not "
              "text, exact or binary and is ignored\r\r\n");
    EXPECT_EQ(ReadFile("output.stl"), Solid(UnitSquareFacets));
  }
  RunResult text = Convert(Drawing(faces), {"TESSEL_STL=text"});
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(ReadFile("output.stl"), Solid(UnitSquareFacets));
}

TEST_F(StlForms, BinaryToAReadOnlyFileIs47AndLeavesItAsItWas) {
  std::string obstacle = FileModeTestObstacle();
  if (!obstacle.empty()) GTEST_SKIP() << obstacle;
  WriteFile("output.stl", "an old mesh");
  std::filesystem::permissions(dir_ / "output.stl",
                               std::filesystem::perms::owner_read);
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", Drawing({StripFace(0)}));
  RunResult r = RunConverter({.environment = {NoStack, "TESSEL_STL=binary"},
                              .drop_file_capabilities = true});
  EXPECT_EQ(r.status, 47);
  EXPECT_THAT(r.err, HasSubstr("severe (47): write to READONLY file, unit 20"));
  EXPECT_EQ(ReadFile("output.stl"), "an old mesh");
}

}  // namespace
