// Cut-in flags edited by hand: the flags of a layout in cutting order, plain snapshots of them
// for lists that outlive the flags, snapping a point onto the nearest contour, inserting a flag
// and putting the flags in a new order.
#pragma once

#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "qmxlib/list.h"

class AutoNestLib;
class NestInsertSet;
class NestPart;

// A flag as a list shows it: a copy of its point and kind, never the flag object itself, so a
// list holding entries stays valid when the flag is deleted behind it.
struct CutinEntry {
  RealPointType point;  // base point plus offsets
  int kind = 1;         // the flag's layer: 1 forward, 2 reverse, 3 and 4 the same without leads
};

namespace CutinFlags {

// Flag kinds and the snap distance of a hand-placed flag, in pixels of the layout view.
inline constexpr int kForward = 1;
inline constexpr int kReverse = 2;
inline constexpr int kForwardNoLeads = 3;
inline constexpr int kReverseNoLeads = 4;
inline constexpr double kSnapPixels = 16.0;

inline bool IsKind(int kind) { return kind >= kForward && kind <= kReverseNoLeads; }

// The instances of the START part in layout order (group members included), which is the
// cutting order. Call while no other thread changes the layout.
std::vector<NestInsertSet*> Collect(AutoNestLib& engine);
// Point and kind of each flag of Collect, in the same order.
std::vector<CutinEntry> Snapshot(AutoNestLib& engine);
CutinEntry EntryOf(const NestInsertSet& flag);
// True when the flag still stands where the entry says, with its kind (points within the
// identity tolerance): the entry may act on it.
bool EntryMatches(const CutinEntry& entry, const NestInsertSet& flag);

// The point of the shapes nearest to p within `tolerance` (NearestPoint of every shape, the
// closest wins, the first one on a tie). False, with `out` = p, when no shape is that close.
bool SnapToNearest(const List<Shape*>& shapes, const RealPointType& p, double tolerance,
                   RealPointType& out);
// True when a start marker of the shapes has its insertion point at p (within the identity
// tolerance).
bool HasStartMarkerAt(const List<Shape*>& shapes, const RealPointType& p);

// The first START part of the list, or null.
NestPart* FindStartPart(const List<NestPart*>& parts);
// A new flag of `start` at p with the kind, appended at the end of the layout; null when out
// of memory.
NestInsertSet* AppendFlag(AutoNestLib& engine, NestPart* start, const RealPointType& p, int kind);

// When exactly one object is selected and it is a flag, moves it onto the nearest shape point
// within `tolerance` (base point = that point, offsets 0). True when the flag moved.
bool SnapSelectedFlag(AutoNestLib& engine, const List<Shape*>& shapes, double tolerance);

// Moves the selected positions of a list by d (+1 down, -1 up): walking from the far end,
// each selected position swaps its element and its selected state with the neighbour at i + d.
// Nothing when nothing is selected, or when the selection touches the end it moves towards.
// True when something moved.
bool MoveSelected(std::vector<int>& order, std::vector<bool>& selected, int d);

// Takes every flag out of the layout (not deleting it) and appends them at its end: first
// `listed` in that order, then the flags not listed in their previous order, so a flag that
// a stale list misses keeps its place after the listed ones. Listed items that are not flags
// of the layout are ignored.
void Reorder(AutoNestLib& engine, const std::vector<NestInsertSet*>& listed);

}  // namespace CutinFlags
