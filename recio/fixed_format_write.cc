// PLACEHOLDER until formatted writes land.
#include "recio/fixed_format_write.h"
