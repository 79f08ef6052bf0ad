// ReadDXFEx: the nest drawing reader.
#include "nesting/read_dxf_ex.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "dxf/dxf_text_codec.h"
#include "geometry/insert.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_files.h"

namespace {

// Reads the INSERT entities of a drawing into placed parts and builds one part per block name on
// its first use. ReadNestDrawing tries the file as it is, then once more on a copy with normalised
// group codes. Each attempt empties the parts, scans the layers, finds the entities and calls
// ReadNestInsert until it reports the end or a failure. PartForBlock uses the inherited output
// list as a workplace for a block's shapes, so that list is cleared around each use. Placed parts
// only point to their parts, which the reader owns.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded; other bytes, such as accented letters, must be equal.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Removes (and deletes) every node of the list after `last` (the head when it was empty).
void RemoveAfter(List<NestInsertSet*>& list, Node<NestInsertSet*>* last) {
  while (last->next) list.Delete(last->next);
}

}  // namespace

ReadDXFEx::ReadDXFEx() : partCursor(parts) {}

ReadDXFEx::~ReadDXFEx() { partCursor.Clear(); }

NestPart* ReadDXFEx::FindPart(const std::string& name) const {
  for (NestPart* part : parts)
    if (part && EqualNoCase(part->name, name)) return part;
  return nullptr;
}

int ReadDXFEx::ReadNestDrawing(const std::string& fileName, ListIteror<NestInsertSet*>* layout) {
  if (!output || !outputCursor) return 2;
  List<NestInsertSet*>* list = layout ? &layout->Owner() : nullptr;
  Node<NestInsertSet*>* last = nullptr;
  // Marks the end of the list before reading, or the head node when it is empty, so that undoing a
  // failed attempt spares the objects that were there before.
  if (list) last = list->LastNode() ? list->LastNode() : list->Head();

  int result = ReadNestDrawingOnce(fileName, layout);
  if (result != 1) return result;

  // The placed parts of the failed attempt refer to parts that the retry deletes.
  if (list) {
    RemoveAfter(*list, last);
    layout->Reset();
  }
  std::string temporary = QMXFiles::TemporaryFileName();
  if (temporary.empty()) return 1;
  if (NormaliseGroupCodes(fileName, temporary) != 0) {
    std::remove(temporary.c_str());
    return 1;
  }
  result = ReadNestDrawingOnce(temporary, layout);
  std::remove(temporary.c_str());
  return result;
}

int ReadDXFEx::ReadNestDrawingOnce(const std::string& fileName,
                                   ListIteror<NestInsertSet*>* layout) {
  partCursor.Clear();
  if (Open(fileName) != 0) return 1;
  // Must come before the entities are read, since ReadNestInsert asks for each INSERT whether its
  // layer is hidden.
  ScanLayerTable();
  if (FindEntitiesSection() != 0) {
    Close();
    return 1;
  }
  ClearOutput();
  int r;
  do {
    r = ReadNestInsert(layout);
  } while (r == InsertHandled);
  Close();
  ClearOutput();
  if (r == InsertFailed) return 1;
  if (layout) {
    // The whole list is numbered, not just the new objects: two objects read into a list of three
    // give 1 to 5.
    std::int32_t number = 0;
    for (NestInsertSet* item : layout->Owner())
      if (item) item->sequenceNo = ++number;
  }
  return 0;
}

int ReadDXFEx::ReadNestInsert(ListIteror<NestInsertSet*>* layout) {
  if (SeekLine("  0\n", {}) != 0 || ReadLine() != 0) return InsertEnd;
  if (CurrentLine() == "EOF\n") return InsertEnd;
  if (CurrentLine() != "INSERT\n") return InsertHandled;

  // Every group is searched from this position, so the order of the groups within the entity does
  // not matter.
  const std::uint64_t start = Tell();
  if (!SeekValue("  8\n")) return InsertFailed;
  if (IsHiddenLayer(LineValue())) {
    SeekTo(start);
    return InsertHandled;
  }
  // The layer name is taken as a number and held within 32 bits, because long can be wider than
  // the field it goes to.
  long layerValue = LineInteger();
  if (layerValue > INT32_MAX) layerValue = INT32_MAX;
  if (layerValue < INT32_MIN) layerValue = INT32_MIN;
  const int layerNumber = static_cast<int>(layerValue);

  SeekTo(start);
  if (!SeekValue("  2\n")) return InsertFailed;
  const std::string rawName = LineValue();
  SeekTo(start);
  if (!SeekValue(" 10\n")) return InsertFailed;
  const double x = LineReal();
  SeekTo(start);
  if (!SeekValue(" 20\n")) return InsertFailed;
  const double y = LineReal();

  Insert scales;
  SeekTo(start);
  // The scales and the rotation are optional. The search stops at the next "  0" line, so a value
  // of the following entity is not taken for this one.
  if (SeekValue(" 41\n", "  0\n")) scales.scaleX = LineReal();
  SeekTo(start);
  if (SeekValue(" 42\n", "  0\n")) scales.scaleY = LineReal();
  SeekTo(start);
  double rotation = 0;
  if (SeekValue(" 50\n", "  0\n")) rotation = LineReal();
  // The next call searches for "  0" from the line after the entity's name.
  SeekTo(start);

  // A pose that is not a number cannot be placed, drawn or written back; such an INSERT is
  // dropped like an entity with a non-finite coordinate.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scales.scaleX) ||
      !std::isfinite(scales.scaleY) || !std::isfinite(rotation))
    return InsertHandled;

  SnapInsertScales(scales);
  // The signs may differ, so mirrored parts pass: 2 and -2 are accepted, while 2 and 1 are skipped
  // and reading goes on.
  if (std::fabs(scales.scaleX) != std::fabs(scales.scaleY)) {
    if (showMessages)
      ShowMessageBox(LoadMessage(6), MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
    return InsertHandled;
  }

  // Comes before the layout test, so the parts are collected even when no placed objects are
  // wanted.
  NestPart* part = PartForBlock(rawName);
  if (!part) return InsertFailed;
  if (!layout) return InsertHandled;

  NestInsertSet* item = new (std::nothrow) NestInsertSet(part);
  if (!item) return InsertFailed;
  item->basePoint.x = x;
  item->basePoint.y = y;
  item->scaleX = scales.scaleX;
  item->scaleY = scales.scaleY;
  item->angle = rotation;
  item->layer = layerNumber;
  try {
    layout->Owner().Append(item);
  } catch (const std::bad_alloc&) {
    // The list has not taken the object over when Append throws, so it is still ours to delete.
    delete item;
    return InsertFailed;
  }
  return InsertHandled;
}

NestPart* ReadDXFEx::PartForBlock(const std::string& rawName) {
  const std::string name = DxfText::Decode(rawName);
  // An empty name and "START" in any case share one part, built by MakeStartPart instead of from a
  // block.
  const bool start = name.empty() || EqualNoCase(name, "START");
  if (NestPart* found = FindPart(start ? std::string("START") : name)) return found;

  NestPart* part = nullptr;
  if (start) {
    part = MakeStartPart();
    if (!part) return nullptr;
  } else {
    part = new (std::nothrow) NestPart;
    if (!part) return nullptr;
    part->name = name;
    // The output list must hold nothing but this block's shapes, as everything in it moves into
    // the part below.
    ClearOutput();
    RealPointType base;
    const RealPointType origin(0, 0);
    // An undefined block, or one that inserts itself, leaves the part (or that level) empty.
    const std::uint64_t position = Tell();
    // Read at the origin with scale 1 and no rotation, so the shapes keep the block's own
    // coordinates and one part serves all its placements. The block is looked up by the raw name,
    // the part by the decoded one.
    ReadBlock(rawName, origin, 1, 1, 0, base, true, true);
    // Reading the block moves the file position; the caller goes on from its own INSERT.
    SeekTo(position);
    // The shapes move from the reader's list into the part.
    outputCursor->Reset();
    while (Shape* s = outputCursor->DetachNext()) {
      try {
        part->AddShape(s);
      } catch (const std::bad_alloc&) {
        // A detached shape belongs to neither list, so it is deleted by hand; ClearOutput takes
        // care of those not yet moved.
        delete s;
        ClearOutput();
        delete part;
        return nullptr;
      }
    }
  }
  try {
    parts.Append(part);
  } catch (const std::bad_alloc&) {
    delete part;
    return nullptr;
  }
  return part;
}
