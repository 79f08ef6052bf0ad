// QMXExcelCtrl over the spreadsheet file libraries.
#include "qmxlib/qt/qmx_excel_ctrl.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qmxlib/app_services.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qt/qmx_excel_application.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_sheet.h"
#include "qmxlib/qt/qmx_excel_xls_reader.h"
#include "qmxlib/qt/qmx_excel_xlsx_reader.h"

namespace {

// Holds the open workbooks in one application object whose list owns them, while books and sheets
// get weak references. AddBook and OpenBook append a workbook and make it active, ActiveSheet
// finds it from there, SetVisible passes its file on and Quit empties the list. Operations test
// `available` first, because `application` is null when the constructor failed.
enum class FileKind { kUnknown, kXlsx, kXls };

// The kind of workbook by its first bytes: a zip archive or a compound document.
FileKind WorkbookKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  // All eight bytes are needed, so a shorter file is unknown even if it begins like a zip archive.
  if (!in.read(head, sizeof head)) return FileKind::kUnknown;
  if (std::memcmp(head, "PK\x03\x04", 4) == 0) return FileKind::kXlsx;
  if (std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) return FileKind::kXls;
  return FileKind::kUnknown;
}

}  // namespace

QMXExcelCtrl::QMXExcelCtrl() {
  try {
    application = std::make_shared<QMXExcelApplication>();
    available = true;
  } catch (...) {
    available = false;
  }
}

QMXExcelCtrl::~QMXExcelCtrl() = default;

bool QMXExcelCtrl::CheckInstalled(bool chinese) {
  if (available) return true;
  try {
    ShowMessageBox(chinese ? "电子表格软件Excel没有安装，请安装Excel。"
                           : "Software Microsoft Excel not installed,please install it.",
                   MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
  } catch (...) {
  }
  return false;
}

bool QMXExcelCtrl::AddBook(QMXExcelBook& book) {
  if (!available) return false;
  try {
    auto workbook = std::make_shared<QMXExcel::Workbook>(QMXExcel::NewWorkbook());
    // The last step here that can throw: if it does, neither the active workbook nor `book` has
    // changed.
    application->workbooks.push_back(workbook);
    application->activeWorkbook = workbook;
    book.application = application;
    book.workbook = workbook;
    return true;
  } catch (...) {
    return false;
  }
}

bool QMXExcelCtrl::OpenBook(const std::string& path, QMXExcelBook&) {
  if (!available || path.empty()) return false;
  try {
    // Only a regular file: reading a pipe or a device could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Read into a separate workbook that joins the list only on success, so a broken file leaves
    // the open workbooks and the active one alone.
    auto workbook = std::make_shared<QMXExcel::Workbook>();
    bool read = false;
    switch (WorkbookKind(path)) {
      case FileKind::kXlsx:
        read = QMXExcel::ReadXlsxFile(path, *workbook);
        break;
      case FileKind::kXls:
        read = QMXExcel::ReadXlsFile(path, *workbook);
        break;
      case FileKind::kUnknown:
        break;
    }
    if (!read || workbook->sheets.empty()) return false;
    application->workbooks.push_back(workbook);
    application->activeWorkbook = workbook;
    return true;
  } catch (...) {
    return false;
  }
}

bool QMXExcelCtrl::ActiveSheet(QMXExcelSheet& sheet) {
  if (!available) return false;
  std::shared_ptr<QMXExcel::Workbook> workbook = application->activeWorkbook.lock();
  // The stored index is checked against the sheets, so a workbook whose active sheet does not
  // exist gives false.
  if (!workbook || workbook->activeSheet >= workbook->sheets.size()) return false;
  sheet.workbook = workbook;
  sheet.index = workbook->activeSheet;
  return true;
}

bool QMXExcelCtrl::SetVisible(bool visible) {
  if (!available) return false;
  if (!visible) return true;
  try {
    bool any = false, all = true;
    for (const auto& workbook : application->workbooks) {
      // A workbook that was never saved has no file to hand over. If that holds for all of them,
      // `any` stays false and so does the result.
      if (workbook->path.empty()) continue;
      any = true;
      // ShellOpen stands left of && so that it runs even after an earlier failure: if the first of
      // two files fails, the second is still opened, but the result is false.
      all = ShellOpen("open", workbook->path, std::vector<std::string>{}, std::string()) && all;
    }
    return any && all;
  } catch (...) {
    return false;
  }
}

bool QMXExcelCtrl::Quit() {
  if (!available) return false;
  application->workbooks.clear();
  application->activeWorkbook.reset();
  return true;
}
