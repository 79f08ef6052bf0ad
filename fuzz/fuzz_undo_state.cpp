// Feeds arbitrary bytes to the undo state reader (first byte: whether the state holds parts).
// Whatever is restored must be sound: finite poses, named parts, every placed object's part
// in the library, and the restored objects must write a state that restores to the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nesting/parts_list.h"
#include "nesting/qmx_undo.h"

namespace {

bool Finite(const RealPointType& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckSound(const List<NestPart*>& parts, const List<NestInsertSet*>& layout) {
  for (const NestPart* part : parts) {
    Check(part != nullptr && !part->name.empty() && Finite(part->basePoint));
    for (const Shape* shape : part->shapes.shapes) Check(shape != nullptr);
  }
  for (const NestInsertSet* item : layout) {
    Check(item != nullptr && !item->IsGroup());
    Check(Finite(item->basePoint) && std::isfinite(item->scaleX) &&
          std::isfinite(item->scaleY) && std::isfinite(item->angle));
    Check(item->part == nullptr || parts.Contains(item->part));
  }
}

// The placed-object lines of a state text (everything before the first part).
std::string PlacedSection(const std::string& text) { return text.substr(0, text.find("#BLOCK")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool withParts = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  List<NestPart*> parts;
  ListIteror<NestPart*> partCursor(parts);
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> layoutCursor(layout);
  std::string extra;
  bool hasExtra = false;
  QMXUndo::RestoreText(text, withParts, partCursor, layoutCursor, extra, hasExtra);
  CheckSound(parts, layout);
  if (hasExtra)
    for (const UndoRowText& row : ParsePartsListText(extra)) Check(row.name.size() <= extra.size());
  (void)CountLayoutRows(layout);

  // What was restored writes a state that restores to the same objects.
  QMXUndo writer(nullptr, "tarvin", std::string(), nullptr, &partCursor, &layoutCursor);
  const std::string first = writer.StateText(withParts, hasExtra ? &extra : nullptr);
  const std::size_t partCount = parts.Count(), placedCount = layout.Count();
  QMXUndo::RestoreText(first, withParts, partCursor, layoutCursor, extra, hasExtra);
  CheckSound(parts, layout);
  Check(layout.Count() == placedCount);
  if (withParts) Check(parts.Count() == partCount);
  const std::string second = writer.StateText(withParts, hasExtra ? &extra : nullptr);
  Check(PlacedSection(second) == PlacedSection(first));
  return 0;
}
