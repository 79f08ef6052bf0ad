// Benchmarks of the geometry kernel: polyline building and text form (linear in the vertex
// count), and the crossing test of a probe circle against a long contour chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "geometry/dwgdata.h"
#include "geometry/pline.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A wavy open polyline whose coordinates need all their digits in the text form.
PLine MakePLine(int n) {
  PLine p;
  for (int i = 0; i < n; ++i) p.AddVertex(RealPointType(i * 0.37 + 1.0 / 3.0, std::sin(i * 0.1) * 250.0));
  return p;
}

void BM_PLineAddVertex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    PLine p;
    for (int i = 0; i < n; ++i) p.AddVertex(RealPointType(i, -i));
    benchmark::DoNotOptimize(p.Count());
  }
  state.SetComplexityN(n);
}

void BM_PLineToText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const PLine p = MakePLine(n);
  std::string text;
  for (auto _ : state) {
    p.ToText(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(n);
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_PLineFromText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text;
  MakePLine(n).ToText(text);
  for (auto _ : state) {
    PLine p;
    if (!p.FromWholeText(text)) state.SkipWithError("text did not read back");
    benchmark::DoNotOptimize(p.Count());
  }
  state.SetComplexityN(n);
}

// A closed chain of `n` segments around a regular n-gon of radius 1000.
class Chain {
public:
  explicit Chain(int n) {
    InitNode(head_);
    DwgNode* cursor = &head_;
    for (int i = 0; i < n; ++i) {
      double a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
      InsertAfter(cursor);
      cursor = cursor->next;
      cursor->data = {DwgSegment, 1000 * std::cos(a0), 1000 * std::sin(a0), 1000 * std::cos(a1),
                      1000 * std::sin(a1), 0, 0};
    }
  }
  ~Chain() { FreeAfter(&head_); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  const DwgNode* Head() const { return &head_; }

  static void FreeAfter(DwgNode* node) {
    DwgNode* p = node->next;
    while (p) {
      DwgNode* next = p->next;
      delete p;
      p = next;
    }
    node->next = nullptr;
  }

private:
  DwgNode head_;
};

DWGDATA ProbeCircle(double angleDeg, double distance, double r) {
  double a = angleDeg * kPi / 180;
  return {DwgCircle, distance * std::cos(a), distance * std::sin(a), r, 0, 0, 0};
}

// Probe 0: a circle cutting the contour near the end of the chain (the whole chain is
// walked either way). Probe 1: a circle inside the contour that touches nothing.
void BM_CountCrossings(benchmark::State& state) {
  static const Chain chain(10000);
  const bool miss = state.range(0) == 1;
  const bool withOutput = state.range(1) == 1;
  const DWGDATA probe = miss ? ProbeCircle(0, 500, 10) : ProbeCircle(359.5, 1000, 2);
  DwgNode outHead;
  InitNode(outHead);
  int result = 0;
  for (auto _ : state) {
    DwgNode* cursor = &outHead;
    result = CountCrossings(probe, chain.Head(), withOutput ? &cursor : nullptr);
    benchmark::DoNotOptimize(result);
    Chain::FreeAfter(&outHead);
  }
  if (result != (miss ? 1 : 0)) state.SkipWithError("unexpected crossing result");
  state.SetLabel(std::string(miss ? "miss" : "cut near the end") +
                 (withOutput ? ", with output" : ", without output"));
}

}  // namespace

BENCHMARK(BM_PLineAddVertex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PLineToText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PLineFromText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CountCrossings)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
