// Screenshots of the parts list with the preview and of the parts report's print preview, to
// look at under a virtual display (skipped unless TARVIN_SCREENSHOT_DIR names a folder), e.g.
// TARVIN_SCREENSHOT_DIR=build/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0
// 1600x1000x24" build/bin/workstation_tests --gtest_filter='PartsListScreenshot.*'
#include <QScreen>
#include <QTreeWidget>

#include <cstdlib>

#include "gui_test_support.h"
#include "integration/parts_report_preview.h"
#include "workstation/t_form_auto_nest.h"

namespace {


TEST(PartsListScreenshot, ListWithPreviewAndReport) {
  const char* dir = std::getenv("TARVIN_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "TARVIN_SCREENSHOT_DIR not set";
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  TFormAutoNest w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  guitest::Pump();
  PostWindowMessage(&w, WindowEvent::kOpenFile, guitest::Sample("nest/sample_nest.dxf"));
  guitest::Pump();
  ASSERT_EQ(w.addPartDrawings({guitest::Sample("marked_plate.dxf"), guitest::Sample("rib_slotted.dxf")},
                           {3, 2}, false),
            2);
  // One row at amount 0 (red, struck out), the marked plate in the preview.
  w.setPartsRowAmount(0, 0);
  for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i)
    if (w.ListViewParts->topLevelItem(i)->text(0) == "marked_plate")
      w.ListViewParts->setCurrentItem(w.ListViewParts->topLevelItem(i));
  QTest::qWait(300);
  EXPECT_TRUE(guitest::WindowShot(w).save(QString(dir) + "/parts_list_preview.png"));

  TQuickReportParts report({});
  for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i) {
    PartStatItem item;
    item.name = w.ListViewParts->topLevelItem(i)->text(0).toStdString();
    item.amount = w.ListViewParts->topLevelItem(i)->text(1).toLongLong();
    item.scaleX = 0.123456;
    report.items.push_back(item);
  }
  report.title = LoadMessage(10267);
  report.fileName = "sample_nest.dxf";
  TFormPartsReportPreview preview(report);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  QTest::qWait(300);
  EXPECT_TRUE(guitest::WindowShot(preview).save(QString(dir) + "/parts_report_preview.png"));
  preview.close();
  responder.Answer({MessageBoxResult::kOk, MessageBoxResult::kOk});
  w.close();
}

}  // namespace
