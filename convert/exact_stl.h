// convert/exact_stl.h
// ASCII STL with every number exact: the lines and keywords of the text
// layout, each number after one blank in the shortest form that reads back
// to the same single-precision value. Each line is one write statement on
// the output unit; a failed statement is reported and ends the run. No
// state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/facet_form.h"
#include "recio/unit_hold.h"

// Room for the longest shortest form of a binary32 value ("-1.1754944e-38"
// and its like are 14 bytes).
inline constexpr size_t ExactNumberLimit = 24;

struct ExactStl {
  // A corner as its vertex lines state it: the text of each coordinate,
  // made once per face, and its value.
  struct Corner {
    char text[3][ExactNumberLimit];
    uint8_t length[3];
    StatedPoint stated;
  };
  // Corner k (0 to 3) of FaceCorners.
  static Corner TakeCorner(int k);
  // Writes "solid sample".
  static void WriteHeader();
  // Writes the seven lines of a facet through the hold on the output unit:
  // its normal, then a, b and c.
  static void WriteFacet(UnitHold& output, const FacetNormal& normal,
                         const Corner& a, const Corner& b, const Corner& c);
  // Writes "endsolid sample".
  static void WriteFooter();
};

// Writes the shortest text that reads back to value (as std::to_chars with
// no format gives it) at out, which has ExactNumberLimit bytes; returns its
// length.
size_t WriteExactNumber(float value, char* out);
