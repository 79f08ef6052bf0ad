// The state a QMXExcelCtrl shares with its book and sheet objects: the open workbooks.
#pragma once

#include <memory>
#include <vector>

#include "qmxlib/qt/qmx_excel_workbook.h"

struct QMXExcelApplication {
  // Only this list owns the workbooks: closing one, or quitting, leaves every book and sheet
  // object that refers to it pointing at nothing, so their operations then give false.
  std::vector<std::shared_ptr<QMXExcel::Workbook>> workbooks;
  std::weak_ptr<QMXExcel::Workbook> activeWorkbook;
};
