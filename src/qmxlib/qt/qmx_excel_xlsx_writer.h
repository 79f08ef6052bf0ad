// Writes workbooks as .xlsx files with libxlsxwriter; saving replaces the target atomically.
#pragma once

#include <string>

#include "qmxlib/qt/qmx_excel_workbook.h"

namespace QMXExcel {

// Writes `book` to `path` as it stands (no temporary file). Text cells are written as strings,
// never as formulas, whatever they start with; numbers as numbers; every cell with its number
// format (StoredNumberFormat). False on any error; the file may then be incomplete.
bool WriteXlsx(const Workbook& book, const std::string& path);

// Saves `book` to `path`: writes a temporary file in the target's folder and renames it over
// the target only when it was written completely, so a failed save leaves an existing file as
// it was. A symbolic link is followed. False on any error. Never throws.
bool SaveXlsxAtomically(const Workbook& book, const std::string& path);

}  // namespace QMXExcel
