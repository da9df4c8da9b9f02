// convert/binary_stl.cc
// The bytes of binary STL, put together in the byte order of the format
// whatever the machine's, and handed to the record layer one facet at a
// time. Reads FaceCorners, keeps no state.
#include "convert/binary_stl.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/drawing_data.h"
#include "recio/unformatted_write.h"
#include "recio/unit_failures.h"

namespace {

constexpr uint32_t HeaderLength = 84;
constexpr uint32_t CountOffset = 80;
constexpr uint32_t FacetLength = 50;
// The header's text; blanks fill the rest of its 80 bytes.
constexpr char HeaderText[] = "binary STL written by tessel";

void PutWord(char* at, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) {
    at[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  }
}

void PutFloats(char* at, const float (&values)[3]) {
  for (size_t i = 0; i < 3; ++i) {
    PutWord(at + 4 * i, std::bit_cast<uint32_t>(values[i]));
  }
}

void Write(UnitHold& output, const char* data, size_t length) {
  CheckUnitResult(WriteUnformatted(output, data, length), OutputUnit);
}

}  // namespace

BinaryStl::Corner BinaryStl::TakeCorner(int k) {
  Corner p{{FaceCorners.x[k], FaceCorners.y[k], FaceCorners.z[k]}, {}};
  p.stated = {p.xyz[0], p.xyz[1], p.xyz[2]};
  return p;
}

void BinaryStl::WriteHeader() {
  CheckUnitResult(
      StartCountedOutput(OutputUnit, HeaderLength, CountOffset, FacetLength),
      OutputUnit);
  char header[HeaderLength];
  std::memset(header, ' ', CountOffset);
  std::memcpy(header, HeaderText, sizeof HeaderText - 1);
  PutWord(header + CountOffset, 0);
  UnitHold output(OutputUnit);
  Write(output, header, sizeof header);
}

void BinaryStl::WriteFacet(UnitHold& output, const FacetNormal& normal,
                           const Corner& a, const Corner& b, const Corner& c) {
  char facet[FacetLength];
  PutFloats(facet, {normal.x, normal.y, normal.z});
  PutFloats(facet + 12, a.xyz);
  PutFloats(facet + 24, b.xyz);
  PutFloats(facet + 36, c.xyz);
  // The attribute word, which nothing here uses.
  facet[48] = 0;
  facet[49] = 0;
  Write(output, facet, sizeof facet);
}

void BinaryStl::WriteFooter() {}
