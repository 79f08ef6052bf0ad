// Benchmarks of the placed-part hot paths: outline rebuilds, the smallest-rectangle search
// and contour building.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "nesting/nest_insert.h"
#include "nesting/nest_part.h"
#include "nesting/plate_settings.h"

namespace {

// Measures the work done on a placed part: searching for its smallest rectangle, rebuilding its
// outline and joining loose shapes into contours. Two generated parts supply the load, a toothed
// one for the NestInsert benchmarks and a perforated one for BuildContours. Each benchmark builds
// its part before the loop and keeps it alive in a unique_ptr, because NestInsert gets only a raw
// pointer to it. The entity counts shown in the labels are read from the parts themselves.
Shape* WithLayer(Shape* s, int layer) {
  s->layer = layer;
  return s;
}

// About 2,000 entities: a toothed outline of lines and arcs and a field of round holes.
std::unique_ptr<NestPart> MakeGearPart() {
  auto part = std::make_unique<NestPart>();
  part->name = "GEAR";
  const int teeth = 400;
  const double r0 = 500, r1 = 520;
  // Each tooth rises from r0 to r1 at its half step and falls back to r0, where the next tooth
  // starts from the same expression, so neighbours meet exactly. The factor 0.6 on y flattens the
  // ring, which makes the bounding rectangle depend on the angle. Three shapes per tooth give
  // 1,200.
  for (int i = 0; i < teeth; ++i) {
    const double a0 = 2 * M_PI * i / teeth, a1 = 2 * M_PI * (i + 0.5) / teeth,
                 a2 = 2 * M_PI * (i + 1) / teeth;
    part->AddShape(WithLayer(new Line(r0 * std::cos(a0), 0.6 * r0 * std::sin(a0),
                                      r1 * std::cos(a1), 0.6 * r1 * std::sin(a1)), 1));
    part->AddShape(WithLayer(new Line(r1 * std::cos(a1), 0.6 * r1 * std::sin(a1),
                                      r0 * std::cos(a2), 0.6 * r0 * std::sin(a2)), 1));
    part->AddShape(WithLayer(new RealArcType(r0 * std::cos(a0), 0.6 * r0 * std::sin(a0), 2,
                                             0, 180), 1));
  }
  // Forty columns by twenty rows: i = 45 is column 5, row 1, centred at (-260, -135).
  for (int i = 0; i < 800; ++i)
    part->AddShape(WithLayer(new Circle(-350 + (i % 40) * 18, -150 + (i / 40) * 15, 4), 2));
  return part;
}

// About 5,000 entities in drawing order shuffled: 1,000 square holes, 500 round holes and a
// closed outline of 500 segments.
std::unique_ptr<NestPart> MakePerforatedPart() {
  std::vector<Shape*> shapes;
  for (int i = 0; i < 1000; ++i) {
    const double x = (i % 40) * 30.0, y = (i / 40) * 30.0;
    // The four sides run head to tail, each starting where the previous one ends, so every square
    // is a closed loop once its lines are found again.
    shapes.push_back(WithLayer(new Line(x, y, x + 10, y), 2));
    shapes.push_back(WithLayer(new Line(x + 10, y, x + 10, y + 10), 2));
    shapes.push_back(WithLayer(new Line(x + 10, y + 10, x, y + 10), 2));
    shapes.push_back(WithLayer(new Line(x, y + 10, x, y), 2));
  }
  for (int i = 0; i < 500; ++i)
    shapes.push_back(WithLayer(new Circle(20 + (i % 25) * 45.0, 800 + (i / 25) * 20.0, 5), 3));
  for (int i = 0; i < 500; ++i) {
    const double a0 = 2 * M_PI * i / 500, a1 = 2 * M_PI * (i + 1) / 500;
    shapes.push_back(WithLayer(new Line(600 + 900 * std::cos(a0), 600 + 900 * std::sin(a0),
                                        600 + 900 * std::cos(a1), 600 + 900 * std::sin(a1)),
                               1));
  }
  // The fixed seed repeats the same order on each run of a build, so timings stay comparable,
  // while shuffling separates lines that share an end point.
  std::mt19937 rng(42);
  std::shuffle(shapes.begin(), shapes.end(), rng);
  auto part = std::make_unique<NestPart>();
  part->name = "PERFORATED";
  for (Shape* s : shapes) part->AddShape(s);
  return part;
}

void BM_RotateToMinArea(benchmark::State& state) {
  auto part = MakeGearPart();
  PlateSettings settings;
  settings.QuickNest = state.range(0) != 0;
  for (auto _ : state) {
    // A new insert starts each search again from 17 degrees; reusing one would start from the
    // angle the previous search left.
    NestInsert ins(part.get());
    ins.angle = 17;
    bool ok = ins.RotateToMinArea(FilterAll, false, nullptr, settings.RotationTolerance(),
                                  settings.IgnoreMarkContour, settings.IgnoreInnerContour,
                                  settings.RotationPrecision());
    benchmark::DoNotOptimize(ok);
  }
  state.SetLabel(std::to_string(part->shapes.Count()) + " entities, " +
                 (state.range(0) ? "quick" : "derived precision"));
}
BENCHMARK(BM_RotateToMinArea)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One outline rebuild reusing the outline's entities, as the search does at every step.
void BM_UpdateOutlineReuse(benchmark::State& state) {
  auto part = MakeGearPart();
  NestInsert ins(part.get());
  for (auto _ : state) {
    // The angle keeps growing, so no two successive rebuilds have the same position to compute.
    // The insert outlives the iteration, which is what lets its outline entities be reused.
    ins.angle += 0.1;
    ins.UpdateOutline(false, false);
    benchmark::DoNotOptimize(ins.boundsArea);
  }
}
BENCHMARK(BM_UpdateOutlineReuse)->Unit(benchmark::kMicrosecond);

// The same rebuild from scratch (every entity cloned again), for comparison.
void BM_UpdateOutlineFresh(benchmark::State& state) {
  auto part = MakeGearPart();
  NestInsert ins(part.get());
  for (auto _ : state) {
    ins.angle += 0.1;
    // Clearing is inside the timed loop, so the gap to the reuse benchmark includes freeing the
    // old entities as well as cloning new ones.
    ins.outline.Clear();
    ins.UpdateOutline(false, false);
    benchmark::DoNotOptimize(ins.boundsArea);
  }
}
BENCHMARK(BM_UpdateOutlineFresh)->Unit(benchmark::kMicrosecond);

void BM_BuildContours(benchmark::State& state) {
  auto part = MakePerforatedPart();
  std::size_t contours = 0;
  for (auto _ : state) {
    // From the second iteration on, the part still holds the contours of the previous call. The
    // geometry has 1,501 closed loops: 1,000 squares, 500 circles and the outline.
    bool ok = part->BuildContours(nullptr);
    benchmark::DoNotOptimize(ok);
    contours = part->contours.Count();
  }
  state.SetLabel(std::to_string(part->shapes.Count()) + " entities, " +
                 std::to_string(contours) + " contours");
}
BENCHMARK(BM_BuildContours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
