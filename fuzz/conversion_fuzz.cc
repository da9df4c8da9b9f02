// fuzz/conversion_fuzz.cc
// Fuzz target: the whole conversion of an arbitrary drawing, in-process, on
// files in memory. The target is linked with the process exit wrapped
// (-Wl,--wrap=_exit): during a conversion the exit of a severe report jumps
// back here with its status instead of ending the process. "output.stl" must
// then hold the header and complete groups of fourteen lines, with the footer
// after a normal end and never after a failure (in the exact form each number
// the shortest text of a float); in binary STL, a count that matches the
// facets in the file; a failure must carry a read or value number; no file
// may be left open. The input's first byte picks the terminators of the
// drawing and of the output, the output form, and buffered output or not;
// the rest is the drawing.
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/drawing_data.h"
#include "convert/stl_form.h"
#include "diag/run_lifecycle.h"
#include "fuzz/memory_platform.h"
#include "recio/io_settings.h"
#include "recio/unit_close.h"
#include "recio/unit_table.h"

extern "C" [[noreturn]] void __real__exit(int status);

namespace {

// Where an exit during a conversion goes, and the status it carried.
std::jmp_buf* exit_target = nullptr;
int exit_status = 0;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "conversion_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

MemoryPlatform* files = nullptr;

// The terminator choices a run is fuzzed under, and the line end each gives
// the output.
struct TerminatorCase {
  const char* value;
  const char* output_end;
};
constexpr TerminatorCase TerminatorCases[] = {
    {"", "\r\n"},         {"LF:11", "\r\n"},  {"CR:11", "\r\n"},
    {"CRLF;LF:20", "\n"}, {"CR:11,20", "\r"}, {"LF", "\n"},
};
const char* output_end = "\r\n";

// The lines of text, each of which must end with the output's terminator.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  const size_t n = std::strlen(output_end);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(output_end, start);
    if (end == std::string::npos) Fail("a line without its terminator", text);
    lines.push_back(text.substr(start, end - start));
    start = end + n;
  }
  return lines;
}

// A keyword followed by three E12.3 fields, or in the exact form by three
// numbers after a blank each, every one the shortest text of its float.
void CheckPointLine(const std::string& line, const std::string& keyword) {
  if (line.compare(0, keyword.size(), keyword) != 0) {
    Fail("bad point line", line);
  }
  if (OutputStlForm == StlForm::Text) {
    if (line.size() != keyword.size() + 36) Fail("bad point line", line);
    return;
  }
  size_t at = keyword.size();
  for (int i = 0; i < 3; ++i) {
    if (at >= line.size() || line[at] != ' ') Fail("bad point line", line);
    size_t end = line.find(' ', at + 1);
    if (end == std::string::npos) end = line.size();
    std::string number = line.substr(at + 1, end - at - 1);
    float value = 0;
    std::from_chars_result read =
        std::from_chars(number.data(), number.data() + number.size(), value);
    char again[32];
    std::to_chars_result written = std::to_chars(again, again + 32, value);
    if (read.ptr != number.data() + number.size() ||
        std::string(again, written.ptr) != number) {
      Fail("not the shortest text of a float", line);
    }
    at = end;
  }
  if (at != line.size()) Fail("bad point line", line);
}

// One facet pair: normal, outer loop, three vertices, endloop, endfacet,
// twice.
void CheckGroup(const std::vector<std::string>& lines, size_t first) {
  for (size_t facet = 0; facet < 2; ++facet) {
    size_t at = first + 7 * facet;
    CheckPointLine(lines[at], "facet normal");
    if (lines[at + 1] != "outer loop") Fail("no outer loop", lines[at + 1]);
    for (size_t v = 0; v < 3; ++v) CheckPointLine(lines[at + 2 + v], "vertex");
    if (lines[at + 5] != "endloop") Fail("no endloop", lines[at + 5]);
    if (lines[at + 6] != "endfacet") Fail("no endfacet", lines[at + 6]);
  }
}

// The failures a drawing can cause: its end inside a face (24), a read
// that fails (39), a value's syntax or conversion (59, 64).
void CheckFailure(int status) {
  if (status != 0 && status != 24 && status != 39 && status != 59 &&
      status != 64) {
    Fail("unexpected status", std::to_string(status));
  }
}

// Binary STL: a header of 84 bytes, whose count matches the 50-byte facets
// after it.
void CheckBinary(const std::string& file) {
  if (file.size() < 84) Fail("no binary header");
  uint32_t count = 0;
  for (int b = 3; b >= 0; --b) {
    count = count << 8 |
            static_cast<unsigned char>(file[80 + static_cast<size_t>(b)]);
  }
  if (file.size() != 84 + uint64_t{50} * count) {
    Fail("a count that does not match the facets", std::to_string(count));
  }
  if (count % 2 != 0) Fail("half a face", std::to_string(count));
}

void CheckOutput(int status) {
  if (files->OpenCount() != 0) Fail("a file left open");
  CheckFailure(status);
  if (OutputStlForm == StlForm::Binary) {
    CheckBinary(files->File("/memory/output.stl"));
    return;
  }
  std::vector<std::string> lines =
      SplitLines(files->File("/memory/output.stl"));
  if (lines.empty() || lines[0] != "solid sample") Fail("no header");
  size_t body = lines.size() - 1;
  if (status == 0) {
    if (lines.back() != "endsolid sample") Fail("no footer after a normal end");
    --body;
  }
  if (body % 14 != 0) Fail("a cut group", std::to_string(body));
  for (size_t first = 1; first < 1 + body; first += 14)
    CheckGroup(lines, first);
}

}  // namespace

// The process exit, seen by the conversion: back to the target while a
// conversion runs, the real exit otherwise.
extern "C" [[noreturn]] void __wrap__exit(int status) {
  if (exit_target != nullptr) {
    exit_status = status;
    std::longjmp(*exit_target, 1);
  }
  __real__exit(status);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  files = new MemoryPlatform;
  // Reports are built but neither walked nor shown: a failure is expected.
  setenv("TSL_DISABLE_STACK_TRACE", "1", 1);
  setenv("TSL_DISABLE_DIAGNOSTIC_DISPLAY", "1", 1);
  ReadIoSettings();
  // The run's finish is spent here, before any unit exists: a failure's
  // report then leaves the units to the target, which disconnects (and so
  // frees) them, instead of closing them for a process end that never comes.
  ExitCleanup();
  files->File("/memory/input.txt") = "drawing.dxf\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = *data++;
  --size;
  const TerminatorCase& terminators =
      TerminatorCases[(choice & 0x7F) % std::size(TerminatorCases)];
  constexpr StlForm Forms[] = {StlForm::Text, StlForm::Exact, StlForm::Binary};
  OutputStlForm =
      Forms[(choice & 0x7F) / std::size(TerminatorCases) % std::size(Forms)];
  // Read by the first connection of a run; set here for each input.
  RunIoSettings.terminator_read = true;
  if (ParseTerminatorChoice(terminators.value, &RunIoSettings.terminator) !=
      0) {
    Fail("a terminator case is malformed", terminators.value);
  }
  output_end = terminators.output_end;
  setenv("VELT_BUFFERED", (choice & 0x80) != 0 ? "yes" : "no", 1);

  files->File("/memory/drawing.dxf")
      .assign(reinterpret_cast<const char*>(data), size);
  files->Remove("/memory/output.stl");
  std::memset(DrawingName, 0, sizeof DrawingName);

  static std::jmp_buf target;
  static int status;
  exit_target = &target;
  if (setjmp(target) == 0) {
    ConvertDrawing();
    status = 0;
  } else {
    status = exit_status;
  }
  // What the finish would close, as DisconnectUnit does.
  if (setjmp(target) == 0) {
    for (int32_t unit : {ControlUnit, DrawingUnit, OutputUnit}) {
      if (DisconnectUnit(unit) != 0) Fail("a close failed");
    }
  } else {
    Fail("a close failed", std::to_string(exit_status));
  }
  exit_target = nullptr;
  CheckOutput(status);
  return 0;
}
