// convert/insert_placement.cc
// The arithmetic of inserts, in double precision throughout: the result is
// rounded to single precision only when a face is written.
#include "convert/insert_placement.h"

#include <cmath>
#include <numbers>

namespace {

// Below this, an extrusion's x and y count as zero for the choice of the
// arbitrary axis.
constexpr double ArbitraryAxisLimit = 1.0 / 64;

Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a scaled to length 1; an exact unit vector stays exactly as it is.
Point3 Normalised(const Point3& a) {
  double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / length, a.y / length, a.z / length};
}

}  // namespace

Affine IdentityTransform() {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
}

Affine Compose(const Affine& outer, const Affine& inner) {
  Affine t;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = j == 3 ? outer.m[i][3] : 0;
      for (int k = 0; k < 3; ++k) sum += outer.m[i][k] * inner.m[k][j];
      t.m[i][j] = sum;
    }
  }
  return t;
}

Point3 Apply(const Affine& t, const Point3& p) {
  const auto row = [&](int i) {
    return t.m[i][0] * p.x + t.m[i][1] * p.y + t.m[i][2] * p.z + t.m[i][3];
  };
  return {row(0), row(1), row(2)};
}

void CosineAndSine(double degrees, double* cosine, double* sine) {
  double turn = std::fmod(degrees, 360.0);
  if (turn < 0) turn += 360.0;
  // std::fmod is exact, so a multiple of 90 degrees lands on one of these.
  if (turn == 0) {
    *cosine = 1, *sine = 0;
  } else if (turn == 90) {
    *cosine = 0, *sine = 1;
  } else if (turn == 180) {
    *cosine = -1, *sine = 0;
  } else if (turn == 270) {
    *cosine = 0, *sine = -1;
  } else {
    double radians = turn * (std::numbers::pi / 180);
    *cosine = std::cos(radians);
    *sine = std::sin(radians);
  }
}

void ArbitraryAxes(const Point3& extrusion, Point3* ax, Point3* ay,
                   Point3* az) {
  Point3 n = extrusion;
  if (n.x == 0 && n.y == 0 && n.z == 0) n = {0, 0, 1};
  n = Normalised(n);
  Point3 x_axis;
  if (std::fabs(n.x) < ArbitraryAxisLimit &&
      std::fabs(n.y) < ArbitraryAxisLimit) {
    x_axis = Cross({0, 1, 0}, n);
  } else {
    x_axis = Cross({0, 0, 1}, n);
  }
  *ax = Normalised(x_axis);
  *ay = Normalised(Cross(n, *ax));
  *az = n;
}

Affine InsertTransform(const InsertPlacement& placement, const Point3& base,
                       int64_t row, int64_t column) {
  double c = 0, s = 0;
  CosineAndSine(placement.rotation, &c, &s);
  // In the insert's own system: scale, then turn about its z axis.
  const Point3& scale = placement.scale;
  const double turn[3][3] = {{c * scale.x, -s * scale.y, 0},
                             {s * scale.x, c * scale.y, 0},
                             {0, 0, scale.z}};
  // The array element's offset turns with the block but is not scaled.
  double dx = static_cast<double>(column) * placement.column_spacing;
  double dy = static_cast<double>(row) * placement.row_spacing;
  Point3 at{placement.point.x + (c * dx - s * dy),
            placement.point.y + (s * dx + c * dy), placement.point.z};
  Point3 ax, ay, az;
  ArbitraryAxes(placement.extrusion, &ax, &ay, &az);
  // The insert's system in the world: column j is its axis j.
  const double axes[3][3] = {
      {ax.x, ay.x, az.x}, {ax.y, ay.y, az.y}, {ax.z, ay.z, az.z}};
  const double own_at[3] = {at.x, at.y, at.z};
  Affine t;
  for (int i = 0; i < 3; ++i) {
    double at_world = 0;
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += axes[i][k] * turn[k][j];
      t.m[i][j] = sum;
      at_world += axes[i][j] * own_at[j];
    }
    // The base point lands on the insertion point.
    t.m[i][3] = at_world -
                (t.m[i][0] * base.x + t.m[i][1] * base.y + t.m[i][2] * base.z);
  }
  return t;
}
