// The optimising search: construction, separation by guided local search, exploration and
// compression of the used length.
#include "nesting/optimise_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Share of the budget spent exploring; the rest compresses with finer steps. When parts lie
// beyond the plate, bringing them in may take up to the first share.
constexpr double kFillShare = 0.4;
constexpr double kExploreShare = 0.8;
// Length steps: exploration shrinks by this share after every feasible layout; compression
// goes from the first to the second share over its time.
constexpr double kExploreShrink = 0.005;
constexpr double kCompressShrinkStart = 0.0005;
constexpr double kCompressShrinkEnd = 0.00001;
// Separation: rounds without a smaller overlap before a strike, and strikes before giving up.
constexpr int kExploreRounds = 120;
constexpr int kExploreStrikes = 3;
constexpr int kCompressRounds = 40;
constexpr int kCompressStrikes = 2;
// Weights of guided local search: colliding pairs grow by a factor between these, scaled by
// their share of the largest overlap; the others decay, never below 1.
constexpr double kWeightGrowMin = 1.2;
constexpr double kWeightGrowMax = 2.0;
constexpr double kWeightDecay = 0.95;
// Poses sampled per move: anywhere in the container, and near the part's own pose (within half
// its size); the best few are refined by coordinate descent. With 100 samples across the
// container instead of 50 a move costs 15-30 % more, and the layouts still end denser than with
// that many more moves at 50 (bench/README.md, fixed move budgets).
constexpr int kGlobalSamples = 100;
constexpr int kFocusedSamples = 25;
constexpr int kRefined = 3;
// Coordinate descent: first step as a share of the part's smaller side, the end step, growth
// after a gain and shrink after a loss, and a cap on the evaluations.
constexpr double kDescentStartShare = 0.1;
constexpr double kDescentCoarseEndShare = 0.01;
constexpr double kDescentFineEndShare = 0.001;
constexpr double kDescentGrow = 1.1;
constexpr double kDescentShrink = 0.5;
constexpr int kDescentMaxSteps = 80;
// Meetings of the parallel workers over the exploration, the last at its end.
constexpr int kMeetings = 4;
// Near-feasible layouts kept to restart from when a shrink fails.
constexpr std::size_t kPoolSize = 4;
// Construction: poses sampled per orientation, and the slide resolution in mm.
constexpr int kConstructSamples = 48;
constexpr double kSlideResolution = 0.01;
// Loss per mm2 of a part outside the container, against overlap measures of about a part's
// area: large, so that leaving the container is never a way out of an overlap.
constexpr double kOutsideWeight = 10.0;
// Clearance added when a part is put right of everything (touching counts as meeting).
constexpr double kClear = 1e-4;

struct Bounds {
  double x0, y0, x1, y1;
};

Bounds BoundsOf(const OptShape& s, const OptPose& q) {
  return {s.minX + q.x, s.minY + q.y, s.maxX + q.x, s.maxY + q.y};
}

bool BoxesMeet(const Bounds& a, const Bounds& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Unit random from the top 53 bits, the same on every standard library.
double UnitRandom(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

bool Inside(const OptProblem& p, const Bounds& b, double length) {
  const double slack = 1e-9;
  return b.x0 >= p.x0 - slack && b.y0 >= p.y0 - slack && b.x1 <= p.x0 + length + slack &&
         b.y1 <= p.y0 + p.height + slack;
}

// The active items colliding with item i at pose q (none when `any` finds the first).
bool CollidesWithAny(const OptProblem& p, const OptLayout& l, int i, const OptPose& q,
                     OptScratch& scratch) {
  const OptShape& s = p.Shape(i, q.orient);
  const Bounds b = BoundsOf(s, q);
  for (int j = 0; j < p.Count(); ++j) {
    if (j == i || !l.active[j]) continue;
    const OptShape& t = p.Shape(j, l.poses[j].orient);
    if (!BoxesMeet(b, BoundsOf(t, l.poses[j]))) continue;
    if (ShapesCollide(s, q.x, q.y, t, l.poses[j].x, l.poses[j].y, scratch)) return true;
  }
  return false;
}

}  // namespace

double OptLayout::ActiveArea(const OptProblem& p) const {
  double a = 0;
  for (int i = 0; i < p.Count(); ++i)
    if (active[i]) a += p.Shape(i, poses[i].orient).area;
  return a;
}

double UsedLength(const OptProblem& p, const OptLayout& l) {
  double right = p.x0;
  for (int i = 0; i < p.Count(); ++i)
    if (l.active[i]) right = std::max(right, BoundsOf(p.Shape(i, l.poses[i].orient), l.poses[i]).x1);
  return right - p.x0;
}

bool LayoutFeasible(const OptProblem& p, const OptLayout& l) {
  std::vector<int> order;
  for (int i = 0; i < p.Count(); ++i)
    if (l.active[i]) order.push_back(i);
  auto box = [&](int i) { return BoundsOf(p.Shape(i, l.poses[i].orient), l.poses[i]); };
  for (int i : order)
    if (!Inside(p, box(i), p.maxLength)) return false;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return box(a).x0 < box(b).x0; });
  OptScratch scratch;
  for (std::size_t a = 0; a < order.size(); ++a) {
    const Bounds ba = box(order[a]);
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const Bounds bb = box(order[b]);
      if (bb.x0 > ba.x1) break;
      if (!BoxesMeet(ba, bb)) continue;
      const OptPose& qa = l.poses[order[a]];
      const OptPose& qb = l.poses[order[b]];
      if (ShapesCollide(p.Shape(order[a], qa.orient), qa.x, qa.y, p.Shape(order[b], qb.orient),
                        qb.x, qb.y, scratch))
        return false;
    }
  }
  return true;
}

bool ConstructLayout(const OptProblem& p, std::uint64_t seed, const std::function<bool()>& stopped,
                     OptLayout& out) {
  const int n = p.Count();
  std::mt19937_64 rng(seed ^ 0x9E3779B97F4A7C15ULL);
  out.poses.assign(n, OptPose{});
  out.active.assign(n, 0);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return p.Shape(a, 0).area > p.Shape(b, 0).area;
  });
  OptScratch scratch;
  double right = p.x0;  // right edge of everything placed
  const int samples = n > 300 ? kConstructSamples / 4 : kConstructSamples;
  for (int i : order) {
    if (stopped && stopped()) return false;
    bool found = false;
    OptPose best;
    double bestRight = 0, bestY = 0;
    for (int o = 0; o < p.Orientations(i); ++o) {
      const OptShape& s = p.Shape(i, o);
      if (s.maxY - s.minY > p.height || s.maxX - s.minX > p.maxLength) continue;
      const double xLo = p.x0 - s.minX;
      const double xHi = std::min(p.x0 + p.maxLength - s.maxX, right + kClear - s.minX);
      const double yLo = p.y0 - s.minY;
      const double yHi = p.y0 + p.height - s.maxY;
      if (xHi < xLo) continue;
      OptPose q{o, xHi, yLo};
      bool ok = !CollidesWithAny(p, out, i, q, scratch);
      for (int k = 0; k < samples; ++k) {
        const OptPose r{o, xLo + UnitRandom(rng) * (xHi - xLo), yLo + UnitRandom(rng) * (yHi - yLo)};
        if ((!ok || r.x < q.x) && !CollidesWithAny(p, out, i, r, scratch)) {
          q = r;
          ok = true;
        }
      }
      if (!ok) continue;
      // Slide down, then left, in halving steps, until neither moves.
      for (int round = 0; round < 8; ++round) {
        bool moved = false;
        for (int axis = 0; axis < 2; ++axis) {
          double d = axis == 0 ? q.y - yLo : q.x - xLo;
          while (d > kSlideResolution) {
            OptPose t = q;
            (axis == 0 ? t.y : t.x) -= d;
            if (!CollidesWithAny(p, out, i, t, scratch)) {
              q = t;
              moved = true;
              d = std::min(d, axis == 0 ? q.y - yLo : q.x - xLo);
            } else {
              d /= 2;
            }
          }
        }
        if (!moved) break;
      }
      const double r = s.maxX + q.x;
      if (!found || r < bestRight - 1e-9 || (r <= bestRight + 1e-9 && s.minY + q.y < bestY)) {
        found = true;
        best = q;
        bestRight = r;
        bestY = s.minY + q.y;
      }
    }
    if (!found) continue;
    out.poses[i] = best;
    out.active[i] = 1;
    right = std::max(right, bestRight);
  }
  out.length = UsedLength(p, out);
  return true;
}

OptExchange::OptExchange(const OptProblem& problem, int workers)
    : p_(problem), participants_(workers), slots_(workers), present_(workers, 0) {}

bool OptExchange::Better(const OptLayout& a, const OptLayout& b) const {
  const double areaA = a.ActiveArea(p_), areaB = b.ActiveArea(p_);
  return areaA > areaB * (1 + 1e-9) || (areaA >= areaB * (1 - 1e-9) && a.length < b.length - 1e-9);
}

void OptExchange::Settle() {
  // Called with the lock held once everybody still running has arrived.
  winner_ = -1;
  for (std::size_t k = 0; k < slots_.size(); ++k)
    if (present_[k] && (winner_ < 0 || Better(slots_[k], slots_[winner_])))
      winner_ = static_cast<int>(k);
  if (winner_ >= 0) result_ = slots_[winner_];
  std::fill(present_.begin(), present_.end(), 0);
  waiting_ = 0;
  ++round_;
  arrived_.notify_all();
}

bool OptExchange::Meet(int worker, OptLayout& layout) {
  std::unique_lock<std::mutex> lock(mutex_);
  slots_[worker] = layout;
  present_[worker] = 1;
  ++waiting_;
  const long round = round_;
  if (waiting_ >= participants_)
    Settle();
  else
    arrived_.wait(lock, [&] { return round_ != round; });
  // A layout as good as the winner's stays, and with it the worker's own pool of restarts.
  if (winner_ < 0 || winner_ == worker || !Better(result_, layout)) return false;
  layout = result_;
  return true;
}

void OptExchange::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --participants_;
  if (waiting_ > 0 && waiting_ >= participants_) Settle();
}

OptSearch::OptSearch(const OptProblem& problem, std::uint64_t seed) : p_(problem), rng_(seed) {}

double OptSearch::Uniform() { return UnitRandom(rng_); }

double OptSearch::Fraction() const {
  double f = 0;
  if (budget_->moves > 0) f = std::max(f, static_cast<double>(Moves()) / budget_->moves);
  if (budget_->seconds > 0) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                   budget_->start).count();
    f = std::max(f, t / budget_->seconds);
  }
  return f;
}

bool OptSearch::Exhausted() const {
  if (budget_->stop && budget_->stop->load(std::memory_order_relaxed)) return true;
  return Fraction() >= phaseEnd_;
}

OptSearch::Box OptSearch::BoxOf(int item, const OptPose& q) const {
  const OptShape& s = p_.Shape(item, q.orient);
  return {s.minX + q.x, s.minY + q.y, s.maxX + q.x, s.maxY + q.y};
}

bool OptSearch::FitsContainer(int item, int orient) const {
  const OptShape& s = p_.Shape(item, orient);
  return s.maxX - s.minX <= length_ && s.maxY - s.minY <= p_.height;
}

void OptSearch::Clamp(int item, OptPose& q) const {
  const OptShape& s = p_.Shape(item, q.orient);
  q.x = std::clamp(q.x, p_.x0 - s.minX, std::max(p_.x0 - s.minX, p_.x0 + length_ - s.maxX));
  q.y = std::clamp(q.y, p_.y0 - s.minY, std::max(p_.y0 - s.minY, p_.y0 + p_.height - s.maxY));
}

double OptSearch::PairLoss(int i, const OptPose& qi, int j) {
  const OptShape& a = p_.Shape(i, qi.orient);
  const OptPose& qj = poses_[j];
  const OptShape& b = p_.Shape(j, qj.orient);
  if (a.minX + qi.x > b.maxX + qj.x || b.minX + qj.x > a.maxX + qi.x ||
      a.minY + qi.y > b.maxY + qj.y || b.minY + qj.y > a.maxY + qi.y)
    return 0;
  return PairMeasure(a, qi, b, qj);
}

double OptSearch::PairMeasure(const OptShape& a, const OptPose& qa, const OptShape& b,
                              const OptPose& qb) {
  // Overlapping poles prove a collision; only otherwise the exact test decides.
  bool penetrating = false;
  const double overlap = PoleOverlap(a, qa.x, qa.y, b, qb.x, qb.y, &penetrating);
  if (!penetrating && !ShapesCollide(a, qa.x, qa.y, b, qb.x, qb.y, scratch_)) return 0;
  return overlap;
}

void OptSearch::GatherOthers(int item) {
  const std::size_t n = p_.itemType.size();
  others_.clear();
  otherBoxes_.Clear();
  for (int j : active_) {
    if (j == item) continue;
    const OptPose& qj = poses_[j];
    const OptShape& b = p_.Shape(j, qj.orient);
    others_.push_back({&b, qj, static_cast<double>(weights_[item * n + j])});
    otherBoxes_.Add(b.minX + qj.x, b.minY + qj.y, b.maxX + qj.x, b.maxY + qj.y);
  }
  otherBoxes_.Pad();
}

double OptSearch::OutsideLoss(int item, const OptPose& q) const {
  // Only a part longer than the container in this orientation can stick out (poses are
  // clamped); its loss grows with the area outside, so any orientation that fits is better.
  const Box b = BoxOf(item, q);
  const double excess = b.x1 - (p_.x0 + length_);
  return excess > 1e-9 ? kOutsideWeight * excess * (b.y1 - b.y0) : 0;
}

double OptSearch::ItemLoss(int item, const OptPose& q, double limit) {
  const OptShape& a = p_.Shape(item, q.orient);
  const double x0 = a.minX + q.x, y0 = a.minY + q.y, x1 = a.maxX + q.x, y1 = a.maxY + q.y;
  double loss = OutsideLoss(item, q);
  BoxesMeeting(otherBoxes_, static_cast<int>(others_.size()), x0, y0, x1, y1, meeting_);
  if (limit < std::numeric_limits<double>::max() && meeting_.size() > 1) {
    // With a limit, the pairs whose boxes overlap most go first: they pass it soonest, and the
    // pairs barely touching, whose exact test costs most, are often never measured.
    auto common = [&](int k) {
      const double w = std::min(x1, otherBoxes_.x1[k]) - std::max(x0, otherBoxes_.x0[k]);
      const double h = std::min(y1, otherBoxes_.y1[k]) - std::max(y0, otherBoxes_.y0[k]);
      return w * h;
    };
    std::sort(meeting_.begin(), meeting_.end(), [&](int p, int r) { return common(p) > common(r); });
  }
  for (int k : meeting_) {
    const Other& o = others_[static_cast<std::size_t>(k)];
    const double l = PairMeasure(a, q, *o.shape, o.pose);
    if (l > 0) {
      loss += l * o.weight;
      if (loss > limit) return loss;
    }
  }
  return loss;
}

void OptSearch::Descend(int item, Candidate& c, double startShare, double endShare) {
  const OptShape& s = p_.Shape(item, c.pose.orient);
  const double side = std::min(s.maxX - s.minX, s.maxY - s.minY);
  double step = startShare * side;
  const double end = std::max(endShare * side, 1e-3);
  static const int dx[4] = {1, -1, 0, 0};
  static const int dy[4] = {0, 0, 1, -1};
  for (int k = 0; k < kDescentMaxSteps && step > end && c.loss > 0; ++k) {
    bool gained = false;
    for (int d = 0; d < 4 && !gained; ++d) {
      OptPose t = c.pose;
      t.x += dx[d] * step;
      t.y += dy[d] * step;
      Clamp(item, t);
      const double l = ItemLoss(item, t, c.loss);
      if (l < c.loss) {
        c = {t, l};
        gained = true;
      }
    }
    step *= gained ? kDescentGrow : kDescentShrink;
  }
}

void OptSearch::MoveItem(int item) {
  moves_.fetch_add(1, std::memory_order_relaxed);
  GatherOthers(item);
  Candidate current{poses_[item], 0};
  Clamp(item, current.pose);
  current.loss = ItemLoss(item, current.pose, std::numeric_limits<double>::max());
  if (current.loss <= 0) return;
  samples_.clear();
  const OptShape& own = p_.Shape(item, poses_[item].orient);
  const double w = own.maxX - own.minX, h = own.maxY - own.minY;
  const int orients = p_.Orientations(item);
  double worstKept = std::numeric_limits<double>::max();
  auto consider = [&](const OptPose& q) {
    const double l = ItemLoss(item, q, worstKept);
    if (static_cast<int>(samples_.size()) < kRefined) {
      samples_.push_back({q, l});
    } else if (l < worstKept) {
      auto worst = std::max_element(samples_.begin(), samples_.end(),
                                    [](const Candidate& a, const Candidate& b) { return a.loss < b.loss; });
      *worst = {q, l};
    } else {
      return;
    }
    if (static_cast<int>(samples_.size()) == kRefined)
      worstKept = std::max_element(samples_.begin(), samples_.end(),
                                   [](const Candidate& a, const Candidate& b) { return a.loss < b.loss; })->loss;
  };
  consider(current.pose);
  for (int k = 0; k < kGlobalSamples; ++k) {
    OptPose q{static_cast<int>(Uniform() * orients) % orients, 0, 0};
    if (!FitsContainer(item, q.orient)) continue;
    const OptShape& s = p_.Shape(item, q.orient);
    q.x = p_.x0 - s.minX + Uniform() * (length_ - (s.maxX - s.minX));
    q.y = p_.y0 - s.minY + Uniform() * (p_.height - (s.maxY - s.minY));
    consider(q);
  }
  for (int k = 0; k < kFocusedSamples; ++k) {
    OptPose q = current.pose;
    if (Uniform() < 0.3) q.orient = static_cast<int>(Uniform() * orients) % orients;
    if (!FitsContainer(item, q.orient)) continue;
    q.x += (Uniform() - 0.5) * w;
    q.y += (Uniform() - 0.5) * h;
    Clamp(item, q);
    consider(q);
  }
  // Coarse descent from the best few, then a fine one from the best of them.
  Candidate best = current;
  for (Candidate& c : samples_) {
    Descend(item, c, kDescentStartShare, kDescentCoarseEndShare);
    if (c.loss < best.loss) best = c;
  }
  Descend(item, best, kDescentCoarseEndShare, kDescentFineEndShare);
  poses_[item] = best.pose;
}

double OptSearch::UpdateOverlap(bool adjustWeights) {
  const std::size_t n = p_.itemType.size();
  collidingItems_.clear();
  double total = 0, largest = 0;
  std::vector<char>& mark = markScratch_;
  mark.assign(n, 0);
  // Pairs are visited once (i < j); their overlap is kept in the weight pass below.
  for (std::size_t a = 0; a < active_.size(); ++a) {
    const int i = active_[a];
    for (std::size_t b = a + 1; b < active_.size(); ++b) {
      const int j = active_[b];
      const double q = PairLoss(i, poses_[i], j);
      pairOverlap_[i * n + j] = static_cast<float>(q);
      if (q > 0) {
        total += q;
        largest = std::max(largest, q);
        mark[i] = mark[j] = 1;
      }
    }
  }
  for (int i : active_) {
    const double outside = OutsideLoss(i, poses_[i]);
    total += outside;
    if (mark[i] || outside > 0) collidingItems_.push_back(i);
  }
  if (adjustWeights) {
    for (std::size_t a = 0; a < active_.size(); ++a) {
      const int i = active_[a];
      for (std::size_t b = a + 1; b < active_.size(); ++b) {
        const int j = active_[b];
        const double q = pairOverlap_[i * n + j];
        float& w = weights_[i * n + j];
        if (q > 0)
          w = static_cast<float>(w * (kWeightGrowMin + (kWeightGrowMax - kWeightGrowMin) * q / largest));
        else
          w = std::max(1.0f, static_cast<float>(w * kWeightDecay));
        weights_[j * n + i] = w;
      }
    }
  }
  return total;
}

bool OptSearch::Separate(int strikes, int roundsWithoutGain) {
  // Counts as a move, so that a budget of moves ends even when nothing collides.
  moves_.fetch_add(1, std::memory_order_relaxed);
  std::fill(weights_.begin(), weights_.end(), 1.0f);
  double bestOverlap = UpdateOverlap(false);
  if (bestOverlap <= 0) return true;
  bestOverlapPoses_ = poses_;
  for (int strike = 0; strike < strikes; ++strike) {
    int idle = 0;
    while (idle < roundsWithoutGain) {
      std::shuffle(collidingItems_.begin(), collidingItems_.end(), rng_);
      order_ = collidingItems_;
      for (int item : order_) {
        if (Exhausted()) {
          poses_ = bestOverlapPoses_;
          return false;
        }
        MoveItem(item);
      }
      const double overlap = UpdateOverlap(true);
      if (overlap <= 0) return true;
      if (overlap < bestOverlap) {
        bestOverlap = overlap;
        bestOverlapPoses_ = poses_;
        idle = 0;
      } else {
        ++idle;
      }
    }
    poses_ = bestOverlapPoses_;
    UpdateOverlap(false);
  }
  return false;
}

void OptSearch::ShrinkTo(double length) {
  length_ = length;
  for (int i : active_) Clamp(i, poses_[i]);
}

void OptSearch::Disrupt() {
  // Swap two of the larger parts (above the median area), each keeping its orientation.
  if (active_.size() < 2) return;
  std::vector<int>& big = order_;
  big = active_;
  std::sort(big.begin(), big.end(), [&](int a, int b) {
    return p_.Shape(a, 0).area > p_.Shape(b, 0).area;
  });
  const std::size_t half = std::max<std::size_t>(2, big.size() / 2);
  const int a = big[static_cast<std::size_t>(Uniform() * half) % half];
  int b = big[static_cast<std::size_t>(Uniform() * half) % half];
  if (a == b) b = big[(static_cast<std::size_t>(std::find(big.begin(), big.end(), a) - big.begin()) + 1) % half];
  const Box ba = BoxOf(a, poses_[a]), bb = BoxOf(b, poses_[b]);
  const double ax = (ba.x0 + ba.x1) / 2, ay = (ba.y0 + ba.y1) / 2;
  const double bx = (bb.x0 + bb.x1) / 2, by = (bb.y0 + bb.y1) / 2;
  poses_[a].x += bx - ax;
  poses_[a].y += by - ay;
  poses_[b].x += ax - bx;
  poses_[b].y += ay - by;
  Clamp(a, poses_[a]);
  Clamp(b, poses_[b]);
}

void OptSearch::Run(const OptBudget& budget, OptLayout& best) {
  // However the search ends, the other workers stop waiting for this one.
  struct Leaving {
    OptExchange* exchange;
    ~Leaving() {
      if (exchange) exchange->Leave();
    }
  } leaving{exchange_};
  budget_ = &budget;
  const std::size_t n = p_.itemType.size();
  active_.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (best.active[i]) active_.push_back(static_cast<int>(i));
  weights_.assign(n * n, 1.0f);
  pairOverlap_.assign(n * n, 0.0f);
  markScratch_.reserve(n);
  order_.reserve(n);
  collidingItems_.reserve(n);
  samples_.reserve(kRefined + 1);
  best.length = UsedLength(p_, best);
  bestLength.store(best.length);
  std::vector<std::vector<OptPose>> pool;
  pool.reserve(kPoolSize);
  std::size_t poolNext = 0;
  const auto started = std::chrono::steady_clock::now();

  // Filling: parts that the start left beyond the plate are brought in one at a time, largest
  // first, anywhere on the whole plate, and kept when the layout separates; more area on the
  // plate comes before a shorter used length.
  phase.store(0);
  phaseEnd_ = kFillShare;
  std::vector<int> outside;
  for (std::size_t i = 0; i < n; ++i)
    if (!best.active[i]) outside.push_back(static_cast<int>(i));
  std::stable_sort(outside.begin(), outside.end(), [&](int a, int b) {
    return p_.Shape(a, 0).area > p_.Shape(b, 0).area;
  });
  for (int item : outside) {
    if (Exhausted()) break;
    length_ = p_.maxLength;
    int orient = -1;
    for (int o = 0; o < p_.Orientations(item) && orient < 0; ++o)
      if (FitsContainer(item, o)) orient = o;
    if (orient < 0) continue;
    poses_ = best.poses;
    OptPose q{orient, 0, 0};
    const OptShape& s = p_.Shape(item, orient);
    q.x = p_.x0 - s.minX + Uniform() * (length_ - (s.maxX - s.minX));
    q.y = p_.y0 - s.minY + Uniform() * (p_.height - (s.maxY - s.minY));
    poses_[item] = q;
    active_.insert(std::upper_bound(active_.begin(), active_.end(), item), item);
    if (Separate(kExploreStrikes, kExploreRounds)) {
      best.poses = poses_;
      best.active[item] = 1;
      best.length = UsedLength(p_, best);
      bestLength.store(best.length);
    } else {
      active_.erase(std::find(active_.begin(), active_.end(), item));
    }
  }

  // Exploration, in stretches between the meetings of the workers: each goes on from the best
  // layout any of them has found, so that a worker stuck on a poor layout is not wasted.
  phase.store(0);
  bool restartFromBest = true;
  for (int meeting = 1; meeting <= kMeetings; ++meeting) {
    phaseEnd_ = kExploreShare * meeting / kMeetings;
    while (!Exhausted() && !active_.empty()) {
      if (restartFromBest) {
        poses_ = best.poses;
        length_ = best.length;
        ShrinkTo(best.length * (1 - kExploreShrink));
      } else {
        poses_ = pool[static_cast<std::size_t>(Uniform() * pool.size()) % pool.size()];
        length_ = best.length * (1 - kExploreShrink);
        Disrupt();
      }
      if (Separate(kExploreStrikes, kExploreRounds)) {
        best.poses = poses_;
        best.length = UsedLength(p_, best);
        bestLength.store(best.length);
        restartFromBest = true;
        pool.clear();
      } else {
        if (pool.size() < kPoolSize) {
          pool.push_back(poses_);
        } else {
          pool[poolNext] = poses_;
          poolNext = (poolNext + 1) % kPoolSize;
        }
        restartFromBest = false;
      }
    }
    if (exchange_ && exchange_->Meet(worker_, best)) {
      // The winner may have brought other parts onto the plate.
      active_.clear();
      for (std::size_t i = 0; i < n; ++i)
        if (best.active[i]) active_.push_back(static_cast<int>(i));
      bestLength.store(best.length);
      restartFromBest = true;
      pool.clear();
    }
  }
  const auto explored = std::chrono::steady_clock::now();
  exploreSeconds_ = std::chrono::duration<double>(explored - started).count();

  // Compression: finer and finer shrinks of the best layout.
  phase.store(1);
  phaseEnd_ = 1;
  while (!Exhausted() && !active_.empty()) {
    const double t = std::clamp((Fraction() - kExploreShare) / (1 - kExploreShare), 0.0, 1.0);
    const double share = kCompressShrinkStart + (kCompressShrinkEnd - kCompressShrinkStart) * t;
    poses_ = best.poses;
    ShrinkTo(best.length * (1 - share));
    if (Separate(kCompressStrikes, kCompressRounds)) {
      best.poses = poses_;
      best.length = UsedLength(p_, best);
      bestLength.store(best.length);
    }
  }
  compressSeconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - explored).count();
  phase.store(2);
}
