// QMXExcelBook: sheets, saving and closing of one open workbook.
#include "qmxlib/qt/qmx_excel_book.h"

#include <algorithm>

#include "qmxlib/qt/qmx_excel_application.h"
#include "qmxlib/qt/qmx_excel_sheet.h"
#include "qmxlib/qt/qmx_excel_xlsx_writer.h"

// Works on one workbook through weak references locked anew in each operation, so once the
// workbook is closed or the application quits, calls give false. Sheets are handed out as a
// workbook reference and a zero-based index: sheet 1 becomes index 0.
bool QMXExcelBook::GetSheet(int index, QMXExcelSheet& sheet) {
  std::shared_ptr<QMXExcel::Workbook> book = workbook.lock();
  if (!book || index < 1 || static_cast<std::size_t>(index) > book->sheets.size()) return false;
  sheet.workbook = book;
  sheet.index = static_cast<std::size_t>(index - 1);
  return true;
}

bool QMXExcelBook::SaveAs(const std::string& path) {
  std::shared_ptr<QMXExcel::Workbook> book = workbook.lock();
  if (!book || !QMXExcel::SaveXlsxAtomically(*book, path)) return false;
  try {
    // Recorded only after the file has been written, so a failed save keeps the earlier path.
    book->path = path;
  } catch (...) {
    return false;
  }
  return true;
}

bool QMXExcelBook::Close() {
  std::shared_ptr<QMXExcel::Workbook> book = workbook.lock();
  std::shared_ptr<QMXExcelApplication> app = application.lock();
  if (!book || !app) return false;
  auto& list = app->workbooks;
  list.erase(std::remove(list.begin(), list.end(), book), list.end());
  // When the active workbook closes, the last one in the list takes over; with none left, there is
  // no active workbook.
  if (app->activeWorkbook.lock() == book)
    app->activeWorkbook = list.empty() ? std::weak_ptr<QMXExcel::Workbook>() : list.back();
  workbook.reset();
  return true;
}
