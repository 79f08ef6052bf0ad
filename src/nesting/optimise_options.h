// Options and report of the optimising nesting search (AutoNestLib::OptimiseNest).
#pragma once

#include <cstdint>
#include <vector>

struct OptimiseOptions {
  // Wall-clock budget in seconds; 0 leaves only the iteration budget.
  double seconds = 60;
  // Budget of part moves per worker; 0 leaves only the time budget. With a budget of moves and
  // a seed the result does not depend on the machine's speed.
  long iterations = 0;
  std::uint64_t seed = 1;
  // Parallel workers, each on its own copy of the layout; 0 takes the number of cores.
  int threads = 2;
  // Allowed angles in degrees, as the part is drawn. Empty: `rotationSteps` equal steps from
  // each part's smallest-rectangle angle.
  std::vector<double> rotations;
  int rotationSteps = 4;
  // Mirrored poses allowed.
  bool mirror = true;
};

struct OptimiseReport {
  // Used length (the rightmost point of the parts on the plate) and utilisation of the start
  // layout and of the result; utilisation is the part area on the plate over the plate area.
  double startLength = 0;
  double startUtilisation = 0;
  double finalLength = 0;
  double finalUtilisation = 0;
  // True when the start layout came from the caller's layout (greedy), false when the search
  // built its own start because the layout broke the options.
  bool startFromLayout = false;
  double constructSeconds = 0;
  double exploreSeconds = 0;
  double compressSeconds = 0;
  long moves = 0;      // part moves made, all workers
  bool improved = false;
  bool stopped = false;
};
