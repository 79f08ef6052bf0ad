#include "nesting/no_fit_memory.h"

#include <cstdint>
#include <cstring>

#include "nesting/collision_index.h"
#include "nesting/nest_insert_set.h"
#include "nesting/position_search.h"

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Bit patterns, so that 0 and -0 (or two NaNs) are told apart exactly as they may turn out.
void AppendKind(const NestInsertSet* item, std::vector<std::uint64_t>& out) {
  out.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item->part)));
  out.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(item->layer)));
  out.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(item->nestPass)));
  for (double v : {item->basePoint.x, item->basePoint.y, item->offsetX, item->offsetY,
                   item->scaleX, item->scaleY, item->angle})
    out.push_back(Bits(v));
  std::uint64_t members = 0;
  for (const NestInsertSetItem* m : item->items)
    if (m && m->member) ++members;
  out.push_back(members);
  for (const NestInsertSetItem* m : item->items)
    if (m && m->member) AppendKind(m->member, out);
}

}  // namespace

std::vector<std::uint64_t> NoFitMemory::KindOf(const NestInsertSet* item) {
  std::vector<std::uint64_t> kind;
  if (item) AppendKind(item, kind);
  return kind;
}

bool NoFitMemory::Recordable(const SearchContext& ctx, const NestRegion& region,
                             double widest) {
  // The search jumps right of the obstacles when its first column, at the left margin,
  // already reaches past them.
  return ctx.index && !ctx.empty && !(region.x0 + region.m + widest > ctx.hi.x);
}

const NoFitMemory::Entry* NoFitMemory::Find(const std::vector<std::uint64_t>& kind,
                                            const SearchContext& ctx,
                                            const NestRegion& region) const {
  auto found = entries_.find(kind);
  if (found == entries_.end()) return nullptr;
  const Entry& e = found->second;
  if (!Recordable(ctx, region, e.widest) || e.index != ctx.index ||
      e.generation != ctx.index->Generation())
    return nullptr;
  // The drop starts at the obstacles' top (clamped to the region): the same as then, or at
  // the region's top both then and now.
  if (!(ctx.hi.y == e.hiY || e.hiY + region.s >= region.W - region.m)) return nullptr;
  return &e;
}
