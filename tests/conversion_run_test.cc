// End-to-end runs of the converter on its control file and its three
// connections: the bytes of "output.stl" and of the standard error stream,
// which files are left behind, and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

const RunOptions NoStack = {.environment = {"TSL_DISABLE_STACK_TRACE=1"}};

// The report line of a severe message as it reaches the standard error
// stream: its own CR LF passes the text-stream translation as CR CR LF.
std::string Severe(int number, const std::string& text) {
  return "tessel: severe (" + std::to_string(number) + "): " + text + "\r\r\n";
}

const std::string UnitSquare = FaceBlock(
    {{{"0", "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"}}});

const std::string UnitSquareMesh = Solid(UnitSquareFacets);

}  // namespace

class ConversionRun : public ProgramFolder {
 protected:
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
};

TEST_F(ConversionRun, DrawingWithoutFacesGivesTheTwoFramingLines) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
  RunResult r = RunConverter();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
  EXPECT_EQ(ReadFile("input.txt"),
            "part.dxf\n");  // the control file is not changed
}

TEST_F(ConversionRun, ArgumentsAreIgnored) {
  WriteFile("input.txt", "part.dxf");
  WriteFile("part.dxf", UnitSquare);
  RunResult plain = RunConverter();
  std::string first = ReadFile("output.stl");
  RunResult with_args = RunConverter({.arguments = {"other.dxf", "-v"}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(with_args.status, 0);
  EXPECT_EQ(ReadFile("output.stl"), first);
  EXPECT_EQ(first, UnitSquareMesh);
}

TEST_F(ConversionRun,
       EmptyOrMissingControlFileEndsWith24AndTouchesNothingElse) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing input.txt" : "empty input.txt");
    std::filesystem::remove(dir_ / "input.txt");
    if (!missing) WriteFile("input.txt", "");
    RunResult r = RunConverter(NoStack);
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.err, Severe(24, "end-of-file during read, unit 10, file " +
                                    Path("input.txt")));
    EXPECT_TRUE(Exists("input.txt"));  // created empty when missing, and kept
    EXPECT_EQ(ReadFile("input.txt"), "");
    EXPECT_FALSE(Exists("output.stl"));
  }
}

TEST_F(ConversionRun, ControlFileWithBlankLinesOnlyEndsWith24) {
  WriteFile("input.txt", "\n   \n\t\n");
  RunResult r = RunConverter(NoStack);
  EXPECT_EQ(r.status, 24);
  EXPECT_THAT(
      r.err,
      StartsWith(
          "tessel: severe (24): end-of-file during read, unit 10, file "));
}

TEST_F(ConversionRun, TheControlFileItemDecidesTheDrawingName) {
  struct Case {
    const char* control;
    const char* drawing;  // the file that must be read (it holds one face)
  };
  const Case cases[] = {
      {"'My Drawings/part one.dxf'\n",
       "My Drawings/part one.dxf"},  // blanks inside delimiters
      {"\"It''s \"\"quoted\"\".dxf\"\n",
       "It''s \"quoted\".dxf"},  // doubled delimiter is one
      {"'It''s.dxf'\n", "It's.dxf"},
      {"part.dxf other.dxf\n", "part.dxf"},  // undelimited: ends at a blank
      {"part.dxf,other.dxf\n", "part.dxf"},  // ... at a comma
      {"data/part.dxf\n", "data"},           // ... at a slash
      {"\n\n   \npart.dxf\nsecond.dxf\n",
       "part.dxf"},  // blank lines passed over; later lines unread
      {"  part.dxf  \r\n", "part.dxf"},  // CR LF control file, blanks around
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "My Drawings");
    WriteFile("input.txt", c.control);
    WriteFile(c.drawing, UnitSquare);
    RunResult r = RunConverter(NoStack);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);
    EXPECT_EQ(ReadFile(c.drawing), UnitSquare);  // the drawing is only read
  }
}

TEST_F(ConversionRun, ANameLongerThanTheFieldIsCutAfter100Characters) {
  std::string name(150, 'n');
  WriteFile("input.txt", name + "\n");
  WriteFile(name.substr(0, 100), UnitSquare);
  RunResult r = RunConverter(NoStack);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);
}

TEST_F(ConversionRun, ANullFirstItemConnectsTheDrawingWithAnEmptyName) {
  for (const char* control : {",part.dxf\n", "/\n", "  \n , x\n"}) {
    SCOPED_TRACE(control);
    WriteFile("input.txt", control);
    RunResult r = RunConverter(NoStack);
    EXPECT_EQ(r.status, 29);
    EXPECT_EQ(r.err, Severe(29, "file not found, unit 11, file "));
    EXPECT_FALSE(Exists("output.stl"));
  }
}

TEST_F(ConversionRun, AMissingDrawingInAnExistingFolderIsCreatedEmpty) {
  WriteFile("input.txt", "new.dxf\n");
  RunResult r = RunConverter();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
  EXPECT_TRUE(Exists("new.dxf"));
  EXPECT_EQ(ReadFile("new.dxf"), "");
}

TEST_F(ConversionRun, ADrawingThatCannotBeConnectedLeavesTheOldOutputAsItWas) {
  struct Case {
    const char* name;
    int status;
    std::string report;
  };
  std::filesystem::create_directory(dir_ / "adir");
  const Case cases[] = {
      {"nodir/part.dxf", 29,
       "file not found, unit 11, file " + Path("nodir/part.dxf")},
      {"adir", 9,
       "permission to access file denied, unit 11, file " + Path("adir")},
      {"./adir/../nodir/x.dxf", 29,
       "file not found, unit 11, file " + Path("nodir/x.dxf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("input.txt", "'" + std::string(c.name) + "'\n");
    WriteFile("output.stl", "old bytes\n");
    RunResult r = RunConverter(NoStack);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, Severe(c.status, c.report));
    EXPECT_EQ(ReadFile("output.stl"), "old bytes\n");
  }
  EXPECT_FALSE(Exists("nodir"));
}

TEST_F(ConversionRun, ALongerOldOutputIsCutToExactlyTheNewOutput) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", "");
  WriteFile("output.stl", std::string(100000, 'x'));
  RunResult r = RunConverter();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
}

TEST_F(ConversionRun, AReadOnlyOutputFailsItsFirstWriteWith47AndKeepsItsBytes) {
  if (std::string why = FileModeTestObstacle(); !why.empty()) {
    // As root, file modes bind only once the capabilities that override them
    // are dropped, which takes CAP_SETPCAP: without it the file would stay
    // writable and the test would pass whatever the program did.
    GTEST_SKIP() << why;
  }
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", UnitSquare);
  WriteFile("output.stl", "old output\r\n");
  chmod((dir_ / "output.stl").c_str(), 0444);
  RunOptions options = NoStack;
  options.drop_file_capabilities = true;
  RunResult r = RunConverter(options);
  EXPECT_EQ(r.status, 47);
  EXPECT_EQ(r.err, Severe(47, "write to READONLY file, unit 20, file " +
                                  Path("output.stl")));
  EXPECT_EQ(ReadFile("output.stl"), "old output\r\n");
}

TEST_F(ConversionRun, AReadOnlyDrawingIsConvertedNormally) {
  if (std::string why = FileModeTestObstacle(); !why.empty()) {
    // As root, file modes bind only once the capabilities that override them
    // are dropped, which takes CAP_SETPCAP: without it the file would stay
    // writable and the test would pass whatever the program did.
    GTEST_SKIP() << why;
  }
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", UnitSquare);
  chmod((dir_ / "part.dxf").c_str(), 0444);
  chmod((dir_ / "input.txt").c_str(), 0444);
  RunOptions options = NoStack;
  options.drop_file_capabilities = true;
  RunResult r = RunConverter(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);
}

TEST_F(ConversionRun, ADrawingNamedOutputStlEndsWith47AndStaysIntact) {
  WriteFile("input.txt", "output.stl\n");
  WriteFile("output.stl", UnitSquare);
  RunResult r = RunConverter(NoStack);
  EXPECT_EQ(r.status, 47);
  EXPECT_EQ(r.err, Severe(47, "write to READONLY file, unit 20, file " +
                                  Path("output.stl")));
  EXPECT_EQ(ReadFile("output.stl"), UnitSquare);
}

TEST_F(ConversionRun, ASecondRunCannotCutTheOutputThatTheFirstStillHolds) {
  WriteFile("input.txt", "CONIN$\n");
  RunningProgram first(dir_, NoStack);
  // The first run has written its header once output.stl holds it.
  for (int i = 0; i < 500 && ReadFile("output.stl") != "solid sample\r\n"; ++i)
    usleep(10000);
  ASSERT_EQ(ReadFile("output.stl"), "solid sample\r\n");
  RunResult second = RunConverter(NoStack);
  EXPECT_EQ(second.status, 47);
  EXPECT_EQ(second.err, Severe(47, "write to READONLY file, unit 20, file " +
                                       Path("output.stl")));
  EXPECT_EQ(ReadFile("output.stl"), "solid sample\r\n");
  first.Feed(UnitSquare);
  first.CloseInput();
  RunResult r = first.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);
}

TEST_F(ConversionRun, DeviceNamesReadTheNullDeviceAndStandardInput) {
  for (const char* name : {"NUL", "nul.txt", "Nul.dxf"}) {
    SCOPED_TRACE(name);
    WriteFile("input.txt", std::string(name) + "\n");
    RunResult r = RunConverter(NoStack);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("output.stl"), EmptySolid);
  }
  EXPECT_FALSE(Exists("NUL"));
  EXPECT_FALSE(Exists("nul.txt"));

  // More than one extension: an ordinary file, created empty.
  WriteFile("input.txt", "nul.tar.gz\n");
  EXPECT_EQ(RunConverter(NoStack).status, 0);
  EXPECT_TRUE(Exists("nul.tar.gz"));

  WriteFile("input.txt", "CONIN$\n");
  RunOptions options = NoStack;
  options.input = UnitSquare;
  RunResult r = RunConverter(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);
}

TEST_F(ConversionRun, CrLfAndLfDrawingsGiveTheSameOutput) {
  std::array<CornerText, 4> corners{{{"1.5", "-2", "3e2"},
                                     {"4", "5", "6"},
                                     {"7", "8", "9"},
                                     {"0.25", "0", "1"}}};
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf",
            "  0\r\n" + FaceBlock(corners, "\r\n") + "  0\r\nEOF\r\n");
  ASSERT_EQ(RunConverter().status, 0);
  std::string crlf = ReadFile("output.stl");
  WriteFile("part.dxf",
            "  0\n" + FaceBlock(corners, "\n") + "  0\nEOF");  // no last LF
  ASSERT_EQ(RunConverter().status, 0);
  EXPECT_EQ(ReadFile("output.stl"), crlf);
  EXPECT_EQ(VertexLines(crlf), (std::vector<std::string>{
                                   "vertex   0.150E+01  -0.200E+01   0.300E+03",
                                   "vertex   0.400E+01   0.500E+01   0.600E+01",
                                   "vertex   0.250E+00   0.000E+00   0.100E+01",
                                   "vertex   0.700E+01   0.800E+01   0.900E+01",
                                   "vertex   0.250E+00   0.000E+00   0.100E+01",
                                   "vertex   0.400E+01   0.500E+01   0.600E+01",
                               }));
}

TEST_F(ConversionRun, ALineOfTheEndMarkByteEndsTheDrawing) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", UnitSquare + "\x1a\n" + UnitSquare);
  RunResult r = RunConverter();
  EXPECT_EQ(r.status, 0) << r.err;
  // The second face is never read.
  EXPECT_EQ(ReadFile("output.stl"), UnitSquareMesh);

  // Inside a block it is the end of the file too: 24 for the drawing.
  std::string cut = UnitSquare.substr(0, UnitSquare.find(" 30\n"));
  WriteFile("part.dxf", cut + "\x1a\n 30\n0\n");
  r = RunConverter(NoStack);
  EXPECT_EQ(r.status, 24);
  EXPECT_EQ(r.err, Severe(24, "end-of-file during read, unit 11, file " +
                                  Path("part.dxf")));
  EXPECT_EQ(ReadFile("output.stl"), "solid sample\r\n");
}

TEST_F(ConversionRun, LinesFarLongerThanTheBufferAreReadWhole) {
  std::string long_line(50000, 'a');
  WriteFile("input.txt", "part.dxf\n");
  // A long line before the face, a long skipped line inside it, and a value
  // line whose number stands after 30000 blanks.
  std::string face = UnitSquare;
  face.replace(face.find("  8\n"), 4, long_line + "\n");
  face.replace(face.find(" 10\n0\n"), 6,
               " 10\n" + std::string(30000, ' ') + "0\n");
  WriteFile("part.dxf", long_line + "\n" + face + long_line);
  RunResult r = RunConverter(NoStack);
  EXPECT_EQ(r.status, 0) << r.err;
  WriteFile("part.dxf", UnitSquare);
  ASSERT_EQ(RunConverter().status, 0);
  std::string expected = ReadFile("output.stl");
  WriteFile("part.dxf", long_line + "\n" + face + long_line);
  ASSERT_EQ(RunConverter().status, 0);
  EXPECT_EQ(ReadFile("output.stl"), expected);
}
