// TFormAutoNest: the main window. It owns the engine, the parts library, the display lists and
// the worker, builds every pane, control, action and pop-up menu (objectName = member name),
// reads the plate settings at first show and writes them back on close.
//
// Conventions for the commands hung on this window:
// - A command's execute handler changes the engine, then calls commitChange with the steps it
//   needs; commitChange runs the shared steps in one fixed order: rebuild the display list,
//   mark modified, record undo, redraw, refresh the commands. `modified` is set before the undo
//   state is recorded, so an undo record never reports an edited layout as unchanged.
// - Enabled states come only from CommandRules (command_state.h) through refreshCommands; an
//   Action…Update handler calls refreshCommands or applies its rule, never its own condition.
// - Long operations start through startWorker (worker protocol in workstation_events.h); the
//   finished event's handler for each kind is onWorkerFinished.
// - Messages go through ShowMessageBox with catalogue texts; files are chosen through
//   WorkstationFileChoosers(); peers start through LaunchPeer (workstation_seams.h).
#pragma once

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "nesting/cutin_flags.h"
#include "nesting/parts_list.h"
#include "nesting/qmx_undo.h"
#include "qmxlib/list.h"
#include "workstation/command_state.h"
#include "workstation/workstation_events.h"

class LayoutView;
class PartPreviewView;
class AutoNestLib;
class ReadDXFEx;
class QMXHtmlHelp;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QListWidget;
class QWidget;

// Steps of commitChange after a command changed something.
struct ChangeSteps {
  bool rebuildShapes = true;  // rebuildLayoutShapes
  bool markModified = true;   // modified = true (before the undo record)
  bool recordUndo = true;
  bool undoWithParts = false;
  bool repaint = true;
};

// The undo manager as the window sees it; the undo issue installs the real one.
struct UndoHooks {
  std::function<void(bool withParts)> record;
  std::function<bool()> canUndo;
  std::function<bool()> canRedo;
  std::function<void()> reset;
};

class TFormAutoNest : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormAutoNest(QWidget* parent = nullptr);
  ~TFormAutoNest() override;

  // ---- Objects owned by the window.
  std::unique_ptr<AutoNestLib> engine;
  std::unique_ptr<ReadDXFEx> partsLibrary;
  List<Shape*> layoutShapes;
  List<Shape*> previewShapes;
  PartsList partsRows;  // the parts list, one row per part and scale
  std::unique_ptr<QMXHtmlHelp> help;
  UndoHooks undo;
  // Undo and redo, the CAD hand-off, and the window-wide open dialog, wheel and activation.
  std::unique_ptr<QMXUndo> undoManager;
  UndoViewState undoView;  // the view of the state being restored
  void connectUndoHandlers();
  void ActionUndoExecute();
  void ActionRedoExecute();
  UndoViewState layoutViewState() const;
  void applyLayoutViewState(const UndoViewState& state);
  // The parts list as the undo file keeps it: one "name,amount,sx,sy" line per row.
  std::string partsListText() const;
  // The window's part of a restore: rows, links, counts, display list, selection, redraws.
  void restoreFromUndo(const std::string* partsText);
  // The list rows from partsRows with these captions (name, amount, X and Y scale).
  void fillPartsList(const std::vector<UndoRowText>& captions);
  // The CAD hand-off's temporary drawing; empty when there is no private folder.
  static std::string CadDrawingPath();

  // ---- Window state.
  bool shownOnce = false;
  std::int32_t opStartTick = 0;
  std::int32_t lastNestMillis = 0;
  std::int32_t mouseMode = 1;
  std::int32_t clickState = 0;
  std::int32_t pressPixelX = 0;
  std::int32_t pressPixelY = 0;
  std::int32_t selectedCount = 0;
  bool hasParts = false;
  bool nested = false;
  bool modified = false;
  bool closing = false;
  bool resultUnsaved = false;
  bool previewReady = false;
  std::atomic<std::uint8_t> stopRequested{0};
  WorkerRunner workerThread;
  std::int32_t pressedButton = 0;
  RealPointType rotationCentre, pressPoint, lastPoint;
  RealPointType previewPressPoint;
  std::int32_t activePane = 0;
  std::string nestFileName;

  // ---- Cut-in flags by hand, the cut-in manager and the spreadsheet exchange of the parts list.
  // The manager's entries: plain copies of the flags' points and kinds in cutting order, refilled
  // from the engine while idle after every change that may add, delete or reorder flags.
  std::vector<CutinEntry> cutinEntries;
  // Wires the cut-in commands, the manager and the spreadsheet actions (end of connectHandlers).
  void connectCutinHandlers();
  // Refills cutinEntries and ListBoxCutins from the engine (nothing while a worker runs); the
  // list's selection stays when the number of flags is unchanged. Also refreshes the marks.
  void refreshCutinEntries();
  // The manager's selected entries marked in the layout view (plain points).
  void updateCutinMarks();
  // Entries selected in ListBoxCutins, in list order.
  std::vector<int> selectedCutinEntries() const;
  // Selects the manager's entries whose flags are selected in the engine.
  void markCutinSelection();
  // Inserts a flag of kind 1..4 at a clicked world point (mouse modes 9 to 12).
  void insertCutinAt(int kind, const RealPointType& clicked);
  // Snaps a single selected flag onto the nearest contour; true when it moved.
  bool snapSelectedCutinFlag();
  void showCutinManager(bool visible);
  void sortCutins(int d);  // +1 down, -1 up
  void setCutinKind(int kind);
  void centreOnCutinEntry(int entry);
  void ActionDeleteAllCutinFlagsExecute();
  void ActionShowCutinLabelsExecute();
  void ActionSelectCurrentCutinExecute();
  void ActionImportPartsExecute();
  void ActionExportPartsExecute();
  // Choosers of the import dialog and of the export target (empty: the platform's dialogs) and
  // the suite settings file of the import (empty: the suite's own).
  std::function<QString(QWidget*, const QString& title, const QString& start)> importFolderChooser;
  std::function<QString(QWidget*, const QString& title, const QString& filter, const QString& start)>
      importFileChooser;
  std::string importSettingsPath;
  std::function<std::string(QWidget*, const std::string& suggestedName)> exportFileChooser;
  // Adds part drawings with their amounts to the parts list (single: exactly one file):
  // addPartDrawings unless a test replaces it.
  std::function<void(const std::vector<std::string>& files, const std::vector<int>& amounts,
                     bool single)>
      addPartFiles;

  // ---- Top bar.
  QToolButton* SpeedButtonOpen;
  QToolButton* SpeedButtonAddPart;
  QToolButton* SpeedButtonImport;
  QToolButton* SpeedButtonMirado;
  QToolButton* SpeedButtonAutoNest;
  QToolButton* SpeedButtonOpenInAutoCAD;
  QToolButton* SpeedButtonSaveAndProgramming;
  QToolButton* SpeedButtonSaveNest;
  QToolButton* SpeedButtonPreview;
  QToolButton* SpeedButtonStatParts;
  QToolButton* SpeedButtonHelp;
  QToolButton* SpeedButtonClose;
  QFrame* PanelStatus;
  QLabel* LabelStatus;
  QProgressBar* ProgressBar;
  QLabel* LabelTimeUsed;
  QToolButton* SBStop;
  QLabel* ImageLogo;

  // ---- Parts list pane and preview pane.
  QSplitter* Splitter1;
  QLabel* PanelTitleParts;
  QTreeWidget* ListViewParts;
  QLineEdit* EditPartName;
  QLineEdit* EditPartAmount;
  QToolButton* SpeedButtonSubAmount;
  QToolButton* SpeedButtonAddAmount;
  QPushButton* ButtonSetAmount;
  QLabel* PanelTitlePreview;
  QToolButton* SpeedButtonPreviewOrigin;
  QLabel* LabelPartSize;
  QWidget* PaintBoxPreview;
  PartPreviewView* partPreview = nullptr;  // the preview paint box itself

  // ---- Layout area.
  QLabel* PanelTitleNest;
  QFrame* PanelToolBar;
  QToolButton* SpeedButtonMoveLeft;
  QToolButton* SpeedButtonMoveDown;
  QToolButton* SpeedButtonMoveUp;
  QToolButton* SpeedButtonMoveRight;
  QToolButton* SpeedButtonScaleUp;
  QToolButton* SpeedButtonScaleDown;
  QToolButton* SpeedButtonZoomPrior;
  QToolButton* SpeedButtonZoomNext;
  QToolButton* SpeedButtonOrigin;
  QToolButton* SpeedButtonZoomAll;
  QSlider* TrackBarScale;
  QToolButton* SpeedButtonGrid;
  QToolButton* SpeedButtonPan;
  QToolButton* SpeedButtonZoomWindow;
  QToolButton* SpeedButtonMultiSelection;
  QToolButton* SpeedButtonPopMenu;
  QToolButton* SpeedButtonEsc;
  QToolButton* SpeedButtonUndo;
  QToolButton* SpeedButtonRedo;
  QToolButton* SpeedButtonLock;
  QToolButton* SpeedButtonInsertCutin;
  QToolButton* SpeedButtonInsertNoleaderCutin;
  QToolButton* SpeedButtonInsertInnormalCutin;
  QToolButton* SpeedButtonInsertInnormalNoleaderCutin;
  QToolButton* SpeedButtonAutoGenerateCutins;
  QToolButton* SpeedButtonGenerateCutinsForSelected;
  QToolButton* SpeedButtonClearCutins;
  QToolButton* SpeedButtonShowCutinLabels;
  QToolButton* SpeedButtonCutinsManager;
  QFrame* PanelCutinManager;
  QLabel* PanelCutinTitle;
  QToolButton* SpeedButtonCutinSortUp;
  QToolButton* SpeedButtonCutinSortDown;
  QToolButton* SpeedButtonDeleteAllCutins;
  QToolButton* SpeedButtonCloseCutinFlagsManager;
  QListWidget* ListBoxCutins;
  // The layout paint box; the layout view replaces this placeholder (same objectName).
  QWidget* PaintBoxNest;
  LayoutView* layoutView = nullptr;  // PaintBoxNest as the layout view

  // ---- Status bar: five panels.
  QStatusBar* StatusBar;
  QLabel* StatusPanels[5];

  // ---- Pop-up menus and their own items.
  QMenu* PopupMenuPaintBox;
  QMenu* PopupMenuParts;
  QMenu* PopupMenuCutins;
  QAction* PopItemOpenInAutoCAD;
  QAction* PopItemSaveAndProgramming;
  QAction* PopItemSaveNest;
  QAction* PopItemPan;
  QAction* PopItemZoom;
  QAction* PopItemMultiSelection;
  QAction* PopItemOrigin;
  QAction* PopItemZoomAll;
  QAction* PopItemPreview;
  QAction* PopItemAddAmount;
  QAction* PopItemSubstractAmount;
  QAction* PopItemZeroAmount;
  QAction* PopItemDelete;
  QAction* PopItemSelectCurrentCutin;

  // ---- Non-visual parts.
  QTimer* TimerRefreshTimeUsed;

  // ---- Actions.
  QAction* ActionAddParts;
  QAction* ActionChangeParameters;
  QAction* ActionUndo;
  QAction* ActionRedo;
  QAction* ActionSelectAll;
  QAction* ActionUnselectAll;
  QAction* ActionToogleSelection;
  QAction* ActionDeleteSelectedObjects;
  QAction* ActionSelectedRightly;
  QAction* ActionSelectedHolisticRightly;
  QAction* ActionLeftCloseWith;
  QAction* ActionDownCloseWith;
  QAction* ActionSelectedFindOptimalPlace;
  QAction* ActionRotate90;
  QAction* ActionRotate180;
  QAction* ActionXMirror;
  QAction* ActionYMirror;
  QAction* ActionPasteSelected;
  QAction* ActionLockParts;
  QAction* ActionAddSelectedPartToLayout;
  QAction* ActionSelectByPart;
  QAction* ActionClearAllParts;
  QAction* ActionImportParts;
  QAction* ActionExportParts;
  QAction* ActionInsertCutin;
  QAction* ActionInsertNoleaderCutin;
  QAction* ActionInsertInnormalCutin;
  QAction* ActionInsertInnormalNoleaderCutin;
  QAction* ActionAutoInsertCutinFlags;
  QAction* ActionAutoInsertCutinFlagsOnSelections;
  QAction* ActionDeleteAllCutinFlags;
  QAction* ActionShowCutinLabels;
  QAction* ActionCutinFlagsManager;
  QAction* ActionSelectCurrentCutin;
  QAction* ActionSetCutinToNormalWise;
  QAction* ActionSetCutinToNormalWiseNoLeader;
  QAction* ActionSetCutinToInnormalWise;
  QAction* ActionSetCutinToInnormalWiseNoLeader;

  // ---- Shared window operations.
  CommandState commandState() const;
  void refreshCommands();
  void rebuildLayoutShapes();
  void repaintLayout();
  // The grid button and the scale track bar into the layout view.
  void syncViewControls();
  void updateSelection();
  void recordUndo(bool withParts);
  void setActivePane(int pane);
  // The shared steps after a change, in their fixed order (see the conventions above).
  void commitChange(const ChangeSteps& steps = ChangeSteps());
  // Status bar panels 0, 1 and 4 from the parts list and the open drawing.
  void updateStatusPanels();
  // Mouse mode with the pressed button of its group (1 and 6 press SpeedButtonPan).
  void setMouseMode(int mode);

  // Busy and idle switches of long operations.
  void setBusy();
  void setIdle();
  bool isIdle() const { return !workerThread.Exists(); }
  // Starts a worker (one at a time) after setBusy; false when one runs or it cannot start.
  bool startWorker(int startedEvent, int finishedEvent, WorkerRunner::Job job);

  // Opens a nest drawing: the layout and the parts from the file, the parts list counted from
  // the placed copies, the drawing's path in the status bar. False when it cannot be read.
  bool openNestDrawing(const std::string& path);
  // Shows the selected row's part in the preview (name, amount, fitted picture, size label);
  // without a selected row the preview and the size label are emptied.
  void showPartsRow();
  void SpeedButtonPreviewOriginClick();
  // ---- Parts list: rows and amounts, adding and importing parts, deleting and clearing,
  // statistics, the parts report and the contour layer change in the preview.
  // Fills ListViewParts from partsRows (sorted by name; green, or red struck out at amount 0)
  // and makes partsRows[select] the current row (none when out of range). An undo that
  // replaces partsRows calls this.
  void fillPartsListView(int select = -1);
  // The partsRows index of the current list row, or -1.
  int currentPartsRow() const;
  // Makes the list row of partsRows[row] current (none when out of range).
  void selectPartsRow(int row);
  // Sets a row's amount and shows it: the row's text and colours, the amount edit and the
  // status counts. Records no undo state and leaves `modified` as it is.
  void setPartsRowAmount(int row, long amount);
  // Adds part drawings with their amounts (the add command and the spreadsheet import); the
  // part dialog is asked for a lone file (`single`) and for files named START. Afterwards one
  // box tells what the reader left out or mended. Returns the number of parts added.
  int addPartDrawings(const std::vector<std::string>& files, const std::vector<int>& amounts,
                   bool single);
  // Adds one drawing as a part wanting `amount` copies: a library part with a unique name, a
  // placed copy right of the layout and a selected row. Null when nothing was added; `findings`
  // gets the reader's report lines.
  NestInsertSet* addPartFile(const std::string& path, int amount, bool interactive,
                             std::vector<std::string>& findings);
  void ActionAddPartsExecute();
  void ButtonSetAmountClick();
  void SpeedButtonAddAmountMouseDown();
  void SpeedButtonSubAmountMouseDown();
  void PopItemAddAmountClick();
  void PopItemSubstractAmountClick();
  void PopItemZeroAmountClick();
  void PopItemDeleteClick();
  void ActionAddSelectedPartToLayoutExecute();
  void ActionSelectByPartExecute();
  void ActionClearAllPartsExecute();
  void PaintBoxPreviewDblClick();
  // The amount edit's Enter, Up and Down (on key release); true when the key was used.
  bool EditPartAmountKeyUp(int key);
  void connectPartsHandlers();

  // The settings file of the program and the help file, as used at first show.
  static std::string SettingsPath();
  static std::string HelpFilePath();

  // The window's key handler (after action shortcuts); true when it used the key.
  bool handleWindowKey(int key, Qt::KeyboardModifiers modifiers);

  // ---- Editing the layout by hand (mouse modes, selection, moves, turns and the commands).
  void connectEditingHandlers();
  // The mouse modes of the layout view: pan and pick, move, and the one that follows the
  // selection (move when something is selected).
  void setPanPickMode();
  void setMoveMode();
  void setModeFromSelection();
  // Changes of the selection, each recorded for undo when it changed something (idle only).
  bool moveSelection(double dx, double dy);
  bool rotateSelection(double degrees);
  bool mirrorSelection(double sx, double sy);
  // True when a focused text edit or list takes modifier-arrow keys itself.
  bool focusTakesArrowKeys() const;
  void ActionRotate90Execute();
  void ActionRotate180Execute();
  void ActionXMirrorExecute();
  void ActionYMirrorExecute();
  void ActionDeleteSelectedObjectsExecute();
  void ActionPasteSelectedExecute();
  void ActionSelectedRightlyExecute();
  void ActionSelectedHolisticRightlyExecute();

 public slots:
  void SpeedButtonOpenClick();
  void SpeedButtonImportClick();
  void SpeedButtonMiradoClick();
  void SpeedButtonAutoNestClick();
  void SpeedButtonOpenInAutoCADClick();
  void SpeedButtonSaveAndProgrammingClick();
  void SpeedButtonSaveNestClick();
  void SpeedButtonPreviewClick();
  void SpeedButtonStatPartsClick();
  void SpeedButtonHelpClick();
  void SpeedButtonCloseClick();
  void SBStopClick();
  void SpeedButtonPopMenuClick();
  void SpeedButtonEscClick();
  void ImageLogoClick();
  void ActionChangeParametersExecute();
  void ActionSelectAllExecute();
  void ActionUnselectAllExecute();
  void ActionToogleSelectionExecute();
  void ActionLockPartsExecute();

  // ---- Long operations on the worker, opening and saving, save and program.
 public:
  void connectWorkerHandlers();
  void ActionLeftCloseWithExecute();
  void ActionDownCloseWithExecute();
  void ActionSelectedFindOptimalPlaceExecute();
  void ActionAutoInsertCutinFlagsExecute();
  void ActionAutoInsertCutinFlagsOnSelectionsExecute();
  // Starts the worker of each operation; false when a worker runs or none could start.
  bool startAutomaticNesting();
  bool startCloseWith(int direction);
  bool startFindOptimalPlace();
  // Records an undo state with parts, then starts the generation.
  bool startCutinGeneration(bool selectedOnly, bool thenSaveAndProgram);
  // The rows automatic nesting uses, copied on the main thread in list order: the amount from
  // its column (0 when it is no number), rows whose part the library no longer holds left out.
  PartsList nestingRowsCopy() const;
  // Asks for a path and writes the drawing there; the path written, or empty.
  std::string saveNestDrawing();
  // Writes the drawing to `path`, asking 18 first when the file exists; false after Cancel or
  // a failed write (40014 shown). A success clears resultUnsaved and modified.
  bool writeNestDrawingTo(const std::string& path);
  // MsgSaveAndProgram: save, then start the CNC programming program on the saved drawing.
  void saveAndProgram();
  // Starts the CNC programming program on `path`; an error box when it is missing or fails.
  bool handOffToCnc(const std::string& path);
  // Row captions from their parts' names (a drawing write renames parts to unique names).
  void setRowCaptionsFromParts();
  void refreshLayoutTitle();
  // The elapsed-time label and the newest status and progress of the running worker.
  void refreshTimeUsed();
  void applyWorkerReports();
  void onWorkerStarted(int number);
  void zoomToWholeLayout();

  // ---- Optimising the current layout (t_form_auto_nest_optimise.cpp).
 public:
  QAction* ActionOptimiseLayout = nullptr;
  QToolButton* SpeedButtonOptimise = nullptr;
  // Budget of part moves per search worker; 0 leaves the time budget alone (tests set it to get
  // a short run whose result does not depend on the machine).
  long optimiseIterations = 0;
  void connectOptimiseHandlers();
  void ActionOptimiseLayoutExecute();
  // Starts the search on the worker; false when a worker runs or none could start.
  bool startOptimiseLayout();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  // Handles a finished event of a worker after the join and the idle switch; the commands of
  // the long operations fill it in.
  virtual void onWorkerFinished(int number, const WorkerRecord& record);

 private:
  void buildTopBar(QWidget* bar);
  QWidget* buildLeftColumn();
  QWidget* buildLayoutArea();
  void buildActions();
  void buildMenus();
  void buildStatusBar();
  void connectHandlers();
  void firstShow();
  void readPlateSettings();
  void writePlateSettings();
  void waitForWorker();
  void recolourPaneTitles();
  void handleWindowMessage(WindowMessage* message);
  QToolButton* button(const char* name, const QString& text, const QString& hint,
                      QWidget* parent);
  QAction* action(const char* name, const QString& text, const QKeySequence& shortcut);
  bool clickIfEnabled(QToolButton* b);
  bool partsPopupKey(int key, Qt::KeyboardModifiers modifiers);

  bool closeInProgress_ = false;
  bool closeAccepted_ = false;
};
