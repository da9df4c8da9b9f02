// tests/helpers/fake_platform.h
// A Platform for unit tests: it passes every call to the real one, except
// the failures and odd behaviours a test asks for. It installs itself for its
// lifetime (UsePlatform) and counts the calls a test wants to check. One
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"

class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The next call of the kind fails with error (an errno value), once.
  void FailNextOpen(int error) { open_failures_.push_back(error); }
  void FailNextRead(int error) { read_failure_ = error; }
  void FailNextWrite(int error) { write_failure_ = error; }
  void FailNextCut(int error) { cut_failure_ = error; }
  void FailNextWriteAt(int error) { write_at_failure_ = error; }
  // The next WriteAll hands the first `bytes` bytes to the file and then
  // fails with error, as a full disk does.
  void FailNextWriteAfter(size_t bytes, int error) {
    write_failure_ = error;
    write_failure_after_ = bytes;
  }
  void FailNextClose(int error) { close_failure_ = error; }
  void FailNextMoveBack(int error) { move_back_failure_ = error; }
  void FailCurrentDirectory(int error) { directory_failure_ = error; }
  // Every read returns at most the next count of this cycle (1, 2, 3, 1,
  // 2, 3...): short counts at every position of the buffer.
  void ShortReads(std::vector<size_t> cycle) { read_cycle_ = std::move(cycle); }
  // Pretends the process's standard stream is fd (-1: it has none).
  void SetStandardDescriptor(StandardStream which, int fd);

  int OpenOrCreate(const char* path, FileAccess access, FileSharing sharing,
                   PipeEnd pipe_end, int* fd) override;
  int StandardDescriptor(StandardStream which) override;
  HandleKind KindOf(int fd) override;
  int ReadSome(int fd, char* buffer, size_t n, size_t* got) override;
  int WriteAll(int fd, const char* data, size_t n, size_t max_piece) override;
  int CutAtPosition(int fd) override;
  int MoveBack(int fd, size_t n) override;
  int WriteAllAt(int fd, uint64_t offset, const char* data, size_t n) override;
  int CutAtLength(int fd, uint64_t length) override;
  int Position(int fd, uint64_t* position) override;
  int Close(int fd) override;
  int CurrentDirectory(char* out, size_t size) override;

  // What the code under test asked for.
  struct Opened {
    FileAccess access;
    FileSharing sharing;
    PipeEnd pipe_end;
  };
  std::vector<Opened> opens;
  // Byte counts of each WriteAll, and the largest piece each allowed.
  std::vector<size_t> write_sizes;
  std::vector<size_t> write_pieces;
  // Byte counts each ReadSome asked for.
  std::vector<size_t> read_requests;
  int cuts = 0;
  // Offsets and byte counts of each WriteAllAt; lengths of each CutAtLength.
  std::vector<std::pair<uint64_t, size_t>> writes_at;
  std::vector<uint64_t> cuts_at_length;

 private:
  Platform& real_;
  std::vector<int> open_failures_;
  int read_failure_ = 0;
  int write_failure_ = 0;
  size_t write_failure_after_ = 0;
  int write_at_failure_ = 0;
  int cut_failure_ = 0;
  int close_failure_ = 0;
  int move_back_failure_ = 0;
  int directory_failure_ = 0;
  std::vector<size_t> read_cycle_;
  size_t read_turn_ = 0;
  std::optional<int> standard_[3];
};
