// convert/facet_writer.h
// "output.stl" in the form chosen by TESSEL_STL (stl_form.h): the header,
// the facets of each face from FaceCorners, the footer. Both ways of reading
// the drawing write through here, in every form. A failed write is reported
// and ends the run.
#pragma once

// Writes the header: "solid sample" in the text forms, the 84 bytes of
// binary STL.
void WriteSolidHeader();
// Writes the two facets of the face in FaceCorners: corners (1, 2, 4), then
// (3, 4, 2), fourteen lines in the text forms.
void WriteFacetPair();
// Writes the facets (1, 2, 4) and (3, 4, 2) of the face in FaceCorners, in
// that order, leaving out each one without area: its cross product, computed
// in double from the single-precision corners, is zero.
void WriteFacetsWithArea();
// Writes the footer: "endsolid sample" in the text forms, nothing in binary
// STL, whose count the header keeps.
void WriteSolidFooter();
