// Undo speed: recording and restoring a state of a 1,000-part layout, with the parts library
// and the parts-list text (the heavier kind of state) and without them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "nesting/qmx_undo.h"

namespace {

// A plate of about 30 entities: rounded outline, six holes, a slotted polyline of 16 vertices.
NestPart* MakePart(const std::string& name, double w, double h) {
  // The result has 15 shapes: four lines, four arcs, six circles and one polyline. Both w and h
  // must exceed 2 * r = 20, or the straight sides would run backwards; the callers here use at
  // least 100 by 60.
  auto* part = new NestPart;
  part->name = name;
  const double r = 10;
  part->AddShape(new Line(r, 0, w - r, 0));
  part->AddShape(new Line(w, r, w, h - r));
  part->AddShape(new Line(w - r, h, r, h));
  part->AddShape(new Line(0, h - r, 0, r));
  // Each quarter arc fills the gap between two sides. With w = 100 this one runs from (90, 0), the
  // end of the bottom line, to (100, 10), the start of the right one.
  part->AddShape(new RealArcType(w - r, r, r, 270, 360));
  part->AddShape(new RealArcType(w - r, h - r, r, 0, 90));
  part->AddShape(new RealArcType(r, h - r, r, 90, 180));
  part->AddShape(new RealArcType(r, r, r, 180, 270));
  // The centres spread evenly from 20 to w - 20: for w = 100 they are 20, 32, 44, 56, 68 and 80.
  for (int i = 0; i < 6; ++i) part->AddShape(new Circle(20 + i * (w - 40) / 5, h / 3, 4));
  auto* slot = new PLine;
  for (int i = 0; i < 16; ++i)
    slot->AddVertex(RealPointType(w / 2 + 15 * std::cos(i * M_PI / 8), 2 * h / 3 + 8 * std::sin(i * M_PI / 8)));
  part->AddShape(slot);
  return part;
}

// 1,000 placed copies on a 32 x 32 grid; `kinds` different parts in the library.
struct Layout {
  // The cursors are bound to their lists at construction, so each list has to be declared before
  // its cursor.
  List<NestPart*> parts;
  ListIteror<NestPart*> partCursor{parts};
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> layoutCursor{layout};
  std::string rows;

  // kinds must be at least 1, as it divides and is used as a modulus below.
  explicit Layout(int kinds) {
    // Sizes repeat but names do not: k = 57 gives a part of 107 by 87.
    for (int k = 0; k < kinds; ++k)
      parts.Append(MakePart("part, no. " + std::to_string(k), 100 + k % 50, 60 + k % 30));
    std::vector<NestPart*> byIndex;
    for (NestPart* part : parts) byIndex.push_back(part);
    for (int i = 0; i < 1000; ++i) {
      auto* item = new NestInsertSet(byIndex[static_cast<std::size_t>(i % kinds)]);
      // Item 33 is column 1, row 1, at (330.125, 330.375). Both fractions are exact in binary.
      item->basePoint = RealPointType((i % 32) * 330.0 + 0.125, (i / 32) * 330.0 + 0.375);
      item->angle = (i % 8) * 45;
      item->layer = 1;
      layout.Append(item);
    }
    // With 10 kinds each row asks for 100 copies; with 1,000 kinds, for one.
    for (NestPart* part : parts) rows += part->name + "," + std::to_string(1000 / kinds) + ",1,1\r\n";
  }
};

// A scratch folder for the undo files, removed at exit.
struct ScratchFolder {
  std::string path = std::filesystem::temp_directory_path().string() + "/tarvin-bench-undo-" +
                     std::to_string(::getpid()) + "/";
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    // The error_code overload reports a failed removal instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The first call creates the folder and later calls share it; the static is destroyed at normal
// exit, after the benchmarks have finished.
std::string Folder() {
  static const ScratchFolder folder;
  return folder.path;
}

void Record(benchmark::State& state) {
  const bool withParts = state.range(0) != 0;
  Layout scene(static_cast<int>(state.range(1)));
  // The undo object holds pointers into scene, so scene is declared first and destroyed last.
  QMXUndo undo(nullptr, "tarvin", Folder(), nullptr, &scene.partCursor, &scene.layoutCursor);
  if (!undo.Open()) state.SkipWithError("no undo file");
  UndoViewState view;
  for (auto _ : state) {
    undo.Record(view, true, withParts, &scene.rows);
    // Resetting once more than 20 states are held limits the growth of the history, and pausing
    // keeps that cost out of the figure.
    state.PauseTiming();
    if (undo.Count() > 20) undo.Reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(undo.Items().back().length);
}

void Restore(benchmark::State& state) {
  const bool withParts = state.range(0) != 0;
  Layout scene(static_cast<int>(state.range(1)));
  QMXUndo undo(nullptr, "tarvin", Folder(), nullptr, &scene.partCursor, &scene.layoutCursor);
  if (!undo.Open()) state.SkipWithError("no undo file");
  UndoViewState view;
  // Two states are recorded so that the first Undo has an earlier one to return to.
  undo.Record(view, false, withParts, &scene.rows);
  undo.Record(view, true, withParts, &scene.rows);
  bool back = true;
  for (auto _ : state) {
    // Steps alternate between Undo and Redo, so two states serve any number of iterations and the
    // time is a mean of both directions.
    if (back ? !undo.Undo(view, nullptr) : !undo.Redo(view, nullptr))
      state.SkipWithError("restore failed");
    back = !back;
  }
  state.counters["placed"] = static_cast<double>(scene.layout.Count());
  state.counters["parts"] = static_cast<double>(scene.parts.Count());
}

// Arguments: with parts (0/1), different parts in the library.
BENCHMARK(Record)->Args({0, 10})->Args({1, 10})->Args({1, 1000})->Unit(benchmark::kMillisecond);
// The first two pairs differ only in the parts library; the last two keep 1,000 placed copies and
// grow the library from 10 to 1,000.
BENCHMARK(Restore)->Args({0, 10})->Args({1, 10})->Args({1, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
