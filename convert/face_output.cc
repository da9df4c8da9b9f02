// convert/face_output.cc
// The last step of a face: its corners transformed in double, rounded once
// into FaceCorners, and handed to the facet writer.
#include "convert/face_output.h"

#include <cmath>

#include "convert/block_table.h"
#include "convert/drawing_data.h"
#include "convert/drawing_fault.h"
#include "convert/facet_writer.h"
#include "diag/message_numbers.h"

namespace {

// value rounded to single precision; a finite value that rounds beyond the
// largest float is a fault of the drawing, as such a number read by the
// line layout is.
float Rounded(double value, uint64_t line) {
  float rounded = static_cast<float>(value);
  if (std::isinf(rounded) && std::isfinite(value)) {
    FaultDetail(line)
        .Put("coordinates within the single-precision range expected")
        .Report(MsgInputConversion);
  }
  return rounded;
}

void WriteFaceCorners(const Face4& face, uint64_t line) {
  for (int k = 0; k < 4; ++k) {
    FaceCorners.x[k] = Rounded(face.corner[k].x, line);
    FaceCorners.y[k] = Rounded(face.corner[k].y, line);
    FaceCorners.z[k] = Rounded(face.corner[k].z, line);
  }
  WriteFacetsWithArea();
}

}  // namespace

void WritePlacedFace(const Face4& face, const Affine& t, uint64_t line) {
  Face4 placed;
  for (int k = 0; k < 4; ++k) placed.corner[k] = Apply(t, face.corner[k]);
  WriteFaceCorners(placed, line);
}

void TakeFace(const FaceTarget& target, const Face4& face) {
  if (target.in_block) {
    AddBlockFace(face, target.line);
  } else {
    // Model space is the world: the coordinates go out as they were read.
    WriteFaceCorners(face, target.line);
  }
}
