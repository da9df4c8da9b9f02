// End-to-end runs of scripts/convert-many: many drawings converted side by
// side, each mesh beside its drawing and byte-identical to a single run's
// output, failures listed with status and report line, no mesh replaced
// unless asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::HasSubstr;

namespace {

const std::string ConvertMany =
    std::string(TESSEL_SOURCE_DIR) + "/scripts/convert-many";

// A drawing of `faces` faces whose values differ from drawing to drawing.
std::string Drawing(int seed, int faces) {
  std::string text = "  0\nSECTION\n  2\nENTITIES\n";
  for (int f = 0; f < faces; ++f) {
    std::array<CornerText, 4> corners;
    for (int k = 0; k < 4; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        int v = (seed * 7919 + f * 131 + k * 17 + axis * 5) % 2001 - 1000;
        corners[k][axis] =
            std::to_string(v / 10) + "." + std::to_string(std::abs(v % 10));
      }
    }
    text += "  0\n" + FaceBlock(corners);
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

class ConvertManyRun : public ProgramFolder {
 protected:
  RunResult RunScript(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ConvertMany);
    return RunProgram(
        dir_, {.environment = {"PATH=/usr/bin:/bin", "TESSEL=" TESSEL_PROGRAM,
                               "TSL_DISABLE_STACK_TRACE=1"},
               .arguments = arguments,
               .program = "/bin/sh"});
  }
  // The output of one plain run of the converter on drawing text, in a
  // folder of its own.
  static std::string SingleRun(const std::string& drawing) {
    std::filesystem::path single =
        std::filesystem::temp_directory_path() /
        ("tessel-single-" + std::to_string(getpid()));
    std::filesystem::create_directory(single);
    WriteTo(single / "input.txt", "part.dxf\n");
    WriteTo(single / "part.dxf", drawing);
    RunResult r = RunProgram(single, {});
    EXPECT_EQ(r.status, 0);
    std::string stl = ReadFrom(single / "output.stl");
    std::filesystem::remove_all(single);
    return stl;
  }
  static void WriteTo(const std::filesystem::path& path,
                      const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFrom(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST_F(ConvertManyRun, TwentyDrawingsTwoBadEachGoodMeshAsASingleRunGivesIt) {
  std::vector<std::string> names;
  std::vector<std::string> drawings;
  for (int i = 0; i < 20; ++i) {
    // Names with a blank and an apostrophe reach the converter whole.
    std::string name = i == 3   ? "part 3.dxf"
                       : i == 4 ? "it's 4.dxf"
                                : "part" + std::to_string(i) + ".dxf";
    std::string drawing = Drawing(i, 3 + i % 5);
    if (i == 7) drawing += "  0\n3DFACE\n  8\n0\n";  // cut inside a face: 24
    if (i == 12)
      drawing = "  0\n" + FaceBlock({{{"1", "2", "AcDbFace"},
                                      {"0", "0", "0"},
                                      {"0", "0", "0"},
                                      {"0", "0", "0"}}});  // a word: 59
    WriteFile(name, drawing);
    names.push_back(name);
    drawings.push_back(drawing);
  }
  std::vector<std::string> arguments = names;
  arguments.insert(arguments.begin(), {"-j", "4"});
  RunResult r = RunScript(arguments);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("FAILED part7.dxf: status 24: tessel: severe "
                               "(24): end-of-file during read, unit 11, file " +
                               (dir_ / "part7.dxf").string() + "\n"));
  EXPECT_THAT(r.out,
              HasSubstr("FAILED part12.dxf: status 59: tessel: severe (59): "
                        "list-directed I/O syntax error, unit 11, file " +
                        (dir_ / "part12.dxf").string() + "\n"));
  EXPECT_THAT(r.out, HasSubstr("18 of 20 drawings converted, 2 failed\n"));
  EXPECT_EQ(r.err, "");  // no progress line when standard error is no terminal
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    std::string mesh = names[i].substr(0, names[i].size() - 4) + ".stl";
    if (i == 7 || i == 12) {
      EXPECT_FALSE(Exists(mesh));
      continue;
    }
    EXPECT_EQ(ReadFile(mesh), SingleRun(drawings[i]));
  }
  // Nothing else is left beside the drawings.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 20u + 18u);
}

TEST_F(ConvertManyRun, KeepsAnExistingMeshUnlessAskedToReplaceIt) {
  WriteFile("a.dxf", Drawing(1, 2));
  WriteFile("a.stl", "mine\n");
  RunResult kept = RunScript({"a.dxf"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_THAT(kept.out, HasSubstr("FAILED a.dxf: status exists: " +
                                  (dir_ / "a.stl").string() +
                                  " already exists (-f replaces it)\n"));
  EXPECT_EQ(ReadFile("a.stl"), "mine\n");

  RunResult replaced = RunScript({"-f", "a.dxf"});
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(replaced.out, "1 of 1 drawings converted, 0 failed\n");
  EXPECT_EQ(ReadFile("a.stl"), SingleRun(Drawing(1, 2)));
}

TEST_F(ConvertManyRun, AMissingDrawingFailsAndIsNotCreated) {
  // The converter alone would create the drawing empty and succeed.
  WriteFile("a.dxf", Drawing(1, 1));
  RunResult r = RunScript({"a.dxf", "gone.dxf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("FAILED gone.dxf: status missing: no readable "
                               "drawing file " +
                               (dir_ / "gone.dxf").string() + "\n"));
  EXPECT_FALSE(Exists("gone.dxf"));
  EXPECT_FALSE(Exists("gone.stl"));
  EXPECT_EQ(ReadFile("a.stl"), SingleRun(Drawing(1, 1)));
}

TEST_F(ConvertManyRun, NoDrawingIsAUsageError) {
  RunResult r = RunScript({});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("usage: convert-many"));
}
