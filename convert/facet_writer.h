// convert/facet_writer.h
// "output.stl" in the form chosen by TESSEL_STL (stl_form.h): the header,
// two facets per face from FaceCorners, the footer. A failed write is
// reported and ends the run.
#pragma once

// Writes the header: "solid sample" in the text forms, the 84 bytes of
// binary STL.
void WriteSolidHeader();
// Writes the two facets of the face in FaceCorners: corners (1, 2, 4), then
// (3, 4, 2), fourteen lines in the text forms.
void WriteFacetPair();
// Writes the footer: "endsolid sample" in the text forms, nothing in binary
// STL, whose count the header keeps.
void WriteSolidFooter();
