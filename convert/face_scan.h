// convert/face_scan.h
// The scan of the drawing for face markers and the reading of each face's
// 28-line block into FaceCorners. Runs on the conversion's thread.
#pragma once

#include <cstddef>

// Reads the drawing unit to its end, handing the facet writer the start, each
// completed face and the end. Returns only at the end of the drawing.
void ScanFaces();

// True when LineBuffer is "3DFACE" followed by blanks only.
bool IsFaceMarker();

// Equality of two text fields of any lengths, the shorter taken as padded
// with blanks.
bool BlankPaddedEqual(const char* a, size_t a_length, const char* b,
                      size_t b_length);

// Consumes the 28 lines after a marker and assigns the twelve corner values.
void ReadFaceBlock();
