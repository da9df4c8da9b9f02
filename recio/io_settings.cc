// recio/io_settings.cc
// The run-wide record settings. Nothing reads the environment for them yet:
// every unit gets the defaults.
#include "recio/io_settings.h"

IoSettings RunIoSettings;

void ReadIoSettings() {}
