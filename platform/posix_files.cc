// PLACEHOLDER until the file operations land: every call fails.
#include <cerrno>

#include "platform/platform.h"

namespace {
class Unavailable final : public Platform {
 public:
  int OpenOrCreate(const char*, FileAccess, FileSharing, int*) override { return ENOSYS; }
  int StandardDescriptor(StandardStream) override { return -1; }
  HandleKind KindOf(int) override { return HandleKind::DiskFile; }
  int ReadSome(int, char*, size_t, size_t*) override { return ENOSYS; }
  int WriteAll(int, const char*, size_t, size_t) override { return ENOSYS; }
  int CutAtPosition(int) override { return ENOSYS; }
  int MoveBack(int, size_t) override { return ENOSYS; }
  int Close(int) override { return ENOSYS; }
  int CurrentDirectory(char*, size_t) override { return ENOSYS; }
};
Unavailable unavailable;
Platform* current = &unavailable;
}  // namespace

Platform& CurrentPlatform() { return *current; }
void UsePlatform(Platform* platform) { current = platform != nullptr ? platform : &unavailable; }
