// The orders of the nesting engine: candidate poses of the placement search (placement on the
// plate and the snug fit of a pair) and the cutting order of placed parts.
#pragma once

#include <vector>

#include "geometry/real_point_type.h"
#include "nesting/nest_part_position.h"

enum class Order { First, Second, Same };

// Placement order of two candidates: while A ends inside its region, the one lower and
// further left in both coordinates (by the lower-left, then by the upper-right corner); then
// the one clearly further right (by more than a share of the shorter box diagonal); then the
// one whose box centre is nearer its region origin.
Order ComparePlacement(const NestPartPosition& a, const NestPartPosition& b);

// Pairing order: smaller enclosing area first (nearly equal areas count as equal), then the
// more elongated box.
Order ComparePairing(const NestPartPosition& a, const NestPartPosition& b);

// Insertion sort: stable for candidates that compare the same (the comparisons are tolerant and
// so not strict weak orders).
template <class Cmp>
void SortCandidates(std::vector<NestPartPosition>& c, Cmp cmp) {
  for (size_t i = 1; i < c.size(); ++i)
    for (size_t j = i; j > 0 && cmp(c[j], c[j - 1]) == Order::First; --j) std::swap(c[j], c[j - 1]);
}

// The bounding box of a placed part.
struct LayoutBox {
  RealPointType min;
  RealPointType max;
  double Width() const { return max.x - min.x; }
  double Height() const { return max.y - min.y; }
  double Area() const { return Width() * Height(); }
  double CentreX() const { return (min.x + max.x) / 2; }
  double CentreY() const { return (min.y + max.y) / 2; }
};

// Cutting order of two placed parts: -1 A first, 1 B first, 0 no preference. Parts clearly
// to the left come first, then parts clearly lower, then smaller ones, then by centre.
int CuttingOrder(const LayoutBox& a, const LayoutBox& b);
