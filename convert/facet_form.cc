// convert/facet_form.cc
// The geometry every output form shares: the unit normal of a facet from its
// stated corners, and the area test on the corners as read.
#include "convert/facet_form.h"

#include <cmath>

#include "convert/drawing_data.h"

namespace {

StatedPoint Cross(const StatedPoint& a, const StatedPoint& b,
                  const StatedPoint& c) {
  StatedPoint u{b.x - a.x, b.y - a.y, b.z - a.z};
  StatedPoint v{c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

StatedPoint CornerAsRead(int k) {
  return {FaceCorners.x[k], FaceCorners.y[k], FaceCorners.z[k]};
}

}  // namespace

FacetNormal UnitNormal(const StatedPoint& a, const StatedPoint& b,
                       const StatedPoint& c) {
  StatedPoint n = Cross(a, b, c);
  // No overflow or underflow: binary32 coordinates, even as stated by three
  // digits, keep every product and square well inside the double range.
  double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
  // Adding zero turns a negative zero into a positive one, the only change
  // it can make.
  return {static_cast<float>(n.x / length) + 0.0f,
          static_cast<float>(n.y / length) + 0.0f,
          static_cast<float>(n.z / length) + 0.0f};
}

bool FacetHasArea(int a, int b, int c) {
  StatedPoint n = Cross(CornerAsRead(a), CornerAsRead(b), CornerAsRead(c));
  return n.x != 0 || n.y != 0 || n.z != 0;
}
