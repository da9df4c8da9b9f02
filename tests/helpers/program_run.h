// tests/helpers/program_run.h
// Runs a built program as a black box in a folder of its own: a fresh
// temporary directory, an empty environment plus the variables a test names,
// standard input from a string, a pipe kept open, or nothing; standard output
// and standard error captured; the exit status or the ending signal.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct RunOptions {
  // "NAME=value" entries; nothing else is in the environment.
  std::vector<std::string> environment;
  // Bytes on standard input; nullopt gives /dev/null.
  std::optional<std::string> input;
  // Drop CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the child's bounding
  // set, so that root meets file modes like anybody else.
  bool drop_file_capabilities = false;
  // Standard descriptors (0, 1, 2) the program starts with closed, as batch
  // schedulers and daemons may start it.
  std::vector<int> closed_streams;
  // Start the child under the real-time round-robin policy where the runner
  // may (root), so that other load on a busy machine does not hold up its
  // start: what a test then times is the program's own start-up.
  bool prompt_start = false;
  // The largest file the child may write (RLIMIT_FSIZE), 0 for no limit: a
  // write past it takes what fits and then fails, as on a full disk.
  uint64_t file_size_limit = 0;
  // A file the child's standard output goes to instead of the captured one
  // (its out is then empty), such as /dev/full.
  std::string standard_output_file;
  // Arguments after the program name.
  std::vector<std::string> arguments;
  // The program; the converter unless a test names another.
  std::string program = TESSEL_PROGRAM;
};

struct RunResult {
  // The exit status, or -1 when a signal ended the process.
  int status = -1;
  // The signal that ended the process, or 0.
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the program in dir to its end.
RunResult RunProgram(const std::filesystem::path& dir,
                     const RunOptions& options);

// A program started with a pipe on its standard input kept open, so that a
// test can send it signals while it waits for input.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& dir, const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // Writes bytes to the program's standard input.
  void Feed(const std::string& bytes);
  // Waits until the program has read every byte fed so far (the pipe holds
  // none); false when it has not within the time.
  bool WaitUntilInputTaken(int timeout_seconds = 20);
  // Waits until the program has taken every byte fed so far and its
  // conversion thread waits in a read of its standard input for more: what
  // it made of those bytes is done. False when that did not happen in time.
  bool WaitUntilWaitingForInput(int timeout_seconds = 20);
  // Closes the program's standard input.
  void CloseInput();
  // Sends a signal to the program.
  void Signal(int number);
  // Waits until the child has become the program, its exec done: the moment
  // the program's own start begins. False when the exec failed. Once only.
  bool WaitUntilExecuted();
  // Waits (at most timeout_seconds, then kills it) and collects the result.
  RunResult Wait(int timeout_seconds = 20);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int exec_marker_fd_ = -1;
  std::string out_path_;
  std::string err_path_;
};

// Waits (at most 10 s) until the program pid has finished its start-up:
// its handlers are installed once its console-event thread exists, which it
// shows by the thread's name. False when that did not happen in time.
bool WaitUntilStartedUp(pid_t pid);

// Why a test that needs root to meet file modes cannot run here, or "" when
// it can: a non-root runner meets them anyway, a root runner must be able to
// drop the file capabilities in the child (drop_file_capabilities).
std::string FileModeTestObstacle();

// A fresh temporary directory for each test, removed afterwards, with file
// helpers and the converter run in it.
class ProgramFolder : public testing::Test {
 protected:
  ProgramFolder();
  ~ProgramFolder() override;
  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;
  // Runs the converter in the folder with the given options.
  RunResult RunConverter(const RunOptions& options = {});
  std::filesystem::path dir_;
};

// "solid sample" and "endsolid sample" with CR LF: the output of a drawing
// without faces.
inline const std::string EmptySolid = "solid sample\r\nendsolid sample\r\n";
