// QMXExcelBook: a reference to one open workbook of a QMXExcelCtrl.
#pragma once

#include <memory>
#include <string>

#include "qmxlib/qt/qmx_excel_workbook.h"

class QMXExcelSheet;
struct QMXExcelApplication;

class QMXExcelBook {
 public:
  QMXExcelBook() = default;

  // True while the workbook referred to is open.
  bool IsOpen() const { return !workbook.expired(); }

  // `sheet` refers to worksheet `index` (from 1).
  bool GetSheet(int index, QMXExcelSheet& sheet);
  // Saves the workbook as an .xlsx file at `path`, whatever its extension: written beside the
  // target and renamed over it, so a failed save leaves an existing file untouched. The path
  // becomes the workbook's file.
  bool SaveAs(const std::string& path);
  // Closes the workbook without saving.
  bool Close();

 private:
  friend class QMXExcelCtrl;
  std::weak_ptr<QMXExcelApplication> application;
  std::weak_ptr<QMXExcel::Workbook> workbook;
};
