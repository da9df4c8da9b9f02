// convert/face_scan.cc
// The scan for "3DFACE" lines and the fixed 28-line block after each. Only
// line positions matter: group codes are never read or tested. One line and
// one face are held at a time, and each face is written before the next line
// is read.
#include "convert/face_scan.h"

#include <cstdint>
#include <cstring>

#include "convert/drawing_data.h"
#include "convert/facet_writer.h"
#include "recio/free_format_read.h"
#include "recio/line_read.h"
#include "recio/unit_hold.h"

namespace {

constexpr char FaceMarker[] = "3DFACE";

}  // namespace

bool BlankPaddedEqual(const char* a, size_t a_length, const char* b,
                      size_t b_length) {
  size_t common = a_length < b_length ? a_length : b_length;
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return false;
  }
  const char* rest = a_length > b_length ? a : b;
  size_t longer = a_length > b_length ? a_length : b_length;
  // The blank tail is checked eight bytes at a time: the line field is
  // mostly blanks.
  constexpr uint64_t Blanks = 0x2020202020202020u;
  size_t i = common;
  for (; i + sizeof Blanks <= longer; i += sizeof Blanks) {
    uint64_t word;
    std::memcpy(&word, rest + i, sizeof word);
    if (word != Blanks) return false;
  }
  for (; i < longer; ++i) {
    if (rest[i] != ' ') return false;
  }
  return true;
}

bool IsFaceMarker() {
  return BlankPaddedEqual(LineBuffer, LineBufferLength, FaceMarker,
                          sizeof FaceMarker - 1);
}

void ReadFaceBlock() {
  // The block's 28 statements go through one hold on the drawing.
  UnitHold drawing(DrawingUnit);
  // Lines 1 to 4 stand between the marker and the first coordinate pair.
  for (int i = 0; i < 4; ++i) SkipRecord(drawing);
  for (int k = 0; k < 4; ++k) {
    // Each value follows its group-code line.
    SkipRecord(drawing);
    ReadFreeReal(drawing, &FaceCorners.x[k]);
    SkipRecord(drawing);
    ReadFreeReal(drawing, &FaceCorners.y[k]);
    SkipRecord(drawing);
    ReadFreeReal(drawing, &FaceCorners.z[k]);
  }
}

void ScanFaces() {
  WriteSolidHeader();
  // The end of the file is a normal end only here, between blocks; inside a
  // block the reads report it.
  while (ReadLine(DrawingUnit, LineBuffer, LineBufferLength) != -1) {
    if (!IsFaceMarker()) continue;
    ReadFaceBlock();
    WriteFacetPair();
  }
  WriteSolidFooter();
}
