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
// Writes "endsolid sample".
void WriteSolidFooter();
