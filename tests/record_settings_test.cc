// End-to-end runs of the converter under the record settings of the
// environment: terminators, a fixed record length, buffer sizes and buffered
// output, compared byte for byte with the run that sets none of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

namespace {

using testing::HasSubstr;

const std::string NoStack = "TSL_DISABLE_STACK_TRACE=1";

std::string Severe(int number, const std::string& text) {
  return "tessel: severe (" + std::to_string(number) + "): " + text + "\r\r\n";
}

// A drawing of count faces whose values all differ, lines ended by
// terminator.
std::string ManyFaces(int count, const std::string& terminator = "\n") {
  std::string drawing;
  for (int i = 0; i < count; ++i) {
    std::array<CornerText, 4> corners;
    for (int k = 0; k < 4; ++k) {
      corners[k] = {std::to_string(i) + "." + std::to_string(k),
                    std::to_string(k - i) + ".25",
                    std::to_string(i % 7 * k) + "e-3"};
    }
    drawing += FaceBlock(corners, terminator);
  }
  return drawing;
}

// Every CR LF of text replaced by terminator.
std::string WithTerminator(const std::string& text,
                           const std::string& terminator) {
  std::string out;
  for (const std::string& line : CrLfLines(text)) out += line + terminator;
  return out;
}

class RecordSettings : public ProgramFolder {
 protected:
  // Runs the drawing with the settings and returns "output.stl".
  std::string Convert(const std::string& drawing,
                      const std::vector<std::string>& environment,
                      int status = 0) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    RunResult r = RunConverter({.environment = environment});
    EXPECT_EQ(r.status, status);
    if (status == 0) {
      EXPECT_EQ(r.err, "");
    }
    last_err_ = r.err;
    return ReadFile("output.stl");
  }
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  std::string last_err_;
};

TEST_F(RecordSettings, TerminatorChoiceEndsTheLinesOfOutputAsAsked) {
  const std::string drawing = ManyFaces(2);
  const std::string plain = Convert(drawing, {});
  struct Case {
    const char* value;
    const char* terminator;
  };
  // Every case reads the LF lines of the inputs with LF or CR LF framing;
  // CR input has its own test below.
  const Case cases[] = {
      {"LF", "\n"},
      {"CRLF", "\r\n"},
      {"20", "\r"},             // a list alone gives CR
      {"CRLF;LF:20", "\n"},     // only unit 20 changes
      {"LF;CRLF:10-11", "\n"},  // the listed units are the inputs
      {"CR;LF:1-19,21-99", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Convert(drawing, {std::string("TSL_FMT_TERMINATOR=") + c.value}),
              WithTerminator(plain, c.terminator));
  }
}

TEST_F(RecordSettings, DrawingWithCarriageReturnLinesIsReadUnderCrFraming) {
  const std::string plain = Convert(ManyFaces(3), {});
  // Only the drawing's unit reads CR records; the output keeps CR LF.
  EXPECT_EQ(Convert(ManyFaces(3, "\r"), {"TSL_FMT_TERMINATOR=CR:11"}), plain);
  // Under the default framing the same drawing is one record: no face.
  EXPECT_EQ(Convert(ManyFaces(3, "\r"), {}), EmptySolid);
  // With CR for every unit, the control file is a CR record too.
  WriteFile("input.txt", "part.dxf\r");
  WriteFile("part.dxf", ManyFaces(3, "\r"));
  RunResult r = RunConverter({.environment = {"TSL_FMT_TERMINATOR=CR"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("output.stl"), WithTerminator(plain, "\r"));
}

TEST_F(RecordSettings, MalformedTerminatorGivesOneWarningAndKeepsCrLf) {
  const std::string drawing = ManyFaces(2);
  const std::string plain = Convert(drawing, {});
  for (const char* value : {"crlf", "LF;", "20,", "CR:10-5"}) {
    SCOPED_TRACE(value);
    WriteFile("input.txt", "part.dxf\n");
    RunResult r = RunConverter(
        {.environment = {std::string("TSL_FMT_TERMINATOR=") + value}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tessel: warning (96): TSL_FMT_TERMINATOR environment variable "
              "has erroneous syntax and is ignored\r\r\n");
    EXPECT_EQ(ReadFile("output.stl"), plain);
  }
}

TEST_F(RecordSettings, FixedRecordLengthFailsTheFirstPointLineWith66) {
  const std::string out =
      Convert(ManyFaces(1), {"VELT_FMT_RECL=40", NoStack}, 66);
  EXPECT_EQ(out, "solid sample\r\n");
  EXPECT_EQ(last_err_,
            Severe(66, "output statement overflows record, unit 20, file " +
                           Path("output.stl")));
  // The same in buffered mode: the header held before the failure is
  // written at the end, the failed line is not.
  EXPECT_EQ(Convert(ManyFaces(1),
                    {"VELT_FMT_RECL=40", "VELT_BUFFERED=yes", NoStack}, 66),
            "solid sample\r\n");
  // A length that holds every line changes nothing.
  EXPECT_EQ(Convert(ManyFaces(2), {"VELT_FMT_RECL=48"}),
            Convert(ManyFaces(2), {}));
}

TEST_F(RecordSettings, EachMalformedNumberEndsTheRunAtItsMoment) {
  struct Case {
    std::vector<std::string> environment;
    int status;
    const char* text;
    bool control_file_created;
  };
  const Case cases[] = {
      {{"VELT_FMT_RECL=4O"},
       99,
       "VELT_FMT_RECL environment variable has erroneous syntax",
       false},
      {{"VELT_FMT_RECL=99999999999999999999", "VELT_BLOCKSIZE=x"},
       99,
       "VELT_FMT_RECL environment variable has erroneous syntax",
       false},
      {{"VELT_BLOCKSIZE=abc"},
       106,
       "VELT_BLOCKSIZE environment variable has erroneous syntax",
       true},
      {{"VELT_BLOCKSIZE=2147467265"},
       106,
       "VELT_BLOCKSIZE environment variable has erroneous syntax",
       true},
      {{"VELT_BUFFERCOUNT=128"},
       107,
       "VELT_BUFFERCOUNT environment variable has erroneous syntax",
       true},
      {{"VELT_BUFFERCOUNT=two", "VELT_BLOCKSIZE=-1"},
       107,
       "VELT_BUFFERCOUNT environment variable has erroneous syntax",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment[0]);
    std::filesystem::remove(dir_ / "input.txt");
    std::vector<std::string> environment = c.environment;
    environment.push_back(NoStack);
    RunResult r = RunConverter({.environment = environment});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, Severe(c.status, c.text));
    EXPECT_EQ(Exists("input.txt"), c.control_file_created);
    EXPECT_FALSE(Exists("output.stl"));
  }
}

TEST_F(RecordSettings, SmallBlocksReadLinesMuchLongerThanABlock) {
  // Long comment lines between the faces, and long blanks after a value.
  const std::string comment = "999\n" + std::string(5000, 'c') + "\n";
  std::string drawing = comment + ManyFaces(1) + comment;
  std::string padded = ManyFaces(1);
  padded.replace(padded.find('\n', padded.find("10\n") + 3), 1,
                 std::string(3000, ' ') + "\n");
  drawing += padded;
  const std::string plain = Convert(drawing, {});
  EXPECT_EQ(VertexLines(plain).size(), 12u);
  EXPECT_EQ(Convert(drawing, {"VELT_BLOCKSIZE=512"}), plain);
  EXPECT_EQ(Convert(drawing, {"VELT_BLOCKSIZE=512", "VELT_BUFFERCOUNT=0",
                              "VELT_BUFFERED=1"}),
            plain);
}

TEST_F(RecordSettings, BufferedOutputHoldsTheSameBytes) {
  const std::string drawing = ManyFaces(3000);
  const std::string plain = Convert(drawing, {});
  EXPECT_EQ(VertexLines(plain).size(), 3000u * 6);
  EXPECT_EQ(Convert(drawing, {"VELT_BUFFERED=yes"}), plain);
  EXPECT_EQ(Convert(drawing, {"VELT_BUFFERED=Y", "VELT_BLOCKSIZE=4096",
                              "VELT_BUFFERCOUNT=5"}),
            plain);
  // An old longer file is cut to the new output.
  WriteFile("output.stl", plain + plain);
  EXPECT_EQ(Convert(ManyFaces(2), {"VELT_BUFFERED=yes"}),
            Convert(ManyFaces(2), {}));
}

TEST_F(RecordSettings, BufferedRunThatFailsKeepsEveryFaceBeforeTheFailure) {
  // A value that is not a number in face 2001.
  std::string drawing = ManyFaces(2000) +
                        FaceBlock({{{"1", "2", "x3"},
                                    {"1", "0", "0"},
                                    {"1", "1", "0"},
                                    {"0", "1", "0"}}}) +
                        ManyFaces(5);
  const std::string plain = Convert(drawing, {NoStack}, 59);
  const std::string report = last_err_;
  EXPECT_EQ(VertexLines(plain).size(), 2000u * 6);
  EXPECT_EQ(Convert(drawing, {NoStack, "VELT_BUFFERED=yes"}, 59), plain);
  EXPECT_EQ(last_err_, report);
}

TEST_F(RecordSettings, BufferedRunEndedByControlCKeepsEveryFace) {
  // Faces fed on standard input, then the start of the next line: once the
  // program has taken every byte, the faces before it are complete.
  const std::string faces = ManyFaces(40);
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", faces);
  ASSERT_EQ(RunConverter().status, 0);
  std::string expected = ReadFile("output.stl");
  expected.resize(expected.size() - std::string("endsolid sample\r\n").size());

  for (const char* buffered : {"VELT_BUFFERED=no", "VELT_BUFFERED=yes"}) {
    SCOPED_TRACE(buffered);
    std::filesystem::remove(dir_ / "output.stl");
    WriteFile("input.txt", "CONIN$\n");
    RunningProgram run(dir_, {.environment = {buffered, NoStack}});
    run.Feed(faces + "3DF");
    ASSERT_TRUE(run.WaitUntilInputTaken());
    run.Signal(SIGINT);
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("(200)"));
    EXPECT_EQ(ReadFile("output.stl"), expected);
  }
}

TEST_F(RecordSettings, HeldRecordsThatCannotBeWrittenEndWith38) {
  // Under a file-size limit of one 512-byte block the held records cannot
  // all be written, whether the run ends normally or after a failure.
  const std::string limited = "ulimit -f 1 && exec \"$0\"";
  struct Case {
    std::string drawing;
    std::string first_report;
  };
  const Case cases[] = {
      {ManyFaces(3), ""},
      {ManyFaces(3) + "3DFACE\n", Severe(24,
                                         "end-of-file during read, unit "
                                         "11, file " +
                                             Path("part.dxf"))},
  };
  for (const Case& c : cases) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", c.drawing);
    std::filesystem::remove(dir_ / "output.stl");
    RunResult r = RunConverter({
        .environment = {NoStack, "VELT_BUFFERED=yes"},
        .arguments = {"-c", limited, TESSEL_PROGRAM},
        .program = "/bin/sh",
    });
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 38);
    EXPECT_EQ(r.err, c.first_report + "tessel: File too large\r\r\n" +
                         Severe(38, "error during write, unit 20, file " +
                                        Path("output.stl")));
    EXPECT_EQ(ReadFile("output.stl").size(), 512u);
  }
}

}  // namespace

namespace {

// The write calls of one run (every thread), counted by strace.
long WriteCalls(const std::filesystem::path& dir,
                const std::vector<std::string>& environment) {
  const std::string count = (dir / "strace.txt").string();
  RunResult r = RunProgram(dir, {.environment = environment,
                                 .arguments = {"-f", "-c", "-e", "trace=write",
                                               "-o", count, TESSEL_PROGRAM},
                                 .program = "/usr/bin/strace"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(count);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words),
                               std::istream_iterator<std::string>()};
    if (w.size() >= 5 && w.back() == "write") return std::stol(w[3]);
  }
  return 0;
}

TEST_F(RecordSettings, DefaultOutputIsOneWritePerLineAndBufferedFarFewer) {
  if (access("/usr/bin/strace", X_OK) != 0) {
    // Only strace can count a run's write calls from outside; the bytes of
    // both modes are compared by the other tests here, with or without it.
    GTEST_SKIP()
        << "strace is not installed: the write calls cannot be counted";
  }
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", ManyFaces(300));
  // Fourteen lines per face and the two framing lines, and nothing else
  // written by any thread of a successful run.
  EXPECT_EQ(WriteCalls(dir_, {}), 300 * 14 + 2);
  EXPECT_LE(WriteCalls(dir_, {"VELT_BUFFERED=yes"}), 300 * 14 * 48 / 8000 + 2);
}

}  // namespace
