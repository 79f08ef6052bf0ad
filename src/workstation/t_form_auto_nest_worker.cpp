// TFormAutoNest: the long operations on the worker (automatic nesting, close-with, find the
// best place, cut-in flag generation) with their started and finished handlers, status and
// elapsed time; opening, saving, and saving for the CNC programming program.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_set>

#include "integration/suite_peers.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/layout_view.h"
#include "workstation/long_operations.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/t_form_nest_parameters.h"
#include "workstation/workstation_seams.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The CNC programming program, looked for in the program folder.
const char* const kCncProgram = "Korbet.EXE";
const char* const kCncProgramOption = "/kbt_program";
// The save dialog's filter of nest drawings.
const char* const kNestDrawingFilter = "套料图(*.dxf)|*.dxf";
// Error box when the CNC programming program cannot be started.
constexpr int kMsgCncNotStarted = 41600;

// The steady clock doesn't jump when the system time is changed, so differences between two ticks
// measure elapsed time. The millisecond count is narrowed to 32 bits, so a tick has meaning only
// relative to another one.
std::int32_t TickNow() {
  using namespace std::chrono;
  return static_cast<std::int32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "text|patterns|text|patterns" as a Qt name filter list ("text (patterns);;...").
std::string QtNameFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  // Parts are taken in pairs, and a last text without patterns is dropped. Semicolons become
  // spaces because Qt separates patterns that way: "Drawings|*.dxf;*.dwg" gives "Drawings (*.dxf
  // *.dwg)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return filters.join(";;").toStdString();
}

// An answer other than OK counts as no, so callers can start the operation directly on true.
bool Ask(int number) {
  using namespace MessageBoxFlags;
  return ShowMessageBox(LoadMessage(number), kOkCancel | kIconQuestion) == MessageBoxResult::kOk;
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

void TFormAutoNest::connectWorkerHandlers() {
  connect(ActionLeftCloseWith, &QAction::triggered, this,
          &TFormAutoNest::ActionLeftCloseWithExecute);
  connect(ActionDownCloseWith, &QAction::triggered, this,
          &TFormAutoNest::ActionDownCloseWithExecute);
  connect(ActionSelectedFindOptimalPlace, &QAction::triggered, this,
          &TFormAutoNest::ActionSelectedFindOptimalPlaceExecute);
  connect(ActionAutoInsertCutinFlags, &QAction::triggered, this,
          &TFormAutoNest::ActionAutoInsertCutinFlagsExecute);
  connect(ActionAutoInsertCutinFlagsOnSelections, &QAction::triggered, this,
          &TFormAutoNest::ActionAutoInsertCutinFlagsOnSelectionsExecute);
}

// ---------------------------------------------------------------------------------------------
// Commands that start a worker.

void TFormAutoNest::SpeedButtonAutoNestClick() {
  // The order matters: parameters are confirmed first, then the selection is cleared, then the
  // worker starts. Cancelling the parameter dialog leaves the selection alone.
  if (!isIdle() || !hasParts) return;
  if (!ExecuteNestParameters(this, engine->settings, true)) return;
  if (engine->CountSelected() == 0) repaintLayout();
  else ActionUnselectAllExecute();
  startAutomaticNesting();
}

void TFormAutoNest::ActionLeftCloseWithExecute() {
  // Direction 1 stands for left and 2 for down; the number goes through startCloseWith to
  // RunCloseWith unchanged.
  if (isIdle() && selectedCount > 0) startCloseWith(1);
}

void TFormAutoNest::ActionDownCloseWithExecute() {
  if (isIdle() && selectedCount > 0) startCloseWith(2);
}

void TFormAutoNest::ActionSelectedFindOptimalPlaceExecute() {
  if (!isIdle() || selectedCount == 0) return;
  if (Ask(40051)) startFindOptimalPlace();
}

void TFormAutoNest::ActionAutoInsertCutinFlagsExecute() {
  if (!isIdle() || engine->layout.IsEmpty()) return;
  if (Ask(40041)) startCutinGeneration(false, false);
}

void TFormAutoNest::ActionAutoInsertCutinFlagsOnSelectionsExecute() {
  if (!isIdle() || selectedCount == 0 || engine->layout.IsEmpty()) return;
  if (Ask(40071)) startCutinGeneration(true, false);
}

bool TFormAutoNest::startAutomaticNesting() {
  // The rows are copied from the list here, before the worker starts, so the operation doesn't
  // read widgets. The copied rows still point to the library's own parts, and the engine is
  // captured as a plain pointer, so both must stay alive until the worker has finished.
  AutoNestThreadParam param{nestingRowsCopy()};
  AutoNestLib* nestEngine = engine.get();
  return startWorker(WindowEvent::kNestStarted, WindowEvent::kNestFinished,
                     [nestEngine, param = std::move(param)](const WorkerContext& context) {
                       return RunAutomaticNesting(*nestEngine, param, context);
                     });
}

bool TFormAutoNest::startCloseWith(int direction) {
  AutoNestLib* nestEngine = engine.get();
  return startWorker(WindowEvent::kCloseWithStarted, WindowEvent::kCloseWithFinished,
                     [nestEngine, direction](const WorkerContext& context) {
                       return RunCloseWith(*nestEngine, direction, context);
                     });
}

bool TFormAutoNest::startFindOptimalPlace() {
  AutoNestLib* nestEngine = engine.get();
  return startWorker(WindowEvent::kOptimalPlaceStarted, WindowEvent::kOptimalPlaceFinished,
                     [nestEngine](const WorkerContext& context) {
                       return RunFindOptimalPlace(*nestEngine, context);
                     });
}

bool TFormAutoNest::startCutinGeneration(bool selectedOnly, bool thenSaveAndProgram) {
  // Checked again although the click handlers check too, because an undo step must not be recorded
  // while another operation is running. The other start methods record nothing here.
  if (!isIdle()) return false;
  // The state is recorded with the parts list before the worker can change the flags.
  recordUndo(true);
  AutoGenerateCutinFlagsThreadParam param;
  param.selectedOnly = selectedOnly;
  param.thenSaveAndProgram = thenSaveAndProgram;
  AutoNestLib* nestEngine = engine.get();
  // The worker gets a pointer to the library's list, not a copy. The library must not be replaced
  // during the run; SpeedButtonOpenClick keeps to this by refusing to open while the window isn't
  // idle.
  List<NestPart*>* parts = &partsLibrary->parts;
  return startWorker(WindowEvent::kCutinStarted, WindowEvent::kCutinFinished,
                     [nestEngine, parts, param](const WorkerContext& context) {
                       return RunCutinGeneration(*nestEngine, *parts, param, context);
                     });
}

// Builds the rows to nest from the list as it stands now, leaving partsRows unchanged.
// NestableRows then reduces or adjusts them against the library's parts.
PartsList TFormAutoNest::nestingRowsCopy() const {
  PartsList rows;
  for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    bool ok = false;
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    // An item without a valid index into partsRows is skipped, not treated as an error.
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= partsRows.size()) continue;
    PartsListRow row = partsRows[static_cast<std::size_t>(index)];
    // The amount shown in the list takes precedence over the stored one: " 12 " gives 12, and text
    // that is no whole number gives 0.
    const long amount = item->text(1).trimmed().toLong(&ok);
    row.amount = ok ? amount : 0;
    rows.push_back(row);
  }
  return NestableRows(rows, partsLibrary->parts);
}

// ---------------------------------------------------------------------------------------------
// Started and finished events, status and elapsed time.

void TFormAutoNest::onWorkerStarted(int number) {
  int status = 0;
  switch (number) {
    case WindowEvent::kNestStarted: status = 40009; break;
    case WindowEvent::kCloseWithStarted: status = 40040; break;
    case WindowEvent::kCutinStarted: status = 40047; break;
    // Operations without a status message of their own, such as finding the best place, leave the
    // label as it is.
    default: break;
  }
  if (status != 0) LabelStatus->setText(Q(LoadMessage(status)));
}

void TFormAutoNest::onWorkerFinished(int number, const WorkerRecord& record) {
  resultUnsaved = true;
  switch (number) {
    case WindowEvent::kNestFinished: {
      // Set before refreshLayoutTitle, which passes nested on to build the title.
      nested = true;
      refreshLayoutTitle();
      LabelStatus->setText(Q(LoadMessage(40011)));
      rebuildLayoutShapes();
      zoomToWholeLayout();
      updateSelection();
      ChangeSteps steps;
      // The shapes were already rebuilt above, because zooming and the selection update come after
      // it; the commit is told not to do it a second time.
      steps.rebuildShapes = false;
      commitChange(steps);
      break;
    }
    case WindowEvent::kCloseWithFinished:
    case WindowEvent::kOptimalPlaceFinished:
      updateSelection();
      commitChange();
      break;
    case WindowEvent::kCutinFinished: {
      const AfterAutoGenerateCutinFlagsParam after = CutinResultOf(record);
      // Without a change there is nothing to commit, so only the commands are refreshed. With one,
      // the step is committed with the parts list, matching the record made in
      // startCutinGeneration.
      if (after.anyChange) {
        ChangeSteps steps;
        steps.undoWithParts = true;
        commitChange(steps);
      } else {
        refreshCommands();
      }
      ShowMessageBox(FormatMessage(40043, {after.generatedCount, RoundedSeconds(after.seconds)}),
                     MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
      // This continues the save and program command that had to generate flags first. The request
      // goes out after the commit and the result message, so the drawing to be saved already holds
      // the new flags.
      if (after.thenSaveAndProgram) PostWindowMessage(this, WindowEvent::kSaveAndProgram);
      break;
    }
    default:
      refreshCommands();
      break;
  }
}

void TFormAutoNest::applyWorkerReports() {
  // The reports are taken out of the worker's store in one call and then shown. Text and progress
  // have separate marks, so a part that isn't marked leaves its widget untouched.
  const WorkerReports::Taken taken = workerThread.TakeReports();
  if (taken.hasText) {
    LabelStatus->setText(Q(taken.text));
    // Paints the label at once instead of waiting for the next paint event.
    LabelStatus->repaint();
  }
  if (taken.hasProgress) {
    const int maximum = std::max(taken.maximum, 0);
    // A range of 0 to 0 would switch a Qt progress bar to its busy animation, so an unknown
    // maximum shows an empty bar of 0 to 100 instead. Otherwise the position is kept within the
    // range: 60 of 50 shows as 50.
    ProgressBar->setRange(0, maximum > 0 ? maximum : 100);
    ProgressBar->setValue(maximum > 0 ? std::clamp(taken.position, 0, maximum) : 0);
  }
}

void TFormAutoNest::refreshTimeUsed() {
  applyWorkerReports();
  const auto elapsed = static_cast<std::uint32_t>(TickNow() - opStartTick);
  LabelTimeUsed->setText(Q(LoadMessage(40030) + ElapsedText(elapsed)));
}

void TFormAutoNest::refreshLayoutTitle() {
  PanelTitleNest->setText(Q(LayoutTitle(nested, static_cast<std::uint32_t>(lastNestMillis))));
}

void TFormAutoNest::zoomToWholeLayout() {
  syncViewControls();
  // The plate size must reach the view before ZoomAll, which would otherwise fit the view to the
  // former plate.
  layoutView->SetPlateSize(engine->settings.Long, engine->settings.Width);
  layoutView->ZoomAll();
}

// ---------------------------------------------------------------------------------------------
// Open, save, save and program.

void TFormAutoNest::SpeedButtonOpenClick() {
  if (!isIdle()) return;
  // Hand edits are lost as surely as an unsaved result.
  if ((resultUnsaved || modified) && !Ask(40008)) return;
  const std::string path = WorkstationFileChoosers().openFile(
      this, SpeedButtonOpen->toolTip().toStdString(), QtNameFilter(LoadMessage(20)));
  if (!path.empty()) openNestDrawing(path);
}

void TFormAutoNest::SpeedButtonSaveNestClick() { saveNestDrawing(); }

// Returns the path written, or an empty string when the window is busy, the dialog is cancelled or
// writing fails. saveAndProgram relies on this to hand over only a drawing that was saved.
std::string TFormAutoNest::saveNestDrawing() {
  if (!isIdle()) return std::string();
  const std::string path = WorkstationFileChoosers().saveFile(
      this, SpeedButtonSaveNest->toolTip().toStdString(), QtNameFilter(kNestDrawingFilter), "dxf");
  if (path.empty() || !writeNestDrawingTo(path)) return std::string();
  return path;
}

bool TFormAutoNest::writeNestDrawingTo(const std::string& path) {
  using namespace MessageBoxFlags;
  std::error_code error;
  // The question comes before the engine touches the file, so declining leaves the existing
  // drawing as it was.
  if (std::filesystem::exists(path, error) &&
      ShowMessageBox(FormatMessage(18, {path}), kOkCancel | kIconQuestion) != MessageBoxResult::kOk)
    return false;
  const bool written = engine->WriteNestDrawing(partsLibrary->parts, path);
  // Done before the result is looked at, so the rows follow names changed during writing even if
  // the write itself failed.
  setRowCaptionsFromParts();
  if (!written) {
    ShowMessageBox(LoadMessage(40014), kOk | kIconError);
    return false;
  }
  // The file name and both unsaved marks change only after a successful write. After a failure the
  // result still counts as unsaved, and opening another drawing asks first.
  nestFileName = path;
  resultUnsaved = false;
  modified = false;
  updateStatusPanels();
  refreshCommands();
  return true;
}

void TFormAutoNest::SpeedButtonSaveAndProgrammingClick() {
  // Either parts or a finished nest is enough to go on.
  if (!isIdle() || !(hasParts || nested)) return;
  std::vector<NestInsertSet*> flags;
  // One item named "START" is enough to treat the layout as having its flags, and saving follows
  // directly. With none, the user is asked to generate them; the second argument true makes
  // onWorkerFinished continue with saving. Declining ends the command with nothing saved.
  engine->CollectItems(FilterAll, "START", flags);
  if (!flags.empty()) {
    PostWindowMessage(this, WindowEvent::kSaveAndProgram);
    return;
  }
  if (Ask(40045)) startCutinGeneration(false, true);
}

void TFormAutoNest::saveAndProgram() {
  if (!isIdle()) return;
  const std::string path = saveNestDrawing();
  if (!path.empty()) handOffToCnc(path);
}

bool TFormAutoNest::handOffToCnc(const std::string& path) {
  const std::string program = FindPeerProgram(kCncProgram, std::string());
  // The saved path goes as one argument, exactly as written; no shell sees it.
  if (!program.empty() && IsExecutable(program) && LaunchPeer(program, {kCncProgramOption, path}))
    return true;
  // If no program was found, the message names the place in the program folder where it was
  // expected.
  const std::string shown = program.empty() ? ProgramFolder() + kCncProgram : program;
  ShowMessageBox(FormatMessage(kMsgCncNotStarted, {shown}),
                 MessageBoxFlags::kOk | MessageBoxFlags::kIconError);
  return false;
}

void TFormAutoNest::setRowCaptionsFromParts() {
  // Only parts the library still holds are read.
  std::unordered_set<const NestPart*> held;
  for (const NestPart* part : partsLibrary->parts) held.insert(part);
  for (int i = 0; i < ListViewParts->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewParts->topLevelItem(i);
    bool ok = false;
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= partsRows.size()) continue;
    const NestPart* part = partsRows[static_cast<std::size_t>(index)].part;
    // The caption has to equal the part's name, because restoreFromUndo finds parts again by the
    // text of this column.
    if (held.count(part) != 0) item->setText(0, Q(part->name));
  }
}
