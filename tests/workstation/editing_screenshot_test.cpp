// Screenshots of the main window while a selection of the sample nest drawing is dragged and
// turned, for scripts/screenshot_view (run there under xvfb-run; skipped unless
// TARVIN_SCREENSHOT_DIR names a folder).
#include <QMouseEvent>
#include <QScreen>
#include <cstdlib>

#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "workstation/layout_view.h"
#include "workstation/t_form_auto_nest.h"

namespace {


// Sends mouse events straight to the layout view to hold a drag and then a turn half-way, and
// saves a picture of the window before each button is released. The one test opens the sample
// drawing, zooms to it, selects three parts and works from the centre of their bounds.
void Send(LayoutView* view, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(view, &e);
}

TEST(ViewScreenshot, SelectionBeingDraggedAndTurned) {
  const char* dir = std::getenv("TARVIN_SCREENSHOT_DIR");
  // An unset and an empty variable both skip, before a window is created.
  if (!dir || !*dir) GTEST_SKIP() << "TARVIN_SCREENSHOT_DIR not set";
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  TFormAutoNest w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The message is only posted; the drawing is loaded while Pump runs the events.
  PostWindowMessage(&w, WindowEvent::kOpenFile, guitest::Sample("nest/sample_nest.dxf"));
  guitest::Pump();
  ASSERT_TRUE(w.hasParts);
  // Zoomed to the parts, with room above and to the right for the drag.
  LayoutView* view = w.layoutView;
  RealPointType centre, lo, hi;
  // Everything is selected just to get the bounds of the whole layout, then released again.
  w.engine->SelectAll(true);
  w.engine->SelectionBounds(centre, lo, hi);
  w.engine->SelectAll(false);
  // With x from 0 to 1000 the fitted area reaches to 1400.
  view->picture.FitWithMargin(lo, RealPointType(hi.x + (hi.x - lo.x) * 0.4, hi.y * 1.3), 20);
  view->ApplyViewChanges();
  // The first three placed parts form the selection.
  int i = 0;
  for (NestInsertSet* item : w.engine->layout)
    if (i++ < 3) item->Select();
  w.updateSelection();
  w.repaintLayout();
  w.engine->SelectionBounds(centre, lo, hi);
  const QPointF c = view->picture.view.ToPixel(centre.x, centre.y);
  const QPoint press(static_cast<int>(c.x()), static_cast<int>(c.y()));

  Send(view, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  // Eight steps end at (120, -48), the release point below; negative y is up on the screen.
  for (int step = 1; step <= 8; ++step)
    Send(view, QEvent::MouseMove, press + QPoint(15 * step, -6 * step), Qt::NoButton,
         Qt::LeftButton);
  QTest::qWait(200);
  ASSERT_TRUE(view->GhostShown());
  EXPECT_TRUE(guitest::WindowShot(w).save(QString(dir) + "/edit_drag.png"));
  Send(view, QEvent::MouseButtonRelease, press + QPoint(120, -48), Qt::LeftButton, Qt::NoButton);

  // The drag moved the parts, so the centre is worked out again.
  w.engine->SelectionBounds(centre, lo, hi);
  const QPointF c2 = view->picture.view.ToPixel(centre.x, centre.y);
  // Pressing 150 pixels right of the centre gives the turn a lever: the last move ends at (105,
  // -100) from the centre, about 44 degrees round.
  const QPoint from(static_cast<int>(c2.x()) + 150, static_cast<int>(c2.y()));
  Send(view, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
  Send(view, QEvent::MouseMove, from + QPoint(-20, -60), Qt::NoButton, Qt::RightButton);
  Send(view, QEvent::MouseMove, from + QPoint(-45, -100), Qt::NoButton, Qt::RightButton);
  QTest::qWait(200);
  EXPECT_TRUE(guitest::WindowShot(w).save(QString(dir) + "/edit_turn.png"));
  Send(view, QEvent::MouseButtonRelease, from + QPoint(-45, -100), Qt::RightButton,
       Qt::NoButton);
  // Answers are queued beforehand for message boxes that closing may bring up.
  responder.Answer({MessageBoxResult::kOk, MessageBoxResult::kOk});
  w.close();
}

}  // namespace
