// convert/mesh_entity.cc
// The MESH entity to faces, group by group. The vertex store below is this
// file's alone, reused by each MESH on the conversion's thread.
#include "convert/mesh_entity.h"

#include "convert/drawing_fault.h"
#include "convert/heap_store.h"
#include "diag/message_numbers.h"

namespace {

// The vertices of the MESH in hand.
HeapStore<Point3> Vertices;

}  // namespace

void ReadMesh(GroupScan& scan, const FaceTarget& target) {
  // Where the MESH's list stands: its vertices, then its faces, then
  // edges, creases and overrides, which are not read (they reuse 90 and
  // 92).
  enum class Part { Head, Vertices, Faces, Rest };
  Part part = Part::Head;
  bool paper_space = false;
  // Groups of the mesh's own subclass; before any subclass marker every
  // group counts, for writers that leave the markers out.
  bool own_groups = true;
  int64_t list_left = 0;
  // The face in hand: its vertex count, how many indices came, its first
  // four and the previous one (for the triangles of a larger face).
  int64_t face_size = -1;
  int64_t taken = 0;
  size_t face[4] = {};
  size_t previous = 0;
  Vertices.size = 0;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    if (g.code == 67) {
      paper_space = GroupInteger(g) == 1;
      continue;
    }
    if (g.code == 100) {
      own_groups = GroupIs(g, "AcDbSubDMesh");
      continue;
    }
    if (!own_groups) continue;
    if (part == Part::Head && g.code == 92) {
      part = Part::Vertices;
    } else if (part == Part::Vertices && g.code == 10) {
      *GrowStore(Vertices, 1, g.line, "the mesh's vertices") = {GroupReal(g), 0,
                                                                0};
    } else if (part == Part::Vertices && (g.code == 20 || g.code == 30) &&
               Vertices.size > 0) {
      double& axis = g.code == 20 ? Vertices.data[Vertices.size - 1].y
                                  : Vertices.data[Vertices.size - 1].z;
      axis = GroupReal(g);
    } else if ((part == Part::Head || part == Part::Vertices) && g.code == 93) {
      list_left = GroupInteger(g);
      part = list_left > 0 ? Part::Faces : Part::Rest;
    } else if (part == Part::Faces && g.code == 90) {
      int64_t value = GroupInteger(g);
      --list_left;
      if (face_size < 0) {
        if (value < 0) {
          FaultDetail(g.line)
              .Put("a vertex count of a face expected, found ")
              .PutNumber(value)
              .Report(MsgInputConversion);
        }
        face_size = value;
        taken = 0;
      } else {
        if (value < 0 || value >= static_cast<int64_t>(Vertices.size)) {
          FaultDetail(g.line)
              .Put("a vertex index from 0 to ")
              .PutNumber(static_cast<int64_t>(Vertices.size) - 1)
              .Put(" expected, found ")
              .PutNumber(value)
              .Report(MsgInputConversion);
        }
        size_t index = static_cast<size_t>(value);
        if (taken < 4) face[taken] = index;
        // A face of more than four vertices goes as the triangles (1, k - 1,
        // k), each as soon as its last vertex is in.
        if (face_size > 4 && taken >= 2 && TakesFaces(target, paper_space)) {
          const Point3* v = Vertices.data;
          TakeFace(target, TriangleFace(v[face[0]], v[previous], v[index]));
        }
        previous = index;
        ++taken;
      }
      if (face_size >= 0 && taken == face_size) {
        if (TakesFaces(target, paper_space) && taken >= 3) {
          const Point3* v = Vertices.data;
          if (taken == 3) {
            TakeFace(target, TriangleFace(v[face[0]], v[face[1]], v[face[2]]));
          } else if (taken == 4) {
            TakeFace(target,
                     Face4{{v[face[0]], v[face[1]], v[face[2]], v[face[3]]}});
          }
        }
        face_size = -1;
      }
      if (list_left == 0) {
        if (face_size >= 0) {
          FaultDetail(g.line)
              .Put("a face list that holds its last face whole expected")
              .Report(MsgInputConversion);
        }
        part = Part::Rest;
      }
    }
  }
}
