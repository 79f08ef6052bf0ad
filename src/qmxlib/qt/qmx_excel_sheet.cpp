// QMXExcelSheet: names, widths, formats and values of one worksheet.
#include "qmxlib/qt/qmx_excel_sheet.h"

#include <QString>
#include <cmath>

namespace {

// Reads and writes one worksheet through a weak workbook reference and a zero-based index,
// resolved anew in each operation, so a closed workbook gives false, 0 or an empty string. Rows
// and columns count from 1 and are checked before the cell map is touched. Writers reach a cell
// through CellAt, which creates it, and set its format before its value; GetCellText looks without
// creating.
bool InSheet(int row, int column) {
  return row >= 1 && row <= QMXExcel::kMaxRows && column >= 1 && column <= QMXExcel::kMaxColumns;
}

}  // namespace

QMXExcel::Sheet* QMXExcelSheet::Target() const {
  // Only the application owns the workbook and everything runs on one thread, so the sheet
  // stays alive for the operation that asked for it.
  std::shared_ptr<QMXExcel::Workbook> book = workbook.lock();
  if (!book || index >= book->sheets.size()) return nullptr;
  return &book->sheets[index];
}

QMXExcel::Cell* QMXExcelSheet::CellAt(int row, int column) {
  QMXExcel::Sheet* sheet = Target();
  if (!sheet || !InSheet(row, column)) return nullptr;
  // The map's [] inserts an empty cell when there is none, so call this only to write.
  return &sheet->cells[{row, column}];
}

bool QMXExcelSheet::SetName(const std::string& name) {
  try {
    std::shared_ptr<QMXExcel::Workbook> book = workbook.lock();
    if (!book || index >= book->sheets.size() || !QMXExcel::ValidSheetName(name)) return false;
    QString wanted = QString::fromStdString(name);
    // Names must differ by more than case. The sheet itself is skipped, so renaming "data" to
    // "Data" works.
    for (std::size_t i = 0; i < book->sheets.size(); ++i)
      if (i != index && QString::fromStdString(book->sheets[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
        return false;
    book->sheets[index].name = name;
    return true;
  } catch (...) {
    return false;
  }
}

std::string QMXExcelSheet::Name() const {
  try {
    const QMXExcel::Sheet* sheet = Target();
    return sheet ? sheet->name : std::string();
  } catch (...) {
    return std::string();
  }
}

bool QMXExcelSheet::SetColumnWidth(int column, int width) {
  try {
    QMXExcel::Sheet* sheet = Target();
    if (!sheet || column < 1 || column > QMXExcel::kMaxColumns || width < 0 || width > QMXExcel::kMaxColumnWidth)
      return false;
    // Keyed by the column number from 1, not by a zero-based index; a width of 0 is accepted.
    sheet->columnWidths[column] = width;
    return true;
  } catch (...) {
    return false;
  }
}

bool QMXExcelSheet::SetCellFormat(int row, int column, const std::string& format) {
  try {
    QMXExcel::Cell* cell = CellAt(row, column);
    if (!cell) return false;
    cell->format = QMXExcel::ValidUtf8(format);
    return true;
  } catch (...) {
    return false;
  }
}

bool QMXExcelSheet::SetCellNumber(int row, int column, double value) {
  // NaN and infinities are refused before the cell is touched.
  if (!std::isfinite(value) || !SetCellFormat(row, column, QMXExcel::kNumberFormat)) return false;
  // Cannot be null: SetCellFormat has just succeeded for the same position, so the cell exists and
  // this only finds it.
  QMXExcel::Cell* cell = CellAt(row, column);
  cell->kind = QMXExcel::CellKind::kNumber;
  cell->number = value;
  cell->text.clear();
  return true;
}

bool QMXExcelSheet::SetCellText(int row, int column, const std::string& text) {
  try {
    std::string valid = QMXExcel::ValidUtf8(text);
    // The length is tested before the format is set, so a text that is too long leaves the cell as
    // it was.
    if (QMXExcel::Utf8Length(valid) > QMXExcel::kMaxCellTextLength ||
        !SetCellFormat(row, column, QMXExcel::kTextFormat))
      return false;
    QMXExcel::Cell* cell = CellAt(row, column);
    cell->kind = QMXExcel::CellKind::kText;
    cell->text = std::move(valid);
    cell->number = 0;
    return true;
  } catch (...) {
    return false;
  }
}

bool QMXExcelSheet::GetCellText(int row, int column, std::string& text) {
  text.clear();
  try {
    const QMXExcel::Sheet* sheet = Target();
    if (!sheet || !InSheet(row, column)) return false;
    // A cell never written is not an error: the result is true with an empty text. False means a
    // dead reference, a position outside the sheet or an exception.
    auto it = sheet->cells.find({row, column});
    if (it != sheet->cells.end()) text = QMXExcel::CellText(it->second);
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

int QMXExcelSheet::UsedRowCount() {
  const QMXExcel::Sheet* sheet = Target();
  return sheet ? sheet->UsedRowCount() : 0;
}

// Rows count from 1, so the 0 given for a dead reference cannot be taken for a real row.
int QMXExcelSheet::FirstUsedRow() {
  const QMXExcel::Sheet* sheet = Target();
  return sheet ? sheet->FirstUsedRow() : 0;
}

int QMXExcelSheet::LastUsedRow() {
  const QMXExcel::Sheet* sheet = Target();
  return sheet ? sheet->LastUsedRow() : 0;
}
