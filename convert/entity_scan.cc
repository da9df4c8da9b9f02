// convert/entity_scan.cc
// The sections and entities of a DXF drawing, group by group. Only the
// groups of the entity in hand are looked at; what an entity leaves behind
// is its faces (written, or kept in the block being defined) and, for an
// INSERT in a block, the insert kept with the block. The insert's name is
// kept in a store of this file, reused by each INSERT on the conversion's
// thread.
#include "convert/entity_scan.h"

#include <cstring>

#include "convert/block_table.h"
#include "convert/drawing_fault.h"
#include "convert/dxf_groups.h"
#include "convert/face_output.h"
#include "convert/facet_writer.h"
#include "convert/heap_store.h"
#include "convert/mesh_entity.h"
#include "convert/polyline_meshes.h"
#include "diag/message_numbers.h"

namespace {

enum class Section { None, Entities, Blocks, Other };

// The name of the INSERT in hand.
HeapStore<char> InsertName;

bool IsPaperSpace(const DxfGroup& group) {
  return group.code == 67 && GroupInteger(group) == 1;
}

// The corners of a 3DFACE from 10/20/30 to 13/23/33, in whatever order they
// come; a missing coordinate is 0 and a missing fourth corner is the third.
void Read3dFace(GroupScan& scan, const FaceTarget& target) {
  Face4 face;
  bool fourth = false;
  bool paper_space = false;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    int corner = g.code % 10;
    if (g.code >= 10 && g.code <= 33 && corner <= 3) {
      double value = GroupReal(g);
      Point3& p = face.corner[corner];
      (g.code < 20 ? p.x : (g.code < 30 ? p.y : p.z)) = value;
      fourth = fourth || corner == 3;
    } else if (g.code == 67) {
      paper_space = IsPaperSpace(g);
    }
  }
  if (!fourth) face.corner[3] = face.corner[2];
  if (TakesFaces(target, paper_space)) TakeFace(target, face);
}

// An INSERT: kept with the block being defined, or written in its place.
void ReadInsert(GroupScan& scan, const FaceTarget& target) {
  InsertPlacement p;
  bool paper_space = false;
  InsertName.size = 0;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    switch (g.code) {
      case 2: {
        std::string_view name = GroupText(g);
        InsertName.size = 0;
        if (!name.empty()) {
          std::memcpy(GrowStore(InsertName, name.size(), g.line, "a name"),
                      name.data(), name.size());
        }
        break;
      }
      case 10:
        p.point.x = GroupReal(g);
        break;
      case 20:
        p.point.y = GroupReal(g);
        break;
      case 30:
        p.point.z = GroupReal(g);
        break;
      case 41:
        p.scale.x = GroupReal(g);
        break;
      case 42:
        p.scale.y = GroupReal(g);
        break;
      case 43:
        p.scale.z = GroupReal(g);
        break;
      case 44:
        p.column_spacing = GroupReal(g);
        break;
      case 45:
        p.row_spacing = GroupReal(g);
        break;
      case 50:
        p.rotation = GroupReal(g);
        break;
      case 67:
        paper_space = IsPaperSpace(g);
        break;
      case 70:
        p.columns = GroupInteger(g);
        break;
      case 71:
        p.rows = GroupInteger(g);
        break;
      case 210:
        p.extrusion.x = GroupReal(g);
        break;
      case 220:
        p.extrusion.y = GroupReal(g);
        break;
      case 230:
        p.extrusion.z = GroupReal(g);
        break;
      default:
        break;
    }
  }
  std::string_view name(InsertName.data, InsertName.size);
  if (target.in_block) {
    AddBlockInsert(name, p, target.line);
  } else if (!paper_space) {
    WriteInsert(name, p, target.line);
  }
}

// A BLOCK: its name (2, else 3) and base point start its definition.
void ReadBlock(GroupScan& scan) {
  uint64_t line = scan.group.line;
  Point3 base;
  bool named = false;
  InsertName.size = 0;
  while (NextEntityGroup(scan)) {
    const DxfGroup& g = scan.group;
    if ((g.code == 2 || (g.code == 3 && !named))) {
      std::string_view name = GroupText(g);
      InsertName.size = 0;
      if (!name.empty()) {
        std::memcpy(GrowStore(InsertName, name.size(), g.line, "a name"),
                    name.data(), name.size());
      }
      named = g.code == 2;
    } else if (g.code == 10) {
      base.x = GroupReal(g);
    } else if (g.code == 20) {
      base.y = GroupReal(g);
    } else if (g.code == 30) {
      base.z = GroupReal(g);
    }
  }
  BeginBlock({InsertName.data, InsertName.size}, base, line);
}

// A SECTION: its name (2) says what follows.
Section ReadSection(GroupScan& scan) {
  Section section = Section::Other;
  while (NextEntityGroup(scan)) {
    if (scan.group.code != 2) continue;
    if (GroupIs(scan.group, "ENTITIES")) {
      section = Section::Entities;
    } else if (GroupIs(scan.group, "BLOCKS")) {
      section = Section::Blocks;
    } else {
      section = Section::Other;
    }
  }
  return section;
}

// Passes over a section that holds no entities (header, tables, objects):
// up to its ENDSEC, or a SECTION or EOF where that is missing.
void SkipSection(GroupScan& scan) {
  while (scan.more &&
         !(scan.group.code == 0 &&
           (GroupIs(scan.group, "ENDSEC") || GroupIs(scan.group, "SECTION") ||
            GroupIs(scan.group, "EOF")))) {
    NextGroup(scan);
  }
}

}  // namespace

void ScanEntities() {
  ForgetBlocks();
  WriteSolidHeader();
  GroupScan scan;
  NextGroup(scan);
  Section section = Section::None;
  uint64_t block_line = 0;
  while (scan.more) {
    const DxfGroup& g = scan.group;
    if (g.code != 0) {
      // Groups outside any entity (a comment before the first section).
      NextGroup(scan);
      continue;
    }
    FaceTarget target{DefiningBlock(), g.line};
    if (GroupIs(g, "3DFACE")) {
      if (section == Section::Blocks && !target.in_block) {
        SkipEntity(scan);
      } else {
        Read3dFace(scan, target);
      }
    } else if (GroupIs(g, "POLYLINE") || GroupIs(g, "MESH") ||
               GroupIs(g, "INSERT")) {
      // Outside a definition the blocks section holds nothing to write.
      if (section == Section::Blocks && !target.in_block) {
        SkipEntity(scan);
      } else if (GroupIs(g, "POLYLINE")) {
        ReadPolyline(scan, target);
      } else if (GroupIs(g, "MESH")) {
        ReadMesh(scan, target);
      } else {
        ReadInsert(scan, target);
      }
    } else if (GroupIs(g, "SECTION")) {
      EndBlock();
      section = ReadSection(scan);
      if (section == Section::Other) SkipSection(scan);
    } else if (GroupIs(g, "BLOCK")) {
      block_line = g.line;
      ReadBlock(scan);
    } else if (GroupIs(g, "ENDBLK") || GroupIs(g, "ENDSEC")) {
      if (GroupIs(g, "ENDSEC")) section = Section::None;
      EndBlock();
      SkipEntity(scan);
    } else if (GroupIs(g, "EOF")) {
      EndBlock();
      break;
    } else {
      SkipEntity(scan);
    }
  }
  if (DefiningBlock()) {
    // Cut inside a block definition: the block may lack entities.
    FaultDetail(scan.reader.lines_read + 1)
        .Put("the entities and ENDBLK of the BLOCK of line ")
        .PutNumber(static_cast<int64_t>(block_line))
        .Put(" expected")
        .Report(MsgEndOfFile);
  }
  WriteSolidFooter();
}
