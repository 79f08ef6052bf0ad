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
#include "nesting/parts_list.h"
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
