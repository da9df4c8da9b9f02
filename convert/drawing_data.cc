// convert/drawing_data.cc
// The conversion's static storage. Zero-initialised: DrawingName holds its
// 100 zero bytes until the control file is read.
#include "convert/drawing_data.h"

char DrawingName[DrawingNameLength];
char LineBuffer[LineBufferLength];
FaceCornerSet FaceCorners;
