// recio/unit_failures_test.cc
// Reports of failed statements and connections: the system's text line when
// a code was kept, then the numbered report with the unit's name; what was
// written before stays.
#include "recio/unit_failures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "recio/records.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "tests/helpers/fake_platform.h"
#include "tests/helpers/unit_files.h"

namespace {

TEST_F(UnitFiles, AFailedConnectionIsReportedWithItsNameAndKeptCode) {
  std::filesystem::create_symlink("loop", dir_ / "loop");
  ASSERT_EQ(Connect(UnitA, Path("loop")), 30);
  EXPECT_EXIT(ReportUnitFailure(30, UnitA), testing::ExitedWithCode(30),
              "^tessel: Too many levels of symbolic links\r\r\ntessel: severe "
              "\\(30\\): open failure, unit 42, file " +
                  Path("loop") + "\r");
  ASSERT_EQ(Connect(UnitA, Path("nodir/x")), 29);
  EXPECT_EXIT(ReportUnitFailure(29, UnitA), testing::ExitedWithCode(29),
              "^tessel: severe \\(29\\): file not found, unit 42, file " +
                  Path("nodir/x") + "\r");
}
// Injected failures at connection: the allocations. A plain function, so
// its setting is a static.

int allocations_before_failure = 0;

void* FailingAllocation(size_t size) {
  if (allocations_before_failure-- == 0) return nullptr;
  return std::malloc(size);
}
// In a child: unit A gets one record, then the failure is injected and a
// statement on unit B meets it; the report of its result ends the run.
[[noreturn]] void WriteThenFail(const std::string& written,
                                const std::string& other, int injection) {
  if (ConnectUnit(UnitA, written.data(), written.size()) != 0) _exit(10);
  UnitHold a(UnitA);
  if (WriteRecord(*a.connection(), "first", 5) != 0) _exit(11);
  a.Release();
  int result = 0;
  FakePlatform fake;
  switch (injection) {
    case 0:  // the open refused for an unlisted reason
    case 1:
      fake.FailNextOpen(injection == 0 ? EIO : EINVAL);
      result = ConnectUnit(UnitB, other.data(), other.size());
      break;
    case 2:  // the connection's memory
    case 3:  // its record buffer
      allocations_before_failure = injection - 2;
      UseUnitAllocator(FailingAllocation);
      result = ConnectUnit(UnitB, other.data(), other.size());
      break;
    case 4: {  // the give-back of standard input's read-ahead
      int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
      fake.SetStandardDescriptor(StandardStream::Input, fd);
      if (ConnectUnit(UnitB, "conin$", 6) != 0) _exit(12);
      fake.FailNextMoveBack(EIO);
      UnitHold b(UnitB);
      const char* record;
      size_t length;
      result = ReadRecord(*b.connection(), false, &record, &length);
      b.Release();
      break;
    }
  }
  if (result != 0) ReportUnitFailure(result, UnitB);
  _exit(13);
}

TEST_F(UnitFiles, InjectedFailuresAreReportedAndKeepWhatWasWritten) {
  WriteFile("input", "one\ntwo\n");
  struct Case {
    const char* why;
    int injection;
    int status;
    std::string report;  // the start of the standard error stream
  };
  const std::string open_failure =
      "tessel: severe \\(30\\): open failure, "
      "unit 43, file " +
      Path("input") + "\r";
  const Case cases[] = {
      {"an open refused with EIO", 0, 30,
       "^tessel: Input/output error\r\r\n" + open_failure},
      {"an open refused with EINVAL", 1, 30,
       "^tessel: Invalid argument\r\r\n" + open_failure},
      {"no memory for the connection", 2, 41,
       "^tessel: severe \\(41\\): insufficient virtual memory\r"},
      {"no memory for the record buffer", 3, 41,
       "^tessel: severe \\(41\\): insufficient virtual memory\r"},
      {"standard input's read-ahead not given back", 4, 39,
       "^tessel: Input/output error\r\r\ntessel: severe \\(39\\): error "
       "during read, unit 43, file conin\\$\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(dir_ / "written");
    EXPECT_EXIT(WriteThenFail(Path("written"), Path("input"), c.injection),
                testing::ExitedWithCode(c.status), c.report);
    // Closed by the end of the run with its record in it.
    EXPECT_EQ(ReadFile("written"), "first\r\n");
  }
}

}  // namespace
