// convert/facet_writer.cc
// The lines of "output.stl". Each line is one write statement on the output
// unit, written before the next one is built; a failed statement is reported
// after it has ended and ends the run. Reads FaceCorners, keeps no state.
#include "convert/facet_writer.h"

#include <cmath>
#include <string_view>

#include "convert/drawing_data.h"
#include "numbers/e_field_value.h"
#include "recio/fixed_format_write.h"
#include "recio/unit_failures.h"
#include "recio/unit_hold.h"

namespace {

constexpr std::string_view SolidHeader = "solid sample";
constexpr std::string_view SolidFooter = "endsolid sample";
constexpr std::string_view FacetNormal = "facet normal";
constexpr std::string_view OuterLoop = "outer loop";
constexpr std::string_view Vertex = "vertex";
constexpr std::string_view EndLoop = "endloop";
constexpr std::string_view EndFacet = "endfacet";

// A corner as the file states it: the three fields of its vertex lines,
// formatted once per face, and the values a reader takes from them.
struct PrintedCorner {
  char fields[3][EFieldWidth];
  double x, y, z;
};

void WriteKeywordLine(UnitHold& output, std::string_view keyword) {
  const OutputItem items[] = {CharacterItem(keyword, true)};
  CheckUnitResult(FormattedWrite(output, KeywordFormat, items), OutputUnit);
}

// A point line from three fields already formatted.
void WritePointLine(UnitHold& output, std::string_view keyword,
                    const char (&fields)[3][EFieldWidth]) {
  const OutputItem items[] = {
      CharacterItem(keyword), FormattedSingleItem(fields[0]),
      FormattedSingleItem(fields[1]), FormattedSingleItem(fields[2], true)};
  CheckUnitResult(FormattedWrite(output, PointFormat, items), OutputUnit);
}

double PrintOne(float value, char* field) {
  EFieldDigits digits = RoundToEField(value);
  WriteEField(digits, field);
  return EFieldValue(digits);
}

PrintedCorner PrintCorner(int k) {
  PrintedCorner p;
  p.x = PrintOne(FaceCorners.x[k], p.fields[0]);
  p.y = PrintOne(FaceCorners.y[k], p.fields[1]);
  p.z = PrintOne(FaceCorners.z[k], p.fields[2]);
  return p;
}

struct Vector {
  double x, y, z;
};

// The fields of the unit normal of triangle (a, b, c) by the right-hand
// rule, from the coordinates as the file states them, so that a tool
// recomputing it from the vertex lines finds the same direction. Zero for a
// triangle without area or with a coordinate that is not finite.
void FormatFacetNormal(const PrintedCorner& a, const PrintedCorner& b,
                       const PrintedCorner& c, char (&fields)[3][EFieldWidth]) {
  Vector u{b.x - a.x, b.y - a.y, b.z - a.z};
  Vector v{c.x - a.x, c.y - a.y, c.z - a.z};
  Vector n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  // No overflow or underflow: printed binary32 coordinates keep every
  // product and square well inside the double range.
  double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) {
    n = {0, 0, 0};
    length = 1;
  }
  FormatEField(static_cast<float>(n.x / length), fields[0]);
  FormatEField(static_cast<float>(n.y / length), fields[1]);
  FormatEField(static_cast<float>(n.z / length), fields[2]);
}

// One line of a facet: its keyword, and the fields of its point when it has
// one.
struct FacetLine {
  std::string_view keyword;
  const char (*fields)[3][EFieldWidth];
};

// The facets of the face in FaceCorners, first (1, 2, 4) and then
// (3, 4, 2), each where asked for.
void WriteFacets(bool first_facet, bool second_facet) {
  // Each corner's fields are made once and serve both facets and normals.
  PrintedCorner c1 = PrintCorner(0), c2 = PrintCorner(1), c3 = PrintCorner(2),
                c4 = PrintCorner(3);
  // Both triangles share the diagonal from corner 2 to corner 4 and turn
  // the same way as the corners run around the face. Every field of the face
  // is made before its first line goes out, so that between two lines (a
  // system call each by default) nothing but the next line is done.
  char first[3][EFieldWidth], second[3][EFieldWidth];
  FormatFacetNormal(c1, c2, c4, first);
  FormatFacetNormal(c3, c4, c2, second);
  // The face's statements go through one hold on the output.
  UnitHold output(OutputUnit);
  const FacetLine lines[] = {
      {FacetNormal, &first}, {OuterLoop, nullptr},   {Vertex, &c1.fields},
      {Vertex, &c2.fields},  {Vertex, &c4.fields},   {EndLoop, nullptr},
      {EndFacet, nullptr},   {FacetNormal, &second}, {OuterLoop, nullptr},
      {Vertex, &c3.fields},  {Vertex, &c4.fields},   {Vertex, &c2.fields},
      {EndLoop, nullptr},    {EndFacet, nullptr}};
  constexpr size_t FacetLines = std::size(lines) / 2;
  size_t begin = first_facet ? 0 : FacetLines;
  size_t end = second_facet ? std::size(lines) : FacetLines;
  for (size_t i = begin; i < end; ++i) {
    const FacetLine& line = lines[i];
    if (line.fields != nullptr) {
      WritePointLine(output, line.keyword, *line.fields);
    } else {
      WriteKeywordLine(output, line.keyword);
    }
  }
}

// True when the triangle of corners a, b, c of FaceCorners has area: the
// cross product of its edges, in double from the single-precision values,
// is not zero (a NaN in it counts as area, as the value is then unknown).
bool HasArea(int a, int b, int c) {
  Vector u{double{FaceCorners.x[b]} - FaceCorners.x[a],
           double{FaceCorners.y[b]} - FaceCorners.y[a],
           double{FaceCorners.z[b]} - FaceCorners.z[a]};
  Vector v{double{FaceCorners.x[c]} - FaceCorners.x[a],
           double{FaceCorners.y[c]} - FaceCorners.y[a],
           double{FaceCorners.z[c]} - FaceCorners.z[a]};
  Vector n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  return !(n.x == 0 && n.y == 0 && n.z == 0);
}

}  // namespace

void WriteSolidHeader() {
  UnitHold output(OutputUnit);
  WriteKeywordLine(output, SolidHeader);
}

void WriteFacetPair() { WriteFacets(true, true); }

void WriteFacetsWithArea() {
  bool first_facet = HasArea(0, 1, 3);
  bool second_facet = HasArea(2, 3, 1);
  if (first_facet || second_facet) WriteFacets(first_facet, second_facet);
}

void WriteSolidFooter() {
  UnitHold output(OutputUnit);
  WriteKeywordLine(output, SolidFooter);
}
