// convert/mesh_entities.h
// The mesh entities, read by their groups: a POLYLINE with its VERTEX
// records up to its SEQEND (the polyface mesh and the polygon mesh; other
// polylines give nothing), and the MESH of newer drawings, written as its
// base cage. Each face goes to the target as soon as it is complete; one
// entity's vertices are kept at a time, on the heap (41 when they do not
// fit), in stores reused from one entity to the next. Conversion's thread
// only.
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

// Reads the MESH whose code-0 group is in hand, leaving the next entity's
// code-0 group in hand: its level-0 vertices (92, then 10/20/30) and faces
// (93, then per face in 90 groups its vertex count and indices from 0); a
// face of more than four vertices is split into triangles from its first
// vertex. Paper space is not written when the target is the output.
// Reported: an index beyond the vertices or a face list cut short (64).
void ReadMesh(GroupScan& scan, const FaceTarget& target);
