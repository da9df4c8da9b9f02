// convert/mesh_entity.h
// The MESH of newer drawings, read by its groups and written as its base
// cage. Each face goes to the target as soon as it is complete; one MESH's
// vertices are kept at a time, on the heap (41 when they do not fit).
// Conversion's thread only.
#pragma once

#include "convert/dxf_groups.h"
#include "convert/face_output.h"

// Reads the MESH whose code-0 group is in hand, leaving the next entity's
// code-0 group in hand: its level-0 vertices (92, then 10/20/30) and faces
// (93, then per face in 90 groups its vertex count and indices from 0); a
// face of more than four vertices is split into triangles from its first
// vertex. Paper space is not written when the target is the output.
// Reported: an index beyond the vertices or a face list cut short (64).
void ReadMesh(GroupScan& scan, const FaceTarget& target);
