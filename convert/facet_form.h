// convert/facet_form.h
// What the facet writer and the output forms share. Each form (text_stl.h,
// exact_stl.h, binary_stl.h) gives a Corner, which holds a corner of
// FaceCorners as the form writes it and the values a reader takes from that,
// and four steps: TakeCorner, WriteHeader, WriteFacet (a normal and three
// corners) and WriteFooter. The facet writer walks every face through them.
// Pure values, no state.
#pragma once

#include <string_view>

// The keywords of both text forms, lower case, single blanks inside.
namespace stl_keywords {
inline constexpr std::string_view SolidHeader = "solid sample";
inline constexpr std::string_view SolidFooter = "endsolid sample";
inline constexpr std::string_view FacetNormal = "facet normal";
inline constexpr std::string_view OuterLoop = "outer loop";
inline constexpr std::string_view Vertex = "vertex";
inline constexpr std::string_view EndLoop = "endloop";
inline constexpr std::string_view EndFacet = "endfacet";
}  // namespace stl_keywords

// A point as the file states it: the values a reader takes from the text
// or the bits written.
struct StatedPoint {
  double x, y, z;
};

// A facet's normal in single precision.
struct FacetNormal {
  float x, y, z;
};

// The unit normal of triangle (a, b, c) by the right-hand rule, computed in
// double and each component rounded once to single precision, so that a
// tool recomputing it from the vertices in the file finds the same
// direction. (0, 0, 0) for a triangle without area or with a coordinate that
// is not finite; a zero component is never negative.
FacetNormal UnitNormal(const StatedPoint& a, const StatedPoint& b,
                       const StatedPoint& c);

// True when the triangle of corners a, b and c of FaceCorners (0 to 3) has
// an area: the cross product of two of its edges, in double from the
// single-precision corners, is not zero.
bool FacetHasArea(int a, int b, int c);
