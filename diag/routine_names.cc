// diag/routine_names.cc
// Routine names for the stack report's frames. No state.
#include "diag/routine_names.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace {

// The length of the demangled name in out (n bytes) without a trailing
// " const" and its parameter list: the last balanced "(...)" group.
size_t WithoutParameters(const char* out, size_t n) {
  static constexpr char Const[] = " const";
  size_t c = sizeof Const - 1;
  if (n > c && std::strcmp(out + n - c, Const) == 0) n -= c;
  if (n == 0 || out[n - 1] != ')') return n;
  int depth = 0;
  for (size_t i = n; i-- > 0;) {
    if (out[i] == ')') ++depth;
    if (out[i] == '(' && --depth == 0) return i > 0 ? i : n;
  }
  return n;
}

}  // namespace

void RoutineText(const char* linkage_name, bool demangle, char* out,
                 size_t size) {
  const char* name = linkage_name;
  char* demangled = nullptr;
  if (demangle) {
    int status = 0;
    demangled = abi::__cxa_demangle(linkage_name, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) name = demangled;
  }
  static constexpr char Anonymous[] = "(anonymous namespace)::";
  if (std::strncmp(name, Anonymous, sizeof Anonymous - 1) == 0) {
    name += sizeof Anonymous - 1;
  }
  size_t n = std::strlen(name);
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
  if (demangled != nullptr) {
    out[WithoutParameters(out, n)] = '\0';
    std::free(demangled);
  }
}
