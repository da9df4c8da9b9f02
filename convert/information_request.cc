// convert/information_request.cc
// The usage text and the version. The version is the project's, handed in
// by the build (TESSEL_VERSION). No state.
#include "convert/information_request.h"

#include <cstring>
#include <string_view>

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "diag/run_lifecycle.h"
#include "diag/system_error_line.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view UsageText =
    "usage: tessel [--help | --version]\n"
    "\n"
    "Converts the 3D faces of the DXF drawing named in input.txt into the STL\n"
    "mesh output.stl, both in the working directory. Any other arguments are\n"
    "ignored. Settings come from the environment: TESSEL_STL (text, exact or\n"
    "binary), TSL_* and VELT*. Every failure ends with a numbered report and\n"
    "its number as the exit status.\n"
    "\n"
    "See the manual page: man tessel\n";

constexpr std::string_view VersionText = "tessel " TESSEL_VERSION "\n";

struct Answer {
  const char* argument;
  std::string_view text;
  // What the report of a failed write calls the text.
  const char* name;
};
constexpr Answer Answers[] = {
    {"--help", UsageText, "usage text"},
    {"--version", VersionText, "version"},
};

}  // namespace

void AnswerInformationRequest(int argc, const char* const* argv) {
  if (argc != 2) return;
  for (const Answer& a : Answers) {
    if (std::strcmp(argv[1], a.argument) != 0) continue;
    if (int error = WriteStandardOutput(a.text.data(), a.text.size());
        error != 0) {
      ReportSystemError(error);
      IssueDiagnostic(MsgStandardOutputWriteError, {a.name});
    }
    EndProcess(ExitCleanup());
  }
}
