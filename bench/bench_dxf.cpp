// DXF reading speed and memory: a generated ~20 MB drawing read with inserts exploded.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <string>

#include "dxf/read_dxf.h"

namespace {

// Times ReadDXF on drawings written to the temp folder beforehand: one large mixed file, and one
// long spline in two forms. All content goes out through the two Group overloads, one DXF code and
// value pair per call. The benchmarks pass a path to ReadEachIteration, so writing stays outside
// the timed loop. The large file is shared through a static, while a spline file lasts for one
// benchmark call.
void Group(std::FILE* f, int code, double value) { std::fprintf(f, "%3d\n%.6f\n", code, value); }
// Whole-number groups such as 70 and 90 are passed as text, because the double overload would
// print 1 as 1.000000. A bare literal 0 would be ambiguous between the two overloads, so zero
// coordinates are written 0.0.
void Group(std::FILE* f, int code, const char* value) { std::fprintf(f, "%3d\n%s\n", code, value); }

void Entity(std::FILE* f, int i, double x, double y) {
  switch (i % 4) {
    case 0:
      Group(f, 0, "LINE"), Group(f, 8, "1"), Group(f, 10, x), Group(f, 20, y), Group(f, 30, 0.0);
      Group(f, 11, x + 10), Group(f, 21, y + 5), Group(f, 31, 0.0);
      break;
    case 1:
      Group(f, 0, "ARC"), Group(f, 8, "2"), Group(f, 10, x), Group(f, 20, y), Group(f, 30, 0.0);
      Group(f, 40, 4.0), Group(f, 50, 15.0), Group(f, 51, 200.0);
      break;
    case 2:
      Group(f, 0, "CIRCLE"), Group(f, 8, "3"), Group(f, 10, x), Group(f, 20, y), Group(f, 30, 0.0);
      Group(f, 40, 2.5);
      break;
    default:
      Group(f, 0, "LWPOLYLINE"), Group(f, 8, "0"), Group(f, 90, "6"), Group(f, 70, "1");
      // Two rows of three vertices, 4 apart: k = 4 lies at (x + 4, y + 4). Odd vertices carry a
      // bulge, so straight sides and arcs alternate.
      for (int k = 0; k < 6; ++k) {
        Group(f, 10, x + (k % 3) * 4), Group(f, 20, y + (k / 3) * 4);
        if (k % 2) Group(f, 42, 0.3);
      }
  }
}

// Writes the drawing once per process; returns its path.
const std::string& BigDrawing() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("bench_dxf_" + std::to_string(getpid()) + ".dxf")).string();
    std::FILE* f = std::fopen(p.c_str(), "w");
    Group(f, 0, "SECTION"), Group(f, 2, "BLOCKS");
    for (int b = 0; b < 5; ++b) {
      std::string name = "PART" + std::to_string(b);
      Group(f, 0, "BLOCK"), Group(f, 8, "0"), Group(f, 2, name.c_str()), Group(f, 70, "0");
      Group(f, 10, 0.0), Group(f, 20, 0.0), Group(f, 30, 0.0), Group(f, 3, name.c_str());
      // Adding b shifts the cycle of kinds: block 0 starts with a LINE, block 1 with an ARC.
      for (int i = 0; i < 40; ++i) Entity(f, i + b, i * 3.0, b * 2.0);
      Group(f, 0, "ENDBLK"), Group(f, 8, "0");
    }
    Group(f, 0, "ENDSEC"), Group(f, 0, "SECTION"), Group(f, 2, "ENTITIES");
    for (int i = 0; std::ftell(f) < 20L * 1024 * 1024; ++i) {
      if (i % 200 == 0) {
        // For i = 1200, 1200 / 200 % 5 = 1 selects PART1, so the inserts go through the five
        // blocks in turn.
        std::string name = "PART" + std::to_string(i / 200 % 5);
        Group(f, 0, "INSERT"), Group(f, 8, "0"), Group(f, 2, name.c_str());
        Group(f, 10, i * 0.01), Group(f, 20, 7.0), Group(f, 41, 1.0), Group(f, 42, 1.0);
        Group(f, 50, 30.0);
      } else {
        // Rows of 1,000 entities, 1.5 apart: i = 2345 lands at (517.5, 3.0).
        Entity(f, i, (i % 1000) * 1.5, (i / 1000) * 1.5);
      }
    }
    Group(f, 0, "ENDSEC"), Group(f, 0, "EOF");
    std::fclose(f);
    std::atexit([] { std::filesystem::remove(BigDrawing()); });
    return p;
  }();
  return path;
}

// Reads the drawing once per iteration; the shapes of the last read.
std::size_t ReadEachIteration(benchmark::State& state, const std::string& path) {
  std::size_t shapes = 0;
  for (auto _ : state) {
    // A new reader per iteration keeps shapes from piling up between reads; its construction and
    // destruction are part of the measured time.
    ReadDXF reader;
    reader.showMessages = false;
    if (reader.ReadDrawing(path, true) != 0) state.SkipWithError("reading failed");
    shapes = reader.output->Count();
    benchmark::DoNotOptimize(shapes);
  }
  return shapes;
}

void BM_ReadDrawing20MB(benchmark::State& state) {
  const std::string& path = BigDrawing();
  const std::size_t shapes = ReadEachIteration(state, path);
  // The peak covers the whole life of the process, including writing the drawing, and never falls
  // again. Linux reports it in kilobytes, hence the single division by 1024 below.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
// The fixed count skips the library's search for an iteration count, which would repeat this slow
// body.
BENCHMARK(BM_ReadDrawing20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A part whose outline is one closed cubic SPLINE of 2,000 knot spans (a wavy ring of radius
// about 500 mm), written by control points or, with fitPoints, by 2,000 fit points.
std::string SplinePart(bool fitPoints) {
  std::string p = (std::filesystem::temp_directory_path() /
                   ("bench_spline_" + std::to_string(getpid()) + (fitPoints ? "_fit" : "_cv") + ".dxf"))
                      .string();
  std::FILE* f = std::fopen(p.c_str(), "w");
  Group(f, 0, "SECTION"), Group(f, 2, "ENTITIES");
  Group(f, 0, "SPLINE"), Group(f, 8, "1"), Group(f, 70, "8"), Group(f, 71, "3");
  constexpr int kSpans = 2000;
  auto point = [](int i) {
    const double t = 2 * 3.14159265358979323846 * i / kSpans;
    const double r = 500 + 8 * std::sin(40 * t);
    return std::pair<double, double>{r * std::cos(t), r * std::sin(t)};
  };
  if (fitPoints) {
    for (int i = 0; i <= kSpans; ++i) {
      // The modulo makes the last of the 2,001 points reuse index 0, so the curve closes on
      // identical numbers instead of on a rounded sine of a full turn.
      auto [x, y] = point(i % kSpans);
      Group(f, 11, x), Group(f, 21, y), Group(f, 31, 0.0);
    }
  } else {
    // Clamped knots: 4 + (spans - 1) + 4 values for spans + 3 control points.
    for (int i = 0; i < 4; ++i) Group(f, 40, 0.0);
    for (int i = 1; i < kSpans; ++i) Group(f, 40, static_cast<double>(i));
    for (int i = 0; i < 4; ++i) Group(f, 40, static_cast<double>(kSpans));
    for (int i = 0; i < kSpans + 3; ++i) {
      // Both ends are doubled: i = 0 and 1 give point 0, and i = 2001 and 2002 give point 2000,
      // which wraps to 0. The 2,003 control points match the 2,007 knots of a cubic (points + 4).
      auto [x, y] = point(std::min(std::max(i - 1, 0), kSpans) % kSpans);
      Group(f, 10, x), Group(f, 20, y), Group(f, 30, 0.0);
    }
  }
  Group(f, 0, "ENDSEC"), Group(f, 0, "EOF");
  std::fclose(f);
  return p;
}

// The library may call this several times while it settles the iteration count, so each call
// writes its own file and removes it after the loop.
void ReadSplinePart(benchmark::State& state, bool fitPoints) {
  const std::string path = SplinePart(fitPoints);
  const std::size_t shapes = ReadEachIteration(state, path);
  state.counters["arcs_and_lines"] = static_cast<double>(shapes);
  std::filesystem::remove(path);
}

void BM_ReadSplinePart2000Spans(benchmark::State& state) { ReadSplinePart(state, false); }
void BM_ReadSplinePart2000FitPoints(benchmark::State& state) { ReadSplinePart(state, true); }
BENCHMARK(BM_ReadSplinePart2000Spans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSplinePart2000FitPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
