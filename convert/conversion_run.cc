// convert/conversion_run.cc
// The run from the control file to the last line. The order of the steps is
// what keeps files safe: the control file is read before anything else is
// touched, and the drawing is connected before "output.stl", so a drawing
// that cannot be connected leaves an existing output file as it was.
#include "convert/conversion_run.h"

#include <cstring>

#include "convert/drawing_data.h"
#include "convert/entity_scan.h"
#include "convert/face_scan.h"
#include "platform/platform.h"
#include "recio/free_format_read.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_failures.h"

namespace {

constexpr char ControlFileName[] = "input.txt";
constexpr char OutputFileName[] = "output.stl";

// Whether the drawing is read by its entities' group codes rather than by
// the fixed line layout of its faces.
bool EntityReadingRequested() { return EnvSwitch("TESSEL_DXF_ENTITIES"); }

}  // namespace

void ConvertDrawing() {
  // Read once, before any file is touched.
  const bool by_entities = EntityReadingRequested();
  CheckUnitResult(
      ConnectUnit(ControlUnit, ControlFileName, sizeof ControlFileName - 1),
      ControlUnit);
  ReadFreeText(ControlUnit, DrawingName, DrawingNameLength);
  CheckUnitResult(DisconnectUnit(ControlUnit), ControlUnit);

  std::memset(&FaceCorners, 0, sizeof FaceCorners);
  // The whole field: the record layer drops its trailing blanks or NULs.
  CheckUnitResult(ConnectUnit(DrawingUnit, DrawingName, DrawingNameLength),
                  DrawingUnit);
  CheckUnitResult(ConnectUnit(OutputUnit, OutputFileName,
                              sizeof OutputFileName - 1, UnitUse::Writing),
                  OutputUnit);

  if (by_entities) {
    ScanEntities();
  } else {
    ScanFaces();
  }

  CheckUnitResult(DisconnectUnit(OutputUnit), OutputUnit);
  // The drawing stays connected: the run-time finish closes it.
}
