// Workbook contents in memory: cell texts, sheet names and format codes.
#include "qmxlib/qt/qmx_excel_workbook.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace QMXExcel {

// Holds the value rules that the workbook readers build on: turning a cell into text, repairing
// and measuring UTF-8, checking sheet names, completing format codes and parsing cell references.
// The functions share no state and can be called in any order. ValidSheetName leans on ValidUtf8,
// and CellText hands number cells to NumberText, which deals with zero and non-finite values
// before it formats.
Workbook NewWorkbook() {
  Workbook book;
  book.sheets.push_back(Sheet{"Sheet1", {}, {}});
  return book;
}

namespace {

std::string NumberText(double value) {
  if (!std::isfinite(value)) return value != value ? "#NUM!" : (value > 0 ? "INF" : "-INF");
  if (value == 0) return "0";  // also for -0
  char buffer[40];
  // %G drops trailing zeros and 15 digits hide binary rounding, so 0.30000000000000004 gives
  // "0.3".
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

}  // namespace

std::string CellText(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::kText:
    case CellKind::kError:
      return cell.text;
    case CellKind::kNumber:
      return NumberText(cell.number);
    case CellKind::kBoolean:
      return cell.number != 0 ? "TRUE" : "FALSE";
    case CellKind::kEmpty:
      break;
  }
  return std::string();
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length; 0 marks a byte that cannot start a sequence,
    // such as a stray continuation byte.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = length > 0 && i + length <= text.size();
    std::uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < length; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      ok = (d & 0xC0) == 0x80;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8 either.
    if (ok && length > 1) {
      // Smallest code allowed per length: C0 80 decodes to 0, below 0x80, and is refused.
      static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only one byte is skipped, so a broken sequence does not swallow what follows: E2 then "A"
      // gives U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

bool ValidSheetName(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  std::size_t characters = 0;
  for (char c : name) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) return false;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  // A name is valid UTF-8 exactly when the repair leaves it unchanged.
  return characters <= kMaxSheetNameLength && ValidUtf8(name) == name;
}

std::string StoredNumberFormat(std::string_view format) {
  std::string out(format);
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '"') {
      std::size_t close = format.find('"', i + 1);
      if (close == std::string_view::npos) {
        // An unclosed quote runs to the end of the code, so closing it there completes the
        // literal.
        out += '"';
        break;
      }
      i = close + 1;
    } else if (c == '_' || c == '*' || c == '\\') {
      if (i + 1 == format.size()) out += ' ';
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

bool ParseCellReference(std::string_view ref, int& row, int& column) {
  std::size_t i = 0;
  long col = 0, r = 0;
  while (i < ref.size() && i < 4 && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
  // "XFD" gives 24*676 + 6*26 + 4 = 16384, the last column; the letter loop stops after four, so
  // col cannot overflow.
  if (i == 0 || col > kMaxColumns) return false;
  std::size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8) {
    r = r * 10 + (ref[i++] - '0');
    ++digits;
  }
  // Leftover characters refuse the reference, as in "A1:B2"; row and column are written only on
  // success.
  if (digits == 0 || i != ref.size() || r < 1 || r > kMaxRows) return false;
  row = static_cast<int>(r);
  column = static_cast<int>(col);
  return true;
}

}  // namespace QMXExcel
