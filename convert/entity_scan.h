// convert/entity_scan.h
// The drawing read as what it is, a DXF file of group pairs: its sections,
// its block definitions, and the entities of model space that hold faces
// (3DFACE, the polyline meshes, MESH, and INSERT, which places a block's),
// each face written as its facets with area, in file order, an insert's in
// its place. Everything else is passed over. Runs on the conversion's
// thread; the way the run reads the drawing when TESSEL_DXF_ENTITIES is set.
#pragma once

// Reads the drawing unit to its end (its EOF group, the end of the file or
// a line holding only 0x1A), handing the facet writer the start, each face
// and the end. Returns only after the end; every fault of the drawing is
// reported with its line and ends the run.
void ScanEntities();
