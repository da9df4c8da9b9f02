// convert/facet_writer.cc
// The lines of "output.stl". Each line is one write statement on the output
// unit, written before the next one is built; a failed statement is reported
// after it has ended and ends the run. Reads FaceCorners, keeps no state.
#include "convert/facet_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "convert/drawing_data.h"
#include "recio/fixed_format_write.h"
#include "recio/unit_table.h"

namespace {

constexpr std::string_view SolidHeader = "solid sample";
constexpr std::string_view SolidFooter = "endsolid sample";
constexpr std::string_view FacetNormal = "facet normal";
constexpr std::string_view OuterLoop = "outer loop";
constexpr std::string_view Vertex = "vertex";
constexpr std::string_view EndLoop = "endloop";
constexpr std::string_view EndFacet = "endfacet";

struct Point {
  float x, y, z;
};

// A nonzero statement result ends the run with its report.
void Check(int result) {
  if (result != 0) ReportUnitFailure(result, OutputUnit);
}

void WriteKeywordLine(std::string_view keyword) {
  const OutputItem items[] = {CharacterItem(keyword, true)};
  Check(FormattedWrite(OutputUnit, KeywordFormat, items));
}

void WritePointLine(std::string_view keyword, const Point& p) {
  const OutputItem items[] = {CharacterItem(keyword), SingleItem(p.x),
                              SingleItem(p.y), SingleItem(p.z, true)};
  Check(FormattedWrite(OutputUnit, PointFormat, items));
}

Point Corner(int k) {
  return {FaceCorners.x[k], FaceCorners.y[k], FaceCorners.z[k]};
}

// The value a reader of the file takes from value's field: its three
// decimal digits and exponent, to the nearest double; infinite or NaN for
// those fields.
double PrintedValue(float value) {
  char field[EFieldWidth];
  FormatEField(value, field);
  const char* text = field;
  while (*text == ' ') ++text;
  double printed = 0;
  std::from_chars(text, field + EFieldWidth, printed);
  return printed;
}

struct Vector {
  double x, y, z;
};

Vector Printed(const Point& p) {
  return {PrintedValue(p.x), PrintedValue(p.y), PrintedValue(p.z)};
}

// The unit normal of triangle (a, b, c) by the right-hand rule, from the
// coordinates as the file states them, so that a tool recomputing it from
// the vertex lines finds the same direction. Zero for a triangle without
// area or with a coordinate that is not finite.
Point FacetNormalOf(const Point& a, const Point& b, const Point& c) {
  Vector pa = Printed(a), pb = Printed(b), pc = Printed(c);
  Vector u{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
  Vector v{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
  Vector n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  // No overflow or underflow: printed binary32 coordinates keep every
  // product and square well inside the double range.
  double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
  return {static_cast<float>(n.x / length), static_cast<float>(n.y / length),
          static_cast<float>(n.z / length)};
}

void WriteFacet(const Point& a, const Point& b, const Point& c) {
  WritePointLine(FacetNormal, FacetNormalOf(a, b, c));
  WriteKeywordLine(OuterLoop);
  WritePointLine(Vertex, a);
  WritePointLine(Vertex, b);
  WritePointLine(Vertex, c);
  WriteKeywordLine(EndLoop);
  WriteKeywordLine(EndFacet);
}

}  // namespace

void WriteSolidHeader() { WriteKeywordLine(SolidHeader); }

void WriteFacetPair() {
  Point c1 = Corner(0), c2 = Corner(1), c3 = Corner(2), c4 = Corner(3);
  // Both triangles share the diagonal from corner 2 to corner 4 and turn
  // the same way as the corners run around the face.
  WriteFacet(c1, c2, c4);
  WriteFacet(c3, c4, c2);
}

void WriteSolidFooter() { WriteKeywordLine(SolidFooter); }
