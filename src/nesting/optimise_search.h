// The optimising search: strip packing by overlap minimisation with guided local search, after
// the sparrow solver (Gardeyn and Vanden Berghe, arXiv:2509.13329). Overlap is allowed while
// searching and measured smoothly; pairs that keep colliding weigh more; one part at a time is
// moved to the best of sampled and refined poses; the used length shrinks after each feasible
// layout. Works on the grown outlines of optimise_shape.h; knows nothing of the layout.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "nesting/optimise_shape.h"

struct OptPose {
  int orient = 0;  // index into the item's type's orientations
  double x = 0;
  double y = 0;
};

// The parts to place and the container: x from x0 up to x0 + maxLength, y from y0 to
// y0 + height (the plate shrunk by the margin and grown by half the spacing).
struct OptProblem {
  std::vector<OptShape> shapes;
  std::vector<std::vector<int>> typeShapes;  // shape indices of each type's orientations
  std::vector<int> itemType;
  double x0 = 0;
  double y0 = 0;
  double height = 0;
  double maxLength = 0;

  int Count() const { return static_cast<int>(itemType.size()); }
  const OptShape& Shape(int item, int orient) const {
    return shapes[typeShapes[itemType[item]][orient]];
  }
  int Orientations(int item) const {
    return static_cast<int>(typeShapes[itemType[item]].size());
  }
};

// A layout of the search: inactive items did not fit the container and lie beyond it.
struct OptLayout {
  std::vector<OptPose> poses;
  std::vector<char> active;
  double length = 0;  // container length used by the active items

  double ActiveArea(const OptProblem& p) const;
};

// Where the budget stands; shared by a worker with the thread that watches it.
struct OptBudget {
  std::chrono::steady_clock::time_point start;
  double seconds = 0;   // 0: no time limit
  long moves = 0;       // per worker; 0: no move limit
  const std::atomic<bool>* stop = nullptr;
};

// Used length of the active items, and whether the layout is feasible (inside the container,
// no two grown outlines meeting). Quadratic in the active items, sweeping along X.
bool LayoutFeasible(const OptProblem& p, const OptLayout& layout);
double UsedLength(const OptProblem& p, const OptLayout& layout);

// Bottom-left construction: largest parts first, each at the feasible pose with the smallest
// right edge among sampled poses and the free pose right of everything, slid down and left.
// Parts that fit nowhere within maxLength stay inactive. False when stopped.
bool ConstructLayout(const OptProblem& p, std::uint64_t seed, const std::function<bool()>& stopped,
                     OptLayout& out);

// Where parallel workers meet during exploration: each brings its best layout, and all go on
// from the best of them (most area placed, then the shortest length, then the lowest worker).
// The meeting points are shares of the budget, so a budget of moves keeps the result
// independent of the machine's speed. A worker that ends leaves, so nobody waits for it.
class OptExchange {
public:
  OptExchange(const OptProblem& problem, int workers);
  // Blocks until every worker still running has arrived; true when `layout` was replaced by a
  // better one.
  bool Meet(int worker, OptLayout& layout);
  void Leave();

private:
  bool Better(const OptLayout& a, const OptLayout& b) const;
  void Settle();

  const OptProblem& p_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  int participants_;
  int waiting_ = 0;
  long round_ = 0;
  std::vector<OptLayout> slots_;
  std::vector<char> present_;
  int winner_ = -1;
  OptLayout result_;
};

class OptSearch {
public:
  OptSearch(const OptProblem& problem, std::uint64_t seed);

  // Joins the workers' meetings as `worker`; without an exchange the worker searches alone.
  void ShareWith(OptExchange* exchange, int worker) {
    exchange_ = exchange;
    worker_ = worker;
  }

  // Explores (shrinking after each feasible layout) for 80 % of the budget, then compresses
  // with finer steps. `best` starts feasible and ends as the shortest feasible layout found.
  void Run(const OptBudget& budget, OptLayout& best);

  long Moves() const { return moves_.load(std::memory_order_relaxed); }
  double ExploreSeconds() const { return exploreSeconds_; }
  double CompressSeconds() const { return compressSeconds_; }
  // Best used length so far, for the status text of the watching thread.
  std::atomic<double> bestLength{0};
  std::atomic<int> phase{0};  // 0 exploring, 1 compressing, 2 done

private:
  struct Box {
    double x0, y0, x1, y1;
  };
  struct Candidate {
    OptPose pose;
    double loss;
  };
  // Another part as a move sees it; its box is in otherBoxes_ at the same index.
  struct Other {
    const OptShape* shape;
    OptPose pose;
    double weight;
  };

  double Uniform();
  double Fraction() const;
  bool Exhausted() const;
  Box BoxOf(int item, const OptPose& pose) const;
  bool FitsContainer(int item, int orient) const;
  void Clamp(int item, OptPose& pose) const;
  double PairLoss(int i, const OptPose& pi, int j);
  double PairMeasure(const OptShape& a, const OptPose& qa, const OptShape& b, const OptPose& qb);
  // The other active parts as they stand while one part moves: boxes, shapes and pair weights
  // gathered once per move for the many poses it measures.
  void GatherOthers(int item);
  double OutsideLoss(int item, const OptPose& pose) const;
  double ItemLoss(int item, const OptPose& pose, double limit);
  void Descend(int item, Candidate& c, double startShare, double endShare);
  void MoveItem(int item);
  // Overlap of the current poses (unweighted); fills collidingItems_ and raises the weights.
  double UpdateOverlap(bool adjustWeights);
  bool Separate(int strikes, int roundsWithoutGain);
  void ShrinkTo(double length);
  void Disrupt();

  const OptProblem& p_;
  OptExchange* exchange_ = nullptr;
  int worker_ = 0;
  std::mt19937_64 rng_;
  const OptBudget* budget_ = nullptr;
  std::vector<int> active_;
  std::vector<OptPose> poses_;
  std::vector<OptPose> bestOverlapPoses_;
  std::vector<float> weights_;
  std::vector<int> collidingItems_;
  std::vector<int> order_;
  std::vector<char> markScratch_;
  std::vector<float> pairOverlap_;
  std::vector<Candidate> samples_;
  std::vector<Other> others_;
  OptBoxes otherBoxes_;       // the others' boxes, for the vectorised filter
  std::vector<int> meeting_;  // the others whose boxes meet a pose's box
  OptScratch scratch_;
  double length_ = 0;
  double phaseEnd_ = 1;  // share of the budget at which the current phase ends
  std::atomic<long> moves_{0};
  double exploreSeconds_ = 0;
  double compressSeconds_ = 0;
};
