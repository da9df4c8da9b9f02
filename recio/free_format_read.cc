// PLACEHOLDER until free-format reads land.
#include "recio/free_format_read.h"

void ReadFreeText(int32_t, char*, size_t) {}
void ReadFreeReal(int32_t, float*) {}
void SkipRecord(int32_t) {}
