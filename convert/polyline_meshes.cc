// convert/polyline_meshes.cc
// Polyface and polygon meshes to faces. The vertex stores below are this
// file's alone, reused by each POLYLINE on the conversion's thread.
#include "convert/polyline_meshes.h"

#include "convert/drawing_fault.h"
#include "convert/heap_store.h"
#include "diag/message_numbers.h"

namespace {

constexpr std::string_view VertexStoreName = "the polyline's vertices";

// POLYLINE flags: a polygon mesh, closed in M, closed in N, a polyface mesh.
constexpr int64_t PolygonMeshFlag = 16;
constexpr int64_t ClosedInM = 1;
constexpr int64_t ClosedInN = 32;
constexpr int64_t PolyfaceFlag = 64;
// VERTEX flags: a vertex of the fitted surface; both bits make a polyface
// mesh's vertex, the second alone its face record.
constexpr int64_t FittedVertexFlag = 8;
constexpr int64_t PolyfaceVertexFlags = 64 | 128;

// The vertices of the polyline in hand; the polygon mesh keeps its fitted
// surface's vertices apart from its frame's.
HeapStore<Point3> Vertices;
HeapStore<Point3> FittedVertices;

void Keep(HeapStore<Point3>& store, const Point3& point, uint64_t line) {
  *GrowStore(store, 1, line, VertexStoreName) = point;
}

// One VERTEX record as read.
struct VertexRecord {
  Point3 location;
  int64_t flags = 0;
  // Face record indices 71 to 74 (0 for none) and the lines they stand on.
  int64_t index[4] = {};
  uint64_t index_line[4] = {};
};

VertexRecord ReadVertex(GroupScan& scan) {
  VertexRecord v;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    switch (g.code) {
      case 10:
        v.location.x = GroupReal(g);
        break;
      case 20:
        v.location.y = GroupReal(g);
        break;
      case 30:
        v.location.z = GroupReal(g);
        break;
      case 70:
        v.flags = GroupInteger(g);
        break;
      case 71:
      case 72:
      case 73:
      case 74:
        v.index[g.code - 71] = GroupInteger(g);
        v.index_line[g.code - 71] = g.line;
        break;
      default:
        break;
    }
  }
  return v;
}

// The face of a polyface face record: its indices other than 0, in order
// (a negative one marks an invisible edge and counts by its size); fewer
// than three give nothing.
void TakeFaceRecord(const VertexRecord& record, const FaceTarget& target) {
  const Point3* corners[4] = {};
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    int64_t index = record.index[k];
    if (index == 0) continue;
    int64_t position = index < 0 ? -index : index;
    if (position > static_cast<int64_t>(Vertices.size)) {
      FaultDetail(record.index_line[k])
          .Put("a vertex index from 1 to ")
          .PutNumber(static_cast<int64_t>(Vertices.size))
          .Put(" expected, found ")
          .PutNumber(index)
          .Report(MsgInputConversion);
    }
    corners[count++] = &Vertices.data[position - 1];
  }
  if (count < 3) return;
  const Point3& fourth = count == 4 ? *corners[3] : *corners[2];
  TakeFace(target, Face4{{*corners[0], *corners[1], *corners[2], fourth}});
}

// The cells of an m x n grid of vertices, vertex (i, j) at i * n + j: the
// cell (i, j) is the face (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j),
// rows of cells outer; a mesh closed in M or N gets the cells that join its
// last row or column to the first.
void TakeGrid(const Point3* grid, int64_t m, int64_t n, int64_t flags,
              const FaceTarget& target) {
  int64_t rows = (flags & ClosedInM) != 0 ? m : m - 1;
  int64_t columns = (flags & ClosedInN) != 0 ? n : n - 1;
  for (int64_t i = 0; i < rows; ++i) {
    int64_t below = (i + 1) % m;
    for (int64_t j = 0; j < columns; ++j) {
      int64_t right = (j + 1) % n;
      TakeFace(target, Face4{{grid[i * n + j], grid[i * n + right],
                              grid[below * n + right], grid[below * n + j]}});
    }
  }
}

// A polygon mesh's faces once its vertices are in: the fitted surface of a
// smoothed mesh where it is there (m_density x n_density vertices flagged
// 8), else the M x N frame.
void TakePolygonMesh(int64_t m, int64_t n, int64_t m_density, int64_t n_density,
                     bool smoothed, int64_t flags, uint64_t line,
                     const FaceTarget& target) {
  const HeapStore<Point3>* grid = &Vertices;
  if (smoothed && FittedVertices.size > 0) {
    grid = &FittedVertices;
    m = m_density;
    n = n_density;
  }
  if (m <= 0 || n <= 0) return;
  if (static_cast<uint64_t>(m) * static_cast<uint64_t>(n) > grid->size) {
    FaultDetail(line)
        .Put("a polygon mesh of ")
        .PutNumber(m)
        .Put(" x ")
        .PutNumber(n)
        .Put(" vertices expected, found ")
        .PutNumber(static_cast<int64_t>(grid->size))
        .Report(MsgInputConversion);
  }
  TakeGrid(grid->data, m, n, flags, target);
}

}  // namespace

void ReadPolyline(GroupScan& scan, const FaceTarget& target) {
  uint64_t line = scan.group.line;
  int64_t flags = 0, m = 0, n = 0, m_density = 0, n_density = 0, smooth = 0;
  bool paper_space = false;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    switch (g.code) {
      case 67:
        paper_space = GroupInteger(g) == 1;
        break;
      case 70:
        flags = GroupInteger(g);
        break;
      case 71:
        m = GroupInteger(g);
        break;
      case 72:
        n = GroupInteger(g);
        break;
      case 73:
        m_density = GroupInteger(g);
        break;
      case 74:
        n_density = GroupInteger(g);
        break;
      case 75:
        smooth = GroupInteger(g);
        break;
      default:
        break;
    }
  }
  bool polyface = (flags & PolyfaceFlag) != 0;
  bool polygon = !polyface && (flags & PolygonMeshFlag) != 0;
  bool written = (polyface || polygon) && TakesFaces(target, paper_space);
  Vertices.size = 0;
  FittedVertices.size = 0;
  while (AtEntity(scan, "VERTEX")) {
    uint64_t vertex_line = scan.group.line;
    VertexRecord v = ReadVertex(scan);
    if (!written) continue;
    if (polyface) {
      if ((v.flags & PolyfaceVertexFlags) == PolyfaceVertexFlags) {
        Keep(Vertices, v.location, vertex_line);
      } else {
        TakeFaceRecord(v, target);
      }
    } else {
      Keep((v.flags & FittedVertexFlag) != 0 ? FittedVertices : Vertices,
           v.location, vertex_line);
    }
  }
  if (AtEntity(scan, "SEQEND")) {
    SkipEntity(scan);
  } else if (!scan.more) {
    // Cut inside the vertex list: a mesh that may lack faces.
    FaultDetail(scan.reader.lines_read + 1)
        .Put("the VERTEX or SEQEND records of the POLYLINE of line ")
        .PutNumber(static_cast<int64_t>(line))
        .Put(" expected")
        .Report(MsgEndOfFile);
  }
  if (written && polygon) {
    TakePolygonMesh(m, n, m_density, n_density, smooth != 0, flags, line,
                    target);
  }
}
