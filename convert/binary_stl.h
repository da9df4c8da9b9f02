// convert/binary_stl.h
// Binary STL: an 80-byte header that does not begin with "solid", the
// facet count as a 32-bit word, then 50 bytes per facet (normal, three
// vertices, a zero attribute word), all little-endian. Written through the
// record layer as a counted file, whose count always matches the facets in
// it; a failed write is reported and ends the run. No state.
#pragma once

#include "convert/facet_form.h"
#include "recio/unit_hold.h"

struct BinaryStl {
  // A corner as its bits are written, and its value.
  struct Corner {
    float xyz[3];
    StatedPoint stated;
  };
  // Corner k (0 to 3) of FaceCorners.
  static Corner TakeCorner(int k);
  // Makes the output unit a counted file and writes the header with a count
  // of 0; a pipe or a device is reported (121) before anything is written.
  static void WriteHeader();
  // Writes the 50 bytes of a facet through the hold on the output unit:
  // its normal, then a, b and c.
  static void WriteFacet(UnitHold& output, const FacetNormal& normal,
                         const Corner& a, const Corner& b, const Corner& c);
  // Nothing: the count is in the header, and the record layer keeps it.
  static void WriteFooter();
};
