// TFormAutoNest: undo and redo, opening the nest drawing in the CAD program, and the
// window-wide wheel and activation handling.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qt/qmx_autocad_ctrl.h"
#include "workstation/layout_view.h"
#include "workstation/part_preview_view.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/workstation_seams.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Shortest decimal form that reads back as the same number.
std::string ShortestNumber(double v) {
  // std::to_chars writes a dot as the decimal separator whatever the locale, which a CAD command
  // string needs: 1500.5 gives "1500.5". The shortest form of a double fits easily in 64
  // characters. No terminating zero is written, so the string is built from the start of the
  // buffer up to result.ptr.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

// Wheel events anywhere in the window zoom the active view; the window's activation redraws
// the layout.
class WindowWideEvents : public QObject {
 public:
  explicit WindowWideEvents(TFormAutoNest* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The activation event is only observed: returning false lets Qt deliver it as usual.
    if (e->type() == QEvent::WindowActivate && watched == window_) {
      window_->repaintLayout();
      return false;
    }
    if (e->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Dialogs and popups are windows of their own, so window() differs for them and their wheel
    // events pass through unchanged.
    if (widget == nullptr || widget->window() != window_) return false;
    const int pane = window_->activePane;
    if (pane == 0 || pane == 3) return false;  // the lists scroll
    // Pane 1 maps to the preview and pane 2 to the nest view. With another pane number, view stays
    // null and the wheel event is swallowed by returning true.
    QWidget* view = pane == 1 ? window_->PaintBoxPreview : pane == 2 ? window_->PaintBoxNest : nullptr;
    if (view == nullptr) return true;
    if (widget == view || view->isAncestorOf(widget)) return false;  // the view zooms itself
    auto* wheel = static_cast<QWheelEvent*>(e);
    const QPointF global = wheel->globalPosition();
    // A new event is built because the position must be in the view's own coordinates; the global
    // position, deltas, buttons and phase carry over. Sending it runs this filter again, but then
    // widget equals view, so it returns false and the view receives it without a loop. The
    // original event is then consumed, so a single wheel step doesn't also act on the widget under
    // the pointer.
    QWheelEvent forwarded(view->mapFromGlobal(global), global, wheel->pixelDelta(),
                          wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted());
    QCoreApplication::sendEvent(view, &forwarded);
    return true;
  }

 private:
  TFormAutoNest* window_;
};

}  // namespace

// Creates the undo manager and fills the hooks in undo that the rest of the window calls.
// partsLibrary and engine must exist before this runs, since the addresses of their cursors are
// taken here.
void TFormAutoNest::connectUndoHandlers() {
  undoManager = std::make_unique<QMXUndo>(
      this, ProgramPath(), WorkstationTempFolder(),
      [](void* owner, const std::string* extra) {
        // The manager hands back the owner as an untyped pointer; it is the this passed as first
        // argument, so the cast must stay in step with that argument.
        static_cast<TFormAutoNest*>(owner)->restoreFromUndo(extra);
      },
      &partsLibrary->partCursor, &engine->layoutCursor);
  undoManager->Open();
  // The parts library is replaced when a drawing is opened: the cursors are taken anew.
  auto track = [this] {
    undoManager->parts = &partsLibrary->partCursor;
    undoManager->placed = &engine->layoutCursor;
  };
  // The lambda holds its own copy of track, because the local one is gone once this method
  // returns. The cursors are renewed before recording, so a snapshot isn't tied to a library that
  // has been replaced.
  undo.record = [this, track](bool withParts) {
    track();
    // The list text is built only when parts are recorded; otherwise the manager gets a null
    // pointer, not an empty string. restoreFromUndo makes the same distinction between null and
    // text.
    const std::string rows = withParts ? partsListText() : std::string();
    undoManager->Record(layoutViewState(), modified, withParts, withParts ? &rows : nullptr);
  };
  undo.canUndo = [this] { return undoManager->CanUndo(); };
  undo.canRedo = [this] { return undoManager->CanRedo(); };
  undo.reset = [this] { undoManager->Reset(); };
  connect(ActionUndo, &QAction::triggered, this, &TFormAutoNest::ActionUndoExecute);
  connect(ActionRedo, &QAction::triggered, this, &TFormAutoNest::ActionRedoExecute);
  qApp->installEventFilter(new WindowWideEvents(this));
}

void TFormAutoNest::ActionUndoExecute() {
  if (!isIdle() || !undoManager) return;
  undoManager->parts = &partsLibrary->partCursor;
  undoManager->placed = &engine->layoutCursor;
  // undoView is the member restoreFromUndo applies to the picture, and modified is passed by
  // address so the manager can set it. The cursors above must be current before this call.
  undoManager->Undo(undoView, &modified);
  refreshCommands();
}

void TFormAutoNest::ActionRedoExecute() {
  if (!isIdle() || !undoManager) return;
  undoManager->parts = &partsLibrary->partCursor;
  undoManager->placed = &engine->layoutCursor;
  undoManager->Redo(undoView, &modified);
  refreshCommands();
}

// Counterpart of applyLayoutViewState: a field added here must also be applied there, or undo
// leaves that part of the view as it was.
UndoViewState TFormAutoNest::layoutViewState() const {
  const BasePicture& p = layoutView->picture;
  UndoViewState s;
  s.scale = p.Scale();
  s.offsetX = p.OffsetX();
  s.offsetY = p.OffsetY();
  s.extentMinX = p.extentMinX;
  s.extentMinY = p.extentMinY;
  s.extentMaxX = p.extentMaxX;
  s.extentMaxY = p.extentMaxY;
  s.gridOn = p.GridOn();
  return s;
}

void TFormAutoNest::applyLayoutViewState(const UndoViewState& s) {
  BasePicture& p = layoutView->picture;
  p.SetScale(s.scale);
  p.SetOffsetX(s.offsetX);
  p.SetOffsetY(s.offsetY);
  p.SetExtent(s.extentMinX, s.extentMinY, s.extentMaxX, s.extentMaxY);
  // The switch takes 1 for on and -1 for off, not 1 and 0.
  p.gridSwitch = s.gridOn ? 1 : -1;
  // The grid button drives the grid switch from now on, so it follows the state too.
  const QSignalBlocker block(SpeedButtonGrid);
  SpeedButtonGrid->setChecked(s.gridOn);
  layoutView->SetGridPressed(s.gridOn);
}

// Takes the four columns as shown, in the order name, amount, X scale, Y scale. restoreFromUndo
// parses the same text, so the column order must match there and in fillPartsList.
std::string TFormAutoNest::partsListText() const {
  std::vector<UndoRowText> rows;
  for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                    item->text(2).toStdString(), item->text(3).toStdString()});
  }
  return PartsListText(rows);
}

void TFormAutoNest::fillPartsList(const std::vector<UndoRowText>& captions) {
  // The position is noted as a number before clearing, since clear deletes the items and a kept
  // pointer would dangle.
  const int current = ListViewParts->currentItem() != nullptr
                          ? ListViewParts->indexOfTopLevelItem(ListViewParts->currentItem())
                          : -1;
  {
    const QSignalBlocker block(ListViewParts);
    ListViewParts->clear();
  }
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto* item = new QTreeWidgetItem(ListViewParts);
    // The row number stored here is the index into partsRows, by which other methods find the
    // row's part. Captions must therefore come in the same order as partsRows.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setText(0, Q(captions[i].name));
    item->setText(1, Q(captions[i].amount));
    item->setText(2, Q(captions[i].scaleX));
    item->setText(3, Q(captions[i].scaleY));
  }
  // The selection returns to the same position, or to the last row if the list got shorter: with
  // position 4 and three rows left, min(4, 2) selects row 2. With no former selection or an empty
  // list, nothing is selected here.
  if (current >= 0 && ListViewParts->topLevelItemCount() > 0)
    ListViewParts->setCurrentItem(
        ListViewParts->topLevelItem(std::min(current, ListViewParts->topLevelItemCount() - 1)));
}

void TFormAutoNest::restoreFromUndo(const std::string* partsText) {
  applyLayoutViewState(undoView);
  // With duplicate names the first part wins. An unknown name gives null, so a row can end up
  // without a part.
  auto firstNamed = [this](const std::string& name) -> NestPart* {
    for (NestPart* part : partsLibrary->parts)
      if (part != nullptr && part->name == name) return part;
    return nullptr;
  };
  // With text, both rows and list are rebuilt from it; with null, the list stays and the part
  // links alone are renewed.
  if (partsText != nullptr) {
    const std::vector<UndoRowText> captions = ParsePartsListText(*partsText);
    partsRows.clear();
    for (const UndoRowText& c : captions) {
      PartsListRow row;
      row.part = firstNamed(c.name);
      bool ok = false;
      row.amount = QString::fromStdString(c.amount).trimmed().toLong(&ok);
      // An unreadable amount counts as 0 and an unreadable scale as 1, so "abc" in each column
      // gives amount 0 at natural size.
      if (!ok) row.amount = 0;
      const double sx = QString::fromStdString(c.scaleX).toDouble(&ok);
      row.scaleX = ok ? sx : 1;
      const double sy = QString::fromStdString(c.scaleY).toDouble(&ok);
      row.scaleY = ok ? sy : 1;
      partsRows.push_back(row);
    }
    // partsRows is complete before the list is filled, because selecting a row there emits signals
    // whose handlers may look the row up by its index.
    fillPartsList(captions);
    hasParts = !partsRows.empty();
  } else {
    // The rows stay; their links are taken again by caption, as the library may differ.
    for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
      bool ok = false;
      const int index = item->data(0, Qt::UserRole).toInt(&ok);
      if (ok && index >= 0 && static_cast<std::size_t>(index) < partsRows.size())
        partsRows[static_cast<std::size_t>(index)].part = firstNamed(item->text(0).toStdString());
    }
  }
  updateStatusPanels();
  rebuildLayoutShapes();
  updateSelection();
  repaintLayout();
  refreshCommands();
  showPartsRow();
}

std::string TFormAutoNest::CadDrawingPath() {
  const std::string folder = WorkstationTempFolder();
  // The name is appended without a separator, so the folder text has to end with one. An empty
  // folder gives an empty path, which the caller reports as an error.
  return folder.empty() ? std::string() : folder + "$nesting.dxf";
}

void TFormAutoNest::SpeedButtonOpenInAutoCADClick() {
  using namespace MessageBoxFlags;
  if (!isIdle()) return;
  const std::string path = CadDrawingPath();
  if (path.empty()) {
    ShowMessageBox(LoadMessage(40014), kIconError);
    return;
  }
  std::error_code ec;
  // A leftover drawing is removed quietly first. The question about overwriting appears only if
  // the file still exists afterwards, for instance because removal failed. The error code
  // overloads keep both calls from throwing.
  std::filesystem::remove(path, ec);
  if (std::filesystem::exists(path, ec) &&
      ShowMessageBox(FormatMessage(18, {path}), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
    return;
  if (!engine->WriteNestDrawing(partsLibrary->parts, path)) {
    // A failed write may leave a partial file, which is removed before the error is shown.
    std::filesystem::remove(path, ec);
    ShowMessageBox(LoadMessage(40014), kIconError);
    return;
  }
  // Writing made the block names unique; the rows show the names now in the drawing.
  setRowCaptionsFromParts();
  const PlateSettings& s = engine->settings;
  // The plate size becomes the upper right corner of the drawing limits: with Long 3000 and Width
  // 1500 the command contains "0,0" and "3000,1500".
  const std::string extra = "(command \"osnap\" \"none\" \"grid\" \"on\" \"limits\" \"0,0\" \"" +
                            ShortestNumber(s.Long) + "," + ShortestNumber(s.Width) +
                            "\" \"regen\"" + ")";
  // Nothing was saved, so an unsaved result stays unsaved.
  OpenInAutoCAD(path, extra, false);
  std::filesystem::remove(path, ec);
}
