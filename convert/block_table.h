// convert/block_table.h
// The drawing's block definitions, kept for the INSERTs that place them:
// each block's faces in its own coordinates and its own inserts, in file
// order, with its name and base point; and the writing of an insert, nested
// inserts in place to any depth. The one store of the entity reader that
// grows with the drawing, on the heap (its failure is report 41) and never
// given back: the process ends with the run. Conversion's thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/insert_placement.h"

// Forgets the definitions of an earlier drawing (a run reads one; a test or
// a fuzz target may read many in one process). The memory is kept for reuse.
void ForgetBlocks();

// Starts the definition of the block named name (bytes of the drawing,
// compared with other names without regard to ASCII letter case) with base
// point base; line is that of its BLOCK. A definition still open is ended
// first. A later definition of a name replaces the earlier one.
void BeginBlock(std::string_view name, const Point3& base, uint64_t line);
// Ends the definition in hand, if any.
void EndBlock();
// True while a definition is open.
bool DefiningBlock();
// Adds face to the block being defined; line names its entity in reports.
void AddBlockFace(const Face4& face, uint64_t line);
// Adds an insert of the block named name to the block being defined.
void AddBlockInsert(std::string_view name, const InsertPlacement& placement,
                    uint64_t line);

// Writes the faces an insert of the block named name places: for each
// element of its array (rows outer, columns inner) the block's faces and
// inserts in file order, each nested insert's faces in its place. Reported,
// ending the run: a name no definition has (231), a block that inserts
// itself directly or through others (230), no memory for the nesting (41),
// and the faults of WritePlacedFace (naming line, the insert's).
void WriteInsert(std::string_view name, const InsertPlacement& placement,
                 uint64_t line);
