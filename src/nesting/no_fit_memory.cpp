#include "nesting/no_fit_memory.h"

#include <cstring>

#include "nesting/collision_index.h"
#include "nesting/nest_insert_set.h"
#include "nesting/position_search.h"

namespace {

void AppendKind(const NestInsertSet* item, std::vector<double>& out) {
  double where = 0;
  const void* address = item->part;
  std::memcpy(&where, &address, std::min(sizeof where, sizeof address));
  out.insert(out.end(), {where, static_cast<double>(item->layer),
                         static_cast<double>(item->nestPass), item->basePoint.x,
                         item->basePoint.y, item->offsetX, item->offsetY, item->scaleX,
                         item->scaleY, item->angle});
  std::size_t members = 0;
  for (const NestInsertSetItem* m : item->items)
    if (m && m->member) ++members;
  out.push_back(static_cast<double>(members));
  for (const NestInsertSetItem* m : item->items)
    if (m && m->member) AppendKind(m->member, out);
}

}  // namespace

std::vector<double> NoFitMemory::KindOf(const NestInsertSet* item) {
  std::vector<double> kind;
  if (item) AppendKind(item, kind);
  return kind;
}

bool NoFitMemory::Recordable(const SearchContext& ctx, const NestRegion& region,
                             double widest) {
  // The search jumps right of the obstacles when its first column, at the left margin,
  // already reaches past them.
  return ctx.index && !ctx.empty && !(region.x0 + region.m + widest > ctx.hi.x);
}

const NoFitMemory::Entry* NoFitMemory::Find(const std::vector<double>& kind,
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
