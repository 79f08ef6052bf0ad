// Cut-in flags edited by hand.
#include "nesting/cutin_flags.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "geometry/geo_math.h"
#include "geometry/insert.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"

namespace CutinFlags {

// Reads and edits the START flags in an engine's layout, whose order is the cutting order. Collect
// supplies the live flags, Snapshot copies their points and kinds, and EntryMatches later tells
// whether such a copy still describes a given flag. AppendFlag, SnapSelectedFlag and Reorder
// change the layout or its flags under selectionLock, while MoveSelected works on plain vectors
// only.
std::vector<NestInsertSet*> Collect(AutoNestLib& engine) {
  std::vector<NestInsertSet*> flags;
  engine.CollectItems(FilterAll, "START", flags);
  return flags;
}

CutinEntry EntryOf(const NestInsertSet& flag) {
  return CutinEntry{flag.EffectiveInsertionPoint(), flag.layer};
}

std::vector<CutinEntry> Snapshot(AutoNestLib& engine) {
  std::vector<CutinEntry> entries;
  for (const NestInsertSet* flag : Collect(engine)) entries.push_back(EntryOf(*flag));
  return entries;
}

// Compares the point with offsets included, so shifting a flag by its base point or by its offsets
// makes the entry stale alike.
bool EntryMatches(const CutinEntry& entry, const NestInsertSet& flag) {
  return flag.layer == entry.kind && flag.EffectiveInsertionPoint().SameAs(entry.point);
}

bool SnapToNearest(const List<Shape*>& shapes, const RealPointType& p, double tolerance,
                   RealPointType& out) {
  out = p;
  bool found = false;
  // Has no meaning until found is set, which is why the comparison below tests found first.
  double best = 0;
  for (const Shape* shape : shapes) {
    RealPointType near;
    if (!shape->NearestPoint(p, near, tolerance)) continue;
    const double d = DistanceOf(p, near);
    // Strictly closer only: the first shape found keeps a tie.
    if (!found || d < best) {
      found = true;
      best = d;
      out = RealPointType(near.x, near.y);
    }
  }
  return found;
}

bool HasStartMarkerAt(const List<Shape*>& shapes, const RealPointType& p) {
  for (const Shape* shape : shapes) {
    // The type must be checked before the cast, as the list mixes shape kinds.
    if (shape->type != ShapeInsert) continue;
    const auto* marker = static_cast<const Insert*>(shape);
    if (marker->IsStartMarker() && marker->insertionPoint.SameAs(p)) return true;
  }
  return false;
}

NestPart* FindStartPart(const List<NestPart*>& parts) {
  for (NestPart* part : parts)
    if (part->IsStartPart()) return part;
  return nullptr;
}

NestInsertSet* AppendFlag(AutoNestLib& engine, NestPart* start, const RealPointType& p, int kind) {
  if (start == nullptr) return nullptr;
  auto* flag = new (std::nothrow) NestInsertSet(start);
  if (flag == nullptr) return nullptr;
  flag->SetBasePoint(RealPointType(p.x, p.y));
  flag->layer = kind;
  // The flag is completed before it joins the layout, so the lock covers just the append and its
  // holders meet the flag with its outline updated.
  flag->UpdateOutline(false, false);
  QMXCriticalLock::Guard guard(engine.selectionLock);
  engine.layout.Append(flag);
  return flag;
}

bool SnapSelectedFlag(AutoNestLib& engine, const List<Shape*>& shapes, double tolerance) {
  std::vector<NestInsertSet*> selected;
  engine.CollectItems(FilterSelected, nullptr, selected);
  if (selected.size() != 1 || !selected.front()->IsCutinFlag()) return false;
  NestInsertSet* flag = selected.front();
  RealPointType snapped;
  // A miss returns before anything is changed, so the flag keeps its base point and offsets.
  if (!SnapToNearest(shapes, flag->EffectiveInsertionPoint(), tolerance, snapped)) return false;
  QMXCriticalLock::Guard guard(engine.selectionLock);
  flag->SetBasePoint(snapped);
  // The effective point is base plus offsets: with an offset of 5 left standing, a flag snapped to
  // x = 103 would sit at 108.
  flag->SetOffsetX(0);
  flag->SetOffsetY(0);
  flag->UpdateOutline(false, false);
  return true;
}

bool MoveSelected(std::vector<int>& order, std::vector<bool>& selected, int d) {
  const int n = static_cast<int>(std::min(order.size(), selected.size()));
  if (n == 0 || (d != 1 && d != -1)) return false;
  if (std::find(selected.begin(), selected.begin() + n, true) == selected.begin() + n) return false;
  // One selected position at the end blocks the whole move, which also keeps i + d in range below.
  if ((d == -1 && selected[0]) || (d == 1 && selected[n - 1])) return false;
  // From the end the selection moves towards, so a run of selected positions moves as a whole.
  for (int k = 0; k < n; ++k) {
    // Moving 1 and 2 of {0, 1, 2, 3} down visits position 2 before 1 and gives {0, 3, 1, 2}. The
    // opposite walk would meet the state it had just moved and carry the same element on again.
    const int i = d == 1 ? n - 1 - k : k;
    if (!selected[i]) continue;
    std::swap(order[i], order[i + d]);
    const bool s = selected[i];
    selected[i] = selected[i + d];
    selected[i + d] = s;
  }
  return true;
}

void Reorder(AutoNestLib& engine, const std::vector<NestInsertSet*>& listed) {
  QMXCriticalLock::Guard guard(engine.selectionLock);
  engine.layoutCursor.Reset();
  std::vector<NestInsertSet*> flags;
  for (Node<NestInsertSet*>* n = engine.layout.FirstNode(); n != nullptr;) {
    // Read before Unlink takes the node out of the list.
    Node<NestInsertSet*>* next = n->next;
    // Walks only the layout's own nodes; a listed flag that sits inside a group is therefore not
    // in taken and stays where it is.
    if (n->data->IsCutinFlag()) flags.push_back(engine.layout.Unlink(n));
    n = next;
  }
  const std::unordered_set<NestInsertSet*> taken(flags.begin(), flags.end());
  std::unordered_set<NestInsertSet*> appended;
  // Listed pointers are only compared, not dereferenced, and the insert drops repeats: with flags
  // A, B, C and the list C, C, A the layout ends in C, A, B.
  for (NestInsertSet* flag : listed)
    if (taken.count(flag) != 0 && appended.insert(flag).second) engine.layout.Append(flag);
  for (NestInsertSet* flag : flags)
    if (appended.count(flag) == 0) engine.layout.Append(flag);
}

}  // namespace CutinFlags
