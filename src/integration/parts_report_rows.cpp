// Rows and table rules of the parts report.
#include "integration/parts_report_rows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "geometry/geo_math.h"

namespace PartsReport {

// Converts parts-list texts into report items, formats an item's six cells, and works out thick
// rules and page counts. The functions share no state. RowsPerPage gives at least 1 for a page too
// low for a row, so that PageCount has a usable divisor.
PartStatItem ItemFromListRow(const ListRowTexts& texts) {
  PartStatItem item;
  // A missing text reads as empty, so an absent scale becomes 0, not the item's default of 1.
  auto text = [&texts](std::size_t i) { return i < texts.size() ? texts[i] : std::string(); };
  item.name = text(0);
  item.amount = std::atol(text(1).c_str());
  item.scaleX = std::strtod(text(2).c_str(), nullptr);
  item.scaleY = std::strtod(text(3).c_str(), nullptr);
  if (texts.size() > 4) item.remark = texts[4];
  return item;
}

std::string ScaleCell(double scale) {
  if (!std::isfinite(scale)) return "0";
  double rounded = RoundHalfAway(scale * 10000.0) / 10000.0;
  if (rounded == 0) rounded = 0;  // no "-0"
  // Four decimals in fixed notation, trailing zeros and a bare point dropped.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  while (text.back() == '0') text.pop_back();
  // The point stops the loop above: "10.0000" becomes "10." and then "10", keeping its own zero.
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::vector<std::string> RowCells(const PartStatItem& item, int rowIndex, bool showScales) {
  return {std::to_string(rowIndex + 1),
          item.name,
          std::to_string(item.amount),
          showScales ? ScaleCell(item.scaleX) : std::string(),
          showScales ? ScaleCell(item.scaleY) : std::string(),
          item.remark};
}

// With 80 rows and blocks of 37, thick rules follow the rows with index 36, 73 and 79.
bool ThickRuleAfter(int rowIndex, int rowCount, int rowsPerBlock) {
  return (rowsPerBlock > 0 && (rowIndex + 1) % rowsPerBlock == 0) || rowIndex == rowCount - 1;
}

int RowsPerPage(double freeHeight, double rowHeight) {
  // The negated comparisons also catch NaN.
  if (!(rowHeight > 0) || !(freeHeight >= rowHeight)) return 1;
  return static_cast<int>(std::floor(freeHeight / rowHeight));
}

int PageCount(int rowCount, int rowsPerPage) {
  if (rowCount <= 0 || rowsPerPage <= 0) return 1;
  // Rounds up: 80 rows at 37 a page give 116 / 37 = 3.
  return (rowCount + rowsPerPage - 1) / rowsPerPage;
}

}  // namespace PartsReport
