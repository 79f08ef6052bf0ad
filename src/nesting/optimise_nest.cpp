// AutoNestLib::OptimiseNest: turns the layout into the search's problem, runs the workers,
// and writes the best feasible layout back as ordinary poses when it beats the start.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <tuple>
#include <vector>

#include "nesting/auto_nest_lib.h"
#include "nesting/optimise_search.h"
#include "qmxlib/locale_lib_util.h"

namespace {

constexpr int kMsgConstruct = 41400;
constexpr int kMsgExplore = 41401;
constexpr int kMsgCompress = 41402;
// Poles per part, at most: enough to cover elongated parts and thin arms (poles below a share of
// the largest are dropped, so simple parts get fewer). With the measure sixteen pole pairs at a
// time, 32 poles cost about 2 % more per move than 20 on swim's concave parts.
constexpr int kPolesPerPart = 32;
// The watching thread's poll interval; bounds the time from the stop byte to the workers.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Progress scale of the callback.
constexpr int kProgressMax = 1000;
// Bounds may pass the plate edge by rounding only.
constexpr double kOnPlateSlack = 0.01;
// The container keeps this far (mm) inside the plate's margin, so that rounding of the grown
// outlines never puts a part a hair outside it.
constexpr double kContainerClearance = 1e-3;
// The search keeps a weight for every pair of parts (n x n per worker): above this many parts
// that alone would pass a gigabyte, so larger jobs keep their greedy layout.
constexpr int kMaxSearchItems = 5000;
// Workers never exceed this, whatever the options ask.
constexpr int kMaxThreads = 16;

struct SavedPose {
  RealPointType basePoint;
  double offsetX, offsetY, scaleX, scaleY, angle;
  std::int32_t nestPass;
};

SavedPose Save(const NestInsertSet& item) {
  return {item.basePoint, item.offsetX, item.offsetY, item.scaleX, item.scaleY, item.angle,
          item.nestPass};
}

void Restore(NestInsertSet& item, const SavedPose& s) {
  item.basePoint = s.basePoint;
  item.offsetX = s.offsetX;
  item.offsetY = s.offsetY;
  item.scaleX = s.scaleX;
  item.scaleY = s.scaleY;
  item.angle = s.angle;
  item.nestPass = s.nestPass;
}

// Area placed on the plate (by the per-item weights) and the used length.
struct Score {
  double area = 0;
  double length = 0;
};

bool OnPlate(const NestInsertSet& item, const PlateSettings& s) {
  return item.nestPass == 2 && item.boundsMin.x >= -kOnPlateSlack &&
         item.boundsMin.y >= -kOnPlateSlack && item.boundsMax.x <= s.Long + kOnPlateSlack &&
         item.boundsMax.y <= s.Width + kOnPlateSlack;
}

Score Measure(const std::vector<NestInsertSet*>& items, const std::vector<double>& weight,
              const PlateSettings& s) {
  Score score;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!OnPlate(*items[i], s)) continue;
    score.area += weight[i];
    score.length = std::max(score.length, items[i]->boundsMax.x);
  }
  return score;
}

bool Better(const Score& a, const Score& b) {
  const double areaTol = 1e-9 * std::max(1.0, b.area);
  if (a.area > b.area + areaTol) return true;
  if (a.area < b.area - areaTol) return false;
  return a.length < b.length - 1e-6;
}

std::vector<double> OrientationAngles(const OptimiseOptions& o, double base) {
  std::vector<double> angles;
  if (!o.rotations.empty()) {
    angles = o.rotations;
  } else {
    const int steps = std::max(1, o.rotationSteps);
    for (int k = 0; k < steps; ++k) angles.push_back(base + 360.0 * k / steps);
  }
  return angles;
}

bool RunOptimise(AutoNestLib& engine, const StatusCallback& status,
                 const ProgressCallback& progress, StopFlag stopFlag,
                 const OptimiseOptions& options, OptimiseReport* report) {
  const auto started = std::chrono::steady_clock::now();
  OptimiseReport local;
  OptimiseReport& rep = report ? *report : local;
  rep = OptimiseReport{};
  const PlateSettings& s = engine.settings;
  const bool ignoreInner = s.IgnoreInnerContour;
  const bool ignoreMark = s.IgnoreMarkContour;

  std::vector<NestInsertSet*> items;
  for (NestInsertSet* item : engine.layout)
    if (item && item->part && !item->IsCutinFlag()) items.push_back(item);
  if (items.empty()) return true;
  if (status) status(LoadMessage(kMsgConstruct));

  // One type per part and scale; its flattened, grown outline in every allowed orientation.
  OptProblem problem;
  const double spacing = s.PartToPartSpace;
  const double sagitta = OptSagitta(spacing);
  std::map<std::tuple<const NestPart*, double, double>, int> typeOf;
  std::vector<int> itemType(items.size(), -1);
  std::vector<double> weight(items.size(), 0);
  std::vector<double> typeArea;
  for (std::size_t i = 0; i < items.size(); ++i) {
    NestInsertSet* item = items[i];
    const auto key = std::make_tuple(static_cast<const NestPart*>(item->part),
                                     std::fabs(item->scaleX), std::fabs(item->scaleY));
    auto found = typeOf.find(key);
    if (found == typeOf.end()) {
      int type = -1;
      std::vector<std::vector<OptPt>> loops, grown;
      bool hasArcs = false;
      if (FlattenPart(*item->part, std::get<1>(key), std::get<2>(key), ignoreInner, ignoreMark,
                      sagitta, loops, hasArcs) &&
          // Chords lie inside their arcs by up to the sagitta; growing by it too encloses them.
          GrowLoops(loops, spacing / 2 + (hasArcs ? sagitta : 0), grown)) {
        type = static_cast<int>(problem.typeShapes.size());
        const std::vector<OptPole> poles = ComputePoles(grown, kPolesPerPart);
        const double base = SmallestRectangleAngle(grown);
        std::vector<int> shapes;
        for (int mirror = 0; mirror < (options.mirror ? 2 : 1); ++mirror)
          for (double a : OrientationAngles(options, mirror ? -base : base)) {
            shapes.push_back(static_cast<int>(problem.shapes.size()));
            problem.shapes.push_back(OrientShape(grown, poles, mirror != 0, std::remainder(a, 360.0)));
          }
        problem.typeShapes.push_back(std::move(shapes));
        typeArea.push_back(RegionArea(loops));
      }
      found = typeOf.emplace(key, type).first;
    }
    itemType[i] = found->second;
    if (found->second >= 0) weight[i] = typeArea[found->second];
  }

  // The search's items: those with an outline.
  std::vector<int> searchItem;  // layout index of each search item
  for (std::size_t i = 0; i < items.size(); ++i)
    if (itemType[i] >= 0) {
      searchItem.push_back(static_cast<int>(i));
      problem.itemType.push_back(itemType[i]);
    }
  const double grow = spacing / 2;
  problem.x0 = s.PartToPlateSpace - grow + kContainerClearance;
  problem.y0 = s.PartToPlateSpace - grow + kContainerClearance;
  problem.height = s.Width - 2 * (s.PartToPlateSpace + kContainerClearance) + spacing;
  problem.maxLength = s.Long - 2 * (s.PartToPlateSpace + kContainerClearance) + spacing;

  // The start: the caller's layout when it keeps to the options and is fully placed.
  std::vector<SavedPose> saved;
  for (NestInsertSet* item : items) saved.push_back(Save(*item));
  bool layoutPlaced = true;
  for (NestInsertSet* item : items) {
    item->UpdateOutline(ignoreInner, ignoreMark);
    layoutPlaced = layoutPlaced && item->nestPass == 2;
  }
  const bool defaultOrientations =
      options.rotations.empty() && options.rotationSteps == 4 && options.mirror;
  rep.startFromLayout = layoutPlaced && defaultOrientations;
  Score start = Measure(items, weight, s);

  std::atomic<bool> halt{false};
  OptLayout constructed;
  const bool built =
      problem.height > 0 && problem.maxLength > 0 && !problem.itemType.empty() &&
      problem.Count() <= kMaxSearchItems &&
      ConstructLayout(problem, options.seed, [stopFlag] { return IsStopped(stopFlag); }, constructed);
  rep.constructSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Workers on private copies, each with its own seed.
  int threads = options.threads > 0 ? options.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, kMaxThreads);
  OptBudget budget;
  budget.start = std::chrono::steady_clock::now();
  budget.seconds = std::max(0.0, options.seconds - rep.constructSeconds);
  if (options.seconds > 0 && budget.seconds <= 0) budget.seconds = 1e-3;
  budget.moves = std::max(0L, options.iterations);
  if (budget.seconds <= 0 && budget.moves <= 0) budget.moves = 1;
  budget.stop = &halt;
  std::vector<OptLayout> results;
  bool stopped = IsStopped(stopFlag);
  if (built && !stopped) {
    results.assign(threads, constructed);
    std::vector<std::unique_ptr<OptSearch>> workers;
    OptExchange exchange(problem, threads);
    for (int k = 0; k < threads; ++k) {
      workers.push_back(std::make_unique<OptSearch>(
          problem, options.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(k) * 7919 + 1));
      workers.back()->ShareWith(&exchange, k);
    }
    std::atomic<int> running{threads};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
      pool.emplace_back([&, k] {
        try {
          workers[k]->Run(budget, results[k]);
        } catch (const std::bad_alloc&) {
          // Out of memory: this worker's answer stays its feasible start.
          results[k] = constructed;
        }
        running.fetch_sub(1);
      });
    int lastPhase = -1;
    double lastShown = -1;
    while (running.load() > 0) {
      std::this_thread::sleep_for(kPollInterval);
      if (IsStopped(stopFlag)) {
        halt.store(true);
        stopped = true;
      }
      double fraction = 0;
      long moves = 0;
      double bestLen = 0;
      int phase = 2;
      for (const auto& w : workers) {
        moves += w->Moves();
        const double l = w->bestLength.load();
        if (bestLen == 0 || l < bestLen) bestLen = l;
        phase = std::min(phase, w->phase.load());
      }
      if (budget.moves > 0) fraction = static_cast<double>(moves) / (budget.moves * threads);
      if (budget.seconds > 0)
        fraction = std::max(fraction, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                    budget.start).count() / budget.seconds);
      if (progress) progress(static_cast<int>(std::min(1.0, fraction) * kProgressMax), kProgressMax);
      const double shownLength = bestLen - problem.x0 - grow + s.PartToPlateSpace;
      if (status && phase < 2 && (phase != lastPhase || std::fabs(shownLength - lastShown) > 1e-6)) {
        status(FormatMessage(phase == 0 ? kMsgExplore : kMsgCompress, {shownLength}));
        lastPhase = phase;
        lastShown = shownLength;
      }
    }
    for (std::thread& t : pool) t.join();
    for (const auto& w : workers) {
      rep.moves += w->Moves();
      rep.exploreSeconds = std::max(rep.exploreSeconds, w->ExploreSeconds());
      rep.compressSeconds = std::max(rep.compressSeconds, w->CompressSeconds());
    }
  }
  if (!results.empty() && !built) results.clear();
  if (results.empty() && built) results.push_back(constructed);

  // The best result: most area placed, then the shortest used length; the earlier worker wins a
  // tie so that a seed and a move budget give one answer.
  int bestResult = -1;
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (!LayoutFeasible(problem, results[k])) continue;
    if (bestResult < 0) {
      bestResult = static_cast<int>(k);
      continue;
    }
    const OptLayout& a = results[k];
    const OptLayout& b = results[bestResult];
    const double areaA = a.ActiveArea(problem), areaB = b.ActiveArea(problem);
    if (areaA > areaB * (1 + 1e-9) || (areaA >= areaB * (1 - 1e-9) && a.length < b.length - 1e-9))
      bestResult = static_cast<int>(k);
  }

  if (bestResult >= 0) {
    const OptLayout& best = results[bestResult];
    // Parts on the plate get their poses; the others go in a row right of the plate.
    double rowX = s.Long + spacing;
    for (std::size_t k = 0; k < searchItem.size(); ++k) {
      NestInsertSet* item = items[searchItem[k]];
      const OptPose& q = best.poses[k];
      const OptShape& shape = problem.Shape(static_cast<int>(k), q.orient);
      item->scaleX = std::fabs(item->scaleX);
      item->scaleY = std::fabs(item->scaleY) * (shape.mirrored ? -1 : 1);
      item->angle = shape.angle;
      item->basePoint = RealPointType(q.x, q.y);
      item->offsetX = 0;
      item->offsetY = 0;
      item->nestPass = 2;
      item->UpdateOutline(ignoreInner, ignoreMark);
      if (!best.active[k]) {
        item->MoveBy(FilterAll, rowX - item->boundsMin.x, s.PartToPlateSpace - item->boundsMin.y);
        item->UpdateOutline(ignoreInner, ignoreMark);
        rowX = item->boundsMax.x + spacing;
      }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (itemType[i] >= 0) continue;
      NestInsertSet* item = items[i];
      item->nestPass = 2;
      item->MoveBy(FilterAll, rowX - item->boundsMin.x, s.PartToPlateSpace - item->boundsMin.y);
      item->UpdateOutline(ignoreInner, ignoreMark);
      rowX = item->boundsMax.x + spacing;
    }
    const Score result = Measure(items, weight, s);
    if (rep.startFromLayout && !Better(result, start)) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        Restore(*items[i], saved[i]);
        items[i]->UpdateOutline(ignoreInner, ignoreMark);
      }
    } else {
      rep.improved = true;
    }
  }

  // Figures of the start and the result as the plate sees them.
  for (NestInsertSet* item : items) item->UpdateOutline(ignoreInner, ignoreMark);
  const Score result = Measure(items, weight, s);
  const double plateArea = s.Long * s.Width;
  rep.startLength = start.length;
  rep.startUtilisation = plateArea > 0 ? start.area / plateArea : 0;
  rep.finalLength = result.length;
  rep.finalUtilisation = plateArea > 0 ? result.area / plateArea : 0;
  rep.stopped = stopped;
  return !stopped;
}

}  // namespace

bool AutoNestLib::OptimiseNest(const StatusCallback& status, const ProgressCallback& progress,
                               StopFlag stopFlag, const OptimiseOptions& options,
                               OptimiseReport* report) {
  try {
    return RunOptimise(*this, status, progress, stopFlag, options, report);
  } catch (const std::bad_alloc&) {
    // The layout keeps the poses it had; a memory failure is not a finished search.
    return false;
  }
}
