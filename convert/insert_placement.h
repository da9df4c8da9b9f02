// convert/insert_placement.h
// Where a block's entities land: the points and faces of the entity reader
// in double precision, the affine transforms that carry them, and the
// transform of one element of an INSERT (base point, scales, rotation,
// insertion point, extrusion by DXF's arbitrary-axis rule). Pure arithmetic,
// no state.
#pragma once

#include <cstdint>

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// A face as the reader holds it: corners 1 to 4 (a triangle has its fourth
// corner on its third).
struct Face4 {
  Point3 corner[4];
};

// The triangle (a, b, c) as a face: corner 4 on corner 3.
inline Face4 TriangleFace(const Point3& a, const Point3& b, const Point3& c) {
  return {{a, b, c, c}};
}

// p -> (row . p + offset) for each of the three rows: linear part m[i][0..2],
// translation m[i][3].
struct Affine {
  double m[3][4];
};

// The groups of an INSERT that place its block, with DXF's defaults.
struct InsertPlacement {
  Point3 point;               // 10/20/30, in the insert's own system
  Point3 scale{1, 1, 1};      // 41/42/43
  double rotation = 0;        // 50, degrees about the extrusion
  Point3 extrusion{0, 0, 1};  // 210/220/230
  int64_t columns = 1;        // 70
  int64_t rows = 1;           // 71
  double column_spacing = 0;  // 44
  double row_spacing = 0;     // 45
};

// The transform that changes nothing.
Affine IdentityTransform();
// outer after inner: p -> outer(inner(p)).
Affine Compose(const Affine& outer, const Affine& inner);
// t applied to p.
Point3 Apply(const Affine& t, const Point3& p);

// The cosine and sine of an angle in degrees, exactly 0, 1 or -1 for the
// multiples of 90 degrees.
void CosineAndSine(double degrees, double* cosine, double* sine);

// The columns of the insert's coordinate system in the world: DXF's
// arbitrary-axis rule for the extrusion normalised (an extrusion of length
// zero counts as (0, 0, 1), whose system is the world's own).
void ArbitraryAxes(const Point3& extrusion, Point3* ax, Point3* ay, Point3* az);

// The transform of the array element (row, column) of an insert of a block
// whose base point is base: p - base, scaled, turned by the rotation,
// moved to the insertion point plus (column * column spacing, row * row
// spacing) turned by the rotation, all in the insert's own system, and that
// system carried into the world.
Affine InsertTransform(const InsertPlacement& placement, const Point3& base,
                       int64_t row, int64_t column);
