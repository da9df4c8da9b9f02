// convert/exact_stl.cc
// The lines of the exact layout. A line is put together in a buffer of the
// statement's caller and written as one character item; a failed statement
// is reported and ends the run. Reads FaceCorners, keeps no state.
#include "convert/exact_stl.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "convert/drawing_data.h"
#include "recio/fixed_format_write.h"
#include "recio/unit_failures.h"

namespace {

// The longest line: "facet normal" and three numbers, each after a blank.
constexpr size_t LineLimit = 16 + 3 * (1 + ExactNumberLimit);

void WriteLine(UnitHold& output, std::string_view line) {
  const OutputItem items[] = {CharacterItem(line, true)};
  CheckUnitResult(FormattedWrite(output, KeywordFormat, items), OutputUnit);
}

// A point line: the keyword, then each number after one blank.
void WritePointLine(UnitHold& output, std::string_view keyword,
                    const char* const text[3], const size_t length[3]) {
  char line[LineLimit];
  std::memcpy(line, keyword.data(), keyword.size());
  size_t n = keyword.size();
  for (int i = 0; i < 3; ++i) {
    line[n++] = ' ';
    std::memcpy(line + n, text[i], length[i]);
    n += length[i];
  }
  WriteLine(output, {line, n});
}

void WriteVertexLine(UnitHold& output, const ExactStl::Corner& corner) {
  const char* const text[3] = {corner.text[0], corner.text[1], corner.text[2]};
  const size_t length[3] = {corner.length[0], corner.length[1],
                            corner.length[2]};
  WritePointLine(output, stl_keywords::Vertex, text, length);
}

}  // namespace

size_t WriteExactNumber(float value, char* out) {
  // The shortest form of any binary32 value fits: to_chars cannot fail here.
  std::to_chars_result r = std::to_chars(out, out + ExactNumberLimit, value);
  return static_cast<size_t>(r.ptr - out);
}

ExactStl::Corner ExactStl::TakeCorner(int k) {
  Corner p;
  const float values[3] = {FaceCorners.x[k], FaceCorners.y[k],
                           FaceCorners.z[k]};
  for (int i = 0; i < 3; ++i) {
    p.length[i] = static_cast<uint8_t>(WriteExactNumber(values[i], p.text[i]));
  }
  // The text reads back to the value itself.
  p.stated = {values[0], values[1], values[2]};
  return p;
}

void ExactStl::WriteHeader() {
  UnitHold output(OutputUnit);
  WriteLine(output, stl_keywords::SolidHeader);
}

void ExactStl::WriteFacet(UnitHold& output, const FacetNormal& normal,
                          const Corner& a, const Corner& b, const Corner& c) {
  char normal_text[3][ExactNumberLimit];
  const char* const text[3] = {normal_text[0], normal_text[1], normal_text[2]};
  const size_t length[3] = {WriteExactNumber(normal.x, normal_text[0]),
                            WriteExactNumber(normal.y, normal_text[1]),
                            WriteExactNumber(normal.z, normal_text[2])};
  WritePointLine(output, stl_keywords::FacetNormal, text, length);
  WriteLine(output, stl_keywords::OuterLoop);
  WriteVertexLine(output, a);
  WriteVertexLine(output, b);
  WriteVertexLine(output, c);
  WriteLine(output, stl_keywords::EndLoop);
  WriteLine(output, stl_keywords::EndFacet);
}

void ExactStl::WriteFooter() {
  UnitHold output(OutputUnit);
  WriteLine(output, stl_keywords::SolidFooter);
}
