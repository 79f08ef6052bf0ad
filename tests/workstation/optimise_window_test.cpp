// The optimising command of the window driven through its controls: it runs after a nesting
// run on the worker, keeps every copy on the plate, never lengthens the layout, is one undo
// step, stops on request with a usable layout, and its budget lives in the nesting parameters
// dialog and the settings file.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "qmxlib/qmx_ini_file.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/t_form_nest_parameters.h"

namespace {

using guitest::PrivateFolder;
using guitest::Pump;
using guitest::Sample;
namespace R = MessageBoxResult;


// Every placed copy's part and pose, in layout order.
std::vector<std::string> Poses(const TFormAutoNest& w) {
  std::vector<std::string> poses;
  for (const NestInsertSet* item : w.engine->layout) {
    const RealPointType p = item->EffectiveInsertionPoint();
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %.9g %.9g %.9g %.9g %.9g",
                  item->part ? item->part->name.c_str() : "-", p.x, p.y, item->angle,
                  item->scaleX, item->scaleY);
    poses.push_back(buf);
  }
  return poses;
}

std::size_t FlagCount(TFormAutoNest& w) {
  std::vector<NestInsertSet*> flags;
  w.engine->CollectItems(FilterAll, "START", flags);
  return flags.size();
}

// Copies inside the plate's margin, and the largest x any copy reaches.
struct Extent {
  long copies = 0;
  long insideMargin = 0;
  double usedLength = 0;
};

Extent ExtentOf(TFormAutoNest& w) {
  const PlateSettings& s = w.engine->settings;
  const double eps = 1e-6;
  Extent e;
  for (NestInsertSet* item : w.engine->layout) {
    if (item->part == nullptr || item->IsCutinFlag()) continue;
    item->UpdateOutline(false, false);
    ++e.copies;
    e.insideMargin += item->boundsMin.x >= s.PartToPlateSpace - eps &&
                      item->boundsMin.y >= s.PartToPlateSpace - eps &&
                      item->boundsMax.x <= s.Long - s.PartToPlateSpace + eps &&
                      item->boundsMax.y <= s.Width - s.PartToPlateSpace + eps;
    e.usedLength = std::max(e.usedLength, item->boundsMax.x);
  }
  return e;
}

class OptimiseWindowTest : public ::testing::Test {
 protected:
  PrivateFolder privateFolder;
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;

  void WriteSettings(const std::string& text) { testfiles::WriteFile(folder.SettingsFile(), text); }

  // Opens the sample nest drawing and nests it with F9 (the parameters dialog answered OK).
  void OpenAndNest(TFormAutoNest& w) {
    w.show();
    Pump();
    PostWindowMessage(&w, WindowEvent::kOpenFile, Sample("nest/sample_nest.dxf"));
    Pump();
    ASSERT_TRUE(w.hasParts);
    EXPECT_FALSE(w.SpeedButtonOptimise->isEnabled());  // a drawing as opened is not nested
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<TFormNestParameters*>(QApplication::activeModalWidget()))
        d->ButtonOk->click();
    });
    ASSERT_TRUE(w.handleWindowKey(Qt::Key_F9, Qt::NoModifier));
    ASSERT_TRUE(WaitIdle(w));
    ASSERT_TRUE(w.nested);
  }
  static bool WaitIdle(TFormAutoNest& w) {
    const bool idle = QTest::qWaitFor([&] { return w.isIdle(); }, 20000);
    Pump();
    return idle;
  }
  void CloseNow(TFormAutoNest& w) {
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }
};

TEST_F(OptimiseWindowTest, OptimisingANestedLayoutKeepsEveryCopyAndIsOneUndoStep) {
  TFormAutoNest w;
  OpenAndNest(w);
  // Cut-in flags on the greedy layout would stay behind when their parts move.
  ASSERT_TRUE(w.startCutinGeneration(false, false));
  ASSERT_TRUE(WaitIdle(w));
  ASSERT_GT(FlagCount(w), 0u);
  const std::vector<std::string> greedy = Poses(w);
  const Extent before = ExtentOf(w);
  ASSERT_GT(before.copies, 1);
  ASSERT_EQ(before.insideMargin, before.copies);
  // The command is in the layout pop-up menu and enabled with its tool button.
  EXPECT_TRUE(w.PopupMenuPaintBox->actions().contains(w.ActionOptimiseLayout));
  ASSERT_TRUE(w.SpeedButtonOptimise->isEnabled());
  EXPECT_FALSE(w.SpeedButtonOptimise->toolTip().isEmpty());

  w.resultUnsaved = false;
  w.modified = false;
  w.optimiseIterations = 300;
  w.engine->settings.OptimiseSeconds = 8;  // the iteration budget ends it first
  w.SpeedButtonOptimise->click();
  EXPECT_FALSE(w.isIdle());
  EXPECT_FALSE(w.SpeedButtonOptimise->isEnabled());
  EXPECT_FALSE(w.SpeedButtonAutoNest->isEnabled());
  ASSERT_TRUE(WaitIdle(w));

  EXPECT_TRUE(w.modified);
  EXPECT_TRUE(w.resultUnsaved);
  EXPECT_TRUE(w.nested);
  EXPECT_TRUE(w.SpeedButtonOptimise->isEnabled());
  const Extent after = ExtentOf(w);
  EXPECT_EQ(after.copies, before.copies);
  EXPECT_EQ(after.insideMargin, after.copies);
  EXPECT_EQ(FlagCount(w), 0u);
  // The sample's greedy layout leaves plenty of room: the search shortens it.
  EXPECT_LT(after.usedLength, before.usedLength - 1);
  // The display list shows the new poses.
  List<Shape*> fresh;
  w.engine->CollectLayoutShapes(fresh, FilterAll, false, false, false, false);
  EXPECT_EQ(w.layoutShapes.Count(), fresh.Count());

  // One undo step brings back the greedy layout exactly, flags included.
  ASSERT_TRUE(w.ActionUndo->isEnabled());
  w.ActionUndo->trigger();
  EXPECT_EQ(Poses(w), greedy);
  CloseNow(w);
}

TEST_F(OptimiseWindowTest, StopEndsTheSearchWithEveryCopyStillOnThePlate) {
  TFormAutoNest w;
  OpenAndNest(w);
  const Extent before = ExtentOf(w);
  w.engine->settings.OptimiseSeconds = 60;
  w.ActionOptimiseLayout->trigger();
  ASSERT_FALSE(w.isIdle());
  // The search reports progress (elapsed over budget) before it is stopped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ProgressBar->value() > 0; }, 8000));
  // The status line shows the search's own texts (phase and used length).
  const QString phase = QString::fromStdString(LoadMessage(41401)).left(6);
  EXPECT_TRUE(w.LabelStatus->text().startsWith(phase)) << w.LabelStatus->text().toStdString();
  responder.Answer({R::kOk});
  w.SBStop->click();
  EXPECT_TRUE(responder.Showed(40015));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.isIdle(); }, 5000));
  Pump();
  const Extent after = ExtentOf(w);
  EXPECT_EQ(after.copies, before.copies);
  EXPECT_EQ(after.insideMargin, after.copies);
  EXPECT_LE(after.usedLength, before.usedLength + 1e-6);
  EXPECT_TRUE(w.modified);
  CloseNow(w);
}

TEST_F(OptimiseWindowTest, TheBudgetIsEditedInTheParametersDialogAndKeptAcrossARestart) {
  {
    TFormAutoNest w;
    w.show();
    Pump();
    EXPECT_EQ(w.engine->settings.OptimiseSeconds, 30);  // no settings file: the default
    struct Case {
      const char* text;
      bool accepted;
    } cases[] = {{"0", false}, {"abc", false}, {"3601", false}, {"45.5", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      responder.Clear();
      bool accepted = false;
      QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormNestParameters*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->EditOptimiseSeconds->setText(c.text);
        d->ButtonOkClick();
        if (d->isVisible()) d->reject();
      });
      accepted = ExecuteNestParameters(&w, w.engine->settings, false);
      EXPECT_EQ(accepted, c.accepted);
      EXPECT_EQ(responder.Showed(41901), !c.accepted);
    }
    EXPECT_EQ(w.engine->settings.OptimiseSeconds, 45.5);
    CloseNow(w);
  }
  QMXIniFile ini;
  ASSERT_EQ(ini.Open(folder.SettingsFile()), 1);
  EXPECT_EQ(ini.ReadFloat("Parameter", "OptimiseSeconds", 0), 45.5);
  {
    TFormAutoNest w;
    w.show();
    Pump();
    EXPECT_EQ(w.engine->settings.OptimiseSeconds, 45.5);
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TFormNestParameters*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->EditOptimiseSeconds->text(), "45.5");
      d->reject();
    });
    ExecuteNestParameters(&w, w.engine->settings, false);
    CloseNow(w);
  }
  // Stored values the search cannot use are brought to its limits at start.
  const struct {
    const char* ini;
    double seconds;
  } stored[] = {{"[Parameter]\nOptimiseSeconds=-5\n", 30},
                {"[Parameter]\nOptimiseSeconds=1e300\n", 3600},
                {"[Parameter]\nOptimiseSeconds=0.2\n", 1}};
  for (const auto& c : stored) {
    WriteSettings(c.ini);
    TFormAutoNest w;
    w.show();
    Pump();
    EXPECT_EQ(w.engine->settings.OptimiseSeconds, c.seconds) << c.ini;
    CloseNow(w);
  }
}

}  // namespace
