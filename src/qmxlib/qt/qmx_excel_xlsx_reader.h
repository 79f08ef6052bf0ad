// Reads .xlsx workbooks (Office Open XML spreadsheets) into memory with minizip and
// QXmlStreamReader. Cell values are taken as stored: shared and inline strings, numbers,
// booleans, error codes and the cached results of formulas, which are never evaluated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qmxlib/qt/qmx_excel_workbook.h"

namespace QMXExcel {

// Limits that keep a hostile or broken file from exhausting memory or time.
inline constexpr std::uint64_t kMaxWorkbookFileSize = 64ull << 20;    // the .xlsx file itself
inline constexpr std::uint64_t kMaxPartSize = 128ull << 20;           // one uncompressed part
inline constexpr std::uint64_t kMaxUncompressedTotal = 256ull << 20;  // all parts read
inline constexpr std::size_t kMaxSharedStrings = 2000000;
inline constexpr std::size_t kMaxSheets = 1024;

// Reads the workbook held in `bytes`. False, with `book` unchanged, when the bytes are not a
// readable workbook: not a zip archive, a corrupt or encrypted part, a document type
// declaration (entity definitions), malformed XML, a cell outside the sheet size, or one of
// the limits above exceeded. Never throws.
bool ReadXlsx(std::string_view bytes, Workbook& book);

// Reads the file at `path` (at most kMaxWorkbookFileSize bytes) with ReadXlsx; book.path is set.
bool ReadXlsxFile(const std::string& path, Workbook& book);

}  // namespace QMXExcel
