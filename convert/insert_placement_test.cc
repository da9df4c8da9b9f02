// convert/insert_placement_test.cc
// The arithmetic of inserts: exact quarter turns, DXF's arbitrary-axis rule,
// and where an insert's transform puts a block's points.
#include "convert/insert_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectPoint(const Point3& got, const Point3& expected,
                 double tolerance = 0) {
  EXPECT_NEAR(got.x, expected.x, tolerance);
  EXPECT_NEAR(got.y, expected.y, tolerance);
  EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST(CosineAndSine, QuarterTurnsAreExact) {
  struct Case {
    double degrees, cosine, sine;
  };
  const Case cases[] = {
      {0, 1, 0},   {90, 0, 1},   {180, -1, 0},  {270, 0, -1}, {360, 1, 0},
      {450, 0, 1}, {-90, 0, -1}, {-180, -1, 0}, {-630, 0, 1}, {1e6 * 360, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    double cosine = 2, sine = 2;
    CosineAndSine(c.degrees, &cosine, &sine);
    EXPECT_EQ(cosine, c.cosine);
    EXPECT_EQ(sine, c.sine);
  }
  double cosine = 0, sine = 0;
  CosineAndSine(30, &cosine, &sine);
  EXPECT_NEAR(sine, 0.5, 1e-15);
  EXPECT_NEAR(cosine, std::sqrt(3.0) / 2, 1e-15);
}

TEST(ArbitraryAxes, FollowDxfsRuleOnBothSidesOfItsLimit) {
  struct Case {
    const char* why;
    Point3 extrusion, ax, ay;
  };
  const double r = 1 / std::sqrt(2.0);
  const Case cases[] = {
      {"the world's own", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"any length", {0, 0, 7}, {1, 0, 0}, {0, 1, 0}},
      {"none counts as the world's", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"upside down: mirrored in x", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {"tilted about x: Wz x N", {0, 1, 1}, {-1, 0, 0}, {0, -r, r}},
      {"along x", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // Both x and y below 1/64: Wy x N even though the axis is tilted.
      {"near z", {0.01, 0.01, 1}, {1, 0, -0.01}, {0, 1, -0.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Point3 ax, ay, az;
    ArbitraryAxes(c.extrusion, &ax, &ay, &az);
    ExpectPoint(ax, c.ax, 1e-3);
    ExpectPoint(ay, c.ay, 1e-3);
    // A right-handed unit system.
    EXPECT_NEAR(ax.x * ay.x + ax.y * ay.y + ax.z * ay.z, 0, 1e-15);
    EXPECT_NEAR(ax.y * ay.z - ax.z * ay.y, az.x, 1e-15);
    EXPECT_NEAR(ax.z * ay.x - ax.x * ay.z, az.y, 1e-15);
    EXPECT_NEAR(ax.x * ay.y - ax.y * ay.x, az.z, 1e-15);
  }
}

TEST(InsertTransform, PlacesTheBasePointThenScalesAndTurnsAboutIt) {
  InsertPlacement p;
  p.point = {10, 20, 30};
  p.scale = {2, 3, 4};
  p.rotation = 90;
  const Point3 base{1, 1, 1};
  Affine t = InsertTransform(p, base, 0, 0);
  // Exact: quarter turns and small integers.
  ExpectPoint(Apply(t, base), {10, 20, 30});
  // x of the block (scaled 2) turns onto y, y (scaled 3) onto -x.
  ExpectPoint(Apply(t, {2, 1, 1}), {10, 22, 30});
  ExpectPoint(Apply(t, {1, 2, 1}), {7, 20, 30});
  ExpectPoint(Apply(t, {1, 1, 2}), {10, 20, 34});
}

TEST(InsertTransform, ArrayElementsMoveTurnedButNotScaled) {
  InsertPlacement p;
  p.scale = {5, 5, 5};
  p.rotation = 90;
  p.column_spacing = 2;
  p.row_spacing = 3;
  // Column 1, row 2: (2, 6) turned a quarter: (-6, 2).
  ExpectPoint(Apply(InsertTransform(p, {}, 2, 1), {}), {-6, 2, 0});
}

TEST(InsertTransform, TheExtrusionCarriesTheInsertsSystemIntoTheWorld) {
  InsertPlacement p;
  p.extrusion = {0, 0, -1};
  p.point = {1, 2, 3};  // in the insert's own system: x is mirrored
  ExpectPoint(Apply(InsertTransform(p, {}, 0, 0), {1, 0, 1}), {-2, 2, -4});
}

TEST(Compose, AppliesTheInnerTransformFirst) {
  InsertPlacement turn;
  turn.rotation = 90;
  InsertPlacement move;
  move.point = {5, 0, 0};
  Affine outer = InsertTransform(turn, {}, 0, 0);
  Affine inner = InsertTransform(move, {}, 0, 0);
  // Moved to (6, 0, 0), then turned to (0, 6, 0).
  ExpectPoint(Apply(Compose(outer, inner), {1, 0, 0}), {0, 6, 0});
  ExpectPoint(Apply(Compose(IdentityTransform(), inner), {1, 0, 0}), {6, 0, 0});
}

}  // namespace
