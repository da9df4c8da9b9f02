// End-to-end: "output.stl" read back by real STL readers, admesh and assimp
// (Debian packages; install-build-deps.sh installs them). A closed box of a
// few hundred faces must come back as one part with every facet, the box's
// extent, and no facet or normal that the reader had to turn or fix; in the
// binary and the exact form, both readers find the same facets and extent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::HasSubstr;

namespace {

// A reader, looked up on the test's own PATH; "" when it is not there.
std::string ToolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  return "";
}

// Decimal text of origin + step * i, exact in three significant digits.
std::string Coordinate(double origin, double step, int i) {
  std::ostringstream text;
  text << origin + step * i;
  return text.str();
}

// A box of n x n square faces on each of its six sides, each face's corners
// counter-clockwise seen from outside, so that both facets of every face
// point out. Corners are (origin + step * grid index) on each axis.
std::string BoxDrawing(int n, std::array<double, 3> origin, double step) {
  std::string drawing = "  0\nSECTION\n  2\nENTITIES\n";
  auto corner = [&](std::array<int, 3> g) {
    return CornerText{Coordinate(origin[0], step, g[0]),
                      Coordinate(origin[1], step, g[1]),
                      Coordinate(origin[2], step, g[2])};
  };
  // Axis a is fixed at 0 or n; u and v run over the side in the order that
  // turns counter-clockwise seen from outside.
  for (int a = 0; a < 3; ++a) {
    int u = (a + 1) % 3, v = (a + 2) % 3;
    for (int side : {0, n}) {
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          std::array<std::array<int, 3>, 4> g{};
          const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int k = 0; k < 4; ++k) {
            // The far side runs u then v; the near side v then u.
            int du = steps[side == n ? k : (4 - k) % 4][0];
            int dv = steps[side == n ? k : (4 - k) % 4][1];
            g[k][a] = side;
            g[k][u] = i + du;
            g[k][v] = j + dv;
          }
          drawing += "  0\n" + FaceBlock({corner(g[0]), corner(g[1]),
                                          corner(g[2]), corner(g[3])});
        }
      }
    }
  }
  return drawing + "  0\nENDSEC\n  0\nEOF\n";
}

}  // namespace

class StlReader : public ProgramFolder {};

TEST_F(StlReader, AdmeshReadsAClosedBoxWithEveryFacetAndNothingToFix) {
  std::string admesh = ToolPath("admesh");
  ASSERT_FALSE(admesh.empty())
      << "admesh is not installed: run install-build-deps.sh";
  // 6 sides of 8 x 8 faces: 384 faces, 768 facets.
  WriteFile("input.txt", "box.dxf\n");
  WriteFile("box.dxf", BoxDrawing(8, {-1.5, 2.25, 10}, 0.5));
  RunResult run = RunConverter();
  ASSERT_EQ(run.status, 0) << run.err;

  RunResult read =
      RunProgram(dir_, {.arguments = {"output.stl"}, .program = admesh});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string& r = read.out;
  EXPECT_THAT(r, HasSubstr("File type          : ASCII STL file"));
  EXPECT_THAT(r, HasSubstr("Header             : solid sample"));
  EXPECT_THAT(r, HasSubstr("Min X = -1.500000, Max X =  2.500000"));
  EXPECT_THAT(r, HasSubstr("Min Y =  2.250000, Max Y =  6.250000"));
  EXPECT_THAT(r, HasSubstr("Min Z =  10.000000, Max Z =  14.000000"));
  EXPECT_THAT(r, testing::ContainsRegex("Number of facets +: +768 +768"));
  EXPECT_THAT(r, testing::ContainsRegex("Total disconnected facets +: +0 +0"));
  EXPECT_THAT(r, testing::ContainsRegex("Number of parts +: +1 "));
  EXPECT_THAT(r, testing::ContainsRegex("Degenerate facets +: +0\n"));
  EXPECT_THAT(r, testing::ContainsRegex("Facets reversed +: +0\n"));
  EXPECT_THAT(r, testing::ContainsRegex("Backwards edges +: +0\n"));
  EXPECT_THAT(r, testing::ContainsRegex("Normals fixed +: +0\n"));
  EXPECT_THAT(r, testing::ContainsRegex("Volume +: +64\\.0"));
}

TEST_F(StlReader, BinaryAndExactFormsReadAsTheSameBoxInBothReaders) {
  std::string admesh = ToolPath("admesh");
  std::string assimp = ToolPath("assimp");
  ASSERT_FALSE(admesh.empty() || assimp.empty())
      << "admesh or assimp is not installed: run install-build-deps.sh";
  WriteFile("input.txt", "box.dxf\n");
  // Steps of 0.1 are not exact in binary: both forms keep the same floats.
  WriteFile("box.dxf", BoxDrawing(6, {-0.25, 1.7, 5.1}, 0.1));
  for (const char* form : {"binary", "exact"}) {
    SCOPED_TRACE(form);
    RunResult run =
        RunConverter({.environment = {std::string("TESSEL_STL=") + form}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::filesystem::rename(dir_ / "output.stl",
                            dir_ / (std::string(form) + ".stl"));
  }
  std::string seen[2][2];
  const char* const files[2] = {"binary.stl", "exact.stl"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    RunResult by_admesh =
        RunProgram(dir_, {.arguments = {files[i]}, .program = admesh});
    ASSERT_EQ(by_admesh.status, 0) << by_admesh.err;
    EXPECT_THAT(by_admesh.out,
                HasSubstr(i == 0 ? "File type          : Binary STL file"
                                 : "File type          : ASCII STL file"));
    EXPECT_THAT(by_admesh.out,
                testing::ContainsRegex("Number of facets +: +432 +432"));
    EXPECT_THAT(by_admesh.out, testing::ContainsRegex("Normals fixed +: +0\n"));
    EXPECT_THAT(by_admesh.out,
                HasSubstr("Min X = -0.250000, Max X =  0.350000"));
    // The extent as each reader prints it, compared between the forms.
    std::smatch m;
    std::regex extent("(Min X[^\n]*\n[^\n]*\n[^\n]*\n)");
    ASSERT_TRUE(std::regex_search(by_admesh.out, m, extent));
    seen[i][0] = m[1];
    RunResult by_assimp =
        RunProgram(dir_, {.environment = {"PATH=/usr/bin:/bin"},
                          .arguments = {"info", files[i]},
                          .program = assimp});
    ASSERT_EQ(by_assimp.status, 0) << by_assimp.err;
    EXPECT_THAT(by_assimp.out, testing::ContainsRegex("Faces: +432\n"));
    std::regex corners("(Minimum point[^\n]*\nMaximum point[^\n]*\n)");
    ASSERT_TRUE(std::regex_search(by_assimp.out, m, corners));
    seen[i][1] = m[1];
    EXPECT_THAT(seen[i][1], HasSubstr("(-0.250000 1.700000 5.100000)"));
  }
  EXPECT_EQ(seen[0][0], seen[1][0]);
  EXPECT_EQ(seen[0][1], seen[1][1]);
}
