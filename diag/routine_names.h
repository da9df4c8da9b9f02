// diag/routine_names.h
// The routine of a stack frame as a reader wants it in a narrow column. No
// state.
#pragma once

#include <cstddef>

// Writes linkage_name into out (size bytes, NUL-terminated) without the
// unnamed-namespace qualifier; when demangle is set, demangled and without
// its parameter list and a trailing " const". Without demangling the linkage
// name is kept as it is. [signal-safe when demangle is false: demangling
// allocates]
void RoutineText(const char* linkage_name, bool demangle, char* out,
                 size_t size);
