// The rows of the parts report and the rules of its table: how the rows come from the parts
// list's texts, what each cell shows, where thick rules fall and how rows fill pages.
#pragma once

#include <string>
#include <vector>

// One row of the parts report.
struct PartStatItem {
  std::string name;
  double scaleX = 1;
  double scaleY = 1;
  long long amount = 0;
  std::string remark;
};

namespace PartsReport {

// Every 37th row is closed by a thick rule.
inline constexpr int kRowsPerBlock = 37;

// The texts of one parts-list row: caption, then the sub-items (amount, X scale, Y scale and an
// optional remark).
using ListRowTexts = std::vector<std::string>;

// A report row from a list row: amount read as C's atol, scales as strtod (text that is not a
// number gives 0), the remark only when the row has more than three sub-items.
PartStatItem ItemFromListRow(const ListRowTexts& texts);

// A scale rounded to four decimals (half away from zero) in its shortest form: 0.123456 gives
// "0.1235", 1 gives "1".
std::string ScaleCell(double scale);

// The six cells of row `rowIndex` (number from 1, name, amount, X scale, Y scale, remark); the
// scale cells are empty without `showScales`.
std::vector<std::string> RowCells(const PartStatItem& item, int rowIndex, bool showScales);

// True when the rule under row `rowIndex` is thick: after every rowsPerBlock-th row and after
// the last.
bool ThickRuleAfter(int rowIndex, int rowCount, int rowsPerBlock = kRowsPerBlock);

// How many detail rows fit on a page of the given free height, and the pages that `rowCount`
// rows need (at least one, so an empty list still prints its headers).
int RowsPerPage(double freeHeight, double rowHeight);
int PageCount(int rowCount, int rowsPerPage);

}  // namespace PartsReport
