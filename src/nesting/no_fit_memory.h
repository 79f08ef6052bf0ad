// Kinds of item that fitted nowhere on the plate during one run of placements, so that later
// copies of the same kind go beyond the plate without searching every orientation again.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "geometry/real_point_type.h"
#include "nesting/nest_part_position.h"

class NestInsertSet;
namespace collision {
class CollisionIndex;
}
struct SearchContext;

// A search that finds no position for an outline keeps finding none while obstacles are only
// added, as long as it scans the same columns and drops from the same height: every position
// it tests then meets at least what it met before. The memory therefore answers only for the
// index generation it was filled in (no obstacle removed), with the obstacles reaching further
// right than the item's widest shape from the left margin (the scan never jumps to their right
// edge) and their top unchanged or already above the region (the same drop start).
class NoFitMemory {
public:
  // What the search of a kind left that the failure does not recompute: the turn and shift
  // that the smallest rectangle gave the mirrored outline.
  struct Entry {
    const collision::CollisionIndex* index = nullptr;
    std::uint64_t generation = 0;
    double hiY = 0;
    double widest = 0;  // the widest of the kind's shapes searched
    double mirrorAngle = 0;
    RealPointType mirrorOffset;
  };

  // The kind of an item: its part, layer and exact pose, and those of its members (copies
  // that differ by rounding are different kinds).
  static std::vector<std::uint64_t> KindOf(const NestInsertSet* item);

  // The entry of a kind that is known to fit nowhere among the obstacles of `ctx`; null when
  // unknown or when obstacles may have been removed since.
  const Entry* Find(const std::vector<std::uint64_t>& kind, const SearchContext& ctx,
                    const NestRegion& region) const;
  // Whether a failed search among the obstacles of `ctx`, of shapes no wider than `widest`,
  // may be remembered at all.
  static bool Recordable(const SearchContext& ctx, const NestRegion& region, double widest);
  void Remember(const std::vector<std::uint64_t>& kind, const Entry& entry) { entries_[kind] = entry; }

private:
  std::map<std::vector<std::uint64_t>, Entry> entries_;
};
