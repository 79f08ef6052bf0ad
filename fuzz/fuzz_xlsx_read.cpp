// Fuzzes the .xlsx reader: the zip archive, the package relationships, the workbook, shared
// strings and sheet parts, with the size limits and the refusal of document type declarations.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qmxlib/qt/qmx_excel_workbook.h"
#include "qmxlib/qt/qmx_excel_xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QMXExcel::Workbook book;
  if (!QMXExcel::ReadXlsx(std::string_view(reinterpret_cast<const char*>(data), size), book)) return 0;
  // Whatever was read must be a sheet the rest of the program can walk.
  if (book.sheets.empty() || book.activeSheet >= book.sheets.size()) __builtin_trap();
  std::size_t total = 0;
  for (const QMXExcel::Sheet& sheet : book.sheets) {
    if (sheet.UsedRowCount() < 0 || sheet.LastUsedRow() > QMXExcel::kMaxRows) __builtin_trap();
    for (const auto& [at, cell] : sheet.cells) {
      if (at.first < 1 || at.first > QMXExcel::kMaxRows || at.second < 1 || at.second > QMXExcel::kMaxColumns)
        __builtin_trap();
      total += QMXExcel::CellText(cell).size();
    }
  }
  return total == static_cast<std::size_t>(-1);
}
