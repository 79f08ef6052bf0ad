// TFormImportParts: the dialog that reads a parts list from a workbook (first column the part
// drawing's name, second its amount), matches the names against a folder of part drawings and
// shows which files exist. ImportPartsList shows it modally and hands back the existing files.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

#include "integration/import_parts_rows.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Choosers of the dialog, replaceable for tests. Each gives the chosen path, or an empty text
// when the user cancelled.
using ImportFolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
using ImportFileChooser =
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& start)>;

struct ImportPartsOptions {
  std::string settingsPath;  // the suite settings file; empty means SettingsKeys::SuiteSettingsPath()
  ImportFolderChooser chooseFolder;  // empty means the platform's folder dialog
  ImportFileChooser chooseFile;      // empty means the platform's open dialog
};

// Text and background of a grid cell.
struct ImportCellColours {
  QColor text;
  QColor background;
};

class TFormImportParts : public QDialog {
  Q_OBJECT

 public:
  explicit TFormImportParts(QWidget* parent = nullptr, ImportPartsOptions options = {});
  ~TFormImportParts() override;

  // Controls, named as their objectName.
  QLabel* PanelInformation = nullptr;
  QLineEdit* EditFolder = nullptr;
  QLineEdit* EditFileName = nullptr;
  QPushButton* SpeedButtonFolder = nullptr;
  QPushButton* SpeedButtonSelect = nullptr;
  QTableWidget* StringGridItems = nullptr;
  QLabel* PanelStatus = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ButtonImport = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QAction* ActionSelectFolder = nullptr;
  QAction* ActionOpen = nullptr;
  QAction* ActionRefreshFileExists = nullptr;
  QAction* ActionOpenFolder = nullptr;

  // The rows shown (data rows only; the grid shows one empty row while there are none).
  const ImportPartRows& Rows() const { return rows_; }
  // The files of the rows whose file exists and their amounts, in grid order.
  void ImportedFiles(std::vector<std::string>& files, std::vector<int>& amounts) const;
  // Colours of a grid cell (`row` counts the grid's rows below the header from 0).
  ImportCellColours CellColours(int row, bool selected) const;

  // Designed widths of the three grid columns.
  static constexpr int kNumberColumnWidth = 48;
  static constexpr int kPathColumnWidth = 550;
  static constexpr int kAmountColumnWidth = 92;

 public slots:
  void ActionSelectFolderExecute();
  void ActionOpenExecute();
  void ActionRefreshFileExistsExecute();
  void ActionOpenFolderExecute();
  // Enables the actions by their rules.
  void RefreshActions();

 public:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildActions();
  void ReadFolderSetting();
  void WriteFolderSetting();
  void FillGrid();
  void ShowStatus();
  void FitPathColumn();
  // Reads the workbook's rows into the grid; false when it stopped with a message.
  bool ImportWorkbook(const std::string& path);

  ImportPartsOptions options_;
  ImportPartRows rows_;
  bool settingWritten_ = false;
};

// Paints the grid's cells in the dialog's colours, the text 1 pixel right and 2 pixels below
// the cell's corner.
class ImportGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit ImportGridDelegate(TFormImportParts* form) : QStyledItemDelegate(form), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TFormImportParts* form_;
};

// Shows TFormImportParts modally. Accepted with ButtonImport: `files` and `amounts` hold the
// existing files of the grid and their amounts, in grid order, and the result is true (also
// when no file exists). Cancelled: false with both lists empty.
bool ImportPartsList(std::vector<std::string>& files, std::vector<int>& amounts, QWidget* parent = nullptr,
                     const ImportPartsOptions& options = {});
