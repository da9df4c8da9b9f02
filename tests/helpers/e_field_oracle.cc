// tests/helpers/e_field_oracle.cc
// The reference E12.3 field, built from the C library's own conversion.
#include "tests/helpers/e_field_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string ReferenceEField(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2e", static_cast<double>(value));
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  std::string body;
  if (std::strcmp(p, "nan") == 0) {
    body = "NaN";
  } else if (std::strcmp(p, "inf") == 0) {
    body = negative ? "-Infinity" : "Infinity";
  } else if (std::strcmp(p, "0.00e+00") == 0) {
    body = "0.000E+00";
  } else {
    // p is "d.dde<sign><digits>": the value is 0.ddd times 10^(e+1).
    int q = std::atoi(p + 5) + 1;
    char rebuilt[32];
    std::snprintf(rebuilt, sizeof rebuilt, "%s0.%c%c%cE%c%02d",
                  negative ? "-" : "", p[0], p[2], p[3], q < 0 ? '-' : '+',
                  std::abs(q));
    body = rebuilt;
  }
  return std::string(12 - body.size(), ' ') + body;
}
