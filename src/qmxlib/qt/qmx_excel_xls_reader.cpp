// .xls reading through libfreexl.
#include "qmxlib/qt/qmx_excel_xls_reader.h"

#include <freexl.h>

#include <cmath>

namespace QMXExcel {
namespace {

// Closes the handle on every way out (freexl wants a close even after a failed open).
class FreeXLHandle {
 public:
  FreeXLHandle() = default;
  ~FreeXLHandle() {
    if (handle_) freexl_close(handle_);
  }
  FreeXLHandle(const FreeXLHandle&) = delete;
  FreeXLHandle& operator=(const FreeXLHandle&) = delete;
  const void** Address() { return &handle_; }
  const void* Get() const { return handle_; }

 private:
  // Stays null until freexl_open fills it through Address(), and the destructor closes nothing
  // while it is null.
  const void* handle_ = nullptr;
};

// False means "store nothing for this cell", not a failed read: the caller goes on with the next
// cell.
bool ReadCellValue(const FreeXL_CellValue& value, Cell& cell) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      cell.kind = CellKind::kNumber;
      cell.number = value.value.int_value;
      return true;
    case FREEXL_CELL_DOUBLE:
      if (!std::isfinite(value.value.double_value)) return false;
      cell.kind = CellKind::kNumber;
      cell.number = value.value.double_value;
      return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    // freexl hands dates and times over as ready text in text_value, so they share the path of
    // strings.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (value.value.text_value == nullptr) return false;
      cell.kind = CellKind::kText;
      cell.text = ValidUtf8(value.value.text_value);
      // The cap is in bytes: 32767 * 4 = 131068, and a UTF-8 character takes at most 4, so a text
      // within the character limit is not cut.
      if (cell.text.size() > kMaxCellTextLength * 4) cell.text.resize(kMaxCellTextLength * 4);
      return true;
    default:
      return false;
  }
}

// `cells` runs on across the sheets of the book, so the limit holds for the whole file; passing it
// ends the read.
bool ReadActiveWorksheet(const void* handle, Sheet& sheet, std::size_t& cells) {
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) return false;
  // The dimensions are counts of rows and columns from the first one.
  if (rows > static_cast<unsigned>(kMaxRows) || columns > kMaxColumns) return false;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
      Cell cell;
      if (!ReadCellValue(value, cell)) continue;
      // Counted after ReadCellValue, so skipped cells do not use up the limit.
      if (++cells > kMaxCells) return false;
      // freexl counts from 0 and Sheet from 1: r = 0, c = 0 is stored under (1, 1).
      sheet.cells.emplace(std::make_pair(static_cast<int>(r) + 1, static_cast<int>(c) + 1), std::move(cell));
    }
  }
  return true;
}

}  // namespace

bool ReadXlsFile(const std::string& path, Workbook& book) {
  try {
    FreeXLHandle handle;
    if (freexl_open(path.c_str(), handle.Address()) != FREEXL_OK || handle.Get() == nullptr) return false;
    unsigned int count = 0;
    if (freexl_get_info(handle.Get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) return false;
    unsigned int password = 0;
    if (freexl_get_info(handle.Get(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
      return false;
    Workbook read;
    std::size_t cells = 0;
    // Sheet numbers are passed as unsigned short; stopping at 65536 keeps the casts below exact.
    for (unsigned int i = 0; i < count && i < 65536; ++i) {
      Sheet sheet;
      const char* name = nullptr;
      if (freexl_get_worksheet_name(handle.Get(), static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
        sheet.name = ValidUtf8(name);
      // The dimension and cell calls work on the selected sheet, so this has to come before
      // ReadActiveWorksheet.
      if (freexl_select_active_worksheet(handle.Get(), static_cast<unsigned short>(i)) != FREEXL_OK) return false;
      if (!ReadActiveWorksheet(handle.Get(), sheet, cells)) return false;
      read.sheets.push_back(std::move(sheet));
    }
    read.path = path;
    // Assigned only once every sheet has been read, which is what leaves `book` unchanged on
    // failure. activeSheet keeps its default of 0.
    book = std::move(read);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace QMXExcel
