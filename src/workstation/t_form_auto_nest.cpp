// TFormAutoNest: the main window.
#include "workstation/t_form_auto_nest.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>

#include "integration/qt_message_box.h"
#include "integration/suite_peers.h"
#include "integration/t_form_auto_nest_about.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/plate_settings.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_ini_file.h"
#include "qmxlib/qt/qmx_html_help.h"
#include "qmxlib/settings_keys.h"
#include "workstation/layout_view.h"
#include "workstation/part_preview_view.h"
#include "workstation/t_form_nest_parameters.h"

namespace {

// Builds the main window in code and joins its panes to the nesting engine. The constructor makes
// the engine first, then widgets, actions and menus, and connects them last. Input arrives as
// clicks, as keys through an application-wide event filter, or as posted window messages; view
// buttons act on the layout view, while long jobs go to the worker thread and report back by
// message. The active pane, mouse mode and selection count are shared state that decides how input
// is taken, and refreshCommands derives the enabled states from one CommandState snapshot.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// The cast keeps the low 32 bits of the steady clock's milliseconds, so the value serves for
// differences, as in setIdle, and not as a time of day. A count of 5,000,000,000 ms comes out as
// 705,032,704.
std::int32_t TickNow() {
  using namespace std::chrono;
  return static_cast<std::int32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Pane title colours.
const QColor kActiveTitle(0, 0, 128);     // navy
const QColor kInactiveTitle(128, 128, 128);  // gray
const QColor kManagerActive(255, 255, 0);    // yellow

// Changes only the Window and WindowText roles of the widget's own palette. Without the auto-fill
// flag a child label would let its parent show through and the background colour would not appear.
void Paint(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setAutoFillBackground(true);
  w->setPalette(p);
}

QLabel* Title(const char* name, const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setObjectName(name);
  title->setMargin(3);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  return title;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction.

TFormAutoNest::TFormAutoNest(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormAutoNest");
  // 1-3: the engine, the parts library and the views (the layout view replaces PaintBoxNest).
  engine = std::make_unique<AutoNestLib>();
  partsLibrary = std::make_unique<ReadDXFEx>();
  help = std::make_unique<QMXHtmlHelp>();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* bar = new QFrame(central);
  bar->setObjectName("PanelTop");
  buildTopBar(bar);
  column->addWidget(bar);
  auto* split = new QSplitter(Qt::Horizontal, central);
  split->setObjectName("SplitterMain");
  split->addWidget(buildLeftColumn());
  split->addWidget(buildLayoutArea());
  // Stretch 0 against 1 sends extra width to the layout when the window grows, while the left
  // column keeps its width; 300 to 900 is only the starting division.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({300, 900});
  column->addWidget(split, 1);
  setCentralWidget(central);
  buildStatusBar();
  // The order counts: buildMenus inserts the actions made here, and connectHandlers dereferences
  // the buttons, actions and menus made by all the builders.
  buildActions();
  buildMenus();
  connectHandlers();

  // Created stopped. setBusy starts it and setIdle stops it, so the time display is refreshed once
  // a second only while a job runs.
  TimerRefreshTimeUsed = new QTimer(this);
  TimerRefreshTimeUsed->setObjectName("TimerRefreshTimeUsed");
  TimerRefreshTimeUsed->setInterval(1000);
  connect(TimerRefreshTimeUsed, &QTimer::timeout, this, [this] { refreshTimeUsed(); });

  // 4: flags and fields start cleared (see the member initialisers).
  // 5: undo starts with the empty state.
  recordUndo(false);
  updateStatusPanels();
  refreshCommands();
  // The application's activation forces a full redraw of the layout.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) repaintLayout();
  });
}

// The worker is told to stop and joined before anything is freed, because a running job could
// still use the engine and its layout. Join blocks until the job has noticed stopRequested.
TFormAutoNest::~TFormAutoNest() {
  stopRequested.store(1);
  workerThread.Join();
  layoutShapes.Clear();
  previewShapes.Clear();
  if (engine) engine->RemoveAllItems();
}

// The object name is more than a label: refreshCommands finds the button by it, so it has to match
// the name in the command rule table. The parent owns the button.
QToolButton* TFormAutoNest::button(const char* name, const QString& text, const QString& hint,
                                   QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

// Adding the action to the window makes its shortcut work even when the action is in no open menu.
// An empty key sequence leaves the action without a shortcut. As with buttons, the object name is
// what refreshCommands looks up.
QAction* TFormAutoNest::action(const char* name, const QString& text, const QKeySequence& shortcut) {
  auto* a = new QAction(text, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) {
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  addAction(a);
  return a;
}

void TFormAutoNest::buildTopBar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  QStyle* st = style();
  // Each row holds the address of the window's member pointer, so the loop below can create the
  // button and store it in that member in one step. A new button needs a row here and a connection
  // in connectHandlers.
  struct B {
    QToolButton** member;
    const char* name;
    const char* text;
    const char* hint;
    QStyle::StandardPixmap icon;
  } buttons[] = {
      {&SpeedButtonOpen, "SpeedButtonOpen", "打开", "打开套料图 (F3)", QStyle::SP_DialogOpenButton},
      {&SpeedButtonAddPart, "SpeedButtonAddPart", "添加零件", "添加零件图 (Ctrl+F3)", QStyle::SP_FileIcon},
      {&SpeedButtonImport, "SpeedButtonImport", "导入", "从套料图导入零件", QStyle::SP_ArrowDown},
      {&SpeedButtonMirado, "SpeedButtonMirado", "图形库", "进入智能图形库模块(Mirado)", QStyle::SP_DirIcon},
      {&SpeedButtonAutoNest, "SpeedButtonAutoNest", "自动套料", "自动套料 (F9)", QStyle::SP_MediaPlay},
      {&SpeedButtonOpenInAutoCAD, "SpeedButtonOpenInAutoCAD", "CAD", "在 CAD 中打开套料图", QStyle::SP_DesktopIcon},
      {&SpeedButtonSaveAndProgramming, "SpeedButtonSaveAndProgramming", "保存并编程", "保存套料图并进入数控编程", QStyle::SP_DialogApplyButton},
      {&SpeedButtonSaveNest, "SpeedButtonSaveNest", "保存", "保存套料图", QStyle::SP_DialogSaveButton},
      {&SpeedButtonPreview, "SpeedButtonPreview", "打印预览", "零件清单打印预览", QStyle::SP_FileDialogContentsView},
      {&SpeedButtonStatParts, "SpeedButtonStatParts", "统计", "统计零件数量", QStyle::SP_FileDialogDetailedView},
      {&SpeedButtonHelp, "SpeedButtonHelp", "帮助", "打开自动套料的帮助", QStyle::SP_DialogHelpButton},
      {&SpeedButtonClose, "SpeedButtonClose", "关闭", "关闭窗口", QStyle::SP_DialogCloseButton},
  };
  for (const B& b : buttons) {
    *b.member = button(b.name, U(b.text), U(b.hint), bar);
    (*b.member)->setIcon(st->standardIcon(b.icon));
    (*b.member)->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    row->addWidget(*b.member);
  }
  PanelStatus = new QFrame(bar);
  PanelStatus->setObjectName("PanelStatus");
  PanelStatus->setFrameShape(QFrame::StyledPanel);
  auto* status = new QGridLayout(PanelStatus);
  status->setContentsMargins(4, 2, 4, 2);
  LabelStatus = new QLabel(PanelStatus);
  LabelStatus->setObjectName("LabelStatus");
  ProgressBar = new QProgressBar(PanelStatus);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  LabelTimeUsed = new QLabel(PanelStatus);
  LabelTimeUsed->setObjectName("LabelTimeUsed");
  SBStop = button("SBStop", U("停止"), U("停止当前正在进行的进程"), PanelStatus);
  status->addWidget(LabelStatus, 0, 0, 1, 2);
  status->addWidget(ProgressBar, 1, 0);
  status->addWidget(LabelTimeUsed, 0, 2);
  status->addWidget(SBStop, 1, 2);
  // Takes the spare width of the bar while a job runs; setBusy shows this panel and setIdle hides
  // it.
  row->addWidget(PanelStatus, 1);
  row->addStretch(0);
  ImageLogo = new QLabel(bar);
  ImageLogo->setObjectName("ImageLogo");
  ImageLogo->setText("<b>Tarvin</b>");
  ImageLogo->setToolTip(Q(LoadMessage(40028)));
  ImageLogo->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter catches the mouse release on the logo and calls
  // ImageLogoClick.
  ImageLogo->installEventFilter(this);
  row->addWidget(ImageLogo);
}

QWidget* TFormAutoNest::buildLeftColumn() {
  // Made without a parent; the constructor's splitter takes ownership when it adds the returned
  // widget.
  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName("Splitter1");

  auto* parts = new QWidget(Splitter1);
  parts->setObjectName("PanelParts");
  auto* pl = new QVBoxLayout(parts);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(1);
  PanelTitleParts = Title("PanelTitleParts", U("套料图块（零件图）清单"), parts);
  pl->addWidget(PanelTitleParts);
  ListViewParts = new QTreeWidget(parts);
  ListViewParts->setObjectName("ListViewParts");
  ListViewParts->setRootIsDecorated(false);
  ListViewParts->setHeaderLabels({U("图块名称"), U("数量"), U("X比例"), U("Y比例")});
  ListViewParts->setContextMenuPolicy(Qt::CustomContextMenu);
  // With tracking on, moves without a pressed button are reported too, and eventFilter makes the
  // parts list the active pane on them.
  ListViewParts->setMouseTracking(true);
  pl->addWidget(ListViewParts, 1);
  auto* strip = new QHBoxLayout;
  EditPartName = new QLineEdit(parts);
  EditPartName->setObjectName("EditPartName");
  EditPartName->setReadOnly(true);
  EditPartAmount = new QLineEdit(parts);
  EditPartAmount->setObjectName("EditPartAmount");
  EditPartAmount->setMaximumWidth(60);
  SpeedButtonSubAmount = button("SpeedButtonSubAmount", "-", U("数量减一"), parts);
  SpeedButtonAddAmount = button("SpeedButtonAddAmount", "+", U("数量加一"), parts);
  ButtonSetAmount = new QPushButton(U("确认修改(&M)"), parts);
  ButtonSetAmount->setObjectName("ButtonSetAmount");
  strip->addWidget(EditPartName, 1);
  strip->addWidget(EditPartAmount);
  strip->addWidget(SpeedButtonSubAmount);
  strip->addWidget(SpeedButtonAddAmount);
  strip->addWidget(ButtonSetAmount);
  pl->addLayout(strip);

  auto* preview = new QWidget(Splitter1);
  preview->setObjectName("PanelPreview");
  auto* vl = new QVBoxLayout(preview);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(1);
  PanelTitlePreview = Title("PanelTitlePreview", U("图块（零件图）预览"), preview);
  vl->addWidget(PanelTitlePreview);
  auto* tools = new QHBoxLayout;
  SpeedButtonPreviewOrigin =
      button("SpeedButtonPreviewOrigin", U("原点"), U("图形以初始位置显示"), preview);
  LabelPartSize = new QLabel(preview);
  LabelPartSize->setObjectName("LabelPartSize");
  tools->addWidget(SpeedButtonPreviewOrigin);
  tools->addWidget(LabelPartSize, 1);
  vl->addLayout(tools);
  partPreview = new PartPreviewView(preview);
  partPreview->setObjectName("PaintBoxPreview");
  partPreview->setMinimumSize(50, 50);
  partPreview->setFocusPolicy(Qt::StrongFocus);
  // One widget under two pointers: partPreview for the preview's own methods, PaintBoxPreview for
  // code that needs just a QWidget, such as the pane test in eventFilter.
  PaintBoxPreview = partPreview;
  vl->addWidget(PaintBoxPreview, 1);
  Splitter1->setSizes({400, 300});

  // The list's viewport is watched as well as the list, because an item view receives its mouse
  // events on the viewport while the focus belongs to the view itself.
  for (QWidget* w : {static_cast<QWidget*>(PanelTitleParts), static_cast<QWidget*>(ListViewParts),
                     ListViewParts->viewport(), static_cast<QWidget*>(PanelTitlePreview),
                     PaintBoxPreview})
    w->installEventFilter(this);
  return Splitter1;
}

// Stacks the title, the tool bar and a row holding the cut-in manager beside the layout view. The
// view gets the stretch, so hiding or showing the manager changes only the width left for the
// drawing.
QWidget* TFormAutoNest::buildLayoutArea() {
  auto* area = new QWidget;
  area->setObjectName("PanelNest");
  auto* vl = new QVBoxLayout(area);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(1);
  PanelTitleNest = Title("PanelTitleNest", Q(LoadMessage(40020)), area);
  vl->addWidget(PanelTitleNest);
  PanelToolBar = new QFrame(area);
  PanelToolBar->setObjectName("PanelToolBar");
  auto* tb = new QHBoxLayout(PanelToolBar);
  tb->setContentsMargins(0, 0, 0, 0);
  tb->setSpacing(1);
  // Works like the table in buildTopBar, with a checkable column for buttons that stay pressed to
  // show a mode or a state. Most mode buttons are set by setMouseMode; the lock button follows the
  // engine in refreshCommands.
  struct B {
    QToolButton** member;
    const char* name;
    const char* text;
    const char* hint;
    bool checkable;
  } buttons[] = {
      {&SpeedButtonMoveLeft, "SpeedButtonMoveLeft", "←", "左移 (Left)", false},
      {&SpeedButtonMoveDown, "SpeedButtonMoveDown", "↓", "下移 (Down)", false},
      {&SpeedButtonMoveUp, "SpeedButtonMoveUp", "↑", "上移 (Up)", false},
      {&SpeedButtonMoveRight, "SpeedButtonMoveRight", "→", "右移 (Right)", false},
      {&SpeedButtonScaleUp, "SpeedButtonScaleUp", "放大", "放大 (PageUp)", false},
      {&SpeedButtonScaleDown, "SpeedButtonScaleDown", "缩小", "缩小 (PageDown)", false},
      {&SpeedButtonZoomPrior, "SpeedButtonZoomPrior", "上一视图", "上一视图 (F5)", false},
      {&SpeedButtonZoomNext, "SpeedButtonZoomNext", "下一视图", "下一视图 (F6)", false},
      {&SpeedButtonOrigin, "SpeedButtonOrigin", "原点", "初始位置 (Home)", false},
      {&SpeedButtonZoomAll, "SpeedButtonZoomAll", "全部", "全部显示当前图形 (End)", false},
      {&SpeedButtonGrid, "SpeedButtonGrid", "网格", "显示网格（比例过小将不显示网格）(F7)", true},
      {&SpeedButtonPan, "SpeedButtonPan", "平移", "平移和选择 (Ctrl+F1)", true},
      {&SpeedButtonZoomWindow, "SpeedButtonZoomWindow", "窗口缩放", "窗口缩放 (Ctrl+F2)", true},
      {&SpeedButtonMultiSelection, "SpeedButtonMultiSelection", "框选", "窗口选择 (Ctrl+S)", true},
      {&SpeedButtonPopMenu, "SpeedButtonPopMenu", "菜单", "弹出菜单", false},
      {&SpeedButtonEsc, "SpeedButtonEsc", "取消选择", "取消选择 (Esc)", false},
      {&SpeedButtonUndo, "SpeedButtonUndo", "撤销", "撤销 (Ctrl+Z)", false},
      {&SpeedButtonRedo, "SpeedButtonRedo", "重做", "重做 (Ctrl+Y)", false},
      {&SpeedButtonLock, "SpeedButtonLock", "锁定", "锁定零件 (F12)", true},
      {&SpeedButtonInsertCutin, "SpeedButtonInsertCutin", "切入1", "插入正方向切入点标志", true},
      {&SpeedButtonInsertInnormalCutin, "SpeedButtonInsertInnormalCutin", "切入2", "插入反方向切入点标志", true},
      {&SpeedButtonInsertNoleaderCutin, "SpeedButtonInsertNoleaderCutin", "切入3", "插入正方向无引线切入点标志", true},
      {&SpeedButtonInsertInnormalNoleaderCutin, "SpeedButtonInsertInnormalNoleaderCutin", "切入4", "插入反方向无引线切入点标志", true},
      {&SpeedButtonAutoGenerateCutins, "SpeedButtonAutoGenerateCutins", "生成切入点", "自动生成切入点 (Ctrl+Ins)", false},
      {&SpeedButtonGenerateCutinsForSelected, "SpeedButtonGenerateCutinsForSelected", "选中生成", "为选中零件生成切入点 (Alt+Ins)", false},
      {&SpeedButtonClearCutins, "SpeedButtonClearCutins", "清除切入点", "删除全部切入点", false},
      {&SpeedButtonShowCutinLabels, "SpeedButtonShowCutinLabels", "编号", "显示切入点编号 (Ctrl+Alt+L)", true},
      {&SpeedButtonCutinsManager, "SpeedButtonCutinsManager", "管理器", "切入点标志管理器 (Ctrl+M)", true},
  };
  for (const B& b : buttons) {
    *b.member = button(b.name, U(b.text), U(b.hint), PanelToolBar);
    (*b.member)->setCheckable(b.checkable);
    tb->addWidget(*b.member);
    // The scale slider has no row of its own in the table; it is inserted right after the zoom-all
    // button. The comparison works because the loop has already stored this row's button in its
    // member.
    if (*b.member == SpeedButtonZoomAll) {
      TrackBarScale = new QSlider(Qt::Horizontal, PanelToolBar);
      TrackBarScale->setObjectName("TrackBarScale");
      TrackBarScale->setRange(0, 50);
      TrackBarScale->setFixedWidth(100);
      // Needed for the Enter event, on which eventFilter activates the layout pane.
      TrackBarScale->installEventFilter(this);
      tb->addWidget(TrackBarScale);
    }
  }
  tb->addStretch(1);
  // Starts pressed, like ActionShowCutinLabels. A click toggles the button and then triggers the
  // action, which toggles too, so the two agree only if they start in the same state.
  SpeedButtonShowCutinLabels->setChecked(true);
  vl->addWidget(PanelToolBar);

  auto* body = new QHBoxLayout;
  body->setSpacing(1);
  PanelCutinManager = new QFrame(area);
  PanelCutinManager->setObjectName("PanelCutinManager");
  PanelCutinManager->setFixedWidth(150);
  auto* ml = new QVBoxLayout(PanelCutinManager);
  ml->setContentsMargins(1, 1, 1, 1);
  PanelCutinTitle = Title("PanelCutinTitle", U("切入点标志管理器"), PanelCutinManager);
  ml->addWidget(PanelCutinTitle);
  auto* mstrip = new QHBoxLayout;
  SpeedButtonCutinSortUp =
      button("SpeedButtonCutinSortUp", "▲", U("上移选定的切入点（排序） (F12)"), PanelCutinManager);
  SpeedButtonCutinSortDown =
      button("SpeedButtonCutinSortDown", "▼", U("下移选定的切入点（排序） (F11)"), PanelCutinManager);
  SpeedButtonDeleteAllCutins =
      button("SpeedButtonDeleteAllCutins", "×", U("删除全部切入点"), PanelCutinManager);
  SpeedButtonCloseCutinFlagsManager =
      button("SpeedButtonCloseCutinFlagsManager", U("关闭"), U("关闭管理器"), PanelCutinManager);
  for (QToolButton* b : {SpeedButtonCutinSortUp, SpeedButtonCutinSortDown,
                         SpeedButtonDeleteAllCutins, SpeedButtonCloseCutinFlagsManager})
    mstrip->addWidget(b);
  ml->addLayout(mstrip);
  ListBoxCutins = new QListWidget(PanelCutinManager);
  ListBoxCutins->setObjectName("ListBoxCutins");
  ListBoxCutins->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBoxCutins->setContextMenuPolicy(Qt::CustomContextMenu);
  ListBoxCutins->setMouseTracking(true);
  Paint(ListBoxCutins, Qt::black, Qt::white);
  ml->addWidget(ListBoxCutins, 1);
  // Hidden at the start; handleWindowKey lets F11 and F12 sort the entries only while this panel
  // is visible.
  PanelCutinManager->hide();
  body->addWidget(PanelCutinManager);
  layoutView = new LayoutView(area);
  layoutView->setObjectName("PaintBoxNest");
  layoutView->setMinimumSize(50, 50);
  layoutView->SetHandleKeys(false);  // the window key handler routes the view keys
  // The same widget as layoutView, kept under a second name for code that treats it as a plain
  // QWidget.
  PaintBoxNest = layoutView;
  body->addWidget(PaintBoxNest, 1);
  vl->addLayout(body, 1);

  for (QWidget* w : {static_cast<QWidget*>(PanelTitleNest), PaintBoxNest,
                     static_cast<QWidget*>(PanelCutinManager), static_cast<QWidget*>(PanelCutinTitle),
                     static_cast<QWidget*>(ListBoxCutins), ListBoxCutins->viewport()})
    w->installEventFilter(this);
  return area;
}

void TFormAutoNest::buildStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  setStatusBar(StatusBar);
  // Minimum widths of the panels for row count, total amount, selection, pointer position and file
  // name. The last one also stretches, so a long path gets the remaining width.
  const int widths[5] = {100, 110, 150, 120, 50};
  for (int i = 0; i < 5; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    if (i < 4) StatusPanels[i]->setAlignment(Qt::AlignCenter);
    if (i < 4) StatusBar->addWidget(StatusPanels[i]);
    else StatusBar->addWidget(StatusPanels[i], 1);
  }
  // The same text that updateSelection shows when nothing is selected.
  StatusPanels[2]->setText(Q(LoadMessage(40049)));
}

void TFormAutoNest::buildActions() {
  using K = QKeySequence;
  ActionAddParts = action("ActionAddParts", U("添加零件图"), K(Qt::CTRL | Qt::Key_F3));
  ActionChangeParameters = action("ActionChangeParameters", U("套料参数..."), K());
  ActionUndo = action("ActionUndo", U("撤销"), K(Qt::CTRL | Qt::Key_Z));
  ActionRedo = action("ActionRedo", U("重做"), K(Qt::CTRL | Qt::Key_Y));
  ActionSelectAll = action("ActionSelectAll", U("全部选择"), K(Qt::CTRL | Qt::Key_A));
  ActionUnselectAll = action("ActionUnselectAll", U("取消选择"), K(Qt::Key_Escape));
  ActionToogleSelection = action("ActionToogleSelection", U("反向选择"), K());
  ActionDeleteSelectedObjects =
      action("ActionDeleteSelectedObjects", U("删除选中对象"), K(Qt::CTRL | Qt::Key_Delete));
  ActionSelectedRightly = action("ActionSelectedRightly", U("摆正选中零件"), K(Qt::CTRL | Qt::Key_J));
  ActionSelectedHolisticRightly =
      action("ActionSelectedHolisticRightly", U("整体摆正"), K(Qt::CTRL | Qt::Key_K));
  ActionLeftCloseWith = action("ActionLeftCloseWith", U("向左靠紧"), K(Qt::CTRL | Qt::Key_L));
  // Ctrl+D also lowers the amount in the parts list. eventFilter settles the clash: with the focus
  // on that list the key goes to the list, otherwise this action gets it.
  ActionDownCloseWith = action("ActionDownCloseWith", U("向下靠紧"), K(Qt::CTRL | Qt::Key_D));
  ActionSelectedFindOptimalPlace =
      action("ActionSelectedFindOptimalPlace", U("寻找最佳位置"), K(Qt::CTRL | Qt::Key_O));
  ActionRotate90 = action("ActionRotate90", U("旋转90°"), K(Qt::CTRL | Qt::Key_R));
  ActionRotate180 = action("ActionRotate180", U("旋转180°"), K());
  ActionXMirror = action("ActionXMirror", U("X 镜像"), K(Qt::ALT | Qt::Key_X));
  ActionYMirror = action("ActionYMirror", U("Y 镜像"), K(Qt::ALT | Qt::Key_Y));
  ActionPasteSelected = action("ActionPasteSelected", U("粘贴选中零件"), K(Qt::CTRL | Qt::Key_V));
  // Checkable only to show the state; refreshCommands sets the check mark from the engine's
  // PartsLocked.
  ActionLockParts = action("ActionLockParts", U("锁定零件"), K(Qt::Key_F12));
  ActionLockParts->setCheckable(true);
  ActionAddSelectedPartToLayout =
      action("ActionAddSelectedPartToLayout", U("添加到套料图"), K());
  ActionSelectByPart = action("ActionSelectByPart", U("按零件选择"), K());
  ActionClearAllParts = action("ActionClearAllParts", U("清除全部零件"), K());
  ActionImportParts =
      action("ActionImportParts", U("从电子表格(Excel)导入零件图"), K(Qt::CTRL | Qt::Key_F4));
  ActionExportParts = action("ActionExportParts", U("导出零件明细到电子表格(Excel)"), K());
  ActionInsertCutin = action("ActionInsertCutin", U("插入正方向切入点标志"), K());
  ActionInsertNoleaderCutin =
      action("ActionInsertNoleaderCutin", U("插入正方向无引线切入点标志"), K());
  ActionInsertInnormalCutin = action("ActionInsertInnormalCutin", U("插入反方向切入点标志"), K());
  ActionInsertInnormalNoleaderCutin =
      action("ActionInsertInnormalNoleaderCutin", U("插入反方向无引线切入点标志"), K());
  ActionAutoInsertCutinFlags =
      action("ActionAutoInsertCutinFlags", U("自动生成切入点"), K(Qt::CTRL | Qt::Key_Insert));
  ActionAutoInsertCutinFlagsOnSelections = action(
      "ActionAutoInsertCutinFlagsOnSelections", U("为选中零件生成切入点"), K(Qt::ALT | Qt::Key_Insert));
  ActionDeleteAllCutinFlags = action("ActionDeleteAllCutinFlags", U("删除全部切入点"), K());
  ActionShowCutinLabels =
      action("ActionShowCutinLabels", U("显示切入点编号"), K(Qt::CTRL | Qt::ALT | Qt::Key_L));
  ActionShowCutinLabels->setCheckable(true);
  ActionShowCutinLabels->setChecked(true);
  ActionCutinFlagsManager =
      action("ActionCutinFlagsManager", U("切入点标志管理器"), K(Qt::CTRL | Qt::Key_M));
  ActionSelectCurrentCutin = action("ActionSelectCurrentCutin", U("选择当前切入点"), K());
  ActionSetCutinToNormalWise = action("ActionSetCutinToNormalWise", U("设为类型 1"), K());
  ActionSetCutinToNormalWiseNoLeader =
      action("ActionSetCutinToNormalWiseNoLeader", U("设为类型 3"), K());
  ActionSetCutinToInnormalWise = action("ActionSetCutinToInnormalWise", U("设为类型 2"), K());
  ActionSetCutinToInnormalWiseNoLeader =
      action("ActionSetCutinToInnormalWiseNoLeader", U("设为类型 4"), K());
}

// Menus mix two kinds of entries: shared actions, whose enabled state and handler are those of the
// shortcut, and items made here that exist only in one menu. Both kinds carry object names, so
// refreshCommands can find them.
void TFormAutoNest::buildMenus() {
  auto item = [](QMenu* menu, const char* name, const QString& text,
                     const QKeySequence& shortcut = QKeySequence()) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      // Shown in the menu; the window handles these keys itself (see partsPopupKey).
      a->setShortcutContext(Qt::WidgetShortcut);
    }
    return a;
  };
  PopupMenuPaintBox = new QMenu(this);
  PopupMenuPaintBox->setObjectName("PopupMenuPaintBox");
  PopupMenuPaintBox->addAction(ActionChangeParameters);
  QMenu* cutins = PopupMenuPaintBox->addMenu(U("切入点"));
  cutins->setObjectName("PopItemCutins");
  for (QAction* a : {ActionAutoInsertCutinFlags, ActionAutoInsertCutinFlagsOnSelections,
                     ActionInsertCutin, ActionInsertNoleaderCutin, ActionInsertInnormalCutin,
                     ActionInsertInnormalNoleaderCutin, ActionDeleteAllCutinFlags,
                     ActionShowCutinLabels, ActionCutinFlagsManager})
    cutins->addAction(a);
  PopItemOpenInAutoCAD = item(PopupMenuPaintBox, "PopItemOpenInAutoCAD", U("在 CAD 中打开"));
  PopItemSaveNest = item(PopupMenuPaintBox, "PopItemSaveNest", U("保存套料图"));
  PopItemSaveAndProgramming =
      item(PopupMenuPaintBox, "PopItemSaveAndProgramming", U("保存并编程"));
  PopupMenuPaintBox->addSeparator();
  PopItemPan = item(PopupMenuPaintBox, "PopItemPan", U("平移和选择"));
  PopItemZoom = item(PopupMenuPaintBox, "PopItemZoom", U("窗口缩放"));
  PopItemMultiSelection = item(PopupMenuPaintBox, "PopItemMultiSelection", U("窗口选择"));
  PopItemOrigin = item(PopupMenuPaintBox, "PopItemOrigin", U("初始位置"));
  PopItemZoomAll = item(PopupMenuPaintBox, "PopItemZoomAll", U("全部显示当前图形"));
  PopupMenuPaintBox->addSeparator();
  for (QAction* a : {ActionSelectAll, ActionToogleSelection, ActionUnselectAll})
    PopupMenuPaintBox->addAction(a);
  PopupMenuPaintBox->addAction(ActionLockParts);
  PopupMenuPaintBox->addAction(ActionUndo);
  PopupMenuPaintBox->addAction(ActionRedo);
  PopupMenuPaintBox->addSeparator();
  for (QAction* a : {ActionSelectedRightly, ActionSelectedHolisticRightly, ActionLeftCloseWith,
                     ActionDownCloseWith, ActionSelectedFindOptimalPlace, ActionRotate90,
                     ActionRotate180, ActionXMirror, ActionYMirror, ActionPasteSelected,
                     ActionDeleteSelectedObjects})
    PopupMenuPaintBox->addAction(a);

  PopupMenuParts = new QMenu(this);
  PopupMenuParts->setObjectName("PopupMenuParts");
  // The keys I, D and N are listed again in eventFilter and partsPopupKey, which do the real work
  // while the list has the focus. Changing one here means changing it there too.
  PopItemAddAmount = item(PopupMenuParts, "PopItemAddAmount", U("数量加一"), QKeySequence(Qt::CTRL | Qt::Key_I));
  PopItemSubstractAmount =
      item(PopupMenuParts, "PopItemSubstractAmount", U("数量减一"), QKeySequence(Qt::CTRL | Qt::Key_D));
  PopItemZeroAmount = item(PopupMenuParts, "PopItemZeroAmount", U("数量清零"), QKeySequence(Qt::CTRL | Qt::Key_N));
  PopItemDelete = item(PopupMenuParts, "PopItemDelete", U("删除零件"));
  PopupMenuParts->addSeparator();
  PopupMenuParts->addAction(ActionAddParts);
  PopupMenuParts->addAction(ActionAddSelectedPartToLayout);
  PopupMenuParts->addAction(ActionSelectByPart);
  PopupMenuParts->addAction(ActionClearAllParts);
  PopupMenuParts->addAction(ActionImportParts);
  PopupMenuParts->addAction(ActionExportParts);
  PopItemPreview = item(PopupMenuParts, "PopItemPreview", U("打印预览"));

  PopupMenuCutins = new QMenu(this);
  PopupMenuCutins->setObjectName("PopupMenuCutins");
  PopItemSelectCurrentCutin = item(PopupMenuCutins, "PopItemSelectCurrentCutin", U("选择当前切入点"));
  PopupMenuCutins->setDefaultAction(PopItemSelectCurrentCutin);
  for (QAction* a : {ActionSetCutinToNormalWise, ActionSetCutinToNormalWiseNoLeader,
                     ActionSetCutinToInnormalWise, ActionSetCutinToInnormalWiseNoLeader})
    PopupMenuCutins->addAction(a);
}

// Runs once, after the widgets, actions and menus exist. Buttons are wired in three ways: to a
// method of the window, to an action they trigger, or to a command of the layout view.
void TFormAutoNest::connectHandlers() {
  auto click = [this](QToolButton* b, void (TFormAutoNest::*slot)()) {
    connect(b, &QToolButton::clicked, this, slot);
  };
  click(SpeedButtonOpen, &TFormAutoNest::SpeedButtonOpenClick);
  click(SpeedButtonImport, &TFormAutoNest::SpeedButtonImportClick);
  click(SpeedButtonMirado, &TFormAutoNest::SpeedButtonMiradoClick);
  click(SpeedButtonAutoNest, &TFormAutoNest::SpeedButtonAutoNestClick);
  click(SpeedButtonOpenInAutoCAD, &TFormAutoNest::SpeedButtonOpenInAutoCADClick);
  click(SpeedButtonSaveAndProgramming, &TFormAutoNest::SpeedButtonSaveAndProgrammingClick);
  click(SpeedButtonSaveNest, &TFormAutoNest::SpeedButtonSaveNestClick);
  click(SpeedButtonPreview, &TFormAutoNest::SpeedButtonPreviewClick);
  click(SpeedButtonStatParts, &TFormAutoNest::SpeedButtonStatPartsClick);
  click(SpeedButtonHelp, &TFormAutoNest::SpeedButtonHelpClick);
  click(SpeedButtonClose, &TFormAutoNest::SpeedButtonCloseClick);
  click(SBStop, &TFormAutoNest::SBStopClick);
  click(SpeedButtonPopMenu, &TFormAutoNest::SpeedButtonPopMenuClick);
  click(SpeedButtonEsc, &TFormAutoNest::SpeedButtonEscClick);
  // These buttons only trigger the matching action, so a click, a shortcut and a menu entry end in
  // the same handler, and a disabled action ignores all of them.
  connect(SpeedButtonAddPart, &QToolButton::clicked, ActionAddParts, &QAction::trigger);
  connect(SpeedButtonUndo, &QToolButton::clicked, ActionUndo, &QAction::trigger);
  connect(SpeedButtonRedo, &QToolButton::clicked, ActionRedo, &QAction::trigger);
  connect(SpeedButtonLock, &QToolButton::clicked, ActionLockParts, &QAction::trigger);
  connect(SpeedButtonAutoGenerateCutins, &QToolButton::clicked, ActionAutoInsertCutinFlags,
          &QAction::trigger);
  connect(SpeedButtonGenerateCutinsForSelected, &QToolButton::clicked,
          ActionAutoInsertCutinFlagsOnSelections, &QAction::trigger);
  connect(SpeedButtonClearCutins, &QToolButton::clicked, ActionDeleteAllCutinFlags, &QAction::trigger);
  connect(SpeedButtonDeleteAllCutins, &QToolButton::clicked, ActionDeleteAllCutinFlags,
          &QAction::trigger);
  connect(SpeedButtonShowCutinLabels, &QToolButton::clicked, ActionShowCutinLabels, &QAction::trigger);
  // Carries a change made by the shortcut or the menu back to the button. After a click the button
  // already has the new state, so setChecked then changes nothing.
  connect(ActionShowCutinLabels, &QAction::toggled, SpeedButtonShowCutinLabels, &QToolButton::setChecked);
  connect(SpeedButtonCutinsManager, &QToolButton::clicked, ActionCutinFlagsManager, &QAction::trigger);
  connect(ActionChangeParameters, &QAction::triggered, this,
          &TFormAutoNest::ActionChangeParametersExecute);
  connect(ActionSelectAll, &QAction::triggered, this, &TFormAutoNest::ActionSelectAllExecute);
  connect(ActionUnselectAll, &QAction::triggered, this, &TFormAutoNest::ActionUnselectAllExecute);
  connect(ActionToogleSelection, &QAction::triggered, this,
          &TFormAutoNest::ActionToogleSelectionExecute);
  connect(ActionLockParts, &QAction::triggered, this, &TFormAutoNest::ActionLockPartsExecute);
  connect(PopItemSaveNest, &QAction::triggered, this, &TFormAutoNest::SpeedButtonSaveNestClick);
  connect(PopItemSaveAndProgramming, &QAction::triggered, this,
          &TFormAutoNest::SpeedButtonSaveAndProgrammingClick);
  connect(PopItemOpenInAutoCAD, &QAction::triggered, this,
          &TFormAutoNest::SpeedButtonOpenInAutoCADClick);
  connect(PopItemPreview, &QAction::triggered, this, &TFormAutoNest::SpeedButtonPreviewClick);
  // Here the direction is reversed: the menu item clicks the button, so whatever is connected to
  // the button runs, and a disabled button ignores the item.
  connect(PopItemPan, &QAction::triggered, SpeedButtonPan, &QToolButton::click);
  connect(PopItemZoom, &QAction::triggered, SpeedButtonZoomWindow, &QToolButton::click);
  connect(PopItemMultiSelection, &QAction::triggered, SpeedButtonMultiSelection, &QToolButton::click);
  connect(PopItemOrigin, &QAction::triggered, SpeedButtonOrigin, &QToolButton::click);
  connect(PopItemZoomAll, &QAction::triggered, SpeedButtonZoomAll, &QToolButton::click);
  // Unlike the two modes below, pan has no fixed number: modes 1 and 6 both show the pan button as
  // pressed, and updateSelection uses 6 when something is selected and 1 when nothing is.
  connect(SpeedButtonPan, &QToolButton::clicked, this, [this] { setModeFromSelection(); setActivePane(2); });
  connect(SpeedButtonZoomWindow, &QToolButton::clicked, this, [this] { setMouseMode(2); setActivePane(2); });
  connect(SpeedButtonMultiSelection, &QToolButton::clicked, this, [this] { setMouseMode(8); setActivePane(2); });
  // View commands run on the layout view with the grid button and the scale track bar as they
  // stand, and make the layout the active pane.
  const std::pair<QToolButton*, void (LayoutView::*)()> viewCommands[] = {
      {SpeedButtonMoveLeft, &LayoutView::PanLeft},    {SpeedButtonMoveDown, &LayoutView::PanDown},
      {SpeedButtonMoveUp, &LayoutView::PanUp},        {SpeedButtonMoveRight, &LayoutView::PanRight},
      {SpeedButtonScaleUp, &LayoutView::ZoomIn},      {SpeedButtonScaleDown, &LayoutView::ZoomOut},
      {SpeedButtonZoomPrior, &LayoutView::ZoomPrior}, {SpeedButtonZoomNext, &LayoutView::ZoomNext},
      {SpeedButtonOrigin, &LayoutView::Origin},       {SpeedButtonZoomAll, &LayoutView::ZoomAll},
      {SpeedButtonGrid, &LayoutView::ApplyViewChanges}};
  // The member pointer is copied into the lambda under its own name because a structured binding
  // cannot be captured directly in C++17; the copy also outlives this local table.
  for (const auto& [button, command] : viewCommands)
    connect(button, &QToolButton::clicked, this, [this, command = command] {
      // The grid and track bar states are handed over first, so the command works with what the
      // controls show now. For the grid button this is the whole point of the click.
      syncViewControls();
      (layoutView->*command)();
      setActivePane(2);
    });
  // The view is lent the engine and the address of layoutShapes. The list must therefore be
  // refilled in place, as rebuildLayoutShapes does, and not replaced by another object.
  layoutView->SetEngine(engine.get());
  layoutView->SetDisplayList(&layoutShapes);
  layoutView->SetIdleTest([this] { return isIdle(); });
  connect(layoutView, &LayoutView::activated, this, [this] { setActivePane(2); });
  connect(layoutView, &LayoutView::selectionChanged, this, [this] { updateSelection(); });
  connect(layoutView, &LayoutView::mouseModeChanged, this, [this](int mode) {
    // setMouseMode passes the mode on to the view, so without this test a mode reported by the
    // view would be sent straight back to it.
    if (mode != mouseMode) setMouseMode(mode);
  });
  connect(layoutView, &LayoutView::popupRequested, this,
          [this](const QPoint& at) { PopupMenuPaintBox->popup(at); });
  connect(layoutView, &LayoutView::worldPointChanged, this, [this](double x, double y) {
    StatusPanels[3]->setText(QString("%1,%2").arg(x).arg(y));
  });
  connect(layoutView, &LayoutView::trackBarReset, this, [this](int position) {
    // The position comes from the view itself; blocking the signals keeps the slider from
    // reporting it as if the user had moved it.
    const QSignalBlocker block(TrackBarScale);
    TrackBarScale->setValue(position);
  });
  connect(ListViewParts, &QTreeWidget::currentItemChanged, this, [this] { showPartsRow(); });
  connect(SpeedButtonPreviewOrigin, &QToolButton::clicked, this,
          [this] { SpeedButtonPreviewOriginClick(); });
  connect(partPreview, &PartPreviewView::activated, this, [this] { setActivePane(1); });
  // The text is an input of commandState through amountEditValue, so the enabled states are worked
  // out again after each keystroke.
  connect(EditPartAmount, &QLineEdit::textChanged, this, [this] { refreshCommands(); });
  connect(ListViewParts, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // For an item view the point is given in viewport coordinates, so the viewport does the
    // mapping; mapping from the list itself would be off by the height of the header.
    PopupMenuParts->popup(ListViewParts->viewport()->mapToGlobal(p));
  });
  connect(ListBoxCutins, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PopupMenuCutins->popup(ListBoxCutins->viewport()->mapToGlobal(p));
  });
  connect(ListBoxCutins, &QListWidget::itemSelectionChanged, this, [this] { refreshCommands(); });
  // Every action and item recomputes the enabled states just before it is used.
  for (QMenu* menu : {PopupMenuPaintBox, PopupMenuParts, PopupMenuCutins})
    connect(menu, &QMenu::aboutToShow, this, [this] { refreshCommands(); });
  // A filter on the application sees keys before the focused child widget does, which the window's
  // own key handler would not. It also sees events of other windows, which eventFilter has to sort
  // out.
  qApp->installEventFilter(this);
  connectEditingHandlers();
  connectCutinHandlers();
  connectWorkerHandlers();
  connectUndoHandlers();
  connectPartsHandlers();
  connectOptimiseHandlers();
}

// ---------------------------------------------------------------------------------------------
// Shared window operations.

CommandState TFormAutoNest::commandState() const {
  // A snapshot of everything the command rules may ask about. The rules see only this structure,
  // so a rule that depends on something new needs a field here and a refreshCommands call wherever
  // that value changes.
  CommandState s;
  s.idle = isIdle();
  s.hasParts = hasParts;
  s.nested = nested;
  s.layoutNotEmpty = engine && !engine->layout.IsEmpty();
  s.selectedCount = selectedCount;
  s.listHasRows = ListViewParts->topLevelItemCount() > 0;
  s.rowSelected = ListViewParts->currentItem() != nullptr;
  bool ok = false;
  const int amount = EditPartAmount->text().trimmed().toInt(&ok);
  // Text that is not a whole number counts as 0: " 7 " gives 7, while an empty field, "abc" or
  // "3.5" gives 0.
  s.amountEditValue = ok ? amount : 0;
  // The undo hooks are callable objects that may be empty; an empty one counts as nothing to undo.
  s.canUndo = undo.canUndo && undo.canUndo();
  s.canRedo = undo.canRedo && undo.canRedo();
  const int entries = ListBoxCutins->count();
  s.cutinSelected = !ListBoxCutins->selectedItems().isEmpty();
  // The count is tested first because item(0) and item(entries - 1) are null for an empty list.
  // With a single entry the first and the last are the same, so both flags agree.
  s.cutinFirstSelected = entries > 0 && ListBoxCutins->item(0)->isSelected();
  s.cutinLastSelected = entries > 0 && ListBoxCutins->item(entries - 1)->isSelected();
  s.closing = closing;
  s.partsLocked = engine && engine->PartsLocked();
  s.helpFileExists = help && help->HelpFileExists();
  s.activePane = activePane;
  return s;
}

// Applies the rule table to one snapshot of the state. It may be called at any time and as often
// as needed, since it only sets enabled states, check marks and title colours and runs no command.
void TFormAutoNest::refreshCommands() {
  if (!engine) return;
  const CommandState s = commandState();
  for (const CommandRule& rule : CommandRuleTable()) {
    const bool enabled = rule.enabled(s);
    // The delete command keeps its state while the window closes.
    if (s.closing && std::string(rule.name) == "ActionDeleteSelectedObjects") continue;
    // Names are looked up among the widgets first and among the actions second; a name found in
    // neither is passed over. A renamed object would thus silently lose its rule.
    if (QWidget* w = findChild<QWidget*>(rule.name)) w->setEnabled(enabled);
    else if (QAction* a = findChild<QAction*>(rule.name)) a->setEnabled(enabled);
  }
  // setChecked emits neither clicked nor triggered, the signals the lock command hangs on, so
  // showing the state does not lock or unlock anything.
  SpeedButtonLock->setChecked(s.partsLocked);
  ActionLockParts->setChecked(s.partsLocked);
  recolourPaneTitles();
}

void TFormAutoNest::recolourPaneTitles() {
  // The array index is the pane number: 0 the parts list, 1 the preview, 2 the layout. Pane 3, the
  // cut-in manager, is coloured separately below because its title and its frame change together.
  QLabel* titles[3] = {PanelTitleParts, PanelTitlePreview, PanelTitleNest};
  for (int i = 0; i < 3; ++i)
    Paint(titles[i], activePane == i ? kActiveTitle : kInactiveTitle, Qt::white);
  if (activePane == 3) {
    Paint(PanelCutinTitle, kManagerActive, Qt::black);
    Paint(PanelCutinManager, kManagerActive, Qt::black);
  } else {
    Paint(PanelCutinTitle, kInactiveTitle, Qt::white);
    Paint(PanelCutinManager, kInactiveTitle, Qt::white);
  }
}

// Refills the display list from the engine and then the manager's entries, so that both describe
// the same layout. It paints nothing; callers follow it with repaintLayout or a zoom.
void TFormAutoNest::rebuildLayoutShapes() {
  engine->CollectLayoutShapes(layoutShapes, FilterAll, false, false, false, false);
  refreshCutinEntries();
}

void TFormAutoNest::repaintLayout() { layoutView->RepaintLayout(); }

// The view keeps its own copies of the grid state and the slider's position and range, so this has
// to run before a view command that depends on them.
void TFormAutoNest::syncViewControls() {
  layoutView->SetGridPressed(SpeedButtonGrid->isChecked());
  layoutView->SetTrackBar(TrackBarScale->value(), TrackBarScale->minimum(),
                          TrackBarScale->maximum());
}

// Brings everything that depends on the selection up to date after the engine's selection has
// changed: the count first, because the mouse mode, the status text and the command rules all read
// it.
void TFormAutoNest::updateSelection() {
  selectedCount = engine->CountSelected();
  markCutinSelection();
  // A change of selection ends another mode, such as window zoom, and returns to 6 with a
  // selection or 1 without one.
  setMouseMode(selectedCount > 0 ? 6 : 1);
  StatusPanels[2]->setText(selectedCount > 0 ? Q(FormatMessage(40048, {selectedCount}))
                                             : Q(LoadMessage(40049)));
  refreshCommands();
}

// Does nothing while no undo handler has been set.
void TFormAutoNest::recordUndo(bool withParts) {
  if (undo.record) undo.record(withParts);
}

// The common end of an editing command; the caller's flags pick the steps, the order is fixed
// here. Shapes are rebuilt before the repaint because the view draws from that list, and commands
// are refreshed last so that the undo state just recorded counts.
void TFormAutoNest::commitChange(const ChangeSteps& steps) {
  if (steps.rebuildShapes) rebuildLayoutShapes();
  if (steps.markModified) modified = true;
  if (steps.recordUndo) recordUndo(steps.undoWithParts);
  if (steps.repaint) repaintLayout();
  refreshCommands();
}

void TFormAutoNest::setActivePane(int pane) {
  // Mouse moves reach this method constantly, so an unchanged pane returns before the command
  // refresh, which walks the whole rule table.
  if (pane == activePane) return;
  activePane = pane;
  // Only the cut-in manager takes the focus by itself. activePane is already set here, so focus
  // events raised by this call meet the new pane.
  if (pane == 3) ListBoxCutins->setFocus();
  refreshCommands();
}

// Fills the panels for row count, total amount and file name only; the selection panel belongs to
// updateSelection and the position panel to the view's worldPointChanged signal. Call it after
// partsRows or nestFileName changes.
void TFormAutoNest::updateStatusPanels() {
  StatusPanels[0]->setText(Q(LoadMessage(40006)) + QString::number(partsRows.size()));
  StatusPanels[1]->setText(Q(LoadMessage(40007)) + QString::number(TotalAmount(partsRows)));
  StatusPanels[4]->setText(Q(LoadMessage(40005)) + Q(nestFileName));
}

// The one place where the mode, the pressed buttons and the layout view are brought together.
// Setting a new mode also drops a half-finished click sequence by clearing clickState.
void TFormAutoNest::setMouseMode(int mode) {
  mouseMode = mode;
  clickState = 0;
  // At most one button of this group ends up pressed, since the numbers differ; a mode with no
  // button leaves them all released. setChecked emits no clicked, so the mode handlers are not run
  // again.
  SpeedButtonPan->setChecked(mode == 1 || mode == 6);
  SpeedButtonZoomWindow->setChecked(mode == 2);
  SpeedButtonMultiSelection->setChecked(mode == 8);
  SpeedButtonInsertCutin->setChecked(mode == 9);
  SpeedButtonInsertInnormalCutin->setChecked(mode == 10);
  SpeedButtonInsertNoleaderCutin->setChecked(mode == 11);
  SpeedButtonInsertInnormalNoleaderCutin->setChecked(mode == 12);
  layoutView->TakeMouseMode(mode);
}

void TFormAutoNest::setBusy() {
  // Cleared before a job starts; a stop request left from an earlier job would otherwise end the
  // new one at once.
  stopRequested.store(0);
  opStartTick = TickNow();
  lastNestMillis = 0;
  LabelStatus->clear();
  LabelTimeUsed->clear();
  ProgressBar->setValue(0);
  PanelStatus->show();
  TimerRefreshTimeUsed->start();
}

// The counterpart of setBusy. The elapsed time is stored first, so the title refresh and any later
// finish handler can use it: a job begun at tick 10,000 and ended at 12,500 leaves 2,500 in
// lastNestMillis.
void TFormAutoNest::setIdle() {
  TimerRefreshTimeUsed->stop();
  lastNestMillis = TickNow() - opStartTick;
  PanelStatus->hide();
  ProgressBar->setValue(0);
  refreshLayoutTitle();
  refreshCommands();
}

// Runs one job at a time and returns false if a worker still exists or cannot be started. The
// started and finished numbers come back as window messages, so the window is updated on the main
// thread.
bool TFormAutoNest::startWorker(int startedEvent, int finishedEvent, WorkerRunner::Job job) {
  if (workerThread.Exists()) return false;
  setBusy();
  // If the thread does not start, no finished message will arrive to end the busy state, so it is
  // undone here.
  if (!workerThread.Start(this, startedEvent, finishedEvent, &stopRequested, std::move(job))) {
    setIdle();
    return false;
  }
  // Runs again after the start because the commands depend on whether a worker is there.
  refreshCommands();
  return true;
}

// Replaces the whole working state with the drawing at the given path. It returns false while a
// worker runs or when the drawing cannot be read; a drawing without placed parts still counts as
// opened and only brings a message.
bool TFormAutoNest::openNestDrawing(const std::string& path) {
  if (!isIdle()) return false;
  opStartTick = 0;
  lastNestMillis = 0;
  hasParts = false;
  nested = false;
  modified = false;
  // With this flag false, showPartsRow shows nothing, so a row signal raised during the load
  // cannot put a part of the old library on the screen.
  previewReady = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The preview and the rows let go of the old parts before the library is replaced.
  previewShapes.Clear();
  partsRows.clear();
  ListViewParts->clear();
  for (QLabel* panel : StatusPanels) panel->clear();
  refreshLayoutTitle();
  engine->SelectAll(false);
  // The drawing is read into a new library, which takes the place of partsLibrary only after a
  // successful read; otherwise it is dropped when this method returns.
  auto reader = std::make_unique<ReadDXFEx>();
  const bool read = engine->OpenNestDrawing(path, *reader);
  // An unreadable drawing may leave copies pointing into the parts of the dropped reader.
  if (!read) engine->RemoveAllItems();
  else partsLibrary = std::move(reader);
  // The shared ending for an unreadable and for an empty drawing. Override cursors stack, so each
  // path through this method must restore the cursor exactly once: these two do it here, the
  // normal path further down.
  auto showLayout = [this] {
    previewReady = true;
    QApplication::restoreOverrideCursor();
    refreshCommands();
    rebuildLayoutShapes();
    repaintLayout();
  };
  if (!read) {
    showLayout();
    return false;
  }
  resultUnsaved = false;
  if (engine->layout.IsEmpty()) {
    showLayout();
    ShowMessageBox(LoadMessage(40004), MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
    BringApplicationToFront();
    return true;
  }
  partsRows = CountLayoutRows(engine->layout);
  QApplication::restoreOverrideCursor();
  previewReady = true;
  // The first row in the list's order is shown in the preview.
  fillPartsListView(-1);
  // Selecting the row raises currentItemChanged, which already leads to showPartsRow.
  if (ListViewParts->topLevelItemCount() > 0)
    ListViewParts->setCurrentItem(ListViewParts->topLevelItem(0));
  // Called directly as well, so the preview is also brought up to date when no row change was
  // signalled, for example when the first row was current already.
  showPartsRow();
  hasParts = true;
  // The display list comes before the zoom and the selection update, so that the view has the new
  // shapes by the time it is shown.
  rebuildLayoutShapes();
  zoomToWholeLayout();
  updateSelection();
  nestFileName = path;
  updateStatusPanels();
  // The old history refers to the drawing just replaced. Reset followed by a record makes the
  // opened drawing the first state, with its parts included.
  if (undo.reset) undo.reset();
  recordUndo(true);
  refreshCommands();
  return true;
}

// Shows the current list row in the preview, or an empty preview when there is no valid row. The
// amount and name fields are left as they are in the latter case.
void TFormAutoNest::showPartsRow() {
  const PartsListRow* row = nullptr;
  if (QTreeWidgetItem* item = ListViewParts->currentItem()) {
    bool ok = false;
    // Each item carries its index into partsRows, so the order shown in the list need not be the
    // order of the rows. A missing or out-of-range index, or a row without a part, counts as no
    // row.
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    if (ok && index >= 0 && static_cast<std::size_t>(index) < partsRows.size() &&
        partsRows[static_cast<std::size_t>(index)].part != nullptr)
      row = &partsRows[static_cast<std::size_t>(index)];
  }
  // The preview copies these shapes, so it does not depend on the row afterwards; a null pointer
  // clears it.
  partPreview->SetShapes(row != nullptr ? &row->part->shapes.shapes : nullptr);
  partPreview->previewReady = previewReady;
  // Always starts from the default scale, so a zoom left from the previous part does not carry
  // over. The fit below then sets the scale for a row that can be shown.
  partPreview->ResetView();
  if (previewReady && row != nullptr) {
    EditPartName->setText(Q(row->part->name));
    EditPartAmount->setText(QString::number(row->amount));
    partPreview->FitToShapes();
  }
  partPreview->DrawPreview();
  LabelPartSize->setText(previewReady && row != nullptr ? partPreview->SizeText() : QString());
  refreshCommands();
}

// Resets and fits like a fresh choice of the row, but keeps the shapes the preview already holds.
// Without a current row there is nothing to fit.
void TFormAutoNest::SpeedButtonPreviewOriginClick() {
  if (ListViewParts->currentItem() == nullptr) return;
  partPreview->ResetView();
  partPreview->FitToShapes();
  setActivePane(1);
  partPreview->DrawPreview();
}

// ---------------------------------------------------------------------------------------------
// First show and closing.

std::string TFormAutoNest::SettingsPath() { return SettingsKeys::OwnSettingsPath(); }

// The file name is appended without a separator, so ProgramFolder has to return a path that ends
// in one.
std::string TFormAutoNest::HelpFilePath() { return ProgramFolder() + "Korbet" + ".chm"; }

// Qt sends a show event whenever the window appears again after being hidden, so the flag limits
// the start-up work to the first time. The flag is set before firstShow, so a show event raised
// from within it does not start it again.
void TFormAutoNest::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shownOnce) return;
  shownOnce = true;
  firstShow();
}

void TFormAutoNest::firstShow() {
  // Without a window manager a maximise request is not honoured; the screen's size is.
  if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
  move(0, 0);
  setWindowState(windowState() | Qt::WindowMaximized);
  readPlateSettings();
  help->SetHelpFile(HelpFilePath());
  // The empty preview is drawn once.
  previewReady = true;
  partPreview->previewReady = true;
  partPreview->DrawPreview();
  // Both copies of the flag, the window's and the preview's, go back to false, since no drawing
  // has been opened yet.
  previewReady = false;
  partPreview->previewReady = false;
  PanelStatus->hide();
  ProgressBar->setValue(0);
  updateSelection();
  setWindowTitle(Q(ApplicationTitle()));
  refreshCommands();
  // Posted instead of called, so the zoom runs once the window has taken its final size. It is
  // queued before the program entry posts the open-file message, so the empty plate is zoomed
  // first and the drawing opened after that.
  PostWindowMessage(this, WindowEvent::kZoomAll);
}

void TFormAutoNest::readPlateSettings() {
  QMXIniFile ini;
  PlateSettings& s = engine->settings;
  if (ini.Open(SettingsPath()) == 1) {
    // The present settings are passed in beside the file, and the values that come back are
    // written over them. When the file cannot be opened, the settings keep their present values.
    SettingsKeys::PlateValues current{s.Long, s.Width, s.PartToPlateSpace, s.PartToPartSpace,
                                      s.OptimiseSeconds};
    const SettingsKeys::PlateValues v = SettingsKeys::ReadPlateValues(ini, current);
    s.Long = v.length;
    s.Width = v.width;
    s.PartToPlateSpace = v.margin;
    s.PartToPartSpace = v.spacing;
    s.OptimiseSeconds = v.optimiseSeconds;
  }
  // A stored 1e300 would make the position search scan for ever.
  s = ClampToPlateLimits(s);
}

void TFormAutoNest::writePlateSettings() {
  QMXIniFile ini;
  if (ini.Open(SettingsPath()) != 1) return;
  const PlateSettings& s = engine->settings;
  SettingsKeys::WritePlateValues(
      ini, {s.Long, s.Width, s.PartToPlateSpace, s.PartToPartSpace, s.OptimiseSeconds});
}

// Ends the running job and returns once it has been joined. It pumps events instead of blocking,
// so clicks and close requests can arrive while it runs; closeEvent guards itself against that.
void TFormAutoNest::waitForWorker() {
  if (!workerThread.Exists()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The worker's finished event joins it; pumping the events lets that handler run here.
  while (workerThread.Exists()) {
    // Set again on every pass because setBusy clears it: if a handler pumped here starts a
    // follow-up job, that one is stopped as well.
    stopRequested.store(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::restoreOverrideCursor();
  refreshCommands();
}

// Asks up to two questions, then waits for the worker, empties the layout and saves the plate
// settings. Once a close has been accepted, further close events pass straight through without new
// questions.
void TFormAutoNest::closeEvent(QCloseEvent* e) {
  if (closeAccepted_) {
    e->accept();
    return;
  }
  // A second close request while this one waits for the worker is refused, not re-entered.
  if (closeInProgress_) {
    e->ignore();
    return;
  }
  // The message boxes and waitForWorker both process events, so another close can arrive in the
  // meantime. Each refusal below has to clear this flag, or the window could no longer be closed.
  closeInProgress_ = true;
  using namespace MessageBoxFlags;
  // Asked only while a job runs; an idle window goes straight to the question about unsaved work.
  if (!isIdle() &&
      ShowMessageBox(LoadMessage(40016), kOkCancel | kIconQuestion) != MessageBoxResult::kOk) {
    closeInProgress_ = false;
    e->ignore();
    return;
  }
  if ((resultUnsaved || modified) &&
      ShowMessageBox(LoadMessage(40017), kOkCancel | kIconQuestion) != MessageBoxResult::kOk) {
    closeInProgress_ = false;
    e->ignore();
    return;
  }
  // The worker must be gone before the layout is cleared, because the job works on the same
  // engine.
  waitForWorker();
  previewReady = false;
  nested = false;
  engine->ClearLayout();
  layoutShapes.Clear();
  // Lets the command rules see that the window is closing, and makes refreshCommands leave the
  // delete command as it stands.
  closing = true;
  writePlateSettings();
  closeAccepted_ = true;
  closeInProgress_ = false;
  e->accept();
}

// ---------------------------------------------------------------------------------------------
// Events.

bool TFormAutoNest::event(QEvent* e) {
  const int type = static_cast<int>(e->type());
  // The numbers from kZoomAll to kProgress belong to the window's own messages, and the cast
  // relies on that: an event of another class posted with such a number would be read as a
  // WindowMessage.
  if (type >= WindowEvent::kZoomAll && type <= WindowEvent::kProgress) {
    handleWindowMessage(static_cast<WindowMessage*>(e));
    return true;
  }
  return QMainWindow::event(e);
}

// Runs on the main thread, which is why the worker sends its reports here as messages and leaves
// the widgets alone.
void TFormAutoNest::handleWindowMessage(WindowMessage* m) {
  switch (m->number()) {
    case WindowEvent::kZoomAll:
      syncViewControls();
      // The plate size is read from the settings each time, so posting kZoomAll is enough to show
      // changed parameters.
      layoutView->SetPlateSize(engine->settings.Long, engine->settings.Width);
      layoutView->ZoomAll();
      setActivePane(2);
      break;
    case WindowEvent::kOpenFile:
      openNestDrawing(m->text);
      break;
    case WindowEvent::kStatusText:
    case WindowEvent::kProgress:
      applyWorkerReports();
      break;
    case WindowEvent::kNestStarted:
    case WindowEvent::kCloseWithStarted:
    case WindowEvent::kCutinStarted:
    case WindowEvent::kOptimalPlaceStarted:
      onWorkerStarted(m->number());
      break;
    case WindowEvent::kNestFinished:
    case WindowEvent::kCloseWithFinished:
    case WindowEvent::kCutinFinished:
    case WindowEvent::kOptimalPlaceFinished:
      // Joined first, so the job no longer touches the engine while its results are taken over.
      // The remaining reports are applied next, then the busy state ends, and only then does the
      // finish handler run, with the elapsed time already stored.
      workerThread.Join();
      applyWorkerReports();
      setIdle();
      refreshCutinEntries();
      onWorkerFinished(m->number(), m->record);
      break;
    case WindowEvent::kSaveAndProgram:
      saveAndProgram();
      break;
    default:
      break;
  }
}

// Serves two purposes: routing keys and noticing which pane the user is in. Returning true stops
// the event; pointer events are only observed, so the widget still gets them.
bool TFormAutoNest::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  // Keys of this window: the parts pop-up's shortcuts while the list has the focus, then the
  // window key table (action shortcuts were matched before any key press arrives).
  if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // A key press the focused widget ignores is offered to its parents in turn, and this filter
    // sees each delivery. Taking only the one to the focus widget keeps a key from acting twice;
    // the window test leaves dialogs alone.
    if (w == nullptr || w->window() != this || !w->hasFocus()) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    const bool listFocused = ListViewParts->hasFocus();
    // Keys on the numeric pad carry an extra modifier; removing it lets the exact comparisons in
    // handleWindowKey treat a keypad arrow like any other arrow.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool partsKey = listFocused && mods == Qt::ControlModifier &&
                          (key->key() == Qt::Key_I || key->key() == Qt::Key_D || key->key() == Qt::Key_N);
    if (type == QEvent::ShortcutOverride) {
      if (partsKey) {
        e->accept();  // the key press goes to the list instead of ActionDownCloseWith
        return true;
      }
      return false;
    }
    if (partsKey) return partsPopupKey(key->key(), mods);
    if (handleWindowKey(key->key(), mods)) return true;
    // Otherwise arrow and page keys would move the slider while it has the focus.
    if (w == TrackBarScale) return true;  // swallows every key
    // The list can keep the focus after the mouse has made another pane active; its keys are then
    // dropped, so the current row does not move unseen.
    if ((w == ListViewParts || w == ListViewParts->viewport()) && activePane != 0) return true;
    return false;
  }
  if (watched == ImageLogo && type == QEvent::MouseButtonRelease) {
    ImageLogoClick();
    return true;
  }
  // The pane follows the mouse as well as clicks and focus. The track bar counts only on Enter and
  // the cut-in manager only on a move, so merely gaining the focus does not activate the manager.
  const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                       type == QEvent::Enter || type == QEvent::FocusIn;
  if (pointer) {
    if (watched == PanelTitleParts || watched == ListViewParts || watched == ListViewParts->viewport())
      setActivePane(0);
    else if (watched == PanelTitlePreview || watched == PaintBoxPreview)
      setActivePane(1);
    else if (watched == PanelTitleNest || watched == PaintBoxNest ||
             (watched == TrackBarScale && type == QEvent::Enter))
      setActivePane(2);
    else if ((watched == PanelCutinManager || watched == PanelCutinTitle ||
              watched == ListBoxCutins || watched == ListBoxCutins->viewport()) &&
             type == QEvent::MouseMove)
      setActivePane(3);
  }
  return QMainWindow::eventFilter(watched, e);
}

// The caller passes only I, D and N, so N is the remaining case. The states are refreshed first
// because the menu that normally does so was not opened, and the key is consumed even when the
// item is disabled.
bool TFormAutoNest::partsPopupKey(int key, Qt::KeyboardModifiers) {
  QAction* item = key == Qt::Key_I ? PopItemAddAmount
                  : key == Qt::Key_D ? PopItemSubstractAmount
                                     : PopItemZeroAmount;
  refreshCommands();
  if (item->isEnabled()) item->trigger();
  return true;
}

// Reports the key as used even if the button is disabled, so it does not travel on to the focused
// widget and do something else there.
bool TFormAutoNest::clickIfEnabled(QToolButton* b) {
  if (b->isEnabled()) b->click();
  return true;
}

// Returns true when the key has been used and false to let it reach the focused widget. Modifiers
// are compared for equality, so Ctrl+Shift+Alt with an arrow, for example, matches no case.
bool TFormAutoNest::handleWindowKey(int key, Qt::KeyboardModifiers mods) {
  const bool layoutPane = activePane == 2;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  auto moveBy = [this](double dx, double dy) {
    moveSelection(dx, dy);
    return true;
  };
  auto rotateBy = [this](double degrees) {
    rotateSelection(degrees);
    return true;
  };
  switch (key) {
    case Qt::Key_Escape:
      if (mods != Qt::NoModifier) return false;
      // Goes back to mode 1 only if a click sequence or another mode is pending; otherwise the key
      // is consumed without a repaint.
      if (clickState != 0 || mouseMode != 1) {
        setMouseMode(1);
        repaintLayout();
      }
      return true;
    case Qt::Key_F3:
      if (mods != Qt::NoModifier) return false;
      return clickIfEnabled(SpeedButtonOpen);
    case Qt::Key_F9:
      return clickIfEnabled(SpeedButtonAutoNest);
    case Qt::Key_F7:
      if (SpeedButtonGrid->isEnabled()) SpeedButtonGrid->click();  // click toggles the pressed state
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // With a modifier held, a focus widget that needs arrow keys itself keeps them, for instance
      // to move or select by word in a text field.
      if (mods != Qt::NoModifier && focusTakesArrowKeys()) return false;
      // Left is the negative x direction: Ctrl+Shift+Left moves the selection by -1, Shift+Left by
      // -10 and Ctrl+Left by -100. Alt turns instead, Left by +10 degrees and Right by -10.
      const double sign = key == Qt::Key_Left ? -1 : 1;
      if (mods == ctrlShift) return moveBy(sign * 1, 0);
      if (mods == Qt::ControlModifier) return moveBy(sign * 100, 0);
      if (mods == Qt::ShiftModifier) return moveBy(sign * 10, 0);
      if (mods == Qt::AltModifier) return rotateBy(-sign * 10);
      if (mods == Qt::NoModifier && layoutPane)
        return clickIfEnabled(key == Qt::Key_Left ? SpeedButtonMoveLeft : SpeedButtonMoveRight);
      return false;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (mods != Qt::NoModifier && focusTakesArrowKeys()) return false;
      // Up is the positive y direction, so Shift+Up moves by +10. Alt gives the fine rotation
      // here, one degree per key press against ten for the horizontal arrows.
      const double sign = key == Qt::Key_Up ? 1 : -1;
      if (mods == ctrlShift) return moveBy(0, sign * 1);
      if (mods == Qt::ControlModifier) return moveBy(0, sign * 100);
      if (mods == Qt::ShiftModifier) return moveBy(0, sign * 10);
      if (mods == Qt::AltModifier) return rotateBy(sign * 1);
      if (mods == Qt::NoModifier && layoutPane)
        return clickIfEnabled(key == Qt::Key_Up ? SpeedButtonMoveUp : SpeedButtonMoveDown);
      return false;
    }
    case Qt::Key_PageUp:
      // Outside the layout pane the result is false and the key stays with the focused widget, so
      // page keys still scroll a list.
      return layoutPane && clickIfEnabled(SpeedButtonScaleUp);
    case Qt::Key_PageDown:
      return layoutPane && clickIfEnabled(SpeedButtonScaleDown);
    case Qt::Key_Home:
      return layoutPane && clickIfEnabled(SpeedButtonOrigin);
    case Qt::Key_End:
      return layoutPane && clickIfEnabled(SpeedButtonZoomAll);
    case Qt::Key_F5:
      return layoutPane && clickIfEnabled(SpeedButtonZoomPrior);
    case Qt::Key_F6:
      return layoutPane && clickIfEnabled(SpeedButtonZoomNext);
    case Qt::Key_F1:
      return mods == Qt::ControlModifier && layoutPane && clickIfEnabled(SpeedButtonPan);
    case Qt::Key_F2:
      return mods == Qt::ControlModifier && layoutPane && clickIfEnabled(SpeedButtonZoomWindow);
    case Qt::Key_F4:
    case Qt::Key_S:
      return mods == Qt::ControlModifier && layoutPane && clickIfEnabled(SpeedButtonMultiSelection);
    case Qt::Key_F11:
    case Qt::Key_F12:
      // The sort keys apply only while the manager is both active and visible; the pane number
      // alone could still be 3 after the panel was hidden.
      if (activePane != 3 || !PanelCutinManager->isVisible()) return false;
      return clickIfEnabled(key == Qt::Key_F11 ? SpeedButtonCutinSortDown : SpeedButtonCutinSortUp);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Commands of this window; the others arrive with their issues.


void TFormAutoNest::SpeedButtonMiradoClick() { StartShapeLibrary(); }

void TFormAutoNest::SpeedButtonHelpClick() { help->ShowTopic("/html/autonest.htm"); }

void TFormAutoNest::SpeedButtonCloseClick() { close(); }

void TFormAutoNest::SBStopClick() {
  // Without a running job there is nothing to stop, and no question is asked.
  if (isIdle()) return;
  using namespace MessageBoxFlags;
  // OK only sets the flag; the job ends when it next looks at it. If it finishes while the box is
  // open, the late request does no harm to the next job, since setBusy clears the flag.
  if (ShowMessageBox(LoadMessage(40015), kOkCancel | kIconQuestion) == MessageBoxResult::kOk)
    stopRequested.store(1);
}

void TFormAutoNest::SpeedButtonPopMenuClick() {
  // Opens the menu three pixels below the button's lower left corner, in screen coordinates as
  // popup expects.
  const QPoint below = SpeedButtonPopMenu->mapToGlobal(QPoint(0, SpeedButtonPopMenu->height() + 3));
  refreshCommands();
  PopupMenuPaintBox->popup(below);
}

void TFormAutoNest::SpeedButtonEscClick() { ActionUnselectAll->trigger(); }

void TFormAutoNest::ImageLogoClick() { ShowAbout(this); }

void TFormAutoNest::ActionChangeParametersExecute() {
  // The dialog edits the engine's settings directly, which a running job may be reading.
  if (!isIdle()) return;
  if (!ExecuteNestParameters(this, engine->settings, false)) return;
  // The message handler passes the new plate size to the view before it zooms; a cancelled dialog
  // returns above and leaves the view alone.
  PostWindowMessage(this, WindowEvent::kZoomAll);
}

