// The drop-and-slide position search of the nesting engine: where an item, in its current
// orientation, comes to lie in a region among the obstacles placed so far.
#pragma once

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "nesting/collision_index.h"
#include "nesting/nest_callbacks.h"
#include "nesting/nest_geometry.h"
#include "nesting/nest_part_position.h"
#include "qmxlib/list.h"

// What a position search needs besides the item: obstacles, their bounds and the settings.
struct SearchContext {
  const collision::CollisionIndex* index = nullptr;
  RealPointType lo, hi;
  bool empty = true;
  bool obstacleOuter = true;  // the obstacle chain is the longer one
};

// The context for a search among the obstacle shapes (their index already in step). With no
// obstacles both bounds are the region's origin and the region counts as empty.
SearchContext MakeSearchContext(const List<Shape*>& obstacleShapes,
                                const collision::CollisionIndex& index, const NestRegion& region);
// The same with the obstacles' bounds taken from a cache kept in step with the shapes.
SearchContext MakeSearchContext(const List<Shape*>& obstacleShapes, ShapeBoundsCache& bounds,
                                const collision::CollisionIndex& index, const NestRegion& region);

// The drop-and-slide search for the item's current orientation (item already built): the
// translation that moves the item's bounding-box lower-left corner to the position found, or
// to the fallback right of everything placed. A position found keeps the region's margin m
// from all four edges of the region and the spacing s from every obstacle (the item's outline
// comes no closer than s to theirs). An item larger than the region inside its margins gets
// the fallback at once. False only when stopped. `found`, when given, tells whether a position
// was found (false for the fallback).
bool SearchPosition(const collision::ItemShape& item, const NestRegion& region,
                    const SearchContext& ctx, StopFlag stopFlag, RealPointType& translation,
                    bool* found = nullptr);

// The tolerance of the simplified copy a long outline is searched with, for a spacing s: small
// against the spacing, and 0 (no copy) for a spacing of 0.
double SimplifyTolerance(double spacing);

// The first half of SearchPositionSimplified: the search on the simplified copy alone, the
// position found not yet tested with the exact outline. `item` needs only its elements
// (ItemShape::BuildElementsOnly). `simplified` is false when the outline gets no copy (too
// short, a spacing of 0, nothing placed yet, nothing to drop): then nothing was searched.
bool SearchSimplifiedCopy(const collision::ItemShape& item, const NestRegion& region,
                          const SearchContext& ctx, StopFlag stopFlag, RealPointType& translation,
                          bool& simplified, bool& found);

// SearchPosition for an outline too long to be searched element by element: an outline of
// more than NestConst::SimplifyMinElements elements is searched on its simplified copy (the
// clearance grown by the tolerance), and the position found is tested with the exact outline;
// when the exact test refuses it, or the copy finds no position, the exact outline is searched
// as before. Shorter outlines, or a spacing of 0, go to SearchPosition unchanged.
bool SearchPositionSimplified(const collision::ItemShape& item, const NestRegion& region,
                              const SearchContext& ctx, StopFlag stopFlag,
                              RealPointType& translation, bool* found = nullptr);
