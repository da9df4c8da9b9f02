// convert/block_table.cc
// Block definitions in growing arrays (the blocks; their items in file
// order; the faces and inserts the items name; the names' bytes) and a hash
// index of the names; the writing of an insert by an explicit stack of array
// elements, so that deep nesting needs no deep call stack. The statics below
// are this file's alone, written and read on the conversion's thread.
#include "convert/block_table.h"

#include <cstdlib>
#include <cstring>

#include "convert/drawing_fault.h"
#include "convert/face_output.h"
#include "convert/heap_store.h"
#include "diag/message_numbers.h"

namespace {

enum class ItemKind : uint8_t { Face, Insert };

// One entity of a block in file order: a face or an insert, kept in a store
// of its own kind at index.
struct BlockItem {
  ItemKind kind;
  uint64_t line;
  size_t index;
};

struct KeptInsert {
  InsertPlacement placement;
  // The inserted block's name, in the name store.
  size_t name_offset;
  size_t name_length;
};

struct Block {
  size_t name_offset;
  size_t name_length;
  Point3 base;
  // Its items: [first_item, end_item) of the item store.
  size_t first_item;
  size_t end_item;
  // Set while an element of an insert of this block is being written.
  bool writing;
};

// One element of an insert being written.
struct Frame {
  size_t block;
  const InsertPlacement* placement;
  Affine outer;
  Affine transform;
  int64_t row;
  int64_t column;
  size_t next_item;
};

constexpr std::string_view StoreName = "the block definitions";

template <typename T>
T* Grow(HeapStore<T>& store, size_t n, uint64_t line) {
  return GrowStore(store, n, line, StoreName);
}

HeapStore<Block> Blocks;
HeapStore<BlockItem> Items;
HeapStore<Face4> Faces;
HeapStore<KeptInsert> Inserts;
HeapStore<char> Names;
HeapStore<Frame> Frames;
// Open addressing: each slot holds a block's index plus one, 0 when empty;
// a power of two in size, never more than half full.
HeapStore<size_t> Index;
// The block being defined, plus one; 0 when none is.
size_t Defining = 0;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

size_t NameHash(std::string_view name) {
  uint64_t hash = 14695981039346656037u;
  for (char c : name) {
    hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211u;
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

std::string_view NameAt(size_t offset, size_t length) {
  return {Names.data + offset, length};
}

std::string_view BlockName(const Block& block) {
  return NameAt(block.name_offset, block.name_length);
}

// The slot of name in the index: its block's, or the empty one where it
// would go.
size_t* Slot(std::string_view name) {
  size_t mask = Index.size - 1;
  for (size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
    size_t* slot = Index.data + i;
    if (*slot == 0 || SameName(BlockName(Blocks.data[*slot - 1]), name)) {
      return slot;
    }
  }
}

// Makes room in the index for one more name.
void ReserveIndex(uint64_t line) {
  if (Index.size != 0 && 2 * (Blocks.size + 1) <= Index.size) return;
  HeapStore<size_t> old = Index;
  size_t slots = old.size == 0 ? 64 : 2 * old.size;
  Index = HeapStore<size_t>{};
  std::memset(Grow(Index, slots, line), 0, slots * sizeof(size_t));
  for (size_t i = 0; i < old.size; ++i) {
    if (old.data[i] != 0) {
      *Slot(BlockName(Blocks.data[old.data[i] - 1])) = old.data[i];
    }
  }
  std::free(old.data);
}

size_t KeepName(std::string_view name, uint64_t line) {
  size_t offset = Names.size;
  if (!name.empty())
    std::memcpy(Grow(Names, name.size(), line), name.data(), name.size());
  return offset;
}

// The block named name, or report 231 naming line.
size_t FindBlock(std::string_view name, uint64_t line) {
  if (Index.size != 0) {
    if (size_t entry = *Slot(name); entry != 0) return entry - 1;
  }
  FaultDetail(line)
      .Put("the name of a defined block expected, found ")
      .PutQuoted(name)
      .Report(MsgUndefinedBlock);
}

// Adds an item of kind at index of its store to the block being defined.
void AddItem(ItemKind kind, size_t index, uint64_t line) {
  *Grow(Items, 1, line) = BlockItem{kind, line, index};
  Blocks.data[Defining - 1].end_item = Items.size;
}

// The counts of an array: anything below 1 counts as 1.
int64_t CountOf(int64_t n) { return n < 1 ? 1 : n; }

// Starts element (row, column) of the frame's insert.
void EnterElement(Frame& frame) {
  const Block& block = Blocks.data[frame.block];
  frame.transform = Compose(
      frame.outer,
      InsertTransform(*frame.placement, block.base, frame.row, frame.column));
  frame.next_item = block.first_item;
}

void PushFrame(size_t block, const InsertPlacement* placement,
               const Affine& outer, uint64_t line) {
  Frame* frame = Grow(Frames, 1, line);
  *frame = Frame{block, placement, outer, outer, 0, 0, 0};
  Blocks.data[block].writing = true;
  EnterElement(*frame);
}

}  // namespace

void BeginBlock(std::string_view name, const Point3& base, uint64_t line) {
  EndBlock();
  ReserveIndex(line);
  size_t offset = KeepName(name, line);
  Block* block = Grow(Blocks, 1, line);
  *block = Block{offset, name.size(), base, Items.size, Items.size, false};
  *Slot(name) = Blocks.size;
  Defining = Blocks.size;
}

void EndBlock() { Defining = 0; }

bool DefiningBlock() { return Defining != 0; }

void AddBlockFace(const Face4& face, uint64_t line) {
  *Grow(Faces, 1, line) = face;
  AddItem(ItemKind::Face, Faces.size - 1, line);
}

void AddBlockInsert(std::string_view name, const InsertPlacement& placement,
                    uint64_t line) {
  size_t offset = KeepName(name, line);
  *Grow(Inserts, 1, line) = KeptInsert{placement, offset, name.size()};
  AddItem(ItemKind::Insert, Inserts.size - 1, line);
}

void WriteInsert(std::string_view name, const InsertPlacement& placement,
                 uint64_t line) {
  Frames.size = 0;
  PushFrame(FindBlock(name, line), &placement, IdentityTransform(), line);
  while (Frames.size > 0) {
    Frame& frame = Frames.data[Frames.size - 1];
    Block& block = Blocks.data[frame.block];
    if (frame.next_item < block.end_item) {
      const BlockItem& item = Items.data[frame.next_item++];
      if (item.kind == ItemKind::Face) {
        WritePlacedFace(Faces.data[item.index], frame.transform, line);
        continue;
      }
      const KeptInsert& insert = Inserts.data[item.index];
      std::string_view inserted =
          NameAt(insert.name_offset, insert.name_length);
      size_t child = FindBlock(inserted, item.line);
      if (Blocks.data[child].writing) {
        FaultDetail detail(item.line);
        detail.Put("block ").PutQuoted(BlockName(block));
        if (child == frame.block) {
          detail.Put(" inserts itself");
        } else {
          detail.Put(" inserts ").PutQuoted(inserted).Put(", which holds it");
        }
        detail.Report(MsgBlockInsertsItself);
      }
      // The frame may move when the stack grows: its transform goes by value.
      Affine outer = frame.transform;
      PushFrame(child, &insert.placement, outer, item.line);
      continue;
    }
    // The next element of the array, rows outer, columns inner.
    if (++frame.column >= CountOf(frame.placement->columns)) {
      frame.column = 0;
      ++frame.row;
    }
    if (frame.row < CountOf(frame.placement->rows)) {
      EnterElement(frame);
    } else {
      block.writing = false;
      --Frames.size;
    }
  }
}

void ForgetBlocks() {
  Blocks.size = 0;
  Items.size = 0;
  Faces.size = 0;
  Inserts.size = 0;
  Names.size = 0;
  Frames.size = 0;
  for (size_t i = 0; i < Index.size; ++i) Index.data[i] = 0;
  Defining = 0;
}
