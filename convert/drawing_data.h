// convert/drawing_data.h
// The conversion's static storage, alive for the whole run and touched only
// by the conversion's thread: the drawing's name, the current line and the
// corners of the face in hand; and the three unit numbers.
#pragma once

#include <cstdint>

inline constexpr int32_t ControlUnit = 10;
inline constexpr int32_t DrawingUnit = 11;
inline constexpr int32_t OutputUnit = 20;

inline constexpr uint32_t DrawingNameLength = 100;
inline constexpr uint32_t LineBufferLength = 100;

// 100 zero bytes until the control file is read; then the name, blank-filled.
extern char DrawingName[DrawingNameLength];
// The current line of the drawing, blank-padded or cut to 100.
extern char LineBuffer[LineBufferLength];

// The four corners of one face: corner k is (x[k], y[k], z[k]), k = 0..3.
// Zeroed once before the drawing is connected, then overwritten by each face.
struct FaceCornerSet {
  float x[4];
  float y[4];
  float z[4];
};
extern FaceCornerSet FaceCorners;
