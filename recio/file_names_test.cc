// recio/file_names_test.cc
// A unit's name value resolved: blanks trimmed, device names recognised and
// cut to their base, other names made absolute.
#include "recio/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/helpers/fake_platform.h"

namespace {

std::string CurrentDirectoryName() {
  char buffer[4097];
  EXPECT_NE(getcwd(buffer, sizeof buffer), nullptr);
  return buffer;
}

TEST(ResolveFileName, TrimsRecognisesDevicesAndMakesOtherNamesAbsolute) {
  const std::string cwd = CurrentDirectoryName();
  ASSERT_LT(cwd.size(), 200u);
  struct Case {
    std::string given;
    std::string text;    // "@" stands for the current directory
    const char* device;  // the table entry, or nullptr
  };
  const Case cases[] = {
      {"nul.txt", "nul", "NUL"},
      {"nul.tar.gz", "@/nul.tar.gz", nullptr},  // the last "." decides
      {"nul.", "nul", "NUL"},                   // a "." with nothing after
      {"con.txt", "con", "CON"},
      {"Con", "Con", "CON"},
      {"conIN$", "conIN$", "CONIN$"},
      {"conin$.txt", "@/conin$.txt", nullptr},
      {"CONOUT$.txt", "@/CONOUT$.txt", nullptr},
      {"LPT1", "LPT1", "LPT1"},
      {"LPT1.x", "@/LPT1.x", nullptr},
      {"err.log", "@/err.log", nullptr},
      {"user", "user", "USER"},
      {"line.txt", "@/line.txt", nullptr},
      {"com3.dat", "com3", "COM3"},
      {"prn.x", "prn", "PRN"},
      {"nuls", "@/nuls", nullptr},  // 4 characters, no such entry
      {"nu", "@/nu", nullptr},
      {"dir/nul", "@/dir/nul", nullptr},
      {"  nul  ", "nul", "NUL"},
      {"  a.txt  ", "@/a.txt", nullptr},
      {"a b.txt", "@/a b.txt", nullptr},
      {std::string("a.txt\0\0 \0", 9), "@/a.txt", nullptr},
      {std::string("a\0b", 3), "@/a", nullptr},
      {"./a/../b", "@/b", nullptr},
      {"/x/./y/../z/", "/x/z/", nullptr},
      {"/x//y/..", "/x", nullptr},
      {"/../..", "/", nullptr},
      {"", "", nullptr},
      {"     ", "", nullptr},
      {std::string(100, '\0'), "", nullptr},
      // 256 characters as an absolute name: still made absolute.
      {"@/" + std::string(255 - cwd.size(), 'n'),
       "@/" + std::string(255 - cwd.size(), 'n'), nullptr},
      // Absolute it would be 257 characters: kept as given.
      {std::string(256 - cwd.size(), 'k'), std::string(256 - cwd.size(), 'k'),
       nullptr},
      // Only the first 256 characters of a value count.
      {"/" + std::string(300, 'c'), "/" + std::string(255, 'c'), nullptr},
  };
  for (const Case& k : cases) {
    std::string given = k.given;
    if (given.rfind("@/", 0) == 0) given = cwd + given.substr(1);
    std::string expected = k.text;
    if (expected.rfind("@/", 0) == 0) expected = cwd + expected.substr(1);
    SCOPED_TRACE(testing::PrintToString(given));
    ResolvedName out;
    ResolveFileName(given.data(), given.size(), &out);
    EXPECT_EQ(std::string(out.text, out.length), expected);
    EXPECT_EQ(out.text[out.length], '\0');
    if (k.device == nullptr) {
      EXPECT_EQ(out.device, nullptr);
    } else {
      ASSERT_NE(out.device, nullptr);
      EXPECT_STREQ(out.device->name, k.device);
    }
  }
}

TEST(ResolveFileName, KeepsARelativeNameWhenTheCurrentDirectoryIsUnknown) {
  FakePlatform fake;
  fake.FailCurrentDirectory(ENOENT);
  ResolvedName out;
  ResolveFileName("a/../b", 6, &out);
  EXPECT_EQ(std::string(out.text, out.length), "a/../b");
}

}  // namespace
