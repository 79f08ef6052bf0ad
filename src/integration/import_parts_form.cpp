// TFormImportParts and ImportPartsList.
#include "integration/import_parts_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qmxlib/app_services.h"
#include "qmxlib/ini_file.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_files.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_ctrl.h"
#include "qmxlib/qt/qmx_excel_sheet.h"
#include "qmxlib/settings_keys.h"

namespace {

// Runs the dialog that reads part names and amounts from a workbook and lists the part files found
// in a chosen folder. ImportPartsList shows the dialog and, when it is accepted, hands back the
// files and amounts from the row list rows_. The constructor builds the controls, then the actions
// that connect to them, then loads the stored folder and fills the grid. ImportWorkbook adds to
// rows_ and ActionRefreshFileExistsExecute checks its files again; both then redraw the status and
// the grid. CellColours decides how a row looks, for the grid items and for the delegate that
// paints them.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The hourglass for the time of a scope.
class WaitCursor {
 public:
  // Qt keeps override cursors on a stack, so this set needs exactly one matching restore, which
  // the destructor gives on an early return or an exception too.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

QString DefaultFolderChooser(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start);
}

// Takes the filter before the start folder, whereas getOpenFileName wants them the other way
// round.
QString DefaultFileChooser(QWidget* parent, const QString& title, const QString& filter, const QString& start) {
  return QFileDialog::getOpenFileName(parent, title, start, filter);
}

// The owner is the action's parent, which deletes it, and also carries the action, which makes the
// shortcut work while the owner's window is active.
QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& shortcut) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setShortcut(shortcut);
  owner->addAction(action);
  return action;
}

}  // namespace

TFormImportParts::TFormImportParts(QWidget* parent, ImportPartsOptions options)
    : QDialog(parent), options_(std::move(options)) {
  // Gaps in the options are filled here, so the rest of the form can use the path and both
  // choosers without testing them.
  if (options_.settingsPath.empty()) options_.settingsPath = SettingsKeys::SuiteSettingsPath();
  if (!options_.chooseFolder) options_.chooseFolder = DefaultFolderChooser;
  if (!options_.chooseFile) options_.chooseFile = DefaultFileChooser;
  setObjectName("FormImportParts");
  setWindowTitle(QStringLiteral("从电子表格(Excel)导入零件图清单"));
  BuildControls();
  BuildActions();
  // Has to follow BuildActions: setting the folder text fires textChanged, which runs
  // RefreshActions on the action pointers.
  ReadFolderSetting();
  FillGrid();
  RefreshActions();
  (EditFolder->text().isEmpty() ? EditFolder : EditFileName)->setFocus();
  // Not resizable; centred on the screen.
  setFixedSize(sizeHint().expandedTo(QSize(kNumberColumnWidth + kPathColumnWidth + kAmountColumnWidth + 40, 480)));
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TFormImportParts::~TFormImportParts() = default;

void TFormImportParts::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  PanelInformation = new QLabel(QStringLiteral("电子表格文件的第一列为文件名（不需要路径和扩展名），"
                                               "第二列为零件数量（如果没有指定默认为1）"),
                                this);
  PanelInformation->setObjectName("PanelInformation");
  PanelInformation->setAutoFillBackground(true);
  QPalette info = PanelInformation->palette();
  info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
  PanelInformation->setPalette(info);
  PanelInformation->setMargin(4);
  layout->addWidget(PanelInformation);

  auto* fields = new QGridLayout;
  auto* labelFolder = new QLabel(QStringLiteral("零件存放的文件夹："), this);
  auto* labelFile = new QLabel(QStringLiteral("电子表格文件名："), this);
  EditFolder = new QLineEdit(this);
  EditFolder->setObjectName("EditFolder");
  // Read-only, so the user changes the folder through the chooser and not by typing; a double
  // click on the field opens that chooser, see eventFilter.
  EditFolder->setReadOnly(true);
  EditFileName = new QLineEdit(this);
  EditFileName->setObjectName("EditFileName");
  EditFileName->setReadOnly(true);
  SpeedButtonFolder = new QPushButton(QStringLiteral("选择文件夹(&F)"), this);
  SpeedButtonFolder->setObjectName("SpeedButtonFolder");
  SpeedButtonSelect = new QPushButton(QStringLiteral("导入文件(&F)"), this);
  SpeedButtonSelect->setObjectName("SpeedButtonSelect");
  labelFolder->setBuddy(EditFolder);
  labelFile->setBuddy(EditFileName);
  fields->addWidget(labelFolder, 0, 0);
  fields->addWidget(EditFolder, 0, 1);
  fields->addWidget(SpeedButtonFolder, 0, 2);
  fields->addWidget(labelFile, 1, 0);
  fields->addWidget(EditFileName, 1, 1);
  fields->addWidget(SpeedButtonSelect, 1, 2);
  layout->addLayout(fields);
  EditFolder->installEventFilter(this);
  EditFileName->installEventFilter(this);

  StringGridItems = new QTableWidget(1, 3, this);
  StringGridItems->setObjectName("StringGridItems");
  StringGridItems->setHorizontalHeaderLabels({Q(LoadMessage(40054)), Q(LoadMessage(40055)), Q(LoadMessage(40056))});
  StringGridItems->verticalHeader()->hide();
  StringGridItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridItems->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridItems->setItemDelegate(new ImportGridDelegate(this));
  // The menu is made from the actions attached to the grid itself, which BuildActions adds later.
  StringGridItems->setContextMenuPolicy(Qt::ActionsContextMenu);
  StringGridItems->horizontalHeader()->setStretchLastSection(false);
  StringGridItems->setColumnWidth(0, kNumberColumnWidth);
  StringGridItems->setColumnWidth(1, kPathColumnWidth);
  StringGridItems->setColumnWidth(2, kAmountColumnWidth);
  StringGridItems->setMinimumWidth(kNumberColumnWidth + kPathColumnWidth + kAmountColumnWidth + 4);
  // Watches the viewport and not the dialog: a vertical scroll bar that appears narrows the
  // viewport while the dialog keeps its fixed size.
  StringGridItems->viewport()->installEventFilter(this);
  layout->addWidget(StringGridItems, 1);

  auto* bottom = new QHBoxLayout;
  PanelStatus = new QLabel(this);
  PanelStatus->setObjectName("PanelStatus");
  PanelStatus->setFrameShape(QFrame::StyledPanel);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 with value 0 shows an empty
  // one.
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  ButtonImport = new QPushButton(QStringLiteral("开始导入(&I)"), this);
  ButtonImport->setObjectName("ButtonImport");
  ButtonCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  bottom->addWidget(PanelStatus, 1);
  bottom->addWidget(ProgressBar);
  bottom->addWidget(ButtonImport);
  bottom->addWidget(ButtonCancel);
  layout->addLayout(bottom);

  // Accept and reject both pass through done, which stores the folder setting.
  connect(ButtonImport, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormImportParts::BuildActions() {
  ActionSelectFolder = MakeAction(this, "ActionSelectFolder", QStringLiteral("选择零件图存放的文件夹"),
                                  QKeySequence(Qt::CTRL | Qt::Key_D));
  ActionOpen = MakeAction(this, "ActionOpen", QStringLiteral("导入电子表格(Excel)文件"),
                          QKeySequence(Qt::CTRL | Qt::Key_I));
  ActionRefreshFileExists = MakeAction(this, "ActionRefreshFileExists", QStringLiteral("重新检查文件是否存在"),
                                       QKeySequence(Qt::CTRL | Qt::Key_R));
  ActionOpenFolder = MakeAction(this, "ActionOpenFolder", QStringLiteral("打开零件图存放的文件夹"),
                                QKeySequence(Qt::CTRL | Qt::Key_O));
  // The dialog already owns these actions; adding them to the grid as well puts them in its
  // context menu.
  for (QAction* a : {ActionSelectFolder, ActionOpen, ActionRefreshFileExists, ActionOpenFolder})
    StringGridItems->addAction(a);
  connect(ActionSelectFolder, &QAction::triggered, this, &TFormImportParts::ActionSelectFolderExecute);
  connect(ActionOpen, &QAction::triggered, this, &TFormImportParts::ActionOpenExecute);
  connect(ActionRefreshFileExists, &QAction::triggered, this, &TFormImportParts::ActionRefreshFileExistsExecute);
  connect(ActionOpenFolder, &QAction::triggered, this, &TFormImportParts::ActionOpenFolderExecute);
  // The buttons go through the actions, so button, shortcut and menu entry run the same slot, and
  // a disabled action ignores the click.
  connect(SpeedButtonFolder, &QPushButton::clicked, ActionSelectFolder, &QAction::trigger);
  connect(SpeedButtonSelect, &QPushButton::clicked, ActionOpen, &QAction::trigger);
  connect(EditFolder, &QLineEdit::textChanged, this, &TFormImportParts::RefreshActions);
}

// Has to run after a change to the row count or the folder text. Folder changes arrive by signal,
// but rows_ sends none, so ActionOpenExecute calls this after an import.
void TFormImportParts::RefreshActions() {
  ActionRefreshFileExists->setEnabled(rows_.Count() > 0);
  ActionOpenFolder->setEnabled(!EditFolder->text().isEmpty());
  SpeedButtonFolder->setEnabled(ActionSelectFolder->isEnabled());
  SpeedButtonSelect->setEnabled(ActionOpen->isEnabled());
}

void TFormImportParts::ReadFolderSetting() {
  INI_FILE ini(options_.settingsPath);
  EditFolder->setText(Q(SettingsKeys::ReadImportPartFolder(ini)));
}

void TFormImportParts::WriteFolderSetting() {
  INI_FILE ini(options_.settingsPath);
  SettingsKeys::WriteImportPartFolder(ini, EditFolder->text().toStdString());
}

// Stores the folder whether the dialog was accepted or cancelled. The flag is set before the
// write, so a second call does not write again, even if the first write threw.
void TFormImportParts::done(int result) {
  if (!settingWritten_) {
    settingWritten_ = true;
    WriteFolderSetting();
  }
  QDialog::done(result);
}

// Lets a double click on either text field act as a click on the button beside it. Returning true
// uses up the event, so the field does not also select a word. The fields install this filter
// before the grid is created, which is why the resize branch tests StringGridItems first.
bool TFormImportParts::eventFilter(QObject* watched, QEvent* event) {
  // The grid's visible width is known only once the layout has placed it.
  if (event->type() == QEvent::Resize && StringGridItems && watched == StringGridItems->viewport()) FitPathColumn();
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == EditFolder && SpeedButtonFolder->isEnabled()) {
      SpeedButtonFolder->click();
      return true;
    }
    if (watched == EditFileName && SpeedButtonSelect->isEnabled()) {
      SpeedButtonSelect->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormImportParts::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitPathColumn();
}

// Gives the path column what the number and amount columns leave of the viewport, less 2 pixels.
// In a very narrow viewport that rest can be small or negative, so 40 is the least width.
void TFormImportParts::FitPathColumn() {
  int left = StringGridItems->viewport()->width() - kNumberColumnWidth - kAmountColumnWidth - 2;
  StringGridItems->setColumnWidth(1, std::max(left, 40));
}

void TFormImportParts::ActionSelectFolderExecute() {
  QString folder = options_.chooseFolder(this, Q(LoadMessage(40053)), EditFolder->text());
  // An empty answer means cancelled and leaves the current folder as it was.
  if (folder.isEmpty()) return;
  EditFolder->setText(folder);
  RefreshActions();
}

void TFormImportParts::ActionOpenExecute() {
  // The folder comes first because ImportWorkbook looks up each part name in it.
  if (EditFolder->text().isEmpty()) {
    ShowMessageBox(LoadMessage(40052));
    return;
  }
  // Starts in the folder of the workbook named last, or in the parts folder when none has been
  // named yet.
  QString start = EditFileName->text().isEmpty() ? EditFolder->text()
                                                  : QString::fromStdString(QMXFiles::DriveAndFolder(
                                                        EditFileName->text().toStdString()));
  QString path = options_.chooseFile(this, ActionOpen->text(),
                                     QStringLiteral("电子表格(Excel)文件(*.xls *.xlsx)"), start);
  if (path.isEmpty()) return;
  ImportWorkbook(path.toStdString());
  RefreshActions();
}

// Adds the workbook's rows to those already in rows_, so a second import extends the list. False
// means that no row was added: the program is not installed, the file did not open or no used rows
// were found.
bool TFormImportParts::ImportWorkbook(const std::string& path) {
  QMXExcelCtrl excel;
  if (!excel.CheckInstalled(true)) return false;
  // Set before opening, so the name of a workbook that fails to open stays visible and its folder
  // is where the next choice starts.
  EditFileName->setText(Q(path));
  QMXExcelBook book;
  if (!excel.OpenBook(path, book)) {
    excel.Quit();
    ShowMessageBox(FormatMessage(10, {path}));
    return false;
  }
  QMXExcelSheet sheet;
  // A missing active sheet counts as zero used rows and ends with the same message as an empty
  // one.
  int used = excel.ActiveSheet(sheet) ? sheet.UsedRowCount() : 0;
  if (used == 0) {
    excel.Quit();
    ShowMessageBox(LoadMessage(24));
    return false;
  }
  // Every row up to the last used one: the used range may start below row 1.
  int last = sheet.LastUsedRow();
  ProgressBar->setRange(1, last);
  {
    WaitCursor hourglass;
    // One finder serves all rows of this import; a refresh makes its own.
    ImportParts::PartFileFinder finder;
    std::string folder = EditFolder->text().toStdString();
    int shownPercent = -1;
    for (int i = 1; i <= last; ++i) {
      // Repainting the bar for every row would cost more than reading it.
      int percent = static_cast<int>(100LL * i / last);
      if (percent != shownPercent || i == last) {
        ProgressBar->setValue(i);
        shownPercent = percent;
      }
      std::string name, amount;
      sheet.GetCellText(i, 1, name);
      // A blank name skips just this row, so a gap in the sheet does not end the import. The bar
      // has already been moved for it.
      if (ImportParts::Trim(name).empty()) continue;
      sheet.GetCellText(i, 2, amount);
      rows_.Add(folder, name, amount, finder);
    }
    // Quits while the hourglass is still shown; the sheet must not be read after this point, and
    // what follows works from rows_ alone.
    excel.Quit();
  }
  ShowStatus();
  FillGrid();
  return true;
}

// Looks for the files of the listed rows again without reading the workbook, for use after files
// were added to or removed from the folder.
void TFormImportParts::ActionRefreshFileExistsExecute() {
  ImportParts::PartFileFinder finder;
  rows_.Refresh(finder);
  ShowStatus();
  FillGrid();
}

void TFormImportParts::ActionOpenFolderExecute() {
  if (EditFolder->text().isEmpty()) return;
  ShellOpen("open", EditFolder->text().toStdString(), std::vector<std::string>{}, std::string());
}

void TFormImportParts::ShowStatus() {
  PanelStatus->setText(Q(LoadMessage(40057)) + QString::number(rows_.Count()) + QStringLiteral("  ") +
                       Q(LoadMessage(40058)) + QString::number(rows_.ExistingCount()));
}

// Rebuilds the whole grid from rows_. An empty list still gets one row with blank cells, so the
// row count of the grid is not the number of parts.
void TFormImportParts::FillGrid() {
  const std::vector<ImportPartRow>& rows = rows_.Rows();
  // Painting is off while the cells are replaced; it has to be switched on again below, or the
  // grid would stay frozen.
  StringGridItems->setUpdatesEnabled(false);
  StringGridItems->clearContents();
  StringGridItems->setRowCount(std::max<int>(1, rows_.Count()));
  for (int r = 0; r < StringGridItems->rowCount(); ++r) {
    bool data = r < rows_.Count();
    QString cells[3];
    if (data) {
      cells[0] = QString::number(rows[r].number);
      cells[1] = Q(rows[r].path);
      cells[2] = QString::number(rows[r].amount);
    }
    // The item stores the unselected colour; the delegate asks CellColours again with the real
    // selection state when it paints.
    QColor colour = CellColours(r, false).text;
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setForeground(colour);
      // The first cell carries 1 when the part file exists and 0 otherwise. Testing data first
      // keeps the blank row from reading past the end of rows.
      if (c == 0) item->setData(Qt::UserRole, data && rows[r].Exists() ? 1 : 0);
      StringGridItems->setItem(r, c, item);
    }
  }
  StringGridItems->setUpdatesEnabled(true);
  StringGridItems->viewport()->update();
}

// The range test comes before the row is read, so the blank row of an empty list is allowed here.
// A selected part row gets white text on the highlight colour even when its file is missing; red
// shows only while it is not selected. A selected row without a number stays black on white and so
// does not look selected.
ImportCellColours TFormImportParts::CellColours(int row, bool selected) const {
  bool numbered = row >= 0 && row < rows_.Count() && rows_.Rows()[row].number > 0;
  if (selected && numbered) return {Qt::white, palette().color(QPalette::Highlight)};
  if (selected) return {Qt::black, Qt::white};
  bool missing = numbered && !rows_.Rows()[row].Exists();
  return {missing ? QColor(Qt::red) : QColor(Qt::black), Qt::white};
}

void TFormImportParts::ImportedFiles(std::vector<std::string>& files, std::vector<int>& amounts) const {
  rows_.ExistingFiles(files, amounts);
}

// Replaces the style's own painting, so the colours come from the form and no focus frame is
// drawn. The painter is shared with the other cells, hence the save and restore around the changed
// pen and font.
void ImportGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  ImportCellColours colours = form_->CellColours(index.row(), option.state & QStyle::State_Selected);
  painter->save();
  painter->fillRect(option.rect, colours.background);
  painter->setPen(colours.text);
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(1, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data().toString());
  painter->restore();
}

bool ImportPartsList(std::vector<std::string>& files, std::vector<int>& amounts, QWidget* parent,
                     const ImportPartsOptions& options) {
  // Cleared at the start, so a cancelled dialog leaves both lists empty and not with the caller's
  // old contents.
  files.clear();
  amounts.clear();
  try {
    TFormImportParts form(parent, options);
    if (form.exec() != QDialog::Accepted) return false;
    form.ImportedFiles(files, amounts);
    return true;
  } catch (...) {
    // The exception may have come while ImportedFiles was filling the lists, so a partial result
    // is dropped.
    files.clear();
    amounts.clear();
    return false;
  }
}
