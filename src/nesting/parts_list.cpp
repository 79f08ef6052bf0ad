// Rows of the parts list.
#include "nesting/parts_list.h"

#include "nesting/auto_nest_lib.h"

std::size_t FindRow(const PartsList& rows, const NestPart* part, double scaleX, double scaleY) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].part == part && rows[i].scaleX == scaleX && rows[i].scaleY == scaleY) return i;
  return rows.size();
}

std::size_t AddToRows(PartsList& rows, NestPart* part, long amount, double scaleX, double scaleY) {
  std::size_t i = FindRow(rows, part, scaleX, scaleY);
  if (i == rows.size()) {
    PartsListRow row;
    row.part = part;
    row.scaleX = scaleX;
    row.scaleY = scaleY;
    rows.push_back(row);
  }
  rows[i].amount += amount;
  return i;
}

PartsList CountLayoutRows(const List<NestInsertSet*>& layout) {
  PartsList rows;
  for (const NestInsertSet* item : layout) {
    if (item->part == nullptr || item->part->IsStartPart()) continue;
    AddToRows(rows, item->part, 1, item->scaleX, item->scaleY);
  }
  return rows;
}

long TotalAmount(const PartsList& rows) {
  long total = 0;
  for (const PartsListRow& row : rows) total += row.amount;
  return total;
}

bool AddRowInstances(AutoNestLib& engine, const PartsList& rows, StopFlag stop, CopyRows& made) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (long k = 0; k < rows[r].amount; ++k) {
      if (IsStopped(stop)) return false;
      NestInsertSet* item =
          engine.AddPartInstance(rows[r].part, false, rows[r].scaleY, rows[r].scaleX);
      if (item == nullptr) return false;
      made.emplace_back(item, r);
    }
  }
  return true;
}
