// fuzz/memory_platform.h
// A Platform whose files live in memory, for the fuzz targets: no system
// call per input, so millions of inputs fit in minutes. Files behave as disk
// files do: every read gets all that is there up to its size, writes go at
// the descriptor's position, a cut ends the file there. The current
// directory is "/memory". One thread only; installs itself for its lifetime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

class MemoryPlatform final : public Platform {
 public:
  MemoryPlatform();
  ~MemoryPlatform();
  MemoryPlatform(const MemoryPlatform&) = delete;
  MemoryPlatform& operator=(const MemoryPlatform&) = delete;

  // The file at the absolute path, created empty when missing.
  std::string& File(const std::string& path) { return files_[path]; }
  void Remove(const std::string& path) { files_.erase(path); }
  bool Exists(const std::string& path) const { return files_.count(path); }
  // Descriptors still open.
  size_t OpenCount() const;

  int OpenOrCreate(const char* path, FileAccess access, FileSharing sharing,
                   PipeEnd pipe_end, int* fd) override;
  int StandardDescriptor(StandardStream which) override;
  HandleKind KindOf(int fd) override;
  int ReadSome(int fd, char* buffer, size_t n, size_t* got) override;
  int WriteAll(int fd, const char* data, size_t n, size_t max_piece) override;
  int CutAtPosition(int fd) override;
  int MoveBack(int fd, size_t n) override;
  int Position(int fd, uint64_t* position) override;
  int WriteAllAt(int fd, uint64_t offset, const char* data, size_t n) override;
  int CutAtLength(int fd, uint64_t length) override;
  int Close(int fd) override;
  int CurrentDirectory(char* out, size_t size) override;

 private:
  struct Descriptor {
    std::string path;
    size_t position = 0;
    bool writable = false;
    bool open = false;
  };
  Descriptor* Find(int fd);
  std::map<std::string, std::string> files_;
  std::vector<Descriptor> descriptors_;
};
