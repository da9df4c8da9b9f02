// convert/stl_form.h
// The form of "output.stl" the user chose with TESSEL_STL: the program's own
// text layout, text with every number exact, or binary STL. Read once at
// start-up on the main thread; only read afterwards.
#pragma once

enum class StlForm { Text, Exact, Binary };

// The form in force: Text until ReadStlForm sets another.
extern StlForm OutputStlForm;

// The form a TESSEL_STL value selects (nullptr when unset): unset, empty or
// "text" Text, "exact" Exact, "binary" Binary. Returns 0, or 120 for any
// other value, which selects nothing (*form stays as it was).
int StlFormFromValue(const char* value, StlForm* form);

// Reads TESSEL_STL into OutputStlForm. A malformed value is ignored with
// the warning 120, and the run goes on with the text form. Called once by
// main at start-up.
void ReadStlForm();
