// tests/helpers/fake_platform.cc
// The failure-injecting platform of the unit tests.
#include "tests/helpers/fake_platform.h"

FakePlatform::FakePlatform() : real_(CurrentPlatform()) { UsePlatform(this); }

FakePlatform::~FakePlatform() { UsePlatform(nullptr); }

void FakePlatform::SetStandardDescriptor(StandardStream which, int fd) {
  standard_[static_cast<int>(which)] = fd;
}

int FakePlatform::OpenOrCreate(const char* path, FileAccess access,
                               FileSharing sharing, PipeEnd pipe_end, int* fd) {
  opens.push_back({access, sharing, pipe_end});
  if (!open_failures_.empty()) {
    int error = open_failures_.front();
    open_failures_.erase(open_failures_.begin());
    return error;
  }
  return real_.OpenOrCreate(path, access, sharing, pipe_end, fd);
}

int FakePlatform::StandardDescriptor(StandardStream which) {
  const std::optional<int>& chosen = standard_[static_cast<int>(which)];
  return chosen.has_value() ? *chosen : real_.StandardDescriptor(which);
}

HandleKind FakePlatform::KindOf(int fd) { return real_.KindOf(fd); }

int FakePlatform::ReadSome(int fd, char* buffer, size_t n, size_t* got) {
  read_requests.push_back(n);
  if (read_failure_ != 0) {
    int error = read_failure_;
    read_failure_ = 0;
    return error;
  }
  if (!read_cycle_.empty()) {
    size_t most = read_cycle_[read_turn_++ % read_cycle_.size()];
    if (n > most) n = most;
  }
  return real_.ReadSome(fd, buffer, n, got);
}

int FakePlatform::WriteAll(int fd, const char* data, size_t n,
                           size_t max_piece) {
  write_sizes.push_back(n);
  write_pieces.push_back(max_piece);
  if (write_failure_ != 0) {
    int error = write_failure_;
    size_t part = write_failure_after_ < n ? write_failure_after_ : n;
    write_failure_ = 0;
    write_failure_after_ = 0;
    if (part > 0) real_.WriteAll(fd, data, part, max_piece);
    return error;
  }
  return real_.WriteAll(fd, data, n, max_piece);
}

int FakePlatform::WriteAllAt(int fd, uint64_t offset, const char* data,
                             size_t n) {
  writes_at.emplace_back(offset, n);
  if (write_at_failure_ != 0) {
    int error = write_at_failure_;
    write_at_failure_ = 0;
    return error;
  }
  return real_.WriteAllAt(fd, offset, data, n);
}

int FakePlatform::CutAtLength(int fd, uint64_t length) {
  cuts_at_length.push_back(length);
  return real_.CutAtLength(fd, length);
}

int FakePlatform::CutAtPosition(int fd) {
  ++cuts;
  if (cut_failure_ != 0) {
    int error = cut_failure_;
    cut_failure_ = 0;
    return error;
  }
  return real_.CutAtPosition(fd);
}

int FakePlatform::MoveBack(int fd, size_t n) {
  if (move_back_failure_ != 0) {
    int error = move_back_failure_;
    move_back_failure_ = 0;
    return error;
  }
  return real_.MoveBack(fd, n);
}

int FakePlatform::Position(int fd, uint64_t* position) {
  return real_.Position(fd, position);
}

int FakePlatform::Close(int fd) {
  if (close_failure_ != 0) {
    int error = close_failure_;
    close_failure_ = 0;
    // A failed close still closes.
    real_.Close(fd);
    return error;
  }
  return real_.Close(fd);
}

int FakePlatform::CurrentDirectory(char* out, size_t size) {
  if (directory_failure_ != 0) return directory_failure_;
  return real_.CurrentDirectory(out, size);
}
