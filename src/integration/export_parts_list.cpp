// Export of the parts list to a workbook.
#include "integration/export_parts_list.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_files.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_ctrl.h"
#include "qmxlib/qt/qmx_excel_sheet.h"

namespace ExportParts {
namespace {

// Writes the rows of a parts list to a new workbook and guides the user through choosing,
// replacing and opening the file. ExportPartsList wraps Export, which makes the workbook, asks for
// a path, has WritePartsSheet fill the sheet and then saves. AmountOf and ScaleOf turn the row
// texts into numbers on the way. Once the workbook exists, an exit has to close the book and quit
// the spreadsheet control, except when the workbook is left open for the user.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time and take away an override set elsewhere.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

std::string DefaultFileChooser(QWidget* parent, const std::string& suggestedName) {
  QFileDialog dialog(parent);
  dialog.setObjectName("SaveDialogExportToExcel");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("xlsx");
  // The replace question is ours (message 18).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilter(QStringLiteral("电子表格(Execl)文件(*.xls *.xlsx)"));
  if (!suggestedName.empty()) dialog.selectFile(QString::fromStdString(suggestedName));
  // The empty text also covers an accepted dialog without a selection; Export treats both as
  // cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().first().toStdString();
}

std::string Trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

// Accepts one optional sign followed by digits, with blanks and control characters around them
// ignored. " +12 " gives 12, while "", "-", "1.5" and "3 pcs" give 0.
int AmountOf(const std::string& text) {
  std::string t = Trimmed(text);
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i == t.size()) return 0;
  long long value = 0;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return 0;
    value = value * 10 + (t[k] - '0');
    // Checked after each digit, so a long digit string cannot overflow the long long. The extra 1
    // lets the digits of -2147483648 through; without the minus sign the same digits are turned
    // into 0 at the end.
    if (value > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  if (t[0] == '-') value = -value;
  return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

double ScaleOf(const std::string& text) {
  bool ok = false;
  double value = QString::fromStdString(Trimmed(text)).toDouble(&ok);  // '.' as separator, any locale
  return ok && std::isfinite(value) ? value : 0;
}

bool WritePartsSheet(QMXExcelSheet& sheet, const std::vector<ExportPartsRow>& rows) {
  sheet.SetName(LoadMessage(40073));  // a name no sheet can carry keeps the sheet's own
  bool ok = true;
  for (int c = 0; c < 4; ++c) {
    // The call stands before "&& ok" so that it still runs after an earlier failure; the other way
    // round, one failed cell would skip all later ones.
    ok = sheet.SetColumnWidth(c + 1, kColumnWidths[c]) && ok;
    ok = sheet.SetCellText(1, c + 1, LoadMessage(40074 + c)) && ok;
  }
  // Lasts until the return, so the normal cursor is back before Export shows its next message.
  WaitCursor hourglass;
  int row = 2;
  for (const ExportPartsRow& part : rows) {
    ok = sheet.SetCellText(row, 1, part.name) && ok;
    ok = sheet.SetCellNumber(row, 2, AmountOf(part.amount)) && ok;
    ok = sheet.SetCellNumber(row, 3, ScaleOf(part.scaleX)) && ok;
    ok = sheet.SetCellNumber(row, 4, ScaleOf(part.scaleY)) && ok;
    ++row;
  }
  return ok;
}

}  // namespace ExportParts

namespace {

ExportParts::Result Export(const std::vector<ExportPartsRow>& rows, const std::string& nestFileName,
                           const ExportPartsOptions& options) {
  namespace F = MessageBoxFlags;
  QMXExcelCtrl excel;
  // Installation and workbook creation are checked before the path is asked for, so the user does
  // not pick a file in vain.
  if (!excel.CheckInstalled(true)) {
    excel.Quit();
    return ExportParts::kFailed;
  }
  QMXExcelBook book;
  QMXExcelSheet sheet;
  if (!excel.AddBook(book) || !book.GetSheet(1, sheet)) {
    excel.Quit();
    ShowMessageBox(LoadMessage(40072));
    return ExportParts::kFailed;
  }
  // For exits after the workbook is made: closes the book before quitting the program that holds
  // it. The exits above call Quit directly because no usable book and sheet were obtained.
  auto stop = [&](ExportParts::Result result) {
    book.Close();
    excel.Quit();
    return result;
  };

  std::string suggested = QMXFiles::NameWithoutExtension(nestFileName);
  ExportFileChooser choose = options.chooseFile ? options.chooseFile : ExportParts::DefaultFileChooser;
  std::string path = choose(options.parent, suggested);
  if (path.empty()) return stop(ExportParts::kCancelled);

  std::error_code ec;
  // symlink_status looks at a link itself, so a link whose target is gone still counts as
  // existing. is_regular_file below follows the link, so such a path ends with message 40078.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    if (ShowMessageBox(FormatMessage(18, {path}), F::kOkCancel | F::kIconQuestion) != MessageBoxResult::kOk)
      return stop(ExportParts::kCancelled);
    // The old file is not deleted first: the saved workbook is renamed over it, so a failed
    // save keeps it. Only something that is no file cannot be replaced.
    if (!std::filesystem::is_regular_file(path, ec)) {
      ShowMessageBox(FormatMessage(40078, {path}), F::kOk | F::kIconWarning);
      return stop(ExportParts::kFailed);
    }
  }

  // When a cell fails, SaveAs is not reached and a file already at the path is left alone.
  if (!ExportParts::WritePartsSheet(sheet, rows) || !book.SaveAs(path)) {
    ShowMessageBox(FormatMessage(40080, {path}), F::kOk | F::kIconError);
    return stop(ExportParts::kFailed);
  }
  if (ShowMessageBox(FormatMessage(40079, {path}), F::kYesNo | F::kIconQuestion) == MessageBoxResult::kYes) {
    // Leaves without stop, since closing the book and quitting would take away the workbook the
    // user asked to see.
    excel.SetVisible(true);  // the workbook now belongs to the desktop's spreadsheet program
    return ExportParts::kSaved;
  }
  return stop(ExportParts::kSaved);
}

}  // namespace

ExportParts::Result ExportPartsList(const std::vector<ExportPartsRow>& rows, const std::string& nestFileName,
                                    const ExportPartsOptions& options) {
  // An exception from any step becomes kFailed without a message; the hourglass is restored while
  // the stack unwinds.
  try {
    return Export(rows, nestFileName, options);
  } catch (...) {
    return ExportParts::kFailed;
  }
}
