// QMXExcelSheet: a reference to one worksheet of an open workbook. Rows and columns are
// numbered from 1; a cell is addressed by row, then column. Operations on a cell outside the
// sheet size (1 048 576 rows, 16 384 columns) or on a closed workbook give false.
#pragma once

#include <memory>
#include <string>

#include "qmxlib/qt/qmx_excel_workbook.h"

class QMXExcelSheet {
 public:
  QMXExcelSheet() = default;

  bool IsValid() const { return Target() != nullptr; }

  // False for a name that no sheet can carry (empty, over 31 characters, one of []:*?/\ or an
  // apostrophe at either end) or that another sheet of the book has, without regard to case.
  bool SetName(const std::string& name);
  std::string Name() const;
  // Width in characters, 0 to 255.
  bool SetColumnWidth(int column, int width);
  // The number format code of the cell (a cell with only a format still counts as used).
  bool SetCellFormat(int row, int column, const std::string& format);
  // Format "0.00_", then the value; false for a value that is not finite.
  bool SetCellNumber(int row, int column, double value);
  // Format "@", then the text as a string: it is never taken for a formula or a number, so
  // "=1+1" and "007" stay as they are. Bytes that are not UTF-8 become U+FFFD; false for a
  // text over 32 767 characters.
  bool SetCellText(int row, int column, const std::string& text);
  // The cell's value as text (QMXExcel::CellText); an empty cell gives "" and true. On error
  // the text is empty and the result false.
  bool GetCellText(int row, int column, std::string& text);
  // The number of rows of the used range (from its first to its last row); 0 for an empty
  // sheet or on error.
  int UsedRowCount();
  // The first and the last row of the used range; 0 for an empty sheet or on error. A used
  // range may start below row 1, so its last row can be above UsedRowCount.
  int FirstUsedRow();
  int LastUsedRow();

 private:
  friend class QMXExcelCtrl;
  friend class QMXExcelBook;
  QMXExcel::Sheet* Target() const;
  QMXExcel::Cell* CellAt(int row, int column);

  std::weak_ptr<QMXExcel::Workbook> workbook;
  std::size_t index = 0;
};
