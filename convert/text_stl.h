// convert/text_stl.h
// The program's own layout of "output.stl": ASCII STL with every number in
// a 12-character E12.3 field. Each line is one write statement on the output
// unit; a failed statement is reported and ends the run. No state.
#pragma once

#include "convert/facet_form.h"
#include "numbers/e_field.h"
#include "recio/unit_hold.h"

struct TextStl {
  // A corner as its vertex lines state it: its three fields, made once per
  // face, and the values a reader takes from them.
  struct Corner {
    char fields[3][EFieldWidth];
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
