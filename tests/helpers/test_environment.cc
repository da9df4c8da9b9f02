// tests/helpers/test_environment.cc
#include "tests/helpers/test_environment.h"

#include <cstdlib>

// Matches the names in this process's environ array against fixed prefixes and exact names;
// listing and clearing share that one test, so they agree on what counts as a setting.
extern char** environ;

bool IsProgramSetting(const std::string& name) {
  for (const char* prefix : {"TSL_", "VELT", "RIZ_"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return name == "TESSEL_STL" || name == "TESSEL_DXF_ENTITIES" ||
         name == "kvn_dump_flag" || name == "kestrel_dump_flag";
}

std::vector<std::string> ProgramSettingsInEnvironment() {
  std::vector<std::string> found;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (IsProgramSetting(text.substr(0, text.find('=')))) {
      found.push_back(text);
    }
  }
  return found;
}

void ClearProgramSettings() {
  // The list holds copies, so unsetenv can change environ without disturbing this loop.
  for (const std::string& entry : ProgramSettingsInEnvironment()) {
    unsetenv(entry.substr(0, entry.find('=')).c_str());
  }
}
