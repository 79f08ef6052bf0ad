// Automatic nesting: orientation pass, pairing, the choice among the orientations of an item
// and the run, plus the engine's constructor and destructor. The collision index and the
// position search live in their own files.
#include "nesting/auto_nest_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <strings.h>
#include <system_error>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <tuple>
#include <deque>
#include <functional>
#include <string>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "nesting/nest_order.h"
#include "nesting/collision_index.h"
#include "nesting/long_outline.h"
#include "nesting/nest_constants.h"
#include "nesting/no_fit_memory.h"
#include "nesting/position_search.h"
#include "qmxlib/locale_lib_util.h"

namespace {

using collision::CollisionIndex;
using collision::IndexFor;
using collision::ItemShape;
using collision::Meets;

// Pose of one placed part (and of its members, for a group).
struct PoseRecord {
  NestInsertSet* item;
  RealPointType basePoint;
  double offsetX, offsetY, scaleX, scaleY, angle;
};

void SavePose(NestInsertSet* item, std::vector<PoseRecord>& out) {
  out.push_back({item, item->basePoint, item->offsetX, item->offsetY, item->scaleX,
                 item->scaleY, item->angle});
  for (NestInsertSetItem* m : item->items)
    if (m && m->member) SavePose(m->member, out);
}

void RestorePose(const std::vector<PoseRecord>& poses) {
  for (const PoseRecord& p : poses) {
    p.item->basePoint = p.basePoint;
    p.item->offsetX = p.offsetX;
    p.item->offsetY = p.offsetY;
    p.item->scaleX = p.scaleX;
    p.item->scaleY = p.scaleY;
    p.item->angle = p.angle;
  }
}

// A private copy of an item (members copied too) for evaluating orientations.
struct ItemCopy {
  std::vector<std::unique_ptr<NestInsertSet>> owned;
  NestInsertSet* root = nullptr;

  explicit ItemCopy(const NestInsertSet* src) { root = Copy(src); }
  ItemCopy(const ItemCopy&) = delete;
  ItemCopy& operator=(const ItemCopy&) = delete;
  ~ItemCopy() = default;  // a group's destructor frees its member records only

  NestInsertSet* Copy(const NestInsertSet* src) {
    auto copy = std::make_unique<NestInsertSet>(src->part);
    NestInsertSet* c = copy.get();
    owned.push_back(std::move(copy));
    c->basePoint = src->basePoint;
    c->scaleX = src->scaleX;
    c->scaleY = src->scaleY;
    c->offsetX = src->offsetX;
    c->offsetY = src->offsetY;
    c->angle = src->angle;
    c->layer = src->layer;
    c->nestPass = src->nestPass;
    for (NestInsertSetItem* m : src->items)
      if (m && m->member) c->AddMember(Copy(m->member));
    return c;
  }
};

// Area of the smallest rectangle around the given shapes.
bool SmallestRectangleArea(const List<Shape*>& a, const List<Shape*>* b, StopFlag stopFlag,
                           double tolerance, bool ignoreMark, bool ignoreInner,
                           double precision, NestInsertSet& result,
                           std::unique_ptr<NestPart>& part) {
  part = std::make_unique<NestPart>();
  part->CopyShapesFrom(a);
  if (b)
    for (Shape* s : *b)
      if (Shape* c = s->Clone()) part->shapes.AppendShape(c);
  result.part = part.get();
  return result.RotateToMinArea(FilterAll, true, stopFlag, tolerance, ignoreMark, ignoreInner,
                                precision);
}

// Inside the region and its margin on all four edges; rounding noise does not count as
// crossing the margin.
bool EndsInside(const NestPartPosition& p, const NestRegion& r) {
  const double slack = NestConst::EdgeSlack;
  return p.boundsMax.x <= r.L - r.m + slack && p.boundsMax.y <= r.W - r.m + slack &&
         p.boundsMin.x >= r.x0 + r.m - slack && p.boundsMin.y >= r.y0 + r.m - slack;
}

void ApplyCandidate(NestInsertSet* item, const NestPartPosition& c, bool withTranslation) {
  const RealPointType origin(0, 0);
  if (c.mirrorSX != 1 || c.mirrorSY != 1)
    item->ScaleAbout(FilterAll, origin, false, c.mirrorSX, c.mirrorSY);
  item->RotateAbout(FilterAll, origin, RotateFree, c.mirrorAngle);
  item->MoveBy(FilterAll, c.mirrorOffset.x, c.mirrorOffset.y);
  item->RotateAbout(FilterAll, origin, RotateFree, c.angle);
  if (withTranslation) item->MoveBy(FilterAll, c.position.x, c.position.y);
}

// One long-lived helper thread for the mirrored half of the orientations. It keeps its own
// collision index and search records from one item to the next; a thread started per item
// would index every obstacle again each time. Whoever cannot lease it (another run holds it,
// or no thread can be started) evaluates both halves itself.
class HelperThread {
public:
  class Lease {
  public:
    Lease() : lock_(Instance().owner_, std::try_to_lock) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (posted_) Wait();
    }
    // Starts the job on the helper; false when it is not available (run the job yourself).
    bool Post(std::function<void()> job) {
      if (!lock_.owns_lock() || !Instance().Start(std::move(job))) return false;
      posted_ = true;
      return true;
    }
    void Wait() {
      if (!posted_) return;
      Instance().Finish();
      posted_ = false;
    }

  private:
    std::unique_lock<std::mutex> lock_;
    bool posted_ = false;
  };

  ~HelperThread() {
    {
      std::lock_guard<std::mutex> g(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

private:
  static HelperThread& Instance() {
    static HelperThread helper;
    return helper;
  }

  bool Start(std::function<void()> job) {
    std::lock_guard<std::mutex> g(m_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    job_ = std::move(job);
    done_ = false;
    cv_.notify_all();
    return true;
  }

  void Finish() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return done_; });
  }

  void Run() {
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
      cv_.wait(g, [this] { return quit_ || static_cast<bool>(job_); });
      if (quit_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      g.unlock();
      job();
      g.lock();
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex owner_;  // held by the run that leases the helper
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool done_ = true;
  bool quit_ = false;
  std::thread thread_;
};

// Look-ups of the pairing that would otherwise walk the whole layout for every pair. Items
// eligible for pairing are those of the layout when pairing starts; they only ever leave (get
// grouped or passed over), and nothing else about them changes while they wait.
class PairingLookup {
public:
  using Test = std::function<bool(NestInsertSet*)>;
  using Area = std::function<double(NestInsertSet*)>;

  PairingLookup(List<NestInsertSet*>& layout, Test eligible, Test fits, Area area)
      : eligible_(std::move(eligible)), area_(std::move(area)) {
    for (NestInsertSet* it : layout) {
      const std::int64_t rank = static_cast<std::int64_t>(items_.size());
      items_.push_back(it);
      if (!it) continue;
      if (it->part == nullptr) {
        Paired(it);
        continue;
      }
      if (!eligible_(it)) continue;
      if (!std::isnan(it->scaleX) && !std::isnan(it->scaleY)) kinds_[KindOf(it)].push_back(rank);
      const double a = area_(it);
      if (fits(it) && !std::isnan(a)) fitting_.push_back({a, rank});
    }
    std::make_heap(fitting_.begin(), fitting_.end(), Later);
  }

  // The first eligible item in layout order, unless a later one that fits the plate is
  // strictly larger: then the first of the largest such.
  NestInsertSet* Seed() {
    while (first_ < items_.size() && !Eligible(first_)) ++first_;
    if (first_ >= items_.size()) return nullptr;
    NestInsertSet* choice = items_[first_];
    const double a = area_(choice);
    while (!fitting_.empty() && !Eligible(static_cast<size_t>(fitting_.front().rank))) {
      std::pop_heap(fitting_.begin(), fitting_.end(), Later);
      fitting_.pop_back();
    }
    if (!std::isnan(a) && !fitting_.empty() && fitting_.front().area > a)
      return items_[static_cast<size_t>(fitting_.front().rank)];
    return choice;
  }

  // The first eligible copy of the seed's part with the same |scales| (the seed left out).
  NestInsertSet* SameKind(NestInsertSet* seed) {
    if (std::isnan(seed->scaleX) || std::isnan(seed->scaleY)) return nullptr;
    auto found = kinds_.find(KindOf(seed));
    if (found == kinds_.end()) return nullptr;
    std::deque<std::int64_t>& ranks = found->second;
    while (!ranks.empty() && !Eligible(static_cast<size_t>(ranks.front()))) ranks.pop_front();
    for (std::int64_t r : ranks) {
      NestInsertSet* it = items_[static_cast<size_t>(r)];
      if (it != seed && Eligible(static_cast<size_t>(r))) return it;
    }
    return nullptr;
  }

  // The first group in layout order made of two members matching seed and partner (names
  // without regard to case, |scales|), in either order.
  NestInsertSet* FittedPair(NestInsertSet* seed, NestInsertSet* partner) const {
    PairKey forward{NameKey(seed), NameKey(partner)}, backward{NameKey(partner), NameKey(seed)};
    if (!forward.first.valid || !forward.second.valid) return nullptr;
    NestInsertSet* best = nullptr;
    std::int64_t bestRank = 0;
    for (const PairKey& k : {forward, backward}) {
      auto found = pairs_.find(k);
      if (found != pairs_.end() && (!best || found->second.first < bestRank)) {
        best = found->second.second;
        bestRank = found->second.first;
      }
    }
    return best;
  }

  // A group joins the layout (at its end).
  void Paired(NestInsertSet* group) {
    const std::int64_t rank = nextGroupRank_++;
    if (!group || group->part != nullptr || group->items.Count() != 2) return;
    NestInsertSet* a = group->items.First()->member;
    NestInsertSet* b = group->items.Last()->member;
    if (!a || !b) return;
    PairKey key{NameKey(a), NameKey(b)};
    if (!key.first.valid || !key.second.valid) return;
    pairs_.emplace(key, std::make_pair(rank, group));
  }

private:
  struct Fitting {
    double area;
    std::int64_t rank;
  };
  static bool Later(const Fitting& a, const Fitting& b) {
    return a.area < b.area || (a.area == b.area && a.rank > b.rank);
  }
  using Kind = std::tuple<const NestPart*, double, double>;
  static Kind KindOf(const NestInsertSet* it) {
    return {it->part, std::fabs(it->scaleX), std::fabs(it->scaleY)};
  }
  // Part name folded to lower case (as strcasecmp compares) with the |scales|.
  struct NameKeyT {
    bool valid = false;
    std::string name;
    double sx = 0, sy = 0;
    bool operator<(const NameKeyT& o) const {
      return std::tie(name, sx, sy) < std::tie(o.name, o.sx, o.sy);
    }
  };
  using PairKey = std::pair<NameKeyT, NameKeyT>;
  static NameKeyT NameKey(const NestInsertSet* it) {
    NameKeyT k;
    if (!it || !it->part) return k;
    k.sx = std::fabs(it->scaleX);
    k.sy = std::fabs(it->scaleY);
    if (std::isnan(k.sx) || std::isnan(k.sy)) return k;
    k.name = it->part->name;
    for (char& c : k.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    k.valid = true;
    return k;
  }
  bool Eligible(size_t rank) const { return items_[rank] && eligible_(items_[rank]); }

  Test eligible_;
  Area area_;
  std::vector<NestInsertSet*> items_;
  size_t first_ = 0;
  std::vector<Fitting> fitting_;
  std::map<Kind, std::deque<std::int64_t>> kinds_;
  // Groups already in the layout come first, then those made by this pairing, in order.
  std::map<PairKey, std::pair<std::int64_t, NestInsertSet*>> pairs_;
  std::int64_t nextGroupRank_ = 0;
};

// The order of the placement loop: among the items waiting (not grouped, nestPass at most 1),
// the one with the largest positive box area, the earliest in layout order on a tie; then the
// waiting items without a positive area in layout order. Kept in a heap so that a run does not
// walk the whole layout for every item; an item's place in the layout and its area do not
// change while it waits, except for the members of a group that is split up, which come back.
class PlacementQueue {
public:
  explicit PlacementQueue(List<NestInsertSet*>& layout) {
    for (Node<NestInsertSet*>* n = layout.FirstNode(); n; n = n->next) {
      NestInsertSet* it = n->data;
      rank_[it] = static_cast<std::int64_t>(order_.size());
      order_.push_back(it);
      nodes_.push_back(n);
      Push(it);
    }
  }

  NestInsertSet* NextLargest() {
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), Later);
      Entry e = heap_.back();
      heap_.pop_back();
      if (order_[e.rank] == e.item && Waiting(e.item) && e.item->boundsArea == e.area)
        return e.item;
    }
    return nullptr;
  }

  NestInsertSet* NextWithoutArea() {
    for (; cursor_ < order_.size(); ++cursor_) {
      NestInsertSet* it = order_[cursor_];
      if (Waiting(it) && (it->part != nullptr || it->IsGroup())) return it;
    }
    return nullptr;
  }

  // The item leaves the queue; its layout node, if the queue knew it, is handed back so that
  // the caller can take it out of the layout without searching the list (null otherwise).
  Node<NestInsertSet*>* Forget(NestInsertSet* it) {
    auto found = rank_.find(it);
    if (found == rank_.end()) return nullptr;
    const auto rank = static_cast<size_t>(found->second);
    Node<NestInsertSet*>* node = nodes_[rank];
    order_[rank] = nullptr;
    nodes_[rank] = nullptr;
    rank_.erase(found);
    return node;
  }

  // A member of a split group waits again, at its own place in the layout.
  void Returned(NestInsertSet* it) {
    Push(it);
    auto found = rank_.find(it);
    if (found != rank_.end()) cursor_ = std::min(cursor_, static_cast<size_t>(found->second));
  }

private:
  struct Entry {
    double area;
    std::int64_t rank;
    NestInsertSet* item;
  };
  // Heap order: larger area first, then earlier in the layout.
  static bool Later(const Entry& a, const Entry& b) {
    return a.area < b.area || (a.area == b.area && a.rank > b.rank);
  }
  static bool Waiting(const NestInsertSet* it) {
    return it && !it->grouped && it->nestPass <= 1;
  }
  void Push(NestInsertSet* it) {
    if (!Waiting(it) || !(it->boundsArea > 0)) return;
    auto found = rank_.find(it);
    if (found == rank_.end()) return;
    heap_.push_back({it->boundsArea, found->second, it});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }

  std::vector<NestInsertSet*> order_;
  std::vector<Node<NestInsertSet*>*> nodes_;  // the layout node of each, by rank
  std::unordered_map<const NestInsertSet*, std::int64_t> rank_;
  std::vector<Entry> heap_;
  size_t cursor_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

AutoNestLib::AutoNestLib() : layoutCursor(layout) {}

AutoNestLib::~AutoNestLib() {
  // Groups hold member records only; every item is deleted exactly once by the layout.
  layoutCursor.Clear();
  obstacles.Clear();
}

NestRegion AutoNestLib::PlateRegion() const {
  NestRegion r;
  r.x0 = 0;
  r.y0 = 0;
  r.L = settings.Long;
  r.W = settings.Width;
  r.m = std::max(settings.PartToPlateSpace, 0.0);
  r.s = std::max(settings.PartToPartSpace, NestConst::MinSpacing);
  r.t = settings.ScanStep();
  return r;
}

namespace {

// The obstacles of a pairing search as far as the pair's smallest rectangle is concerned:
// the convex hull of their points, built once for every orientation tried.
struct PairingHull {
  bool usable = false;
  std::size_t lines = 0;
  std::vector<hull::Point> hull;
};

struct EvalShared {
  const PairingHull* pairingHull;
  const NestRegion* region;
  const SearchContext* ctx;
  const NestObstacles* obstacles;
  StopFlag stopFlag;
  bool pairingMode;
  bool ignoreInner, ignoreMark;
  double tolerance, precision;
  // A long outline's position found on its simplified copy is left to be tested with the exact
  // outline once a candidate is chosen (the exact outline is not built for every orientation).
  bool deferExact;
  // Long outlines of lines in their parts' frames (null: every orientation rebuilds the
  // outline); with deferExact they are searched and measured from these.
  LongOutlines* longOutlines;
};

// The exact test of a position found on the simplified copy of a long outline, on the item
// turned as the candidate places it.
bool PassesExactTest(const NestInsertSet* item, const NestPartPosition& c,
                     const SearchContext& ctx, const NestRegion& region, bool ignoreInner,
                     bool ignoreMark) {
  ItemCopy copy(item);
  ApplyCandidate(copy.root, c, false);
  ItemShape shape;
  shape.Build(copy.root, ignoreInner, ignoreMark);
  const bool obstacleOuter = ctx.index->elems.size() >= shape.elems.size() || !shape.hasElements;
  return !Meets(shape, *ctx.index, shape.boundsMin.x + c.position.x,
                shape.boundsMin.y + c.position.y, obstacleOuter, region.s);
}

// The parts' long outlines in their own frames, kept while one run (automatic nesting, or
// pairing called alone) lasts: the parts cannot change meanwhile. A run inside another keeps
// the outer run's.
class LongOutlinesForRun {
public:
  LongOutlinesForRun(std::unique_ptr<LongOutlines>& outlines, bool ignoreInner, bool ignoreMark)
      : outlines_(outlines), owner_(!outlines) {
    if (owner_) outlines_ = std::make_unique<LongOutlines>(ignoreInner, ignoreMark);
  }
  LongOutlinesForRun(const LongOutlinesForRun&) = delete;
  LongOutlinesForRun& operator=(const LongOutlinesForRun&) = delete;
  ~LongOutlinesForRun() {
    if (owner_) outlines_.reset();
  }

private:
  std::unique_ptr<LongOutlines>& outlines_;
  bool owner_;
};

// What the searches of one half of the orientations met.
struct EvalTrace {
  bool found = false;         // some orientation found a position in the region
  bool obstacleOuter = true;  // every search walked the obstacles on the outside
  double widest = 0;          // the widest of the item's shapes searched
};

// Evaluates four orientations (0, 90, 180, 270) of the copy, mirrored or not, into out. With
// `noFit` (a kind known to fit nowhere) no position is searched: every orientation takes the
// search's fallback right of everything placed, and the mirrored outline takes the turn and
// shift remembered, so the candidates are those the searches would give.
bool EvaluateOrientations(NestInsertSet* item, bool mirrored, const EvalShared& sh,
                          NestPartPosition* out, const NoFitMemory::Entry* noFit,
                          EvalTrace& trace) {
  const RealPointType origin(0, 0);
  const double simplifyTolerance = SimplifyTolerance(sh.region->s);
  LongOutlines::Posed posed;
  double mirrorAngle = 0;
  RealPointType mirrorOffset;
  if (mirrored && noFit) {
    item->ScaleAbout(FilterAll, origin, false, 1, -1);
    mirrorAngle = noFit->mirrorAngle;
    mirrorOffset = noFit->mirrorOffset;
  } else if (mirrored) {
    item->ScaleAbout(FilterAll, origin, false, 1, -1);
    if (sh.longOutlines && sh.longOutlines->Pose(item, simplifyTolerance, posed)) {
      // The smallest-rectangle turn of the mirrored outline, found on its hull.
      if (!LongOutlines::MinAreaTurn(posed.hull, sh.stopFlag, sh.tolerance, sh.precision,
                                     mirrorAngle, mirrorOffset))
        return false;
    } else {
      item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
      NestInsertSet temp(nullptr);
      std::unique_ptr<NestPart> part;
      if (!SmallestRectangleArea(item->outline.shapes, nullptr, sh.stopFlag, sh.tolerance,
                                 sh.ignoreMark, sh.ignoreInner, sh.precision, temp, part))
        return false;
      mirrorAngle = temp.angle;
      mirrorOffset = RealPointType(temp.offsetX, temp.offsetY);
      temp.part = nullptr;
    }
  }
  std::vector<PoseRecord> base;
  ItemShape shape;
  for (int k = 0; k < 4; ++k) {
    NestPartPosition c;
    c.plateOriginX = sh.region->x0;
    c.plateOriginY = sh.region->y0;
    c.plateLong = sh.region->L;
    c.plateWidth = sh.region->W;
    c.angle = 90.0 * k;
    c.mirrorSX = 1;
    c.mirrorSY = mirrored ? -1 : 1;
    c.mirrorAngle = mirrorAngle;
    c.mirrorOffset = mirrorOffset;
    if (k == 0) {
      if (mirrored) {
        item->RotateAbout(FilterAll, origin, RotateFree, mirrorAngle);
        item->MoveBy(FilterAll, mirrorOffset.x, mirrorOffset.y);
      }
      SavePose(item, base);
    } else {
      RestorePose(base);
      item->RotateAbout(FilterAll, origin, RotateFree, c.angle);
    }
    RealPointType tr;
    bool modelled = false;
    if (noFit) {
      // The fallback of SearchPosition, from the bounds the item's shape would have.
      item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
      const double fx = sh.ctx->hi.x + (sh.ctx->empty ? sh.region->m : sh.region->s);
      const double fy = sh.region->y0 + sh.region->m;
      tr = RealPointType(fx - item->boundsMin.x, fy - item->boundsMin.y);
    } else {
      SearchContext ctx = *sh.ctx;
      bool found = false, searched = false;
      modelled = sh.deferExact && sh.longOutlines && simplifyTolerance > 0 &&
                 sh.longOutlines->Pose(item, simplifyTolerance, posed);
      if (modelled) {
        // The simplified copy turned from the part's frame: no outline is rebuilt. With nothing
        // placed yet only the outline's box counts, and it is the exact outline's box.
        ctx.obstacleOuter = sh.ctx->index->elems.size() >= posed.elements;
        if (!SearchPosition(posed.simple, *sh.region, ctx, sh.stopFlag, tr, &found)) return false;
        searched = found;
        c.unverified = found && !ctx.empty;
      } else if (sh.deferExact) {
        shape.BuildElementsOnly(item, sh.ignoreInner, sh.ignoreMark);
        ctx.obstacleOuter = static_cast<int>(sh.ctx->index->elems.size()) >=
                            static_cast<int>(shape.elems.size());
        bool simplified = false;
        if (!SearchSimplifiedCopy(shape, *sh.region, ctx, sh.stopFlag, tr, simplified, found))
          return false;
        searched = simplified && found;
        c.unverified = searched;
      }
      if (!searched) {
        if (sh.deferExact && !modelled) shape.CompleteElements();
        else shape.Build(item, sh.ignoreInner, sh.ignoreMark);
        ctx.obstacleOuter = static_cast<int>(sh.ctx->index->elems.size()) >=
                            static_cast<int>(shape.elems.size());
        // With deferExact the copy was tried already (or the outline gets none): the exact
        // outline is searched, as SearchPositionSimplified would after it.
        const bool ok =
            sh.deferExact ? SearchPosition(shape, *sh.region, ctx, sh.stopFlag, tr, &found)
                          : SearchPositionSimplified(shape, *sh.region, ctx, sh.stopFlag, tr, &found);
        if (!ok) return false;
      }
      trace.found = trace.found || found;
      trace.obstacleOuter = trace.obstacleOuter && ctx.obstacleOuter;
      trace.widest = std::max(trace.widest, searched && modelled ? posed.simple.width : shape.width);
    }
    c.position = tr;
    item->MoveBy(FilterAll, tr.x, tr.y);
    // A large outline of lines is not built again only to be moved: its box and points are
    // those of the outline just searched, moved by the translation found.
    std::vector<hull::Point> itemPoints;
    std::size_t itemLines = 0;
    bool large = false;
    if (modelled) {
      // Box and hull of the exact outline, from the part's frame.
      large = true;
      itemPoints = posed.hull;
      itemLines = posed.lines;
      c.boundsMin = RealPointType(posed.lo.x + tr.x, posed.lo.y + tr.y);
      c.boundsMax = RealPointType(posed.hi.x + tr.x, posed.hi.y + tr.y);
    } else if (LinePoints(item->outline.shapes, sh.ignoreInner, sh.ignoreMark, itemPoints,
                          itemLines) &&
               itemLines >= NestConst::LargeOutlineLines) {
      large = true;
      c.boundsMin = RealPointType(item->boundsMin.x + tr.x, item->boundsMin.y + tr.y);
      c.boundsMax = RealPointType(item->boundsMax.x + tr.x, item->boundsMax.y + tr.y);
    }
    if (large) {
      for (hull::Point& q : itemPoints) {
        q.x += tr.x;
        q.y += tr.y;
      }
    } else {
      item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
      c.boundsMin = item->boundsMin;
      c.boundsMax = item->boundsMax;
    }
    if (sh.pairingMode && sh.pairingHull->usable) {
      // A large pair of lines is measured on the hull of the seed's points and the copy's,
      // without copying and turning both outlines.
      std::vector<hull::Point> points = sh.pairingHull->hull;
      std::size_t lines = sh.pairingHull->lines;
      bool usable = true;
      if (large) {
        points.insert(points.end(), itemPoints.begin(), itemPoints.end());
        lines += itemLines;
      } else {
        usable = LinePoints(item->outline.shapes, sh.ignoreInner, sh.ignoreMark, points, lines);
      }
      if (usable && lines >= NestConst::LargeOutlineLines) {
        double area = 0;
        if (!NestInsert::MinTurnedArea(points, sh.stopFlag, sh.tolerance, sh.precision, area))
          return false;
        c.value = area;
        out[k] = c;
        continue;
      }
    }
    if (sh.pairingMode && large) item->UpdateOutline(sh.ignoreInner, sh.ignoreMark);
    if (sh.pairingMode) {
      NestInsertSet temp(nullptr);
      std::unique_ptr<NestPart> part;
      if (!SmallestRectangleArea(sh.obstacles->shapes, &item->outline.shapes, sh.stopFlag,
                                 sh.tolerance, sh.ignoreMark, sh.ignoreInner, sh.precision,
                                 temp, part))
        return false;
      c.value = temp.BoundingArea();
      temp.part = nullptr;
    }
    out[k] = c;
  }
  return true;
}

}  // namespace

bool AutoNestLib::TestCollision(NestInsertSet* item, double x, double y, const ElementChain& chain,
                                StopFlag stopFlag) {
  if (!item || IsStopped(stopFlag)) return false;
  const CollisionIndex& index = IndexFor(chain);
  ItemShape shape;
  shape.Build(item, settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  bool outer = index.elems.size() >= shape.elems.size();
  return Meets(shape, index, x, y, outer, PlateRegion().s);
}

bool AutoNestLib::FindPosition(NestInsertSet* item, const NestRegion& region,
                               NestObstacles& obstacles, StopFlag stopFlag,
                               RealPointType& translation) {
  translation = RealPointType(0, 0);
  if (!item) return true;
  const CollisionIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeSearchContext(obstacles.shapes, obstacles.bounds, index, region);
  ItemShape shape;
  shape.Build(item, settings.IgnoreInnerContour, settings.IgnoreMarkContour);
  ctx.obstacleOuter = index.elems.size() >= shape.elems.size();
  return SearchPosition(shape, region, ctx, stopFlag, translation);
}

bool AutoNestLib::PlacePart(NestInsertSet* item, bool evaluateOnly, bool pairingMode,
                            const NestRegion& region, NestObstacles& obstacles,
                            StopFlag stopFlag, double& value, NoFitMemory* noFit) {
  value = 0;
  if (!item) return true;
  NestPartPosition pick;
  bool inside = false;
  // A trial placement (evaluateOnly) is only measured: a position found on a long outline's
  // simplified copy is tested exactly when it is placed for good.
  if (!ChoosePlacement(item, pairingMode, region, obstacles, stopFlag, pick, inside, noFit,
                       !evaluateOnly))
    return false;
  // A pairing trial is only measured; its obstacles are laid anew for the next trial.
  if (!(evaluateOnly && pairingMode)) CommitPlacement(item, pick, evaluateOnly, obstacles);
  value = pick.value;
  return true;
}

bool AutoNestLib::ChoosePlacement(NestInsertSet* item, bool pairingMode,
                                  const NestRegion& region, NestObstacles& obstacles,
                                  StopFlag stopFlag, NestPartPosition& pick, bool& inside,
                                  NoFitMemory* noFit, bool verify) {
  inside = false;
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  const CollisionIndex& index = IndexFor(obstacles.chain);
  SearchContext ctx = MakeSearchContext(obstacles.shapes, obstacles.bounds, index, region);
  PairingHull pairingHull;
  if (pairingMode) {
    pairingHull.usable = LinePoints(obstacles.shapes, ignoreInner, ignoreMark, pairingHull.hull,
                                    pairingHull.lines);
    if (pairingHull.usable) pairingHull.hull = hull::ConvexHull(std::move(pairingHull.hull));
  }
  EvalShared sh{&pairingHull, &region, &ctx, &obstacles, stopFlag, pairingMode, ignoreInner,
                ignoreMark, settings.RotationTolerance(), settings.RotationPrecision(), true,
                longOutlines_.get()};
  std::vector<std::uint64_t> kind;
  const NoFitMemory::Entry* known = nullptr;
  if (noFit && !pairingMode) {
    kind = NoFitMemory::KindOf(item);
    known = noFit->Find(kind, ctx, region);
  }
  EvalTrace tracePlain, traceMirror;
  NoFitMemory::Entry failure;
  std::vector<NestPartPosition> cand;
  const NestPartPosition* chosen = nullptr;
  for (;;) {
    // The plain and the mirrored orientations are evaluated on two private copies at once; the
    // obstacles are only read meanwhile.
    tracePlain = EvalTrace();
    traceMirror = EvalTrace();
    cand.assign(8, NestPartPosition());
    ItemCopy plain(item), mirror(item);
    bool okPlain = false, okMirror = false;
    {
      HelperThread::Lease helper;
      auto evaluateMirror = [&] {
        okMirror = EvaluateOrientations(mirror.root, true, sh, &cand[4], known, traceMirror);
      };
      const bool posted = helper.Post(evaluateMirror);
      okPlain = EvaluateOrientations(plain.root, false, sh, &cand[0], known, tracePlain);
      if (posted) helper.Wait();
      else evaluateMirror();
    }
    if (!okPlain || !okMirror) return false;
    failure.mirrorAngle = cand[4].mirrorAngle;
    failure.mirrorOffset = cand[4].mirrorOffset;

    chosen = nullptr;
    if (pairingMode) {
      SortCandidates(cand, ComparePairing);
      chosen = &cand[0];
    } else {
      SortCandidates(cand, ComparePlacement);
      for (const NestPartPosition& c : cand)
        if (EndsInside(c, region)) {
          chosen = &c;
          break;
        }
      if (!chosen) chosen = &cand[0];
    }
    // Only the candidate chosen gets the exact test of a position found on a simplified
    // outline; when it fails, every orientation is searched again testing each position found.
    if (!chosen->unverified || !sh.deferExact || !verify ||
        PassesExactTest(item, *chosen, ctx, region, ignoreInner, ignoreMark))
      break;
    sh.deferExact = false;
  }

  pick = *chosen;
  inside = EndsInside(pick, region);
  if (noFit && !pairingMode && !known && !inside && !tracePlain.found && !traceMirror.found &&
      tracePlain.obstacleOuter && traceMirror.obstacleOuter &&
      NoFitMemory::Recordable(ctx, region, std::max(tracePlain.widest, traceMirror.widest))) {
    failure.widest = std::max(tracePlain.widest, traceMirror.widest);
    failure.index = ctx.index;
    failure.generation = ctx.index->Generation();
    failure.hiY = ctx.hi.y;
    noFit->Remember(kind, failure);
  }
  if (!pairingMode && !inside) {
    // Fits nowhere on the plate: lay it beyond the plate's right edge, right of everything.
    double tx = std::max(ctx.hi.x, region.L) + region.s;
    double ty = region.y0 + region.m;
    pick.position.x += tx - pick.boundsMin.x;
    pick.position.y += ty - pick.boundsMin.y;
    pick.boundsMax.x += tx - pick.boundsMin.x;
    pick.boundsMax.y += ty - pick.boundsMin.y;
    pick.boundsMin = RealPointType(tx, ty);
  }
  return true;
}

void AutoNestLib::CommitPlacement(NestInsertSet* item, const NestPartPosition& pick,
                                  bool evaluateOnly, NestObstacles& obstacles) {
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  if (!evaluateOnly) ApplyCandidate(item, pick, true);
  item->UpdateOutline(ignoreInner, ignoreMark);
  CopyShapes(item->outline.shapes, obstacles.shapes, ignoreInner, true, ignoreMark);
  ShapesToElements(item->outline.shapes, obstacles.chain, ignoreInner, ignoreMark);
}

bool AutoNestLib::PairParts(const ProgressCallback& progress, StopFlag stopFlag) {
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  LongOutlinesForRun keep(longOutlines_, ignoreInner, ignoreMark);
  const double tolerance = settings.RotationTolerance(), precision = settings.RotationPrecision();
  const double step = settings.PairingAngleStep();
  const double pairSpacing = std::max(settings.PartToPartSpace, NestConst::MinSpacing);
  const int angleSteps = static_cast<int>(std::floor(360.0 / step + 1e-9));
  int maximum = static_cast<int>(layout.Count()) + 1;
  const RealPointType origin(0, 0);

  auto eligible = [&](NestInsertSet* it) {
    return it && !it->grouped && it->nestPass <= nestPass && it->part != nullptr;
  };
  auto fits = [&](NestInsertSet* it) {
    return it->boundsMax.x - it->boundsMin.x <= settings.Long &&
           it->boundsMax.y - it->boundsMin.y <= settings.Width;
  };
  auto fitsTurned = [&](NestInsertSet* it) {
    const double w = it->boundsMax.x - it->boundsMin.x, h = it->boundsMax.y - it->boundsMin.y;
    return fits(it) || (h <= settings.Long && w <= settings.Width);
  };
  auto area = [](NestInsertSet* it) { return it->BoundingArea(); };
  auto sameName = [](const NestInsertSet* a, const NestInsertSet* b) {
    return a->part && b->part && strcasecmp(a->part->name.c_str(), b->part->name.c_str()) == 0;
  };
  auto sameScales = [](const NestInsertSet* a, const NestInsertSet* b) {
    return std::fabs(a->scaleX) == std::fabs(b->scaleX) && std::fabs(a->scaleY) == std::fabs(b->scaleY);
  };
  auto copyPose = [&](NestInsertSet* to, const NestInsertSet* from) {
    to->SetBasePoint(from->basePoint);
    to->SetOffsetX(from->offsetX);
    to->SetOffsetY(from->offsetY);
    to->SetScaleX(from->scaleX);
    to->SetScaleY(from->scaleY);
    to->SetAngle(from->angle);
    to->UpdateOutline(ignoreInner, ignoreMark);
  };
  auto seedObstacles = [&](NestInsertSet* seed) {
    seed->UpdateOutline(ignoreInner, ignoreMark);
    obstacles.Clear();
    CopyShapes(seed->outline.shapes, obstacles.shapes, ignoreInner, true, ignoreMark);
    ShapesToElements(seed->outline.shapes, obstacles.chain, ignoreInner, ignoreMark);
  };

  PairingLookup lookup(layout, eligible, fits, area);
  std::map<std::vector<std::uint64_t>, double> pairTurns;  // by the kind of the pair before turning
  while (!IsStopped(stopFlag)) {
    // Seed: the largest eligible item that fits the plate (else the first).
    NestInsertSet* seed = lookup.Seed();
    if (!seed) return true;
    if (!fitsTurned(seed)) {
      // Fits the plate in no orientation: any pair with it would be split up again, and its
      // search would scan a plate it cannot lie on. It stays single and goes beyond the plate.
      seed->nestPass = nestPass + 1;
      continue;
    }
    // Partner: a copy of the same part, else the largest one not larger than the seed.
    NestInsertSet* partner = lookup.SameKind(seed);
    if (!partner) {
      for (NestInsertSet* it : layout) {
        if (it == seed || !eligible(it)) continue;
        if (!partner) partner = it;
        else if (fits(it) && area(it) <= area(seed) && area(it) > area(partner)) partner = it;
      }
    }
    if (!partner) return true;

    auto group = std::make_unique<NestInsertSet>(nullptr);

    // A pair of the same parts fitted before is copied.
    bool reused = false;
    if (NestInsertSet* g = lookup.FittedPair(seed, partner)) {
      NestInsertSet* a = g->items.First()->member;
      NestInsertSet* b = g->items.Last()->member;
      if (sameName(a, seed) && sameScales(a, seed) && sameName(b, partner) && sameScales(b, partner)) {
        copyPose(seed, a);
        copyPose(partner, b);
      } else {
        copyPose(seed, b);
        copyPose(partner, a);
      }
      reused = true;
    }

    if (!reused) {
      NestRegion region;
      region.L = settings.Long;
      region.W = settings.Width;
      region.m = 0;
      region.s = pairSpacing;
      region.t = settings.ScanStep();
      // Turns the pair by d about the origin and anchors the search region at the turned seed.
      auto turnPair = [&](double d) {
        seed->RotateAbout(FilterAll, origin, RotateFree, d);
        partner->RotateAbout(FilterAll, origin, RotateFree, d);
        seedObstacles(seed);
        region.x0 = seed->boundsMin.x;
        region.y0 = seed->boundsMin.y;
      };
      double bestAngle = 0, bestValue = 0;
      bool haveBest = false;
      for (int i = 0; i <= angleSteps; ++i) {
        double d = step * i;
        turnPair(d);
        double v = 0;
        bool ok = PlacePart(partner, true, true, region, obstacles, stopFlag, v);
        seed->RotateAbout(FilterAll, origin, RotateFree, -d);
        partner->RotateAbout(FilterAll, origin, RotateFree, -d);
        if (!ok) {
          seed->UpdateOutline(ignoreInner, ignoreMark);
          partner->UpdateOutline(ignoreInner, ignoreMark);
          return false;
        }
        if (!haveBest || v < bestValue) {
          bestValue = v;
          bestAngle = d;
          haveBest = true;
        }
      }
      turnPair(bestAngle);
      double v = 0;
      if (!PlacePart(partner, false, true, region, obstacles, stopFlag, v)) return false;
    }

    seed->grouped = true;
    partner->grouped = true;
    group->AddMember(seed);
    group->AddMember(partner);
    --maximum;
    group->nestPass = nestPass + 1;
    // Pairs whose members stand exactly alike (copies of a pair fitted before) take the turn
    // measured for the first of them.
    bool ok = true;
    std::vector<std::uint64_t> pairKind = NoFitMemory::KindOf(group.get());
    auto knownTurn = pairTurns.find(pairKind);
    if (knownTurn != pairTurns.end() && !IsStopped(stopFlag)) {
      group->UpdateOutline(ignoreInner, ignoreMark);
      group->TurnMembers(knownTurn->second, ignoreMark, ignoreInner);
    } else {
      double turn = 0;
      LongOutlines::Posed posed;
      RealPointType shift;
      // A pair of long outlines is turned on the hull of their points, from the parts' frames.
      if (longOutlines_ && longOutlines_->Pose(group.get(), SimplifyTolerance(pairSpacing), posed))
        ok = LongOutlines::MinAreaTurn(posed.hull, stopFlag, tolerance, precision, turn, shift);
      else
        ok = group->MinAreaTurn(stopFlag, tolerance, ignoreMark, ignoreInner, precision, turn);
      group->TurnMembers(turn, ignoreMark, ignoreInner);
      if (ok) pairTurns.emplace(std::move(pairKind), turn);
    }
    group->UpdateOutline(ignoreInner, ignoreMark);
    if (progress) progress(1, maximum);
    lookup.Paired(group.get());
    layout.Append(group.release());
    if (!ok) return false;
  }
  return false;
}

bool AutoNestLib::AutoNest(const StatusCallback& status, const ProgressCallback& progress,
                           StopFlag stopFlag) {
  if (layout.IsEmpty()) return true;
  const bool ignoreInner = settings.IgnoreInnerContour, ignoreMark = settings.IgnoreMarkContour;
  LongOutlinesForRun keep(longOutlines_, ignoreInner, ignoreMark);
  if (status) status(LoadMessage(NestConst::MsgOrientation));
  const int n = static_cast<int>(layout.Count());

  // Orientation pass; copies of the same part at the same scales share one search.
  {
    std::map<std::tuple<const NestPart*, double, double>, NestInsertSet*> done;
    int position = 0;
    for (NestInsertSet* it : layout) {
      if (IsStopped(stopFlag)) return false;
      ++position;
      if (progress) progress(position, n);
      if (!it || !it->part) continue;
      auto key = std::make_tuple(static_cast<const NestPart*>(it->part), it->scaleX, it->scaleY);
      auto found = done.find(key);
      if (found != done.end()) {
        it->SetAngle(found->second->angle);
        it->UpdateOutline(ignoreInner, ignoreMark);
      } else {
        if (!it->RotateToMinArea(FilterAll, false, stopFlag, settings.RotationTolerance(),
                                 ignoreMark, ignoreInner, 0.0))
          return false;
        it->UpdateOutline(ignoreInner, ignoreMark);
      }
      done[key] = it;
      if (IsStopped(stopFlag)) return false;
    }
  }

  // Largest bounding box first.
  {
    std::vector<NestInsertSet*> items;
    items.reserve(layout.Count());
    for (NestInsertSet* it : layout) {
      if (it) it->boundsArea = it->BoundingArea();
      items.push_back(it);
    }
    std::stable_sort(items.begin(), items.end(), [](NestInsertSet* a, NestInsertSet* b) {
      double aa = a ? a->boundsArea : 0, bb = b ? b->boundsArea : 0;
      return aa > bb;
    });
    layout.DetachAll();
    for (NestInsertSet* it : items) layout.Append(it);
    layoutCursor.Reset();
  }

  if (status) status(LoadMessage(NestConst::MsgPlacement));
  if (progress) progress(1, n + 1);

  bool result = true;
  try {
    nestPass = 0;
    result = PairParts(progress, stopFlag);
    if (result) {
      nestPass = 1;
      obstacles.Clear();
      int maximum = 1;
      for (NestInsertSet* it : layout)
        if (it && !it->grouped) ++maximum;
      int position = 1;
      const NestRegion region = PlateRegion();
      PlacementQueue queue(layout);
      // Kinds that fitted nowhere: obstacles are only added from here on.
      NoFitMemory noFit;
      // Items with a positive box area first, largest first; then any without area, so that
      // no item is left lying where it was created.
      for (int phase = 0; phase < 2 && result; ++phase) {
        for (;;) {
          if (IsStopped(stopFlag)) {
            result = false;
            break;
          }
          if (progress) progress(std::min(++position, maximum), maximum);
          NestInsertSet* next = phase == 0 ? queue.NextLargest() : queue.NextWithoutArea();
          if (!next) break;
          if (next->IsGroup()) {
            // A pair that fits nowhere on the plate is split up: each member may still fit
            // on its own, and must not be laid beyond the plate only because of its partner.
            NestPartPosition pick;
            bool inside = false;
            if (!ChoosePlacement(next, false, region, obstacles, stopFlag, pick, inside,
                                 &noFit)) {
              result = false;
              break;
            }
            if (!inside) {
              for (NestInsertSetItem* rec : next->items) {
                NestInsertSet* member = rec ? rec->member : nullptr;
                if (!member) continue;
                member->grouped = false;
                member->nestPass = 1;
                member->UpdateOutline(ignoreInner, ignoreMark);
                queue.Returned(member);
                ++maximum;
              }
              // The group's node comes from the queue: finding it in the layout would walk
              // the whole list for every pair split up.
              if (Node<NestInsertSet*>* node = queue.Forget(next))
                layout.Delete(node);
              else
                layout.Remove(next);
              continue;
            }
            next->nestPass = 2;
            CommitPlacement(next, pick, false, obstacles);
            continue;
          }
          next->nestPass = 2;
          double v = 0;
          if (!PlacePart(next, false, false, region, obstacles, stopFlag, v, &noFit)) {
            // Stopped inside the search: the item lies at a pose under test, not placed.
            next->nestPass = 1;
            result = false;
            break;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = false;
  }

  // Dissolve the groups; their members keep the poses the groups gave them, and the members of
  // a placed group count as placed themselves.
  for (Node<NestInsertSet*>* node = layout.FirstNode(); node;) {
    Node<NestInsertSet*>* next = node->next;
    NestInsertSet* group = node->data;
    if (group && group->part == nullptr) {
      if (group->nestPass == 2)
        for (NestInsertSetItem* rec : group->items)
          if (rec && rec->member) rec->member->nestPass = 2;
      layout.Delete(node);
    }
    node = next;
  }
  layoutCursor.Reset();
  for (NestInsertSet* it : layout)
    if (it) it->UpdateOutline(ignoreInner, ignoreMark);
  return result;
}
