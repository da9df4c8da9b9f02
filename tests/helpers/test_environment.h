// tests/helpers/test_environment.h
// The program's settings in the environment of the test process.
#pragma once

#include <string>
#include <vector>

// True for the name of a variable the program reads: TSL_*, VELT*, RIZ_*,
// TESSEL_STL, TESSEL_DXF_ENTITIES, kvn_dump_flag, kestrel_dump_flag.
bool IsProgramSetting(const std::string& name);

// The "NAME=value" entries of this process's environment that the program
// reads.
std::vector<std::string> ProgramSettingsInEnvironment();

// Removes all of them from this process's environment.
void ClearProgramSettings();
