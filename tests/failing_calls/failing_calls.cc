// Preloaded into the fault program by the start-up tests: makes the one call
// that TESSEL_FAILING_CALL names fail the way a starved or restricted system
// would, so that each start-up step meets a failure real runs rarely give.
// Every other call goes through to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool Failing(const char* call) {
  const char* chosen = std::getenv("TESSEL_FAILING_CALL");
  return chosen != nullptr && std::strcmp(chosen, call) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int sigaltstack(const stack_t* stack, stack_t* old) {
  if (stack != nullptr && Failing("sigaltstack")) {
    errno = ENOMEM;
    return -1;
  }
  static auto next = Next<int (*)(const stack_t*, stack_t*)>("sigaltstack");
  return next(stack, old);
}

extern "C" int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
  if (how == SIG_BLOCK && set != nullptr && Failing("pthread_sigmask")) {
    return EINVAL;
  }
  static auto next =
      Next<int (*)(int, const sigset_t*, sigset_t*)>("pthread_sigmask");
  return next(how, set, old);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*body)(void*), void* argument) {
  if (Failing("pthread_create")) return EAGAIN;
  static auto next =
      Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
          "pthread_create");
  return next(thread, attr, body, argument);
}

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (std::strcmp(path, "/dev/null") == 0 && Failing("open")) {
    errno = EACCES;
    return -1;
  }
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}
