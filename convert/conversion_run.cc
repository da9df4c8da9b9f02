// convert/conversion_run.cc
// The run from the control file to the last line. The order of the steps is
// what keeps files safe: the control file is read before anything else is
// touched, and the drawing is connected before "output.stl", so a drawing
// that cannot be connected leaves an existing output file as it was.
#include "convert/conversion_run.h"

#include <cstring>

#include "convert/drawing_data.h"
#include "convert/face_scan.h"
#include "recio/free_format_read.h"
#include "recio/unit_table.h"

namespace {

constexpr char ControlFileName[] = "input.txt";
constexpr char OutputFileName[] = "output.stl";

// A nonzero result of a record operation ends the run with its report.
void Check(int result, int32_t unit) {
  if (result != 0) ReportUnitFailure(result, unit);
}

}  // namespace

void ConvertDrawing() {
  Check(ConnectUnit(ControlUnit, ControlFileName, sizeof ControlFileName - 1),
        ControlUnit);
  ReadFreeText(ControlUnit, DrawingName, DrawingNameLength);
  Check(DisconnectUnit(ControlUnit), ControlUnit);

  std::memset(&FaceCorners, 0, sizeof FaceCorners);
  // The whole field: the record layer drops its trailing blanks or NULs.
  Check(ConnectUnit(DrawingUnit, DrawingName, DrawingNameLength), DrawingUnit);
  Check(ConnectUnit(OutputUnit, OutputFileName, sizeof OutputFileName - 1,
                    UnitUse::Writing),
        OutputUnit);

  ScanFaces();

  Check(DisconnectUnit(OutputUnit), OutputUnit);
  // The drawing stays connected: the run-time finish closes it.
}
