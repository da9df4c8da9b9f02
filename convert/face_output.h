// convert/face_output.h
// Faces of the entity reader on their way out: kept in the block being
// defined, or rounded to single precision once, into FaceCorners, and written
// as their facets with area. Runs on the conversion's thread.
#pragma once

#include <cstdint>

#include "convert/insert_placement.h"

// Where an entity's faces go: the output, or the block being defined. line
// is the drawing line that a report about the entity's faces names.
struct FaceTarget {
  bool in_block = false;
  uint64_t line = 0;
};

// Writes face, placed by t, as its facets with area. A coordinate that is
// finite but beyond the single-precision range once placed is reported (64,
// naming line) and ends the run.
void WritePlacedFace(const Face4& face, const Affine& t, uint64_t line);

// Hands face to target: written as it is, or kept in the block being
// defined.
void TakeFace(const FaceTarget& target, const Face4& face);

// Whether an entity whose paper-space flag (67 = 1) is paper_space gives
// target its faces: always in a block definition, where the insert decides;
// in model space only when it is not on paper.
inline bool TakesFaces(const FaceTarget& target, bool paper_space) {
  return target.in_block || !paper_space;
}
