// Layout view speed: full redraws of 1,000 placed sample parts and of one 20,000-entity part,
// and the open dialog's selection change on a 20 MB drawing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "dxf/read_dxf.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/circle.h"
#include "nesting/auto_nest_lib.h"
#include "qmxlib/qt/qmx_open_dialog_dxf.h"
#include "workstation/layout_view.h"

namespace {

// Times the layout view and the open dialog as real Qt widgets driven without a visible window.
// Two scenes, one of many placed parts and one of a single huge part, are built on first use and
// shared by the benchmarks that need them. Since they share state, a benchmark that changes the
// selection, grid or mode puts it back, while zoom is left as it is and set again by those that
// depend on it. The program has its own main because a QApplication must exist before a widget is
// made.
const char* const kSamples[] = {"flange_d200",  "flange_square_160", "ring_d300",
                                "l_bracket",    "u_bracket",         "gusset_arc",
                                "gusset_rounded", "marked_plate",    "hex_plate",
                                "rib_slotted"};

// Returns nullptr when the drawing cannot be read, and the caller then leaves that sample out. The
// reader ends with this function, so the shapes are brought into the part through CopyShapesFrom.
NestPart* ReadPart(const std::string& name) {
  ReadDXF reader;
  reader.showMessages = false;
  if (reader.ReadDrawingNormalised(std::string(TARVIN_SOURCE_DIR) + "/samples/" + name + ".dxf",
                                   true) != 0)
    return nullptr;
  auto* part = new NestPart;
  part->CopyShapesFrom(*reader.output);
  part->name = name;
  return part;
}

// An engine with `parts` and the view showing its layout at whole-layout zoom.
struct Scene {
  List<NestPart*> parts;
  AutoNestLib engine;
  LayoutView view;

  Scene() {
    view.SetEngine(&engine);
    view.resize(1600, 1000);
  }
  // Position and angle are set before UpdateOutline, which builds the outline from them; in the
  // other order the outline would belong to the old placement.
  void Place(NestPart* part, double x, double y, double angle) {
    NestInsertSet* item = engine.AddPartInstance(part, false, 1, 1);
    item->SetBasePoint(RealPointType(x, y));
    item->SetAngle(angle);
    item->UpdateOutline(false, false);
  }
  // Call it once, after the last Place, so that the view's shapes and zoom cover every item.
  void Finish() {
    view.RebuildLayoutShapes();
    view.ZoomAll();
  }
};

// 1,000 copies of the ten samples on a 32 x 32 grid of 330 mm cells.
Scene& ThousandParts() {
  // The scene is held by pointer and not deleted. A static Scene object would destroy its widget
  // at exit, after the QApplication in main is gone.
  static Scene* scene = [] {
    auto* s = new Scene;
    std::vector<NestPart*> samples;
    for (const char* name : kSamples)
      if (NestPart* p = ReadPart(name)) {
        s->parts.Append(p);
        samples.push_back(p);
      }
    // The plate is 10,560 on each side, enough for 32 cells of 330 both ways.
    s->engine.settings.Long = 32 * 330;
    s->engine.settings.Width = 32 * 330;
    // The emptiness test also protects the modulo from a zero divisor when no sample was read.
    // With all ten read, even samples appear at 0 and 180 degrees and odd ones at 90 and 270.
    for (int i = 0; i < 1000 && !samples.empty(); ++i)
      s->Place(samples[i % samples.size()], 20 + (i % 32) * 330, 20 + (i / 32) * 330,
               (i % 4) * 90.0);
    s->Finish();
    return s;
  }();
  return *scene;
}

// One part of 20,000 entities: a ring of 10,000 segments, 5,000 small arcs and 5,000 holes.
Scene& BigPart() {
  static Scene* scene = [] {
    auto* s = new Scene;
    auto* part = new NestPart;
    part->name = "big";
    const double r = 1400, pi = std::acos(-1.0);
    for (int i = 0; i < 10000; ++i) {
      auto* l = new Line;
      const double a0 = 2 * pi * i / 10000, a1 = 2 * pi * (i + 1) / 10000;
      // The radius waves between 1380 and 1420. Both ends are computed from their own angle, so
      // the end of one segment equals the start of the next, and the ring stays within 80 to 2920
      // on the 3000 plate.
      const double rr = r + 20 * std::sin(40 * a0), rr1 = r + 20 * std::sin(40 * a1);
      l->start = RealPointType(1500 + rr * std::cos(a0), 1500 + rr * std::sin(a0));
      l->end = RealPointType(1500 + rr1 * std::cos(a1), 1500 + rr1 * std::sin(a1));
      l->layer = 1;
      part->AddShape(l);
    }
    for (int i = 0; i < 5000; ++i) {
      // Seventy columns with a pitch of 31: i = 75 is column 5, row 1, at (555, 431).
      const double x = 400 + (i % 70) * 31, y = 400 + (i / 70) * 31;
      auto* a = new RealArcType;
      a->centre = RealPointType(x, y);
      a->radius = 6;
      a->startAngle = 0;
      a->endAngle = 180;
      a->layer = 6;
      part->AddShape(a);
      auto* c = new Circle;
      c->centre = RealPointType(x + 12, y + 12);
      c->radius = 4;
      c->layer = 2;
      part->AddShape(c);
    }
    s->parts.Append(part);
    s->engine.settings.Long = 3000;
    s->engine.settings.Width = 3000;
    s->Place(part, 0, 0, 0);
    s->Finish();
    return s;
  }();
  return *scene;
}

void BM_RepaintThousandParts(benchmark::State& state) {
  Scene& s = ThousandParts();
  // Zooming first removes any scale and offset left by another benchmark on the same scene.
  s.view.ZoomAll();
  for (auto _ : state) s.view.RepaintLayout();
  state.counters["shapes"] = static_cast<double>(s.view.layoutShapes.Count());
}
BENCHMARK(BM_RepaintThousandParts)->Unit(benchmark::kMillisecond);

void BM_RepaintThousandPartsAllSelected(benchmark::State& state) {
  Scene& s = ThousandParts();
  s.view.ZoomAll();
  s.engine.SelectAll(true);
  // The view draws from its own list of shapes, so a change of selection in the engine is followed
  // by a rebuild, both here and when it is undone after the loop.
  s.view.RebuildLayoutShapes();
  for (auto _ : state) s.view.RepaintLayout();
  s.engine.SelectAll(false);
  s.view.RebuildLayoutShapes();
}
BENCHMARK(BM_RepaintThousandPartsAllSelected)->Unit(benchmark::kMillisecond);

void BM_RepaintThousandPartsZoomedWithGrid(benchmark::State& state) {
  Scene& s = ThousandParts();
  s.view.SetGridPressed(true);
  s.view.picture.SetScale(4);
  s.view.picture.SetOffsetX(-2000);
  s.view.picture.SetOffsetY(-2000);
  // Scale and offsets are applied together, before timing starts. Only the grid is switched back
  // afterwards.
  s.view.ApplyViewChanges();
  for (auto _ : state) s.view.RepaintLayout();
  s.view.SetGridPressed(false);
  s.view.ApplyViewChanges();
}
BENCHMARK(BM_RepaintThousandPartsZoomedWithGrid)->Unit(benchmark::kMillisecond);

void BM_RepaintBigPart(benchmark::State& state) {
  Scene& s = BigPart();
  s.view.ZoomAll();
  for (auto _ : state) s.view.RepaintLayout();
  state.counters["shapes"] = static_cast<double>(s.view.layoutShapes.Count());
}
BENCHMARK(BM_RepaintBigPart)->Unit(benchmark::kMillisecond);

void BM_RebuildShapesThousandParts(benchmark::State& state) {
  Scene& s = ThousandParts();
  for (auto _ : state) s.view.RebuildLayoutShapes();
}
BENCHMARK(BM_RebuildShapesThousandParts)->Unit(benchmark::kMillisecond);

void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons,
                Qt::NoModifier);
  // sendEvent runs the handler before it returns, so its work is counted in the iteration; a
  // posted event would wait for an event loop. It also leaves ownership with the caller, which
  // permits an event on the stack.
  QApplication::sendEvent(&w, &e);
}

// One mouse move of a drag in move mode: the ghost of the selection (the first 500 of the
// thousand parts) erased at the last position and drawn at the new one. Arg 0 moves the
// selection, arg 1 turns it (right button).
void BM_DragGhostFiveHundredSelected(benchmark::State& state) {
  Scene& s = ThousandParts();
  s.view.ZoomAll();
  int n = 0;
  for (NestInsertSet* item : s.engine.layout)
    if (n++ < 500) item->Select();
  s.view.RebuildLayoutShapes();
  // The mode follows from the selection, so this comes after the items are selected and before the
  // press that starts the drag.
  s.view.SetModeFromSelection();
  s.view.RepaintLayout();
  const Qt::MouseButton button = state.range(0) == 0 ? Qt::LeftButton : Qt::RightButton;
  const QPoint press(s.view.width() / 2, s.view.height() / 2);
  SendMouse(s.view, QEvent::MouseButtonPress, press, button, button);
  int step = 0;
  for (auto _ : state) {
    ++step;
    // Successive positions always differ, since step % 40 changes every time: step 39 is at (39,
    // -14) and step 40 at (0, -15). A move has no button of its own, only the one held down.
    SendMouse(s.view, QEvent::MouseMove, press + QPoint(step % 40, -(step % 25)), Qt::NoButton,
              button);
  }
  // Read before the release, while the drag is still going on, to show whether a ghost was really
  // being drawn.
  state.counters["ghost"] = s.view.GhostShown() ? 1 : 0;
  // The release is at the press point, so the drag ends with no net mouse travel.
  SendMouse(s.view, QEvent::MouseButtonRelease, press, button, Qt::NoButton);
  s.engine.SelectAll(false);
  s.view.RebuildLayoutShapes();
  s.view.SetModeFromSelection();
}
BENCHMARK(BM_DragGhostFiveHundredSelected)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The open dialog's response to selecting a 20 MB drawing (above the preview size limit).
void BM_OpenDialogSelect20MB(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_view_" + std::to_string(getpid()) + ".dxf"))
          .string();
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("  0\nSECTION\n  2\nENTITIES\n", f);
    for (int i = 0; std::ftell(f) < 20L * 1024 * 1024; ++i)
      std::fprintf(f, "  0\nLINE\n  8\n1\n 10\n%d.0\n 20\n0.0\n 11\n%d.0\n 21\n5.0\n", i, i + 3);
    std::fputs("  0\nENDSEC\n  0\nEOF\n", f);
    std::fclose(f);
  }
  QMXOpenDialogDXF dialog;
  const QString file = QString::fromStdString(path);
  for (auto _ : state) {
    // The same file is selected every time, so the monitor is invalidated to stop an iteration
    // from relying on what the previous one left there.
    dialog.monitor.valid = false;
    dialog.SelectionChanged(file);
  }
  state.counters["reads"] = dialog.previewReads;
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenDialogSelect20MB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the QApplication is constructed, so the default must be
  // set earlier. A value already in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication has by now taken its own options out of argc and argv, leaving the rest for the
  // benchmark library.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
