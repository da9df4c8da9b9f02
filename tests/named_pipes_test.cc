// Named pipes in the role of each unit, with a real reader and writer at
// their other end: "output.stl" written into a pipe, the drawing and the
// control file read from one, and a reader that goes away.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"
#include "tests/helpers/thread_waits.h"

namespace {

std::string Faces(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string x = std::to_string(i);
    text += FaceBlock(
        {{{x, "0", "0"}, {x, "1", "0"}, {"1", x, "0"}, {"0", "1", x}}});
  }
  return text;
}

class NamedPipes : public ProgramFolder {
 protected:
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  // What a run with plain files writes for drawing.
  std::string FileOutput(const std::string& drawing,
                         const RunOptions& options = {}) {
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    RunResult r = RunConverter(options);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string output = ReadFile("output.stl");
    std::filesystem::remove(dir_ / "output.stl");
    std::filesystem::remove(dir_ / "part.dxf");
    return output;
  }
  void MakePipe(const std::string& name) {
    ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0);
  }
};

// Reads the pipe at path to its end on a thread of its own.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path)
      : path_(path), thread_([this, path] {
          int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char buffer[4096];
          ssize_t n;
          while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            // Slow on purpose, so that the writer meets a full pipe.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            text_.append(buffer, static_cast<size_t>(n));
          }
          close(fd);
        }) {}
  // Call once the run has ended.
  std::string Finish() {
    // A run that never opened the pipe for writing leaves the reader
    // waiting in its open: a writer that comes and goes releases it.
    int release = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0) close(release);
    thread_.join();
    return text_;
  }

 private:
  std::string path_;
  std::string text_;
  std::thread thread_;
};

// Writes bytes into the pipe at path in small pieces, then closes it.
class PipeWriter {
 public:
  PipeWriter(const std::string& path, const std::string& bytes)
      : path_(path), thread_([path, bytes] {
          signal(SIGPIPE, SIG_IGN);
          int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (size_t done = 0; done < bytes.size();) {
            size_t piece = std::min<size_t>(997, bytes.size() - done);
            ssize_t n = write(fd, bytes.data() + done, piece);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          close(fd);
        }) {}
  // Call once the run has ended.
  ~PipeWriter() {
    // A run that never opened the pipe for reading leaves the writer waiting
    // in its open: a reader that comes and goes releases it (its writes then
    // fail, which the ignored SIGPIPE lets them do).
    int release = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0) close(release);
    thread_.join();
  }

 private:
  std::string path_;
  std::thread thread_;
};

TEST_F(NamedPipes, AReaderOfOutputStlReceivesExactlyTheFileBytes) {
  // Far more than a pipe holds: the run waits for its reader.
  const std::string drawing = Faces(400);
  // Both text forms go into a pipe as into a file.
  for (const char* form : {"TESSEL_STL=text", "TESSEL_STL=exact"}) {
    SCOPED_TRACE(form);
    const RunOptions options = {.environment = {form}};
    const std::string expected = FileOutput(drawing, options);
    ASSERT_GT(expected.size(), 65536u);  // what a pipe holds by default
    WriteFile("input.txt", "part.dxf\n");
    WriteFile("part.dxf", drawing);
    MakePipe("output.stl");
    PipeReader reader(Path("output.stl"));
    RunResult r = RunConverter(options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string received = reader.Finish();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    std::filesystem::remove(dir_ / "output.stl");
  }
}

TEST_F(NamedPipes, BinaryIntoAPipeIsRefusedBeforeAnyByte) {
  // Binary STL goes back to its count, which a pipe cannot do.
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", Faces(3));
  MakePipe("output.stl");
  PipeReader reader(Path("output.stl"));
  RunResult r = RunConverter(
      {.environment = {"TSL_DISABLE_STACK_TRACE=1", "TESSEL_STL=binary"}});
  EXPECT_EQ(r.status, 121);
  EXPECT_EQ(r.err,
            "tessel: severe (121): binary output needs a regular file, not a "
            "pipe or device, unit 20, file " +
                Path("output.stl") + "\r\r\n");
  EXPECT_EQ(reader.Finish(), "");
}

TEST_F(NamedPipes, ARunWaitingForItsReaderStillTakesAnInterrupt) {
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", Faces(1));
  MakePipe("output.stl");
  RunningProgram run(dir_, {.environment = {"TSL_DISABLE_STACK_TRACE=1"}});
  ASSERT_TRUE(WaitUntilStartedUp(run.pid()));
  // Nobody opens the pipe: the run waits in its open until the event.
  ASSERT_TRUE(WaitUntilBlockedIn(run.pid(), run.pid(), {SYS_openat, SYS_open}));
  run.Signal(SIGINT);
  RunResult r = run.Wait();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "tessel: error (200): program aborting due to control-C "
            "event\r\r\n");
}

TEST_F(NamedPipes, AReaderThatGoesAwayGives38WithTheSystemsLine) {
  WriteFile("input.txt", "part.dxf\n");
  // More than the pipe holds, so a write comes after the reader has gone.
  WriteFile("part.dxf", Faces(400));
  MakePipe("output.stl");
  std::thread reader([this] {
    int fd = open(Path("output.stl").c_str(), O_RDONLY | O_CLOEXEC);
    char some[100];
    if (fd >= 0 && read(fd, some, sizeof some) > 0) close(fd);
  });
  RunResult r = RunConverter({.environment = {"TSL_DISABLE_STACK_TRACE=1"}});
  // Releases the reader should the run never have opened the pipe.
  int release = open(Path("output.stl").c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) close(release);
  reader.join();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 38);
  EXPECT_EQ(r.err,
            "tessel: Broken pipe\r\r\ntessel: severe (38): error during "
            "write, unit 20, file " +
                Path("output.stl") + "\r\r\n");
}

TEST_F(NamedPipes, APipedDrawingOrControlFileIsReadToItsWritersEnd) {
  const std::string drawing = Faces(300);
  const std::string expected = FileOutput(drawing);
  struct Case {
    const char* pipe;
    std::string bytes;
  };
  const Case cases[] = {
      {"part.dxf", drawing},
      {"input.txt", "part.dxf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipe);
    std::filesystem::remove(dir_ / "input.txt");
    std::filesystem::remove(dir_ / "part.dxf");
    std::filesystem::remove(dir_ / "output.stl");
    if (std::string(c.pipe) != "input.txt")
      WriteFile("input.txt", "part.dxf\n");
    if (std::string(c.pipe) != "part.dxf") WriteFile("part.dxf", drawing);
    MakePipe(c.pipe);
    RunResult r;
    {
      PipeWriter writer(Path(c.pipe), c.bytes);
      r = RunConverter();
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadFile("output.stl") == expected);
  }
}

}  // namespace
