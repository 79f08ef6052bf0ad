// TFormAutoNest: cut-in flags inserted by hand, the cut-in manager, the labels switch, and the
// import and export of the parts list with spreadsheets.
//
// The manager's entries are copies of the flags' points and kinds (cutinEntries), so drawing
// and clicking them never touches a flag object that a worker or a failed open may have
// deleted. A command that acts on entries first checks that entry i still describes the i-th
// flag of the layout; when it does not, the entries are refilled and the command does nothing.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "integration/export_parts_list.h"
#include "integration/import_parts_form.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_part.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/cutin_list_delegate.h"
#include "workstation/layout_view.h"
#include "workstation/t_form_auto_nest.h"

namespace {

// F11 and F12 belong to the manager's sort buttons while its pane is active and it is shown;
// elsewhere F12 stays the lock action's shortcut. Accepting the shortcut override hands the
// key press to the focused widget, where the window's key handler clicks the sort button.
class CutinSortKeys : public QObject {
 public:
  explicit CutinSortKeys(TFormAutoNest* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F11 && key->key() != Qt::Key_F12) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr || w->window() != window_ || !w->hasFocus()) return false;
    if (window_->activePane != 3 || window_->PanelCutinManager->isHidden()) return false;
    e->accept();
    return true;
  }

 private:
  TFormAutoNest* window_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wiring.

void TFormAutoNest::connectCutinHandlers() {
  // The four insert commands by kind: 1 forward, 2 reverse, 3 and 4 the same without leads.
  const std::pair<QAction*, QToolButton*> inserts[] = {
      {ActionInsertCutin, SpeedButtonInsertCutin},
      {ActionInsertInnormalCutin, SpeedButtonInsertInnormalCutin},
      {ActionInsertNoleaderCutin, SpeedButtonInsertNoleaderCutin},
      {ActionInsertInnormalNoleaderCutin, SpeedButtonInsertInnormalNoleaderCutin}};
  int kind = CutinFlags::kForward;
  for (const auto& [action, button] : inserts) {
    const int mode = ModeInsertCutin1 + kind - 1;
    auto enter = [this, mode] {
      if (!isIdle()) return;
      setMouseMode(mode);
      repaintLayout();
    };
    connect(action, &QAction::triggered, this, enter);
    connect(button, &QToolButton::clicked, this, enter);
    ++kind;
  }
  connect(layoutView, &LayoutView::cutinPointClicked, this, [this](double x, double y) {
    if (mouseMode >= ModeInsertCutin1 && mouseMode <= ModeInsertCutin4)
      insertCutinAt(mouseMode - ModeInsertCutin1 + 1, RealPointType(x, y));
  });

  connect(ActionDeleteAllCutinFlags, &QAction::triggered, this,
          &TFormAutoNest::ActionDeleteAllCutinFlagsExecute);
  connect(ActionShowCutinLabels, &QAction::triggered, this,
          &TFormAutoNest::ActionShowCutinLabelsExecute);
  layoutView->SetShowCutinLabels(ActionShowCutinLabels->isChecked());

  ActionCutinFlagsManager->setCheckable(true);
  connect(ActionCutinFlagsManager, &QAction::triggered, this,
          [this] { showCutinManager(PanelCutinManager->isHidden()); });
  connect(SpeedButtonCloseCutinFlagsManager, &QToolButton::clicked, this,
          [this] { showCutinManager(false); });

  // The list: owner drawn, fixed item height, white Arial on black.
  ListBoxCutins->setItemDelegate(new CutinListDelegate(ListBoxCutins));
  ListBoxCutins->setUniformItemSizes(true);
  QPalette palette = ListBoxCutins->palette();
  palette.setColor(QPalette::Base, Qt::black);
  palette.setColor(QPalette::Text, Qt::white);
  ListBoxCutins->setPalette(palette);
  QFont font = ListBoxCutins->font();
  font.setFamily("Arial");
  ListBoxCutins->setFont(font);
  connect(ListBoxCutins, &QListWidget::itemSelectionChanged, this, [this] {
    updateCutinMarks();
    repaintLayout();
  });
  connect(ListBoxCutins, &QListWidget::itemClicked, this,
          [this] { centreOnCutinEntry(ListBoxCutins->currentRow()); });
  connect(ListBoxCutins, &QListWidget::itemDoubleClicked, this,
          [this] { ActionSelectCurrentCutinExecute(); });
  connect(ActionSelectCurrentCutin, &QAction::triggered, this,
          &TFormAutoNest::ActionSelectCurrentCutinExecute);
  connect(PopItemSelectCurrentCutin, &QAction::triggered, this,
          &TFormAutoNest::ActionSelectCurrentCutinExecute);
  const std::pair<QAction*, int> kinds[] = {
      {ActionSetCutinToNormalWise, CutinFlags::kForward},
      {ActionSetCutinToInnormalWise, CutinFlags::kReverse},
      {ActionSetCutinToNormalWiseNoLeader, CutinFlags::kForwardNoLeads},
      {ActionSetCutinToInnormalWiseNoLeader, CutinFlags::kReverseNoLeads}};
  for (const auto& [action, k] : kinds)
    connect(action, &QAction::triggered, this, [this, k = k] { setCutinKind(k); });
  connect(SpeedButtonCutinSortDown, &QToolButton::clicked, this, [this] { sortCutins(1); });
  connect(SpeedButtonCutinSortUp, &QToolButton::clicked, this, [this] { sortCutins(-1); });
  qApp->installEventFilter(new CutinSortKeys(this));

  connect(ActionImportParts, &QAction::triggered, this, &TFormAutoNest::ActionImportPartsExecute);
  connect(ActionExportParts, &QAction::triggered, this, &TFormAutoNest::ActionExportPartsExecute);
}

// ---------------------------------------------------------------------------------------------
// The manager's entries.

namespace {

// The flags of `rows` (entries of `entries`), when every one of them still stands where its
// entry says; false when an entry is stale.
bool FlagsOfEntries(AutoNestLib& engine, const std::vector<CutinEntry>& entries,
                    const std::vector<int>& rows, std::vector<NestInsertSet*>& out) {
  const std::vector<NestInsertSet*> flags = CutinFlags::Collect(engine);
  out.clear();
  for (int row : rows) {
    const auto i = static_cast<std::size_t>(row);
    if (row < 0 || i >= entries.size() || i >= flags.size() ||
        !CutinFlags::EntryMatches(entries[i], *flags[i]))
      return false;
    out.push_back(flags[i]);
  }
  return true;
}

}  // namespace

void TFormAutoNest::refreshCutinEntries() {
  // While a worker runs the layout is not read; the entries are plain copies and stay usable.
  if (!engine || !isIdle()) return;
  std::vector<CutinEntry> entries = CutinFlags::Snapshot(*engine);
  const bool keepSelection = entries.size() == cutinEntries.size();
  const std::vector<int> selected = keepSelection ? selectedCutinEntries() : std::vector<int>();
  const int current = keepSelection ? ListBoxCutins->currentRow() : -1;
  cutinEntries = std::move(entries);
  {
    const QSignalBlocker block(ListBoxCutins);
    ListBoxCutins->clear();
    for (std::size_t i = 0; i < cutinEntries.size(); ++i) {
      auto* item = new QListWidgetItem(QString::number(i + 1), ListBoxCutins);
      item->setData(CutinListDelegate::kKindRole, cutinEntries[i].kind);
    }
    if (current >= 0) ListBoxCutins->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    for (int row : selected) ListBoxCutins->item(row)->setSelected(true);
  }
  updateCutinMarks();
}

std::vector<int> TFormAutoNest::selectedCutinEntries() const {
  std::vector<int> rows;
  for (int i = 0; i < ListBoxCutins->count(); ++i)
    if (ListBoxCutins->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TFormAutoNest::updateCutinMarks() {
  std::vector<RealPointType> points;
  for (int row : selectedCutinEntries())
    if (static_cast<std::size_t>(row) < cutinEntries.size())
      points.push_back(cutinEntries[static_cast<std::size_t>(row)].point);
  layoutView->SetCutinMarks(std::move(points), !PanelCutinManager->isHidden());
}

void TFormAutoNest::markCutinSelection() {
  if (PanelCutinManager->isHidden() || !isIdle()) return;
  std::vector<NestInsertSet*> flags = CutinFlags::Collect(*engine);
  if (flags.size() != cutinEntries.size()) {
    refreshCutinEntries();
    flags = CutinFlags::Collect(*engine);
  }
  {
    const QSignalBlocker block(ListBoxCutins);
    for (int i = 0; i < ListBoxCutins->count() && static_cast<std::size_t>(i) < flags.size(); ++i)
      ListBoxCutins->item(i)->setSelected(flags[static_cast<std::size_t>(i)]->IsSelected());
  }
  updateCutinMarks();
}

void TFormAutoNest::showCutinManager(bool visible) {
  const bool shown = !PanelCutinManager->isHidden();
  if (shown != visible) {
    PanelCutinManager->setVisible(visible);
    if (visible) {
      refreshCutinEntries();
      markCutinSelection();
    } else if (activePane == 3) {
      setActivePane(2);
    }
    // The layout view takes the paint box's new size at once.
    if (QLayout* l = PanelCutinManager->parentWidget()->layout()) l->activate();
    updateCutinMarks();
    repaintLayout();
    refreshCommands();
  }
  ActionCutinFlagsManager->setChecked(visible);
  SpeedButtonCutinsManager->setChecked(visible);
}

void TFormAutoNest::centreOnCutinEntry(int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= cutinEntries.size()) return;
  const QPointF at = layoutView->picture.view.ToPixel(cutinEntries[static_cast<std::size_t>(entry)].point);
  layoutView->picture.PanBy(at.x(), at.y(), PaintBoxNest->width() / 2, PaintBoxNest->height() / 2);
  repaintLayout();
  refreshCommands();
}

void TFormAutoNest::ActionSelectCurrentCutinExecute() {
  if (!isIdle() || selectedCutinEntries().empty()) return;
  const int current = ListBoxCutins->currentRow();
  if (current < 0) return;
  std::vector<NestInsertSet*> flags;
  if (!FlagsOfEntries(*engine, cutinEntries, {current}, flags)) {
    refreshCutinEntries();
    return;
  }
  engine->SelectAll(false);
  {
    QMXCriticalLock::Guard guard(engine->selectionLock);
    flags.front()->Select();
  }
  updateSelection();
  refreshCommands();
  repaintLayout();
}

void TFormAutoNest::setCutinKind(int kind) {
  if (!isIdle() || !CutinFlags::IsKind(kind)) return;
  std::vector<NestInsertSet*> flags;
  if (!FlagsOfEntries(*engine, cutinEntries, selectedCutinEntries(), flags)) {
    refreshCutinEntries();
    return;
  }
  if (flags.empty()) return;
  for (NestInsertSet* flag : flags) flag->layer = kind;
  commitChange();
}

void TFormAutoNest::sortCutins(int d) {
  if (!isIdle()) return;
  const int n = ListBoxCutins->count();
  std::vector<int> order(static_cast<std::size_t>(n));
  std::vector<bool> selected(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    order[static_cast<std::size_t>(i)] = i;
    selected[static_cast<std::size_t>(i)] = ListBoxCutins->item(i)->isSelected();
  }
  std::vector<NestInsertSet*> flags;
  if (!FlagsOfEntries(*engine, cutinEntries, order, flags)) {
    refreshCutinEntries();
    return;
  }
  if (!CutinFlags::MoveSelected(order, selected, d)) return;
  std::vector<NestInsertSet*> listed;
  for (int i : order) listed.push_back(flags[static_cast<std::size_t>(i)]);
  CutinFlags::Reorder(*engine, listed);
  // The selection moved with the entries; the refill keeps it by position.
  {
    const QSignalBlocker block(ListBoxCutins);
    for (int i = 0; i < n; ++i) ListBoxCutins->item(i)->setSelected(selected[static_cast<std::size_t>(i)]);
  }
  commitChange();
}

// ---------------------------------------------------------------------------------------------
// Inserting, snapping, deleting, labels.

void TFormAutoNest::insertCutinAt(int kind, const RealPointType& clicked) {
  if (!isIdle() || !CutinFlags::IsKind(kind)) return;
  using namespace MessageBoxFlags;
  RealPointType p(clicked.x, clicked.y);
  if (!layoutShapes.IsEmpty()) {
    const double tolerance = layoutView->picture.view.PixelsToUnits(CutinFlags::kSnapPixels);
    CutinFlags::SnapToNearest(layoutShapes, clicked, tolerance, p);
    if (CutinFlags::HasStartMarkerAt(layoutShapes, p) &&
        ShowMessageBox(LoadMessage(40082), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
      return;
  }
  NestPart* start = CutinFlags::FindStartPart(partsLibrary->parts);
  if (start == nullptr) {
    // The state before the START part joins the library, so undo can take it away again.
    recordUndo(true);
    start = MakeStartPart();
    if (start == nullptr) return;
    partsLibrary->parts.Append(start);
  }
  if (CutinFlags::AppendFlag(*engine, start, p, kind) == nullptr) return;
  commitChange();
}

bool TFormAutoNest::snapSelectedCutinFlag() {
  if (!isIdle() || layoutShapes.IsEmpty()) return false;
  const double tolerance = layoutView->picture.view.PixelsToUnits(CutinFlags::kSnapPixels);
  return CutinFlags::SnapSelectedFlag(*engine, layoutShapes, tolerance);
}

void TFormAutoNest::ActionDeleteAllCutinFlagsExecute() {
  if (!isIdle()) return;
  using namespace MessageBoxFlags;
  if (ShowMessageBox(LoadMessage(40042), kOkCancel | kIconQuestion) != MessageBoxResult::kOk) return;
  if (!isIdle()) return;
  int removed = 0;
  {
    QMXCriticalLock::Guard guard(engine->selectionLock);
    removed = engine->RemoveCutinFlags(FilterAll);
  }
  if (removed > 0) {
    commitChange();
    // Removed flags may have been selected.
    updateSelection();
  }
  ShowMessageBox(FormatMessage(40044, {removed}), kOk | kIconInformation);
}

void TFormAutoNest::ActionShowCutinLabelsExecute() {
  // The action has toggled its checked state; the button follows it.
  SpeedButtonShowCutinLabels->setChecked(ActionShowCutinLabels->isChecked());
  layoutView->SetShowCutinLabels(ActionShowCutinLabels->isChecked());
  repaintLayout();
}

// ---------------------------------------------------------------------------------------------
// The parts list with spreadsheets.

void TFormAutoNest::ActionImportPartsExecute() {
  if (!isIdle()) return;
  ImportPartsOptions options;
  options.settingsPath = importSettingsPath;
  options.chooseFolder = importFolderChooser;
  options.chooseFile = importFileChooser;
  std::vector<std::string> files;
  std::vector<int> amounts;
  if (!ImportPartsList(files, amounts, this, options) || files.empty()) return;
  if (addPartFiles) addPartFiles(files, amounts, files.size() == 1);
}

void TFormAutoNest::ActionExportPartsExecute() {
  const int count = ListViewParts->topLevelItemCount();
  if (!ExportParts::ExportEnabled(!isIdle(), static_cast<std::size_t>(std::max(count, 0)))) return;
  std::vector<ExportPartsRow> rows;
  for (int i = 0; i < count; ++i) {
    const QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                    item->text(2).toStdString(), item->text(3).toStdString()});
  }
  ExportPartsOptions options;
  options.parent = this;
  options.chooseFile = exportFileChooser;
  ExportPartsList(rows, nestFileName, options);
}
