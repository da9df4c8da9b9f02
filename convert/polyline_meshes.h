// convert/polyline_meshes.h
// The polyline meshes, read by their groups: a POLYLINE with its VERTEX
// records up to its SEQEND, the polyface mesh and the polygon mesh (other
// polylines give nothing). Each face goes to the target as soon as it is
// complete; one polyline's vertices are kept at a time, on the heap (41 when
// they do not fit). Conversion's thread only.
#pragma once

#include "convert/dxf_groups.h"
#include "convert/face_output.h"

// Reads the POLYLINE whose code-0 group is in hand, its VERTEX records and
// its SEQEND, leaving the next entity's code-0 group in hand. Paper space
// (67 = 1) is not written when the target is the output. Reported, ending
// the run: the drawing ending before the SEQEND (24), a face record index
// beyond the vertices before it and a polygon mesh with fewer vertices than
// its size (64), and the faults of the values read.
void ReadPolyline(GroupScan& scan, const FaceTarget& target);
