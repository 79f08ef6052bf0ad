// The window while its worker nests 1,000 copies: status and progress events the window
// receives per second, the longest stall of the main thread during the run and the time the
// finished handler takes; beside them, how often the engine itself reports in the same run.
// A plain program (not Google Benchmark): one run prints one line per figure.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/workstation_events.h"

namespace {

constexpr long kCopies = 1000;

const std::string kSample = std::string(TARVIN_SOURCE_DIR) + "/samples/nest/sample_nest.dxf";

// Counts the worker's report events and the time the window spends on them.
class ReportCounter : public QObject {
 public:
  long events = 0;
  long finished = 0;
  qint64 finishedNanos = 0;

  bool eventFilter(QObject* watched, QEvent* e) override {
    const int type = static_cast<int>(e->type());
    if (type == WindowEvent::kStatusText || type == WindowEvent::kProgress) ++events;
    if (type == WindowEvent::kNestFinished) {
      // Time the window's own handling of the finished event.
      QElapsedTimer t;
      t.start();
      watched->event(e);
      finishedNanos = t.nsecsElapsed();
      ++finished;
      return true;
    }
    return false;
  }
};

// Spreads kCopies over the rows of the open drawing.
void SetAmounts(TFormAutoNest& w) {
  const int rows = w.ListViewParts->topLevelItemCount();
  long left = kCopies;
  for (int i = 0; i < rows; ++i) {
    QTreeWidgetItem* item = w.ListViewParts->topLevelItem(i);
    const long amount = i + 1 == rows ? left : kCopies / rows;
    left -= amount;
    w.partsRows[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())].amount = amount;
    item->setText(1, QString::number(amount));
  }
}

// The engine alone on the same job, counting its status and progress calls.
void EngineReportRate() {
  ReadDXFEx reader;
  AutoNestLib engine;
  if (!engine.OpenNestDrawing(kSample, reader)) return;
  PartsList rows = CountLayoutRows(engine.layout);
  for (PartsListRow& row : rows) row.amount = kCopies / static_cast<long>(rows.size());
  rows.back().amount += kCopies - TotalAmount(rows);
  engine.RemoveAllItems();
  CopyRows made;
  AddRowInstances(engine, rows, nullptr, made);
  long calls = 0;
  QElapsedTimer t;
  t.start();
  engine.AutoNest([&](const std::string&) { ++calls; }, [&](int, int) { ++calls; }, nullptr);
  const double seconds = t.nsecsElapsed() / 1e9;
  std::printf("engine alone: %.2f s, %ld status/progress calls (%.0f per second)\n", seconds,
              calls, calls / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvin_bench_worker_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  SetProgramPathOverride((folder / "tarvin").string());
  Locale().LoadLocaleLibrary(std::string(TARVIN_SOURCE_DIR) +
                             "/resources/locale/LocaleLib.zh_CN.txt");

  EngineReportRate();
  {
    TFormAutoNest w;
    w.resize(1600, 1000);
    w.show();
    QCoreApplication::processEvents();
    if (!w.openNestDrawing(kSample)) return 1;
    SetAmounts(w);

    ReportCounter counter;
    w.installEventFilter(&counter);
    // A 1 ms timer on the main thread: a gap between its ticks is a stall of the event loop.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (lastTick != 0 && counter.finished == 0) longestGap = std::max(longestGap, now - lastTick);
      lastTick = now;
    });
    clock.start();
    ticker.start();
    if (!w.startAutomaticNesting()) return 1;
    while (!w.isIdle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();

    long onPlate = 0;
    const PlateSettings& s = w.engine->settings;
    for (NestInsertSet* item : w.engine->layout) {
      item->UpdateOutline(false, false);
      onPlate += item->boundsMax.x <= s.Long && item->boundsMax.y <= s.Width;
    }
    std::printf("window run: %.2f s, %ld copies, %ld on the plate\n", seconds,
                static_cast<long>(w.engine->layout.Count()), onPlate);
    std::printf("report events received: %ld (%.1f per second)\n", counter.events,
                counter.events / seconds);
    std::printf("longest main-thread stall during the run: %.1f ms\n", longestGap / 1e6);
    std::printf("finished handler (display list, zoom, redraw): %.1f ms\n",
                counter.finishedNanos / 1e6);
    w.resultUnsaved = false;
    w.modified = false;
    w.close();
  }
  SetProgramPathOverride(std::string());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
