// tests/helpers/drawing_text.cc
#include "tests/helpers/drawing_text.h"

#include <gtest/gtest.h>

std::string FaceBlock(const std::array<CornerText, 4>& corners,
                      const std::string& terminator) {
  std::string s = "3DFACE" + terminator + "  8" + terminator + "0" +
                  terminator + " 62" + terminator + "     1" + terminator;
  for (int k = 0; k < 4; ++k) {
    for (int axis = 0; axis < 3; ++axis) {
      s += " " + std::to_string(10 * (axis + 1) + k) + terminator;
      s += corners[k][axis] + terminator;
    }
  }
  return s;
}

std::string Solid(const std::string& facets) {
  return "solid sample\r\n" + facets + "endsolid sample\r\n";
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      ADD_FAILURE() << "last line without a line end";
      break;
    }
    if (lf == start || text[lf - 1] != '\r') {
      ADD_FAILURE() << "line without carriage return before its line feed";
      lines.push_back(text.substr(start, lf - start));
    } else {
      lines.push_back(text.substr(start, lf - 1 - start));
    }
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> VertexLines(const std::string& stl) {
  std::vector<std::string> vertices;
  for (const std::string& line : CrLfLines(stl)) {
    if (line.rfind("vertex", 0) == 0) vertices.push_back(line);
  }
  return vertices;
}
