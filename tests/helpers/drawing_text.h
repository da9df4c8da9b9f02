// tests/helpers/drawing_text.h
// Small drawings for end-to-end tests: a face block in the fixed layout the
// converter reads, and the pieces of "output.stl" to compare against.
#pragma once

#include <array>
#include <string>
#include <vector>

// The value texts of one corner, as they stand on their lines.
using CornerText = std::array<std::string, 3>;

// A face block: the marker, two group pairs, then code and value lines for
// the four corners; lines end with terminator.
std::string FaceBlock(const std::array<CornerText, 4>& corners,
                      const std::string& terminator = "\n");

// The lines of text (without CR LF) that start with "vertex", in order.
std::vector<std::string> VertexLines(const std::string& stl);

// Splits text at CR LF; fails the test when a line ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text);

// The fourteen lines that the unit square face, corners (0 0 0), (1 0 0),
// (1 1 0), (0 1 0), gives: its facets (1, 2, 4) and (3, 4, 2), both facing
// +Z.
inline const std::string UnitSquareFacets =
    "facet normal   0.000E+00   0.000E+00   0.100E+01\r\n"
    "outer loop\r\n"
    "vertex   0.000E+00   0.000E+00   0.000E+00\r\n"
    "vertex   0.100E+01   0.000E+00   0.000E+00\r\n"
    "vertex   0.000E+00   0.100E+01   0.000E+00\r\n"
    "endloop\r\n"
    "endfacet\r\n"
    "facet normal   0.000E+00   0.000E+00   0.100E+01\r\n"
    "outer loop\r\n"
    "vertex   0.100E+01   0.100E+01   0.000E+00\r\n"
    "vertex   0.000E+00   0.100E+01   0.000E+00\r\n"
    "vertex   0.100E+01   0.000E+00   0.000E+00\r\n"
    "endloop\r\n"
    "endfacet\r\n";

// A whole "output.stl": facets between "solid sample" and "endsolid sample".
std::string Solid(const std::string& facets);
