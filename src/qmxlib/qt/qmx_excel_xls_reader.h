// Reads legacy .xls workbooks (BIFF in a compound document) into memory with libfreexl.
#pragma once

#include <string>

#include "qmxlib/qt/qmx_excel_workbook.h"

namespace QMXExcel {

// Reads every worksheet of the .xls file at `path`; book.path is set. Integers and reals
// become number cells, texts text cells, dates and times text cells in ISO form. False, with
// `book` unchanged, when the file cannot be read (missing, not BIFF, password protected,
// corrupt) or holds more than kMaxCells cells. Never throws.
bool ReadXlsFile(const std::string& path, Workbook& book);

}  // namespace QMXExcel
