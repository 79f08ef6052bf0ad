// TFormAutoNest: the parts list and its commands - rows and amounts, adding part drawings,
// importing the parts of a nest drawing, deleting and clearing, adding a copy to the layout,
// selecting by part, the parts statistics, the parts report and the contour layer change in the
// preview.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "integration/parts_report_preview.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/part_contour_layers.h"
#include "nesting/part_loading.h"
#include "nesting/plate_settings.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/part_preview_view.h"
#include "workstation/part_read_report.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/t_form_change_layer.h"
#include "workstation/t_form_edit_part_info.h"
#include "workstation/workstation_seams.h"

namespace {

// Keeps the parts list in step between partsRows, which holds the data, and ListViewParts, which
// shows it sorted. Each list item carries its partsRows index in Qt::UserRole, so a handler asks
// currentPartsRow for the index, changes the row and refreshes the list through setPartsRowAmount
// or fillPartsListView. Rows and layout copies point to the same NestPart objects, which are kept
// in partsLibrary. Commands that add, import or delete record an undo state before touching the
// rows and start only while no worker runs. connectPartsHandlers ties the widgets to these
// methods.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// ButtonSetAmountClick refuses anything above this, and the strip's plus button stops at it. The
// pop-up's add command does not use it, so a row may hold more.
constexpr long kMaxEditAmount = 1000;   // the edit strip's upper limit
// In screen pixels; PaintBoxPreviewDblClick divides it by the preview scale to get drawing units.
constexpr double kLayerPickPixels = 4;  // preview pick tolerance

// Column widths of the list, pixels.
constexpr int kColumnWidths[4] = {115, 45, 48, 48};

const QColor kRowGreen(0, 128, 0);
constexpr QStyle::StandardPixmap kRowIcon = QStyle::SP_FileIcon;  // icon 0 of the rows
const QColor kRowRed(255, 0, 0);

// A list row: sorted by its name without regard to case; rows of equal names keep their order.
class PartsListItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    // Only column 0 is compared, whichever column the tree is told to sort by.
    const int c = text(0).compare(other.text(0), Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    // Equal names fall back to the partsRows index, so "Plate" in row 2 stands before "PLATE" in
    // row 5 after every sort.
    return data(0, Qt::UserRole).toInt() < other.data(0, Qt::UserRole).toInt();
  }
};

// Zero amount shows red and struck out, any other amount green. The itemChanged handler in
// connectPartsHandlers tests the same colours and strike-out, so both places must change together.
void ShowRowLook(QTreeWidgetItem* item, long amount) {
  // An item outside a tree cannot tell the column count, so the list's four columns are assumed.
  const int columns = item->treeWidget() != nullptr ? item->treeWidget()->columnCount() : 4;
  // Column 0 must be styled first. Styling column 1 raises itemChanged for the amount column, and
  // that handler stops only because column 0 already has the right look.
  for (int c = 0; c < std::max(columns, item->columnCount()); ++c) {
    item->setForeground(c, amount != 0 ? kRowGreen : kRowRed);
    QFont f = item->font(c);
    f.setStrikeOut(amount == 0);
    item->setFont(c, f);
  }
}

// Writes all four columns from the row and then sets the look. A row without a part shows an empty
// name.
void ShowRowTexts(QTreeWidgetItem* item, const PartsListRow& row) {
  item->setText(0, row.part != nullptr ? Q(row.part->name) : QString());
  item->setText(1, QString::number(row.amount));
  item->setText(2, Q(ScaleText(row.scaleX)));
  item->setText(3, Q(ScaleText(row.scaleY)));
  ShowRowLook(item, row.amount);
}

// A catalogue filter "text|pattern|text|pattern" as a Qt name filter "text (pattern);;...".
std::string QtFilter(const std::string& catalogueFilter) {
  // For example "Drawings|*.dxf;*.dwg" splits into two pieces and becomes "Drawings (*.dxf
  // *.dwg)", since Qt separates patterns by spaces and filters by ";;".
  const QStringList parts = Q(catalogueFilter).split('|');
  QStringList filters;
  // Steps by pairs; a last text without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  // Text without any "|" yields no pair and is passed on unchanged.
  if (filters.isEmpty()) filters << Q(catalogueFilter);
  return filters.join(";;").toStdString();
}

// Only the last extension goes: "flange.v2.dxf" gives "flange.v2".
std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Key releases of the amount edit go to the window.
class AmountKeyFilter : public QObject {
 public:
  // The window is also the QObject parent, so it deletes the filter and window_ is not owned here.
  explicit AmountKeyFilter(TFormAutoNest* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(e);
      // Auto-repeat releases are passed on, so a held arrow key moves one row and not many.
      // Returning true keeps a handled key from the edit itself.
      if (!key->isAutoRepeat() && window_->EditPartAmountKeyUp(key->key())) return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  TFormAutoNest* window_;
};

// The message for a drawing the loader refused; empty when nothing is to be said.
std::string RefusalMessage(const PartLoadResult& r, const std::string& path, bool interactive) {
  switch (r.status) {
    case PartLoadStatus::NotFound:
      return FormatMessage(10023, {path});
    case PartLoadStatus::NotAFile:
    case PartLoadStatus::NotReadable:
    case PartLoadStatus::NotDxf:
      return FormatMessage(7, {path});
    case PartLoadStatus::NoEntities:
      // In a batch an empty drawing is passed over without a message; addPartFile shows nothing
      // for an empty string.
      return interactive ? LoadMessage(40046) : std::string();
    case PartLoadStatus::NotFinite:
      return FormatMessage(41702, {path});
    case PartLoadStatus::TooLarge:
      // The same status has two causes, told apart by the report's counter; only the second
      // message states the size limit.
      return r.report.explodeTooLarge > 0
                 ? FormatMessage(41703, {path})
                 : FormatMessage(41701, {path, PlateLimits::kMaxPartSize});
    default:
      return LoadMessage(40035);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows.

void TFormAutoNest::fillPartsListView(int select) {
  {
    // Without the block, clearing and filling would run the selection and change handlers on a
    // half-built list. The part strip is therefore refreshed by hand after the block ends.
    const QSignalBlocker block(ListViewParts);
    ListViewParts->clear();
    const QIcon icon = style()->standardIcon(kRowIcon);
    for (std::size_t i = 0; i < partsRows.size(); ++i) {
      auto* item = new PartsListItem(ListViewParts);
      // Sorting separates the shown position from the partsRows index, so this number is the only
      // way back to the row. Erasing from partsRows shifts later indices and calls for a refill.
      item->setData(0, Qt::UserRole, static_cast<int>(i));
      item->setIcon(0, icon);
      ShowRowTexts(item, partsRows[i]);
    }
    ListViewParts->sortItems(0, Qt::AscendingOrder);
    // Done after sorting, so that the scroll goes to the row's final place. An index that matches
    // no item, such as -1, leaves nothing selected.
    selectPartsRow(select);
  }
  showPartsRow();
  updateStatusPanels();
}

// Gives an index into partsRows, not the position in the sorted list, or -1 when nothing usable is
// current. Callers index partsRows with the result after testing only for a negative value.
int TFormAutoNest::currentPartsRow() const {
  const QTreeWidgetItem* item = ListViewParts->currentItem();
  if (item == nullptr) return -1;
  bool ok = false;
  const int row = item->data(0, Qt::UserRole).toInt(&ok);
  // The upper bound catches an item whose stored index no longer fits partsRows.
  return ok && row >= 0 && static_cast<std::size_t>(row) < partsRows.size() ? row : -1;
}

// Searches by the stored index because the item's position depends on the sort order.
void TFormAutoNest::selectPartsRow(int row) {
  for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() == row) {
      ListViewParts->setCurrentItem(item);
      ListViewParts->scrollToItem(item);
      return;
    }
  }
  ListViewParts->setCurrentItem(nullptr);
  ListViewParts->clearSelection();
}

// Stores the amount as given; keeping it within range is the caller's job. An index outside
// partsRows is ignored.
void TFormAutoNest::setPartsRowAmount(int row, long amount) {
  if (row < 0 || static_cast<std::size_t>(row) >= partsRows.size()) return;
  partsRows[static_cast<std::size_t>(row)].amount = amount;
  for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() == row)
      ShowRowTexts(item, partsRows[static_cast<std::size_t>(row)]);
  }
  // The edit shows the current row's amount, so a change to another row must not overwrite it.
  if (row == currentPartsRow()) EditPartAmount->setText(QString::number(amount));
  updateStatusPanels();
  ListViewParts->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// The edit strip and the pop-up's amount items.

void TFormAutoNest::ButtonSetAmountClick() {
  // EditPartAmountKeyUp lets the arrows walk the list only while pane 0 is active.
  setActivePane(0);
  const int row = currentPartsRow();
  if (row < 0) return;
  bool ok = false;
  long n = EditPartAmount->text().trimmed().toLong(&ok);
  // Unreadable text stands for the row's present amount, and setPartsRowAmount then writes that
  // number back into the edit. The limits below still apply: a row raised to 1500 by the pop-up is
  // refused here.
  if (!ok) n = partsRows[static_cast<std::size_t>(row)].amount;
  if (n < 0) {
    ShowMessageBox(LoadMessage(40012));
    return;
  }
  if (n > kMaxEditAmount) {
    ShowMessageBox(FormatMessage(40036, {kMaxEditAmount}));
    return;
  }
  setPartsRowAmount(row, n);
}

// Steps the text in the edit and lets the set button apply it, so the checks of
// ButtonSetAmountClick hold here too. "7" becomes 8, "1000" stays 1000 and unreadable text becomes
// 1.
void TFormAutoNest::SpeedButtonAddAmountMouseDown() {
  bool ok = false;
  long n = EditPartAmount->text().trimmed().toLong(&ok);
  if (!ok) n = 0;
  n = n >= kMaxEditAmount ? kMaxEditAmount : n + 1;
  EditPartAmount->setText(QString::number(n));
  // click() runs ButtonSetAmountClick before it returns, so the commands are refreshed with the
  // new amount in place. While the button is disabled only the text changes.
  if (ButtonSetAmount->isEnabled()) ButtonSetAmount->click();
  refreshCommands();
}

// The counterpart of the plus button: "7" becomes 6, while zero, negative or unreadable text ends
// at 0.
void TFormAutoNest::SpeedButtonSubAmountMouseDown() {
  bool ok = false;
  long n = EditPartAmount->text().trimmed().toLong(&ok);
  if (!ok) n = 0;
  n = n <= 0 ? 0 : n - 1;
  EditPartAmount->setText(QString::number(n));
  if (ButtonSetAmount->isEnabled()) ButtonSetAmount->click();
  refreshCommands();
}

// Returns true when the key is used up; the event filter then stops the event. Enter applies the
// amount and stays on the row, while the arrows apply it and go to the neighbouring row.
bool TFormAutoNest::EditPartAmountKeyUp(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (ButtonSetAmount->isEnabled()) ButtonSetAmount->click();
    EditPartAmount->selectAll();
    return true;
  }
  if ((key != Qt::Key_Up && key != Qt::Key_Down) || activePane != 0) return false;
  // Must come before the move: afterwards the typed amount would go to the newly chosen row.
  if (ButtonSetAmount->isEnabled()) ButtonSetAmount->click();
  const int count = ListViewParts->topLevelItemCount();
  if (count > 0) {
    QTreeWidgetItem* current = ListViewParts->currentItem();
    // Moves in shown order and wraps round. With three rows, Up from 0 goes to 2 and Down from 2
    // goes to 0; with no current row (-1), Up takes 2 and Down takes 0.
    int i = current != nullptr ? ListViewParts->indexOfTopLevelItem(current) : -1;
    if (key == Qt::Key_Up)
      i = i <= 0 ? count - 1 : i - 1;
    else
      i = i < 0 || i >= count - 1 ? 0 : i + 1;
    ListViewParts->setCurrentItem(ListViewParts->topLevelItem(i));
  }
  // The whole number is selected so that the next digits typed replace it.
  EditPartAmount->selectAll();
  return true;
}

void TFormAutoNest::PopItemAddAmountClick() {
  const int row = currentPartsRow();
  if (row < 0) return;
  const long amount = partsRows[static_cast<std::size_t>(row)].amount;
  // LONG_MAX is kept as it is, because adding one would overflow. A negative amount is brought to
  // 0, not to 1.
  setPartsRowAmount(row, amount < 0 ? 0 : amount == LONG_MAX ? amount : amount + 1);
}

void TFormAutoNest::PopItemSubstractAmountClick() {
  const int row = currentPartsRow();
  if (row < 0) return;
  const long amount = partsRows[static_cast<std::size_t>(row)].amount;
  setPartsRowAmount(row, amount <= 0 ? 0 : amount - 1);
}

void TFormAutoNest::PopItemZeroAmountClick() {
  const int row = currentPartsRow();
  if (row >= 0) setPartsRowAmount(row, 0);
}

// ---------------------------------------------------------------------------------------------
// Adding part drawings.

void TFormAutoNest::ActionAddPartsExecute() {
  if (!isIdle()) return;
  const std::vector<std::string> files = WorkstationFileChoosers().openFiles(
      this, ActionAddParts->text().toStdString(), QtFilter(LoadMessage(21)));
  if (files.empty()) return;
  // One copy of each file; a lone file also brings up the name and amount dialog.
  addPartDrawings(files, std::vector<int>(files.size(), 1), files.size() == 1);
}

// Returns how many files were added. A refused or cancelled file does not stop the others, and the
// layout is committed once for the whole batch.
int TFormAutoNest::addPartDrawings(const std::vector<std::string>& files,
                                const std::vector<int>& amounts, bool single) {
  if (!isIdle() || files.empty()) return 0;
  // Recorded before the first file, while rows, library and layout are still untouched.
  recordUndo(true);
  int added = 0;
  NestInsertSet* lastInstance = nullptr;
  std::vector<std::string> findings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    // A drawing named START, in any case, gets the dialog even within a batch.
    const bool interactive = single || SamePartName(FileStem(path), "START");
    // The amounts may be shorter than the file list; files beyond their end get 1.
    const int amount = i < amounts.size() ? amounts[i] : 1;
    lastInstance = addPartFile(path, amount, interactive, findings);
    if (lastInstance != nullptr) ++added;
  }
  if (added > 0) {
    hasParts = true;
    previewReady = true;
    ListViewParts->sortItems(0, Qt::AscendingOrder);
    if (ListViewParts->currentItem() != nullptr) ListViewParts->scrollToItem(ListViewParts->currentItem());
    showPartsRow();
    // Holds the result of the last file only. If that one was refused, the selection stays as it
    // was.
    if (lastInstance != nullptr) {
      engine->SelectAll(false);
      lastInstance->Select();
      updateSelection();
    }
    // The parts changed along with the layout, so the undo step has to cover both.
    ChangeSteps steps;
    steps.undoWithParts = true;
    commitChange(steps);
    updateStatusPanels();
  }
  // Gathered over all files and shown in one message, after the change is committed.
  if (!findings.empty()) {
    std::string text;
    for (const std::string& line : findings) text += (text.empty() ? "" : "\n") + line;
    ShowMessageBox(text, MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
  }
  return added;
}

// Loads one drawing, adds the part to the library, puts one copy into the layout and appends a
// row. Returns that copy, or nullptr on refusal, a cancelled dialog or a copy that could not be
// made. Remarks on the drawing go to findings for the caller to show.
NestInsertSet* TFormAutoNest::addPartFile(const std::string& path, int amount, bool interactive,
                                          std::vector<std::string>& findings) {
  long n = amount < 1 ? 1 : amount;
  PartLoadResult loaded;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loaded = LoadPartDrawing(path, false);
    QApplication::restoreOverrideCursor();
  }
  if (!loaded.Ok()) {
    const std::string message = RefusalMessage(loaded, path, interactive);
    if (!message.empty())
      ShowMessageBox(message, MessageBoxFlags::kOk | MessageBoxFlags::kIconError);
    return nullptr;
  }
  // The unique_ptr holds the part until it is appended to the library, so leaving through a
  // cancelled dialog frees it.
  std::unique_ptr<NestPart> part = std::move(loaded.part);
  std::string name = FileStem(path);
  if (interactive) {
    while (true) {
      int asked = static_cast<int>(n);
      if (!ExecuteEditPartInfo(this, name, asked)) return nullptr;
      n = asked < 1 ? 1 : asked;
      // The dialog comes back, with the last name and amount, until the name matches no listed
      // row.
      bool listed = false;
      for (const PartsListRow& row : partsRows)
        listed = listed || (row.part != nullptr && SamePartName(row.part->name, name));
      if (!listed) break;
      ShowMessageBox(FormatMessage(40032, {name}));
    }
  }
  // The name becomes a block name and differs from every row and library part.
  part->name = name;
  // Cleaning comes before the uniqueness step, since it may change the name and so create a new
  // clash.
  part->SanitizeName();
  part->name = UniquePartName(part->name, partsRows, partsLibrary->parts);
  NestPart* added = part.release();
  partsLibrary->parts.Append(added);
  NestInsertSet* instance = engine->AddPartInstance(added, true, 1, 1);
  if (instance == nullptr) {
    // No row exists yet at this point, so taking the part out of the library is enough to undo the
    // addition.
    partsLibrary->parts.Remove(added);
    return nullptr;
  }
  instance->UpdateOutline(false, false);
  added->basePoint = RealPointType(0, 0);
  PartsListRow row;
  row.part = added;
  row.scaleX = instance->scaleX;
  row.scaleY = instance->scaleY;
  row.amount = n;
  partsRows.push_back(row);
  {
    // The caller shows the row once every file is added.
    const QSignalBlocker block(ListViewParts);
    auto* item = new PartsListItem(ListViewParts);
    // The index is that of the row just pushed, so push_back has to come first.
    item->setData(0, Qt::UserRole, static_cast<int>(partsRows.size() - 1));
    item->setIcon(0, style()->standardIcon(kRowIcon));
    ShowRowTexts(item, partsRows.back());
    ListViewParts->setCurrentItem(item);
  }

  const std::vector<std::string> lines = ReadReportMessages(loaded.report);
  if (!lines.empty()) {
    // One heading with the path, then the remarks indented beneath it, keeps the files apart in
    // the joint message.
    findings.push_back(FormatMessage(41700, {path}));
    for (const std::string& line : lines) findings.push_back("  " + line);
  }
  return instance;
}

// ---------------------------------------------------------------------------------------------
// Importing the parts of a nest drawing.

void TFormAutoNest::SpeedButtonImportClick() {
  if (!isIdle()) return;
  const std::string path = WorkstationFileChoosers().openFile(
      this, SpeedButtonImport->toolTip().toStdString(), QtFilter(LoadMessage(20)));
  if (path.empty()) return;
  // The reader owns the parts the source layout points to: it goes after the layout.
  ReadDXFEx reader;
  AutoNestLib source;
  if (!source.OpenNestDrawing(path, reader)) {
    std::error_code ec;
    // The error_code form of exists does not throw. It separates a file that is missing from one
    // that is there but cannot be opened as a nest drawing.
    ShowMessageBox(std::filesystem::exists(path, ec) ? FormatMessage(7, {path})
                                                     : FormatMessage(10023, {path}),
                   MessageBoxFlags::kOk | MessageBoxFlags::kIconError);
    return;
  }
  source.RemoveCutinFlags(FilterAll);
  if (source.layout.IsEmpty()) {
    ShowMessageBox(FormatMessage(40003, {path}));
    return;
  }
  recordUndo(true);
  modified = true;
  refreshCommands();
  const int current = currentPartsRow();
  const LayoutImportResult result = ImportLayoutRows(partsRows, partsLibrary->parts, source.layout);
  source.RemoveAllItems();
  // A failure is reported but does not end the import: the undo state is recorded and the list
  // refilled all the same.
  if (result.failed) ShowMessageBox(LoadMessage(40035));
  recordUndo(true);
  modified = true;
  refreshCommands();
  // The row that was current is chosen again. Without one, the last changed row is shown, and -1
  // selects nothing.
  fillPartsListView(current >= 0 ? current
                    : result.changedRows.empty() ? -1
                                                 : static_cast<int>(result.changedRows.back()));
}

// ---------------------------------------------------------------------------------------------
// Deleting a row and clearing the list.

void TFormAutoNest::PopItemDeleteClick() {
  if (!isIdle()) return;
  const int row = currentPartsRow();
  if (row < 0) return;
  // The shown position, not the partsRows index, and read before the refill destroys the items.
  const int shownAt = ListViewParts->indexOfTopLevelItem(ListViewParts->currentItem());
  using namespace MessageBoxFlags;
  if (ShowMessageBox(LoadMessage(40033), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
    return;
  recordUndo(true);
  // Later rows move down one index here, which makes the indices stored in the items stale until
  // the refill below.
  DeleteRowAndInstances(partsRows, static_cast<std::size_t>(row), *engine, partsLibrary->parts);
  fillPartsListView();
  const int count = ListViewParts->topLevelItemCount();
  // The row that takes the deleted one's place becomes current. Deleting the last of four gives
  // shownAt 3 and count 3, so position 2 is chosen.
  if (count > 0) ListViewParts->setCurrentItem(ListViewParts->topLevelItem(std::min(shownAt, count - 1)));
  recordUndo(true);
  updateSelection();
  rebuildLayoutShapes();
  repaintLayout();
  updateStatusPanels();
  modified = true;
  refreshCommands();
}

void TFormAutoNest::ActionClearAllPartsExecute() {
  using namespace MessageBoxFlags;
  if (ShowMessageBox(LoadMessage(40059), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
    return;
  // Tested after the question, because a worker may start while it is open.
  if (!isIdle()) return;
  recordUndo(true);
  partsRows.clear();
  fillPartsListView();
  engine->SelectAll(true);
  engine->RemoveSelected();
  engine->RemoveAllItems();
  partsLibrary->partCursor.Clear();
  recordUndo(true);
  hasParts = false;
  nested = false;
  // Mode 1 is the one setPanPickMode sets; with an empty layout there is nothing to move.
  setMouseMode(1);
  updateSelection();
  rebuildLayoutShapes();
  repaintLayout();
  updateStatusPanels();
  modified = true;
  refreshCommands();
}

// ---------------------------------------------------------------------------------------------
// The list and the layout.

void TFormAutoNest::ActionAddSelectedPartToLayoutExecute() {
  const int row = currentPartsRow();
  if (!isIdle() || row < 0) return;
  const PartsListRow& r = partsRows[static_cast<std::size_t>(row)];
  NestInsertSet* instance = engine->AddPartInstance(r.part, true, r.scaleY, r.scaleX);
  if (instance == nullptr) return;
  // Only the new copy stays selected, so the next move or turn acts on it alone.
  engine->SelectAll(false);
  instance->Select();
  updateSelection();
  commitChange();
}

void TFormAutoNest::ActionSelectByPartExecute() {
  const int row = currentPartsRow();
  if (row < 0) return;
  const NestPart* part = partsRows[static_cast<std::size_t>(row)].part;
  if (part == nullptr) return;
  // Dropping the old selection first leaves exactly this part's copies selected.
  engine->SelectAll(false);
  std::vector<NestInsertSet*> items;
  engine->CollectItems(FilterAll, part->name.c_str(), items);
  // Names compare without regard to case; only this part's copies are meant.
  for (NestInsertSet* item : items)
    if (item->part == part) item->Select();
  updateSelection();
  rebuildLayoutShapes();
  repaintLayout();
  updateStatusPanels();
}

// ---------------------------------------------------------------------------------------------
// Statistics and the report.

void TFormAutoNest::SpeedButtonStatPartsClick() {
  if (!isIdle()) return;
  std::vector<PartStatItem> stats;
  for (const NestPart* part : partsLibrary->parts) {
    // The amounts come from the copies in the layout, not from the list. Start parts and parts
    // without a copy are left out.
    if (part == nullptr || part->IsStartPart()) continue;
    std::vector<NestInsertSet*> items;
    engine->CollectItems(FilterAll, part->name.c_str(), items);
    // Copies are matched by pointer, as the collection by name may also bring in parts whose names
    // differ only in case.
    const auto copies = std::count_if(items.begin(), items.end(),
                                      [part](const NestInsertSet* i) { return i->part == part; });
    if (copies == 0) continue;
    PartStatItem item;
    item.name = part->name;
    item.amount = copies;
    stats.push_back(item);
  }
  if (stats.empty()) {
    ShowMessageBox(LoadMessage(40081));
    return;
  }
  hide();
  PreviewPartItems(std::move(stats), true, false, std::string(), this);
  show();
}

void TFormAutoNest::SpeedButtonPreviewClick() {
  hide();
  PreviewPartsList(ListViewParts, true, true, std::string(), this);
  show();
}

// ---------------------------------------------------------------------------------------------
// The layer of a contour picked in the preview.

void TFormAutoNest::PaintBoxPreviewDblClick() {
  if (!isIdle()) {
    ShowMessageBox(LoadMessage(40070));
    return;
  }
  // The size label doubles as a progress line, so its text is kept for restore to put back.
  const QString kept = LabelPartSize->text();
  auto busy = [this](int message) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LabelPartSize->setText(Q(LoadMessage(message)));
    // repaint draws at once; update would wait for the event loop, which does not run during the
    // search.
    LabelPartSize->repaint();
  };
  // Override cursors stack, so each call of busy needs exactly one restore on every way out.
  auto restore = [this, &kept] {
    LabelPartSize->setText(kept);
    QApplication::restoreOverrideCursor();
  };
  const int row = currentPartsRow();
  NestPart* part = row >= 0 ? partsRows[static_cast<std::size_t>(row)].part : nullptr;
  const double scale = partPreview->previewView.Scale();
  // Four pixels at scale 2 are 2 drawing units. A scale of zero or less would spoil the division,
  // so 4 units are used then.
  const double tolerance = scale > 0 ? kLayerPickPixels / scale : kLayerPickPixels;

  busy(40068);
  const NestContour* contour =
      part != nullptr ? ContourNearPoint(*part, previewPressPoint, tolerance) : nullptr;
  int layer = contour != nullptr ? ContourLayerAt(*part, *contour, previewPressPoint, tolerance) : 0;
  // Restored before the dialog opens, which would otherwise sit under the wait cursor.
  restore();
  // Also covers the case of no current part: contour is then null, so part is not null from here
  // on.
  if (contour == nullptr) return;
  bool wholeContour = true;
  if (!ExecuteChangeLayer(this, layer, wholeContour)) return;

  busy(40069);
  // Searched anew with the same point and tolerance, so the pointer found before the dialog is not
  // relied on after it.
  contour = ContourNearPoint(*part, previewPressPoint, tolerance);
  if (contour == nullptr) {
    restore();
    return;
  }
  recordUndo(true);
  SetContourLayer(*part, *contour, previewPressPoint, tolerance, layer, wholeContour);
  partPreview->SetShapes(&part->shapes.shapes);
  partPreview->DrawPreview();
  ChangeSteps steps;
  steps.undoWithParts = true;
  commitChange(steps);
  restore();
}

// ---------------------------------------------------------------------------------------------

void TFormAutoNest::connectPartsHandlers() {
  // Gives callers of addPartFiles the same path as the menu command; the count of added files is
  // dropped.
  addPartFiles = [this](const std::vector<std::string>& files, const std::vector<int>& amounts,
                        bool single) { addPartDrawings(files, amounts, single); };
  ListViewParts->setColumnCount(4);
  for (int c = 0; c < 4; ++c) ListViewParts->setColumnWidth(c, kColumnWidths[c]);
  ListViewParts->setSelectionMode(QAbstractItemView::SingleSelection);
  ListViewParts->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewParts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewParts->setSortingEnabled(true);
  ListViewParts->sortByColumn(0, Qt::AscendingOrder);
  // Header clicks are off, so the list keeps its ascending order by name.
  ListViewParts->header()->setSectionsClickable(false);
  PopupMenuParts->setDefaultAction(ActionAddSelectedPartToLayout);

  connect(ActionAddParts, &QAction::triggered, this, &TFormAutoNest::ActionAddPartsExecute);
  connect(ButtonSetAmount, &QPushButton::clicked, this, &TFormAutoNest::ButtonSetAmountClick);
  // Connected to pressed, so the step happens when the button goes down and not on release.
  connect(SpeedButtonAddAmount, &QToolButton::pressed, this,
          &TFormAutoNest::SpeedButtonAddAmountMouseDown);
  connect(SpeedButtonSubAmount, &QToolButton::pressed, this,
          &TFormAutoNest::SpeedButtonSubAmountMouseDown);
  connect(PopItemAddAmount, &QAction::triggered, this, &TFormAutoNest::PopItemAddAmountClick);
  connect(PopItemSubstractAmount, &QAction::triggered, this,
          &TFormAutoNest::PopItemSubstractAmountClick);
  connect(PopItemZeroAmount, &QAction::triggered, this, &TFormAutoNest::PopItemZeroAmountClick);
  connect(PopItemDelete, &QAction::triggered, this, &TFormAutoNest::PopItemDeleteClick);
  connect(ActionAddSelectedPartToLayout, &QAction::triggered, this,
          &TFormAutoNest::ActionAddSelectedPartToLayoutExecute);
  connect(ActionSelectByPart, &QAction::triggered, this, &TFormAutoNest::ActionSelectByPartExecute);
  connect(ActionClearAllParts, &QAction::triggered, this,
          &TFormAutoNest::ActionClearAllPartsExecute);
  connect(ListViewParts, &QTreeWidget::itemDoubleClicked, this, [this] {
    // The enabled state is brought up to date first, since the double click is to work only where
    // the command itself may.
    refreshCommands();
    if (ActionAddSelectedPartToLayout->isEnabled()) ActionAddSelectedPartToLayout->trigger();
  });
  // Unselecting the last selected row shows nothing, as no row is current any more.
  connect(ListViewParts, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (ListViewParts->selectedItems().isEmpty() && ListViewParts->currentItem() != nullptr)
      ListViewParts->setCurrentItem(nullptr);
  });
  // Rows filled elsewhere (an undo restoring the list) take the look from their amount text.
  connect(ListViewParts, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem* item, int column) {
    if (column != 1) return;
    // Text that is not a number reads as 0 and so gets the struck-out look.
    const long amount = item->text(1).trimmed().toLong();
    const bool struck = amount == 0;
    // Restyling only on a difference ends the chain, as ShowRowLook itself raises itemChanged.
    if (item->font(0).strikeOut() != struck || item->foreground(0).color() != (struck ? kRowRed : kRowGreen))
      ShowRowLook(item, amount);
  });
  connect(partPreview, &PartPreviewView::doubleClicked, this, [this](const RealPointType& at) {
    // Stored first, because PaintBoxPreviewDblClick reads the point from this member.
    previewPressPoint = at;
    PaintBoxPreviewDblClick();
  });
  EditPartAmount->installEventFilter(new AmountKeyFilter(this));
  // A long name shows from its start in the narrow strip.
  connect(EditPartName, &QLineEdit::textChanged, this, [this] { EditPartName->setCursorPosition(0); });
}
