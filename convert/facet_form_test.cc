// convert/facet_form_test.cc
// The geometry the output forms share: the unit normal of a facet from its
// stated corners, and the area test on the corners as read.
#include "convert/facet_form.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "convert/drawing_data.h"

namespace {

// UnitNormal gets its corners directly here, so FaceCorners plays no part and needs no setup.
TEST(FacetForm, TheUnitNormalIsRoundedOnceAndNeverANegativeZero) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* why;
    StatedPoint a, b, c;
    FacetNormal normal;
  };
  // In the infinite case the y term is 0 * 0 - inf * 0, a NaN, so the length is NaN too, fails the
  // test for being above zero, and the normal falls back to (0, 0, 0). In the largest-float case
  // the one product is about 1.2e77 and its square about 1.3e154, still far below the double limit
  // near 1.8e308.
  const Case cases[] = {
      {"counter-clockwise in z = 0",
       {0, 0, 0},
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, 1}},
      {"a diagonal: 1/sqrt(2) rounded once",
       {0, 0, 0},
       {1, 0, 0},
       {0, 1, 1},
       {0, -0x1.6a09e6p-1f, 0x1.6a09e6p-1f}},
      {"(1 * -0) - 0 would be a negative zero",
       {0, 0, 0},
       {0, 1, 0},
       {1, 0, -0.0},
       {0, 0, -1}},
      {"no area", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {0, 0, 0}},
      {"an infinite corner", {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      {"the largest floats: products stay inside double",
       {0, 0, 0},
       {0x1.fffffep+127, 0, 0},
       {0, 0x1.fffffep+127, 0},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FacetNormal n = UnitNormal(c.a, c.b, c.c);
    // Bit for bit: a negative zero differs from a positive one.
    EXPECT_EQ(std::bit_cast<uint32_t>(n.x),
              std::bit_cast<uint32_t>(c.normal.x));
    EXPECT_EQ(std::bit_cast<uint32_t>(n.y),
              std::bit_cast<uint32_t>(c.normal.y));
    EXPECT_EQ(std::bit_cast<uint32_t>(n.z),
              std::bit_cast<uint32_t>(c.normal.z));
  }
}

// FacetHasArea takes corner indices and reads FaceCorners, so each case has to be copied there
// first. In the one-step case the edges (1, 0, 0) and (0, 2^-23, 0) give a z term of 2^-23, which
// is small but not zero.
TEST(FacetForm, AFacetHasAreaUnlessItsCrossProductIsZero) {
  struct Case {
    const char* why;
    float corners[4][3];
    bool first, second;  // facets (1, 2, 4) and (3, 4, 2)
  };
  const Case cases[] = {
      {"a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, true},
      {"a triangle stored as a face: the second facet is (3, 3, 2)",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
       true,
       false},
      {"corners on a line",
       {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
       false,
       false},
      {"apart by one step of the float: area in double",
       {{0, 0, 0}, {1, 0, 0}, {1, 0x1p-23f, 0}, {0, 0x1p-23f, 0}},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (int k = 0; k < 4; ++k) {
      FaceCorners.x[k] = c.corners[k][0];
      FaceCorners.y[k] = c.corners[k][1];
      FaceCorners.z[k] = c.corners[k][2];
    }
    // The indices count from 0: (0, 1, 3) stands for corners (1, 2, 4) and (2, 3, 1) for (3, 4,
    // 2), the same triples the facet writer walks.
    EXPECT_EQ(FacetHasArea(0, 1, 3), c.first);
    EXPECT_EQ(FacetHasArea(2, 3, 1), c.second);
  }
  // FaceCorners is global, so it is zeroed again for whatever test runs next in this process.
  FaceCorners = {};
}

}  // namespace
