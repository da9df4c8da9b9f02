// tests/plain_frames/plain_frames.cc
// A shared library built without debug information, so that a stack report
// made through it has a frame whose routine, line and source are unknown.

extern "C" void CallThroughPlainLibrary(void (*callback)(void*), void* data) {
  callback(data);
  // Keeps this frame on the stack while the callback runs: the call is not
  // the last thing the function does.
  __asm__ volatile("" ::: "memory");
}
