// The process side of the platform: error texts, the tracer check, report
// output to files and the standard error descriptor, the console-event block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace {

using testing::ExitedWithCode;

// A file that cannot be opened reads as an empty string, so a log that was never made shows up as
// a content mismatch in the calling test.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// googletest builds a new fixture object for each test, so no test sees another's files. The
// destructor removes the folder with all it holds.
class TempFolder : public testing::Test {
 protected:
  TempFolder() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tessel-process-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~TempFolder() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST(SystemErrorText, GivesTheSystemTextOrNothingForAnUnknownCode) {
  ASSERT_NE(SystemErrorText(ENOENT), nullptr);
  EXPECT_STREQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_STREQ(SystemErrorText(EPIPE), "Broken pipe");
  // Where strerror would make up "Unknown error 9999".
  EXPECT_EQ(SystemErrorText(9999), nullptr);
  EXPECT_EQ(SystemErrorText(-1), nullptr);
}

TEST(TracerAttached, SeesARealTracerOnly) {
  EXPECT_FALSE(TracerAttached());
  // A child that asks to be traced by this process sees its tracer.
  pid_t child = fork();
  // The child leaves by _exit, which skips the exit handlers and stream flushes it inherited from
  // the test program. Its status tells the cases apart: 0 tracer seen, 1 not seen, 2 the trace
  // request refused.
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    _exit(TracerAttached() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TempFolder, AppendToFileCreatesThenAppends) {
  std::string path = (dir_ / "log").string();
  EXPECT_EQ(AppendToFile(path.c_str(), "one\r\n", 5), 0);
  EXPECT_EQ(AppendToFile(path.c_str(), "two\r\n", 5), 0);
  EXPECT_EQ(Slurp(path), "one\r\ntwo\r\n");
  // O_CREAT makes a missing file but not a missing folder, so the open fails and its errno value
  // comes back.
  EXPECT_EQ(AppendToFile((dir_ / "no" / "log").c_str(), "x", 1), ENOENT);
}

TEST_F(TempFolder, StandardErrorReopenedForAppendingKeepsOldBytes) {
  std::string path = (dir_ / "err").string();
  {
    std::ofstream old(path, std::ios::binary);
    old << "old\n";
  }
  // The statement runs in a child process, so only the child's descriptor 2 is redirected, while
  // the file stays for the parent to read. Status 1 means the reopening failed, 2 the write.
  EXPECT_EXIT(
      {
        if (ReopenStandardErrorForAppending(path.c_str()) != 0) EndProcess(1);
        EndProcess(WriteStandardError("new\n", 4) == 0 ? 0 : 2);
      },
      ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(path), "old\nnew\n");
}

TEST(BlockConsoleEvents, LeavesAnIgnoredEventIgnored) {
  // Signal settings and the mask change in the child only. A SIGQUIT left unblocked would kill it
  // by signal, which fails the expectation just as a wrong exit status does.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        int count = 0;
        if (BlockConsoleEvents(&count) != 0) EndProcess(1);
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        if (sigismember(&blocked, SIGHUP) || !sigismember(&blocked, SIGINT) ||
            !sigismember(&blocked, SIGQUIT)) {
          EndProcess(2);
        }
        // The ignored hang-up is discarded; the quit waits to be taken.
        raise(SIGHUP);
        raise(SIGQUIT);
        EndProcess(count == 2 &&
                           WaitForConsoleEvent() == ConsoleEvent::ControlBreak
                       ? 0
                       : 3);
      },
      ExitedWithCode(0), "");
}

}  // namespace
