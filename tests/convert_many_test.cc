// End-to-end runs of scripts/convert-many: many drawings converted side by
// side, each mesh beside its drawing and byte-identical to a single run's
// output, failures listed with status and report line, no mesh replaced
// unless asked; names the converter cannot take refused before it runs; one
// process per drawing; the settings each run gets; a stop by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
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
  RunResult RunScript(std::vector<std::string> arguments,
                      std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), ConvertMany);
    environment.insert(environment.end(),
                       {"PATH=/usr/bin:/bin", "TSL_DISABLE_STACK_TRACE=1"});
    if (!HasSetting(environment, "TESSEL")) {
      environment.push_back("TESSEL=" TESSEL_PROGRAM);
    }
    return RunProgram(dir_, {.environment = environment,
                             .arguments = arguments,
                             .program = "/bin/sh"});
  }
  static bool HasSetting(const std::vector<std::string>& environment,
                         const std::string& name) {
    for (const std::string& e : environment) {
      if (e.rfind(name + "=", 0) == 0) return true;
    }
    return false;
  }
  // The output of one plain run of the converter on drawing text, in a
  // folder of its own, with the given settings.
  static std::string SingleRun(
      const std::string& drawing,
      const std::vector<std::string>& environment = {}) {
    std::filesystem::path single =
        std::filesystem::temp_directory_path() /
        ("tessel-single-" + std::to_string(getpid()));
    std::filesystem::create_directory(single);
    WriteTo(single / "input.txt", "part.dxf\n");
    WriteTo(single / "part.dxf", drawing);
    RunResult r = RunProgram(single, {.environment = environment});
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

TEST_F(ConvertManyRun, ANameTheConverterCannotTakeFailsAndNothingIsWritten) {
  // The converter reads the name between apostrophes from one line, at most
  // 100 bytes, and drops trailing blanks: each fault would make it open, and
  // create empty, another file.
  const std::string folder = dir_.string() + "/";
  const size_t fits = 100 - folder.size();
  struct Case {
    std::string name;
    const char* reason;  // nullptr: converted
  };
  const Case cases[] = {
      {"trail.dxf ", "its name ends in a blank, which the converter drops"},
      {"line\nbreak.dxf",
       "its name holds a line break, which the converter's file name cannot"},
      {std::string(fits + 1 - 4, 'L') + ".dxf",
       "its name with its folder is 101 bytes long, more than the 100 the "
       "converter takes"},
      // Everything else passes whole between apostrophes.
      {std::string(fits - 4, 'F') + ".dxf", nullptr},
      {" lead.dxf", nullptr},
      {"it's \"so\", a/b.dxf", nullptr},
      {"tab\there, cr\r.dxf", nullptr},
      {"x.stl.dxf", nullptr},
  };
  std::filesystem::create_directory(dir_ / "it's \"so\", a");
  std::vector<std::string> arguments;
  for (size_t i = 0; i < std::size(cases); ++i) {
    WriteFile(cases[i].name, Drawing(static_cast<int>(i), 2));
    arguments.push_back(cases[i].name);
  }
  RunResult r = RunScript(arguments);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("5 of 8 drawings converted, 3 failed\n"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string stem = c.name.substr(0, c.name.rfind('.'));
    if (c.reason != nullptr) {
      std::string shown = c.name;
      size_t at = shown.find('\n');
      if (at != std::string::npos) shown.replace(at, 1, "\\x0a");
      EXPECT_THAT(r.out, HasSubstr("FAILED " + shown +
                                   ": status name: " + c.reason + "\n"));
      EXPECT_FALSE(Exists(stem + ".stl"));
    } else {
      EXPECT_EQ(ReadFile(stem + ".stl"),
                SingleRun(Drawing(static_cast<int>(i), 2)));
    }
  }
  // No file of another name was made: the drawings, the meshes and the
  // folder of one of them.
  EXPECT_EQ(Names().size(), 7u + 4u + 1u);
  EXPECT_EQ(ReadFile("it's \"so\", a/b.stl"), SingleRun(Drawing(5, 2)));
}

TEST_F(ConvertManyRun, EachDrawingCostsOneProcessTheConvertersOwn) {
  if (access("/usr/bin/strace", X_OK) != 0) {
    // Only strace can count the processes a run starts from outside; the
    // meshes convert-many writes are checked by the other tests with or
    // without it, and the install script puts it on every test machine.
    GTEST_SKIP() << "strace is not installed: run install-build-deps.sh";
  }
  const int drawings = 12;
  std::vector<std::string> arguments = {
      "-f",        "-qq",       "-o",
      "trace.txt", "-e",        "trace=execve,clone,clone3,fork,vfork",
      "/bin/sh",   ConvertMany, "-j",
      "3"};
  for (int i = 0; i < drawings; ++i) {
    std::string name = "p" + std::to_string(i) + ".dxf";
    WriteFile(name, Drawing(i, 2));
    arguments.push_back(name);
  }
  RunResult r = RunProgram(
      dir_, {.environment = {"PATH=/usr/bin:/bin", "TESSEL=" TESSEL_PROGRAM},
             .arguments = arguments,
             .program = "/usr/bin/strace"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::ifstream trace(dir_ / "trace.txt");
  int processes = 0, converters = 0;
  for (std::string line; std::getline(trace, line);) {
    // A thread is no process: the converter's console-event thread.
    bool thread = line.find("CLONE_THREAD") != std::string::npos;
    // A call another process interrupted is split over two lines: the
    // first names the call and its arguments.
    bool started = line.find(" = -1 ") == std::string::npos;
    if (!thread && started &&
        (line.find(" clone(") != std::string::npos ||
         line.find(" clone3(") != std::string::npos ||
         line.find(" fork(") != std::string::npos ||
         line.find(" vfork(") != std::string::npos)) {
      ++processes;
    }
    if (started &&
        line.find("execve(\"" TESSEL_PROGRAM "\"") != std::string::npos) {
      ++converters;
    }
  }
  EXPECT_EQ(converters, drawings);
  // At most one process per drawing besides the converter is the rule;
  // none is started but the converter itself, and one shell per job runs
  // them.
  EXPECT_EQ(processes, drawings + 3);
}

TEST_F(ConvertManyRun, EachRunGetsTheFormTheEntitiesSwitchAndBufferedOutput) {
  // A stand-in converter whose "mesh" is the settings it was given.
  WriteFile("settings.sh",
            "#!/bin/sh\n"
            "env | grep -E '^(TESSEL_STL|TESSEL_DXF_ENTITIES|VELT_BUFFERED)=' "
            "| sort > output.stl\n");
  std::filesystem::permissions(dir_ / "settings.sh",
                               std::filesystem::perms::owner_all);
  const std::string stand_in = "TESSEL=" + (dir_ / "settings.sh").string();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    const char* settings;
  };
  const Case cases[] = {
      {{}, {}, "VELT_BUFFERED=yes\n"},
      {{"-s", "binary", "-e"},
       {},
       "TESSEL_DXF_ENTITIES=yes\nTESSEL_STL=binary\nVELT_BUFFERED=yes\n"},
      {{"-es", "exact"},
       {"VELT_BUFFERED=no"},
       "TESSEL_DXF_ENTITIES=yes\nTESSEL_STL=exact\nVELT_BUFFERED=no\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteFile("a.dxf", Drawing(1, 1));
    std::filesystem::remove(dir_ / "a.stl");
    std::vector<std::string> arguments = c.options;
    arguments.push_back("a.dxf");
    std::vector<std::string> environment = c.environment;
    environment.push_back(stand_in);
    RunResult r = RunScript(arguments, environment);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile("a.stl"), c.settings);
  }
  // And the real converter writes the form asked for.
  std::filesystem::remove(dir_ / "a.stl");
  RunResult binary = RunScript({"-s", "binary", "a.dxf"});
  EXPECT_EQ(binary.status, 0) << binary.out;
  EXPECT_EQ(ReadFile("a.stl"), SingleRun(Drawing(1, 1), {"TESSEL_STL=binary"}));
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"-s", "ascii", "a.dxf"},
        std::vector<std::string>{"-j", "0", "a.dxf"},
        std::vector<std::string>{"-x", "a.dxf"}}) {
    SCOPED_TRACE(wrong[0] + " " + wrong[1]);
    RunResult r = RunScript(wrong);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("usage: convert-many"));
  }
}

TEST_F(ConvertManyRun, DashEReadsEachDrawingByItsEntities) {
  // A face as drawings from R13 on hold it: the line layout takes a subclass
  // marker for a coordinate, the reading by entities finds the corners.
  auto pair = [](int code, const std::string& value) {
    std::string c = std::to_string(code);
    return std::string(3 - c.size(), ' ') + c + "\n" + value + "\n";
  };
  std::string drawing = pair(0, "SECTION") + pair(2, "ENTITIES") +
                        pair(0, "3DFACE") + pair(5, "2F") +
                        pair(100, "AcDbEntity") + pair(8, "0") +
                        pair(100, "AcDbFace");
  const char* const values[12] = {"0", "0", "0", "1", "0", "0",
                                  "1", "1", "0", "0", "1", "0"};
  for (int k = 0; k < 4; ++k) {
    for (int a = 0; a < 3; ++a) {
      drawing += pair(10 * (a + 1) + k, values[3 * k + a]);
    }
  }
  drawing += pair(0, "ENDSEC") + pair(0, "EOF");
  WriteFile("modern.dxf", drawing);
  RunResult by_lines = RunScript({"modern.dxf"});
  EXPECT_EQ(by_lines.status, 1);
  EXPECT_THAT(by_lines.out, HasSubstr("FAILED modern.dxf: status 59: "));
  RunResult by_entities = RunScript({"-e", "-s", "exact", "modern.dxf"});
  EXPECT_EQ(by_entities.status, 0) << by_entities.out;
  EXPECT_EQ(
      ReadFile("modern.stl"),
      SingleRun(drawing, {"TESSEL_DXF_ENTITIES=yes", "TESSEL_STL=exact"}));
  EXPECT_THAT(ReadFile("modern.stl"), HasSubstr("vertex 1 1 0\r\n"));
}

TEST_F(ConvertManyRun, ASignalStopsEveryRunAndPutsNoMeshInPlace) {
  // Stand-in converters that announce themselves, then wait to be ended.
  std::filesystem::create_directory(dir_ / "tmp");
  WriteFile("slow.sh", "#!/bin/sh\n: > \"$MARKS/$$\"\nexec sleep 60\n");
  std::filesystem::permissions(dir_ / "slow.sh",
                               std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir_ / "marks");
  for (int i = 0; i < 4; ++i) {
    WriteFile("d" + std::to_string(i) + ".dxf", Drawing(i, 1));
  }
  RunningProgram run(
      dir_, {.environment = {"PATH=/usr/bin:/bin",
                             "TESSEL=" + (dir_ / "slow.sh").string(),
                             "MARKS=" + (dir_ / "marks").string(),
                             "TMPDIR=" + (dir_ / "tmp").string()},
             .arguments = {ConvertMany, "-j", "2", "d0.dxf", "d1.dxf", "d2.dxf",
                           "d3.dxf"},
             .program = "/bin/sh"});
  // Both runs have started once both marks are there.
  bool started = false;
  for (int i = 0; i < 2000 && !started; ++i) {
    size_t marks = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_ / "marks")) {
      (void)entry;
      ++marks;
    }
    started = marks == 2;
    if (!started) usleep(5000);
  }
  ASSERT_TRUE(started);
  run.Signal(SIGTERM);
  RunResult r = run.Wait();
  EXPECT_EQ(r.status, 143);
  EXPECT_THAT(r.err, HasSubstr("convert-many: stopped by SIGTERM"));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(Exists("d" + std::to_string(i) + ".stl"));
  // Its scratch folder is gone too.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}
