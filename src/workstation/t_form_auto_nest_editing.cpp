// TFormAutoNest: editing the layout by hand. The mouse modes that follow the selection, the
// selection commands, moving, turning and mirroring the selection (by command, key or drag in
// the layout view), deleting, pasting, straightening and the parts lock. Every command works
// only while no worker runs; each change ends with commitChange (one undo step).
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "nesting/auto_nest_lib.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/layout_view.h"
#include "workstation/t_form_auto_nest.h"

void TFormAutoNest::connectEditingHandlers() {
  const std::pair<QAction*, void (TFormAutoNest::*)()> commands[] = {
      {ActionRotate90, &TFormAutoNest::ActionRotate90Execute},
      {ActionRotate180, &TFormAutoNest::ActionRotate180Execute},
      {ActionXMirror, &TFormAutoNest::ActionXMirrorExecute},
      {ActionYMirror, &TFormAutoNest::ActionYMirrorExecute},
      {ActionDeleteSelectedObjects, &TFormAutoNest::ActionDeleteSelectedObjectsExecute},
      {ActionPasteSelected, &TFormAutoNest::ActionPasteSelectedExecute},
      {ActionSelectedRightly, &TFormAutoNest::ActionSelectedRightlyExecute},
      {ActionSelectedHolisticRightly, &TFormAutoNest::ActionSelectedHolisticRightlyExecute},
  };
  for (const auto& [action, slot] : commands) connect(action, &QAction::triggered, this, slot);
  connect(layoutView, &LayoutView::moveRequested, this,
          [this](double dx, double dy) { moveSelection(dx, dy); });
  connect(layoutView, &LayoutView::rotateRequested, this,
          [this](double degrees) { rotateSelection(degrees); });
}

// ---- Mouse modes ----------------------------------------------------------------------------

void TFormAutoNest::setPanPickMode() {
  pressedButton = 0;
  if (layoutView->ClickState() != 0 || mouseMode != 1) repaintLayout();
  setMouseMode(1);
}

void TFormAutoNest::setMoveMode() {
  pressedButton = 0;
  if (layoutView->ClickState() != 0 || mouseMode != 6) repaintLayout();
  setMouseMode(6);
}

void TFormAutoNest::setModeFromSelection() {
  if (engine->CountSelected() <= 0)
    setPanPickMode();
  else
    setMoveMode();
}

// ---- Selection ------------------------------------------------------------------------------

void TFormAutoNest::ActionSelectAllExecute() {
  if (!isIdle()) return;
  if (!engine->SelectAll(true)) return;
  updateSelection();
  repaintLayout();
}

void TFormAutoNest::ActionUnselectAllExecute() {
  if (!isIdle()) return;
  if (!engine->SelectAll(false)) return;
  updateSelection();
  repaintLayout();
  setPanPickMode();
}

void TFormAutoNest::ActionToogleSelectionExecute() {
  if (!isIdle()) return;
  engine->ToggleAll();
  updateSelection();
  repaintLayout();
}

// Switching the lock on drops the selection first, so no part stays selected while it cannot
// be picked; the selected count and the mouse mode follow.
void TFormAutoNest::ActionLockPartsExecute() {
  if (!isIdle()) {
    refreshCommands();  // the action's checked state follows the engine, not the click
    return;
  }
  if (!engine->PartsLocked() && engine->SelectAll(false)) {
    updateSelection();
    setModeFromSelection();
  }
  engine->SetPartsLocked(!engine->PartsLocked());
  refreshCommands();
  repaintLayout();
}

// ---- Moves, turns and mirrors ---------------------------------------------------------------

bool TFormAutoNest::moveSelection(double dx, double dy) {
  if (!isIdle() || !engine->MoveSelected(dx, dy)) return false;
  commitChange();
  return true;
}

bool TFormAutoNest::rotateSelection(double degrees) {
  if (!isIdle()) return false;
  RealPointType centre, lo, hi;
  engine->SelectionBounds(centre, lo, hi);
  if (!engine->RotateSelected(centre, degrees)) return false;
  commitChange();
  return true;
}

bool TFormAutoNest::mirrorSelection(double sx, double sy) {
  if (!isIdle() || !engine->ScaleSelected(sx, sy)) return false;
  commitChange();
  return true;
}

void TFormAutoNest::ActionRotate90Execute() { rotateSelection(90); }
void TFormAutoNest::ActionRotate180Execute() { rotateSelection(180); }
void TFormAutoNest::ActionXMirrorExecute() { mirrorSelection(-1, 1); }
void TFormAutoNest::ActionYMirrorExecute() { mirrorSelection(1, -1); }

// ---- Delete, paste, straighten --------------------------------------------------------------

void TFormAutoNest::ActionDeleteSelectedObjectsExecute() {
  if (!isIdle()) return;
  using namespace MessageBoxFlags;
  if (ShowMessageBox(LoadMessage(40037), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
    return;
  // A worker may have started while the question was open.
  if (!isIdle() || !engine->RemoveSelected()) return;
  updateSelection();
  commitChange();
  setPanPickMode();
}

void TFormAutoNest::ActionPasteSelectedExecute() {
  if (!isIdle() || !engine->PasteSelected()) return;
  updateSelection();
  commitChange();
}

void TFormAutoNest::ActionSelectedRightlyExecute() {
  if (!isIdle()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  stopRequested.store(0);
  engine->StraightenSelected(FilterSelected, &stopRequested);
  commitChange();
  QApplication::restoreOverrideCursor();
}

void TFormAutoNest::ActionSelectedHolisticRightlyExecute() {
  if (!isIdle()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  stopRequested.store(0);
  engine->StraightenTogether(FilterSelected, &stopRequested);
  commitChange();
  QApplication::restoreOverrideCursor();
}

// ---- Keys -----------------------------------------------------------------------------------

// Text edits move the cursor or select text with modifier-arrows, lists extend their
// selection: there these keys stay with the widget.
bool TFormAutoNest::focusTakesArrowKeys() const {
  QWidget* w = QApplication::focusWidget();
  if (w == nullptr || w->window() != this) return false;
  return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QTextEdit*>(w) != nullptr ||
         qobject_cast<QPlainTextEdit*>(w) != nullptr ||
         qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
         qobject_cast<QAbstractItemView*>(w) != nullptr;
}
