// Screenshots of the layout view with the sample nest drawing, for scripts/screenshot_view
// (run there under xvfb-run; skipped unless TARVIN_SCREENSHOT_DIR names a folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <cstdlib>

#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/locale_lib_util.h"
#include "workstation/layout_view.h"

namespace {



TEST(ViewScreenshot, WholeLayoutAndZoomedWithGrid) {
  // An unset variable and an empty one both skip the test, so an ordinary test run writes no
  // pictures.
  const char* dir = std::getenv("TARVIN_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "TARVIN_SCREENSHOT_DIR not set";
  Locale().LoadLocaleLibrary(std::string(TARVIN_SOURCE_DIR) + "/resources/locale/LocaleLib.zh_CN.txt");
  AutoNestLib engine;
  ReadDXFEx reader;
  reader.showMessages = false;
  ASSERT_TRUE(engine.OpenNestDrawing(
      std::string(TARVIN_SOURCE_DIR) + "/samples/nest/sample_nest.dxf", reader));
  engine.settings.Long = 2000;
  engine.settings.Width = 1000;
  // Stays 0 for the whole call, so the generation is not asked to stop.
  std::atomic<std::uint8_t> stop{0};
  engine.GenerateLayoutCutinFlags([](const std::string&) {}, [](int, int) {}, &stop,
                                  reader.parts, false);
  // Selects the third item of the layout, so that the pictures also show a selected part.
  int i = 0;
  for (NestInsertSet* item : engine.layout)
    if (i++ == 2) item->Select();

  LayoutView view;
  view.SetEngine(&engine);
  view.ApplyWindowSettings();
  view.SetShowCutinLabels(true);
  view.resize(1200, 700);
  view.show();
  // The pictures are taken of the shown window, so it has to be exposed before the layout is
  // built, fitted and grabbed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.RebuildLayoutShapes();
  view.ZoomAll();
  QTest::qWait(200);
  EXPECT_TRUE(guitest::WindowShot(view).save(QString(dir) + "/view_whole_layout.png"));

  view.SetGridPressed(true);
  const QPointF centre = view.picture.view.ToPixel(470, 597);
  view.picture.ZoomAt(centre.x(), centre.y(), 4.0);
  // The pixel of world point (470, 597) is computed again after the zoom, and the pan then carries
  // it to (600, 350), the middle of the 1200 x 700 view.
  const QPointF now = view.picture.view.ToPixel(470, 597);
  view.picture.PanBy(now.x(), now.y(), 600, 350);
  view.ApplyViewChanges();
  QTest::qWait(200);
  EXPECT_TRUE(guitest::WindowShot(view).save(QString(dir) + "/view_zoomed_grid.png"));
}

}  // namespace
