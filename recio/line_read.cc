// PLACEHOLDER until line reads land.
#include "recio/line_read.h"

int ReadLine(int32_t, char*, uint32_t) { return -1; }
