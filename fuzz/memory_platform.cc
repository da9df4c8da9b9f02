// fuzz/memory_platform.cc
// The in-memory files of the fuzz targets. Descriptors are numbered from
// FirstDescriptor, far from the process's own.
#include "fuzz/memory_platform.h"

#include <cerrno>
#include <cstring>

namespace {

// Serves file calls from a map of paths to bytes and a table of descriptors, each with a path, a
// position and a write flag. OpenOrCreate hands out a number, Find turns it back into its slot for
// later calls, and Close frees the slot while the bytes stay in the map. Descriptors on one path
// share its bytes but keep separate positions.
constexpr int FirstDescriptor = 1000;
constexpr char Directory[] = "/memory";

}  // namespace

MemoryPlatform::MemoryPlatform() { UsePlatform(this); }

MemoryPlatform::~MemoryPlatform() { UsePlatform(nullptr); }

size_t MemoryPlatform::OpenCount() const {
  size_t count = 0;
  for (const Descriptor& d : descriptors_) count += d.open;
  return count;
}

// The pointer lasts only until OpenOrCreate adds a slot, which may move the vector's storage.
MemoryPlatform::Descriptor* MemoryPlatform::Find(int fd) {
  size_t index = static_cast<size_t>(fd - FirstDescriptor);
  if (fd < FirstDescriptor || index >= descriptors_.size() ||
      !descriptors_[index].open) {
    return nullptr;
  }
  return &descriptors_[index];
}

int MemoryPlatform::OpenOrCreate(const char* path, FileAccess access,
                                 FileSharing, PipeEnd, int* fd) {
  if (path[0] == '\0') return ENOENT;
  // Indexing creates an empty file when path is missing and keeps existing bytes, so opening never
  // truncates.
  files_[path];
  // The lowest closed slot is reused: after 1000 is closed, the next open returns 1000 again.
  size_t index = 0;
  while (index < descriptors_.size() && descriptors_[index].open) ++index;
  if (index == descriptors_.size()) descriptors_.emplace_back();
  descriptors_[index] = {path, 0, access == FileAccess::ReadWrite, true};
  *fd = FirstDescriptor + static_cast<int>(index);
  return 0;
}

int MemoryPlatform::StandardDescriptor(StandardStream which) {
  return static_cast<int>(which);
}

HandleKind MemoryPlatform::KindOf(int fd) {
  return Find(fd) != nullptr ? HandleKind::DiskFile : HandleKind::Pipe;
}

int MemoryPlatform::ReadSome(int fd, char* buffer, size_t n, size_t* got) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return EBADF;
  const std::string& file = files_[d->path];
  // A cut through another descriptor can leave the position past the end; this test then gives
  // zero bytes instead of a wrapped difference.
  size_t rest = d->position < file.size() ? file.size() - d->position : 0;
  *got = n < rest ? n : rest;
  std::memcpy(buffer, file.data() + d->position, *got);
  d->position += *got;
  return 0;
}

int MemoryPlatform::WriteAll(int fd, const char* data, size_t n, size_t) {
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->writable) return EBADF;
  std::string& file = files_[d->path];
  // Growing first lets replace keep the size: 3 bytes at position 4 of a 5-byte file make it 7
  // long.
  if (file.size() < d->position + n) file.resize(d->position + n);
  file.replace(d->position, n, data, n);
  d->position += n;
  return 0;
}

int MemoryPlatform::CutAtPosition(int fd) {
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->writable) return EBADF;
  files_[d->path].resize(d->position);
  return 0;
}

int MemoryPlatform::Position(int fd, uint64_t* position) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return EBADF;
  *position = d->position;
  return 0;
}

int MemoryPlatform::WriteAllAt(int fd, uint64_t offset, const char* data,
                               size_t n) {
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->writable) return EBADF;
  std::string& file = files_[d->path];
  // A gap before offset is filled with zero bytes, and the descriptor's position stays where it
  // was.
  if (file.size() < offset + n) file.resize(offset + n);
  file.replace(offset, n, data, n);
  return 0;
}

int MemoryPlatform::CutAtLength(int fd, uint64_t length) {
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->writable) return EBADF;
  files_[d->path].resize(length);
  return 0;
}

int MemoryPlatform::MoveBack(int fd, size_t n) {
  Descriptor* d = Find(fd);
  if (d == nullptr || n > d->position) return EINVAL;
  d->position -= n;
  return 0;
}

int MemoryPlatform::Close(int fd) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return EBADF;
  d->open = false;
  return 0;
}

int MemoryPlatform::CurrentDirectory(char* out, size_t size) {
  // The size includes the NUL, so 8 bytes are just enough.
  if (size < sizeof Directory) return ERANGE;
  std::memcpy(out, Directory, sizeof Directory);
  return 0;
}
