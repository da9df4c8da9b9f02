// convert/facet_writer.h
// The layout of "output.stl": the header line, fourteen lines per face from
// FaceCorners, the footer line. Each line is one write statement on the output
// unit; a failed write is reported and ends the run.
#pragma once

// Writes "solid sample".
void WriteSolidHeader();
// Writes the two facets of the face in FaceCorners: corners (1, 2, 4), then
// (3, 4, 2).
void WriteFacetPair();
// Writes the facets (1, 2, 4) and (3, 4, 2) of the face in FaceCorners, in
// that order, leaving out each one without area: its cross product, computed
// in double from the single-precision corners, is zero.
void WriteFacetsWithArea();
// Writes "endsolid sample".
void WriteSolidFooter();
