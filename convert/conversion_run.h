// convert/conversion_run.h
// The whole conversion: the control file, the three connections, the scan.
#pragma once

// Reads the drawing's name from "input.txt", connects the drawing and
// "output.stl", converts every face (by the fixed line layout, or by the
// drawing's entities when TESSEL_DXF_ENTITIES is set) and disconnects the
// output. Returns only
// after a complete conversion; every failure ends the process.
void ConvertDrawing();
