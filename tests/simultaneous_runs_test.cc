// Two conversions started together in one folder: of each pair, at least
// one must write output.stl, and what it holds must be the whole mesh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/helpers/drawing_text.h"
#include "tests/helpers/program_run.h"

namespace {

class SimultaneousRuns : public ProgramFolder {};

// Starts the converter in dir with an empty environment once release_fd
// reaches its end; closes parent_end in the child.
pid_t StartWhenReleased(const std::filesystem::path& dir, int release_fd,
                        int parent_end) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  close(parent_end);
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char byte;
  while (read(release_fd, &byte, 1) > 0) {
  }
  char* argv[] = {const_cast<char*>(TESSEL_PROGRAM), nullptr};
  char* envp[] = {nullptr};
  execve(argv[0], argv, envp);
  _exit(127);
}

int StatusOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SimultaneousRuns, OfTwoRunsStartedTogetherOneWritesTheMesh) {
  // Long enough that the two runs overlap, short enough for hundreds.
  std::string drawing;
  const std::string face = FaceBlock(
      {CornerText{"0.0", "0.0", "0.0"}, CornerText{"1.0", "0.0", "0.0"},
       CornerText{"1.0", "1.0", "0.0"}, CornerText{"0.0", "1.0", "0.0"}});
  for (int i = 0; i < 300; ++i) drawing += face;
  WriteFile("input.txt", "part.dxf\n");
  WriteFile("part.dxf", drawing);
  ASSERT_EQ(RunConverter().status, 0);
  const std::string mesh = ReadFile("output.stl");

  constexpr int Pairs = 200;
  int double_losses = 0;
  int other = 0;
  for (int i = 0; i < Pairs; ++i) {
    std::filesystem::remove(dir_ / "output.stl");
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    pid_t a = StartWhenReleased(dir_, release[0], release[1]);
    pid_t b = StartWhenReleased(dir_, release[0], release[1]);
    close(release[0]);
    // Both wait on the same pipe: its close releases them at one instant.
    close(release[1]);
    int sa = StatusOf(a);
    int sb = StatusOf(b);
    bool a_wrote = sa == 0;
    bool b_wrote = sb == 0;
    double_losses += sa == 47 && sb == 47;
    // Each run either writes or meets the other's hold (47).
    bool expected = (a_wrote || sa == 47) && (b_wrote || sb == 47);
    other += !expected;
    if (a_wrote || b_wrote) {
      EXPECT_TRUE(ReadFile("output.stl") == mesh) << "pair " << i;
    }
  }
  EXPECT_EQ(double_losses, 0);
  EXPECT_EQ(other, 0);
}

}  // namespace
