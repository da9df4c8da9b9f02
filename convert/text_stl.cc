// convert/text_stl.cc
// The lines of the text layout. Each line is one write statement on the
// output unit, written before the next one is built; a failed statement is
// reported after it has ended and ends the run. Reads FaceCorners, keeps no
// state.
#include "convert/text_stl.h"

#include <string_view>

#include "convert/drawing_data.h"
#include "numbers/e_field_value.h"
#include "recio/fixed_format_write.h"
#include "recio/unit_failures.h"

namespace {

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
  EFieldDigits digits;
  RoundToEField(value, &digits);
  WriteEField(digits, field);
  return EFieldValue(digits);
}

// One line of a facet: its keyword, and the fields of its point when it has
// one.
struct FacetLine {
  std::string_view keyword;
  const char (*fields)[3][EFieldWidth];
};

}  // namespace

TextStl::Corner TextStl::TakeCorner(int k) {
  Corner p;
  p.stated.x = PrintOne(FaceCorners.x[k], p.fields[0]);
  p.stated.y = PrintOne(FaceCorners.y[k], p.fields[1]);
  p.stated.z = PrintOne(FaceCorners.z[k], p.fields[2]);
  return p;
}

void TextStl::WriteHeader() {
  UnitHold output(OutputUnit);
  WriteKeywordLine(output, stl_keywords::SolidHeader);
}

void TextStl::WriteFacet(UnitHold& output, const FacetNormal& normal,
                         const Corner& a, const Corner& b, const Corner& c) {
  char normal_fields[3][EFieldWidth];
  FormatEField(normal.x, normal_fields[0]);
  FormatEField(normal.y, normal_fields[1]);
  FormatEField(normal.z, normal_fields[2]);
  namespace k = stl_keywords;
  const FacetLine lines[] = {{k::FacetNormal, &normal_fields},
                             {k::OuterLoop, nullptr},
                             {k::Vertex, &a.fields},
                             {k::Vertex, &b.fields},
                             {k::Vertex, &c.fields},
                             {k::EndLoop, nullptr},
                             {k::EndFacet, nullptr}};
  for (const FacetLine& line : lines) {
    if (line.fields != nullptr) {
      WritePointLine(output, line.keyword, *line.fields);
    } else {
      WriteKeywordLine(output, line.keyword);
    }
  }
}

void TextStl::WriteFooter() {
  UnitHold output(OutputUnit);
  WriteKeywordLine(output, stl_keywords::SolidFooter);
}
